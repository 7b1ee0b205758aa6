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
  /// is the terminal's width in characters, for the bar.
  ConsoleProgress(std::ostream &out, ProgressMode mode, const InterruptWatch *interrupts,
                  int width = 80);

  /// Takes the bar off the screen, so that whatever is printed next starts a clean line.
  void finish();
  /// The seconds of wall-clock time since the reporter was made.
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
  std::chrono::steady_clock::time_point lastDraw_;
  bool barShown_ = false;
  bool progressReported_ = false;
  bool stopNoted_ = false;
  bool cancelNoted_ = false;
};

/// A duration as "m:ss", or "h:mm:ss" from an hour on.
std::string formatDuration(double seconds);

/// The text of one bar line: the bar, the percentage, iteration `step` of `maxStep`, the
/// elapsed time, the estimate of the rest and `comment`, cut to `width` characters.
std::string progressLine(unsigned step, unsigned maxStep, double elapsed,
                         const std::string &comment, int width);

} // namespace grv::cli
