/*
 * Starts the grevel command as a child process for the tests and collects what it leaves behind:
 * output, error text, and exit code or signal. The constructor prepares a folder, environment and
 * descriptors and spawns the child; `waitForError` and `sendSignal` act on it while it runs, and
 * `wait` reaps it and reads the output. Standard output goes to a file in that folder, standard
 * error to a file or a pseudo terminal. `finished_` records that the child was reaped, which may
 * happen only once, in `waitForError` or in `wait`.
 */
#include "CommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

namespace grv::cli::test {

namespace {

fs::path uniqueFolder(const char *prefix) {
  static std::atomic<int> counter{0};
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate =
        base / (std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // False means the folder already exists, so the next number is tried: process 4321 goes from
    // "…4321-0" to "…4321-1". Other failures throw, which keeps the loop from running forever.
    if (fs::create_directory(candidate)) return candidate;
  }
}

// The environment of the child: ours, with the plug-in path (and the terminal type)
// replaced.
std::vector<std::string> childEnvironment(const std::string &pluginPath, bool terminal) {
  std::vector<std::string> out;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Inherited values are dropped first, so that the child finds one entry of each name and not
    // two.
    if (entry.starts_with("GREVEL_PLUGIN_PATH=") || entry.starts_with("TERM=")) continue;
    out.push_back(entry);
  }
  out.push_back("GREVEL_PLUGIN_PATH=" + pluginPath);
  out.push_back(terminal ? "TERM=xterm" : "TERM=dumb");
  return out;
}

} // namespace

std::string readFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> folderEntries(const fs::path &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

TemporaryFolder::TemporaryFolder() : path_(uniqueFolder("grevel-cli-test-")) {}
TemporaryFolder::~TemporaryFolder() {
  // With an error code `remove_all` reports failures there instead of throwing out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

RunningCommand::RunningCommand(const std::vector<std::string> &arguments, const Options &options)
    : folder_(uniqueFolder("grevel-cli-run-")) {
  writeFile(folder_ / "stdin", options.standardInput);
  std::vector<std::string> argv{GREVEL_COMMAND};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of `argv`, which must stay unchanged until the spawn. The
  // same holds for `env` below.
  std::vector<char *> argPointers;
  for (auto &a : argv)
    argPointers.push_back(a.data());
  argPointers.push_back(nullptr);
  std::vector<std::string> env = childEnvironment(
      options.pluginPath.empty() ? std::string(CLI_TEST_PLUGIN_DIR) : options.pluginPath,
      options.errorOnTerminal);
  std::vector<char *> envPointers;
  for (auto &e : env)
    envPointers.push_back(e.data());
  envPointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = (folder_ / "stdin").string(), out = (folder_ / "stdout").string(),
                    err = (folder_ / "stderr").string();
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string terminalName;
  if (options.errorOnTerminal) {
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0)
      throw std::runtime_error("no pseudo terminal");
    terminalName = ptsname(terminal_);
    // Reads must return at once when no output is waiting, or `drainTerminal` would block its
    // callers.
    fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
    winsize size{};
    size.ws_col = 120;
    size.ws_row = 40;
    ioctl(terminal_, TIOCSWINSZ, &size);
    posix_spawn_file_actions_addopen(&actions, 2, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const int status = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, argPointers.data(),
                                 envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // `posix_spawn` returns the error number itself, so the message is made from `status` and not
  // from `errno`.
  if (status != 0)
    throw std::runtime_error(std::string("cannot start grevel: ") + strerror(status));
}

RunningCommand::~RunningCommand() {
  if (!finished_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void RunningCommand::sendSignal(int signal) {
  // Once reaped, the process number may belong to another process, so it gets no signal.
  if (!finished_) kill(pid_, signal);
}

void RunningCommand::drainTerminal() {
  if (terminal_ < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal_, buffer, sizeof buffer);
    // Nothing waiting, end of file and a read error all just end this round; the text gathered so
    // far stays, as terminal output can be read only once.
    if (n <= 0) break;
    terminalText_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string RunningCommand::errorSoFar() {
  if (terminal_ >= 0) {
    drainTerminal();
    return terminalText_;
  }
  return readFile(folder_ / "stderr");
}

bool RunningCommand::waitForError(const std::string &text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (errorSoFar().find(text) != std::string::npos) return true;
    int status = 0;
    if (!finished_ && waitpid(pid_, &status, WNOHANG) == pid_) {
      finished_ = true;
      // A child ended by SIGKILL gives exit code -1 and signal 9; one that returns 2 gives 2 and
      // signal 0.
      result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    // Looks once more, because the child may have written the text after the search above and
    // before it exited.
    if (finished_) return errorSoFar().find(text) != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

CommandResult RunningCommand::wait() {
  while (!finished_) {
    int status = 0;
    // Without a terminal this blocks until the child ends; with one it polls, so that the loop can
    // keep reading. An interrupted wait is simply tried again.
    const pid_t done = waitpid(pid_, &status, terminal_ >= 0 ? WNOHANG : 0);
    if (done == pid_) {
      finished_ = true;
      result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    } else if (done < 0 && errno != EINTR) {
      throw std::runtime_error("lost the grevel process");
    } else {
      // A terminal must be read while the command runs, or its buffer fills up.
      drainTerminal();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  result_.out = readFile(folder_ / "stdout");
  // With a terminal this also fetches what was written after the last drain in the loop.
  result_.err = errorSoFar();
  return result_;
}

CommandResult runCommand(const std::vector<std::string> &arguments,
                         const RunningCommand::Options &options) {
  RunningCommand command(arguments, options);
  return command.wait();
}

} // namespace grv::cli::test
