#pragma once

#include <grevel/Graph.h>
#include <grevel/io/GraphFile.h>

#include <filesystem>
#include <memory>
#include <string>

// Helpers shared by the file-format tests.
namespace grv::io::test {

std::unique_ptr<Graph> readText(const std::string &text, FileFormat format,
                                const std::string &fileName = "test");
std::string writeText(const Graph &graph, FileFormat format);

/// Every node, edge and graph attribute with its type and value, positions, sizes, bends and
/// ids, one per line in graph order, so that two graphs compare as text. Formats without
/// defaults (JSON) compare `withDefaults` false: the values only.
std::string describe(const Graph &graph, bool withDefaults = true);

/// The contents of a file of tests/data/io.
std::string dataFile(const std::string &name);

struct CommandResult {
  int exitCode = -1;
  std::string output; // standard output
};
/// Runs `command` through the shell, with `input` on its standard input.
CommandResult runCommand(const std::string &command, const std::string &input = "");

/// A fresh, empty folder under the build tree, removed by the destructor.
class ScratchFolder {
public:
  explicit ScratchFolder(const std::string &name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path &path);
void writeFile(const std::filesystem::path &path, const std::string &text);

} // namespace grv::io::test
