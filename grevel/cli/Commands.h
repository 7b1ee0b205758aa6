#pragma once

#include "ConsoleProgress.h"
#include "EdgeSelection.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace grv::cli {

/// The exit codes of the command.
enum ExitCode : int {
  exitSuccess = 0,
  /// The algorithm failed, or a result could not be written.
  exitFailure = 1,
  /// A bad input: a file that cannot be read as a drawing, or a bad command line
  /// (unknown algorithm or parameter, a value that does not fit, an unknown format).
  exitBadInput = 2,
  /// The user cancelled the run (Ctrl-C twice); nothing was written.
  exitCancelled = 130,
};

/// Where a command writes: `out` for what was asked (a listing, or a file given as "-"),
/// `err` for progress, notes and errors.
struct Console {
  std::ostream &out;
  std::ostream &err;
};

/// `grevel plugins`: the registered algorithms and the plug-ins that could not be loaded.
int listPlugins(bool json, Console console);

/// `grevel help ALGORITHM`: the algorithm's metadata, parameters and dependencies, and an
/// example command line.
int describeAlgorithm(const std::string &algorithm, bool json, Console console);

/// `grevel help` alone: the algorithms, with how to learn more of one.
int listAlgorithms(Console console);

struct LayoutOptions {
  std::string algorithm;
  std::string input;
  std::string output;
  /// "NAME=VALUE" texts, in the order given.
  std::vector<std::string> parameters;
  /// Formats by name; otherwise from the file extensions.
  std::optional<std::string> from;
  std::optional<std::string> to;
  /// A picture of the result, and one of the input and the result side by side.
  std::optional<std::string> svg;
  std::optional<std::string> compare;
  /// Edges given to the algorithm's "crossable edges" and "bendable edges".
  std::optional<EdgeCondition> crossable;
  std::optional<EdgeCondition> bendable;
  ProgressMode mode = ProgressMode::Summary;
  int terminalWidth = 80;
  /// Keep every bend of the bendable edges as the algorithm left it, instead of removing
  /// those that are not needed ("Bend Reduction").
  bool keepBends = false;
  /// How many threads the algorithm may run on; 0 for one per core.
  unsigned threads = 0;
};

/// `grevel layout`: runs a layout algorithm on a drawing and writes the result. Ctrl-C
/// once stops the run and writes what it reached; twice cancels it and writes nothing.
int runLayout(const LayoutOptions &options, Console console);

struct RenderOptions {
  std::string input;
  std::string output;
  std::optional<std::string> from;
  /// The edges drawn as crossable and as bendable; without a condition, those whose boolean
  /// attribute "crossable" (or "bendable") is true, where the file has one.
  std::optional<EdgeCondition> crossable;
  std::optional<EdgeCondition> bendable;
};

/// `grevel render`: draws a graph file as SVG.
int renderDrawing(const RenderOptions &options, Console console);

} // namespace grv::cli
