#pragma once

#include "Interrupt.h"

#include <grevel/PluginProgress.h>

#include <chrono>
#include <ostream>
#include <string>

namespace grv::cli {

/// How much a run tells on standard error.
enum class ProgressMode {
  /// A progress bar redrawn in place, for a terminal.
  Bar,
  /// Nothing while running; the notes and the summary at the end.
  Summary,
  /// Every comment of the algorithm as a line of its own.
  Verbose,
  /// Errors only.
  Quiet,
};

/// The progress reporter of a command-line run: shows the algorithm's progress and
/// comments as the mode asks, and turns Ctrl-C presses counted by an `InterruptWatch`
/// into the state it answers: the first press asks the algorithm to stop, the second
/// to cancel.
class ConsoleProgress final : public SimplePluginProgress {
public:
  /// Reports to `out`; `interrupts` may be null when presses are not followed. `width`
  /// is the terminal's width in characters, for the bar. `started` is when the command
  /// began, from which `elapsedSeconds` counts.
  ConsoleProgress(std::ostream &out, ProgressMode mode, const InterruptWatch *interrupts,
                  int width = 80,
                  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

  /// Starts a new stretch of the wait with a bar of its own: its time and estimate count
  /// from now, and `title` (when not empty) leads its line, so that the user can tell,
  /// say, a trial run from the run itself. `--verbose` prints the title on a line.
  void beginPhase(const std::string &title);
  /// Takes the bar off the screen, so that whatever is printed next starts a clean line.
  void finish();
  /// The seconds of wall-clock time since the command began.
  double elapsedSeconds() const;
  /// Reads the presses now, as a report would.
  void followInterrupts();

protected:
  void progressChanged(unsigned step, unsigned maxStep) override;
  void commentChanged(const std::string &text) override;

private:
  void drawBar(bool force);

  std::ostream &out_;
  ProgressMode mode_;
  const InterruptWatch *interrupts_;
  int width_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point phaseStart_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::string title_;
  bool barShown_ = false;
  bool progressReported_ = false;
  // The reports of the present phase, and whether its step ever went back: an algorithm
  // that repeats iterations then shows how many it has run.
  unsigned long long reports_ = 0;
  unsigned lastStep_ = 0;
  bool steppedBack_ = false;
  bool stopNoted_ = false;
  bool cancelNoted_ = false;
};

/// A duration as "m:ss", or "h:mm:ss" from an hour on.
std::string formatDuration(double seconds);

/// The text of one bar line: `title` when not empty, the bar, the percentage, iteration
/// `step` of `maxStep`, the elapsed time, the estimate of the rest and `comment`, in at
/// most `width` - 1 characters. `made`, when not 0, is how many iterations an algorithm
/// that repeats some has run in all: the line says so in place of the estimate, which the
/// repeats make unknowable. Where the parts do not fit, the comment goes first, then the
/// iterations run, the iteration (the bar shows how far the run is), the estimate and the
/// elapsed time; only then is the line cut.
std::string progressLine(unsigned step, unsigned maxStep, double elapsed,
                         const std::string &comment, int width, const std::string &title = {},
                         unsigned long long made = 0);

} // namespace grv::cli
