#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace grv::cli::test {

/// How a run of the command ended.
struct CommandResult {
  /// The exit code, or -1 when a signal ended the process.
  int exitCode = -1;
  /// The signal that ended the process, or 0.
  int signal = 0;
  std::string out;
  std::string err;
};

/// The built `grevel` command, started with the test plug-in's folder on its plug-in path,
/// its standard output and error caught in files (or its standard error on a pseudo
/// terminal), and optionally text on its standard input.
class RunningCommand {
public:
  struct Options {
    std::string standardInput;
    /// Standard error on a pseudo terminal, as a person at a terminal would see it.
    bool errorOnTerminal = false;
    /// The plug-in path; the test plug-in's folder by default.
    std::string pluginPath;
  };

  RunningCommand(const std::vector<std::string> &arguments, const Options &options);
  explicit RunningCommand(const std::vector<std::string> &arguments)
      : RunningCommand(arguments, Options{}) {}
  /// Kills the process if it still runs.
  ~RunningCommand();
  RunningCommand(const RunningCommand &) = delete;
  RunningCommand &operator=(const RunningCommand &) = delete;

  /// Sends SIGINT, as Ctrl-C does.
  void interrupt() { sendSignal(SIGINT); }
  /// Sends `signal` to the process.
  void sendSignal(int signal);
  /// Waits until standard error holds `text`; false after `timeout` or when the process
  /// ended without writing it.
  bool waitForError(const std::string &text, std::chrono::milliseconds timeout);
  /// Waits for the process to end and returns how it ended with everything it wrote.
  CommandResult wait();

private:
  std::string errorSoFar();
  void drainTerminal();

  std::filesystem::path folder_;
  int pid_ = -1;
  int terminal_ = -1;
  std::string terminalText_;
  bool finished_ = false;
  CommandResult result_;
};

/// Runs the command to its end.
CommandResult runCommand(const std::vector<std::string> &arguments,
                         const RunningCommand::Options &options = {});

/// A fresh, empty folder for one test, removed with the object.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder &) = delete;
  TemporaryFolder &operator=(const TemporaryFolder &) = delete;

  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const std::string &content);
/// The names of the entries of `folder`, sorted.
std::vector<std::string> folderEntries(const std::filesystem::path &folder);

} // namespace grv::cli::test
