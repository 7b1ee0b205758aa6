/*
 * Turns an algorithm's progress reports into one console line that is redrawn in place, and Ctrl-C
 * presses into the state the algorithm reads back. Each report or comment first polls the
 * interrupt watch, then passes through a time throttle before the line is composed and written.
 * Two clocks run side by side: one for the whole command, one restarted by each phase, which the
 * bar's elapsed time and estimate use. Notes take the bar down first, so that they begin on a
 * clean line.
 */
#include "ConsoleProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace grv::cli {

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t barCells = 20;

} // namespace

// Rounds to whole seconds before splitting, so 59.6 gives "1:00" and 3725 gives "1:02:05".
// Negative, infinite and NaN input counts as 0.
std::string formatDuration(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  const long total = std::lround(seconds);
  const long hours = total / 3600, minutes = (total / 60) % 60, secs = total % 60;
  char text[32];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
  return text;
}

std::string progressLine(unsigned step, unsigned maxStep, double elapsed,
                         const std::string &comment, int width, const std::string &title,
                         unsigned long long made) {
  // An algorithm may step back (a repeated stretch of iterations), so the fraction is
  // only clamped, never assumed to grow.
  const double fraction =
      maxStep == 0 ? 1.0 : std::clamp(static_cast<double>(step) / maxStep, 0.0, 1.0);
  // Both cells and percentage truncate: step 37 of 100 fills 7 of 20 cells. A full bar therefore
  // means that the last step was reached, or that maxStep is 0.
  const auto filled = static_cast<std::size_t>(fraction * barCells);
  std::string bar(barCells + 2, '.');
  bar.front() = '[';
  bar.back() = ']';
  std::fill_n(bar.begin() + 1, filled, '#');
  char percentage[16];
  std::snprintf(percentage, sizeof percentage, " %3d%%", static_cast<int>(fraction * 100));
  bar += percentage;

  // The optional parts, in the order they give way on a narrow terminal.
  enum Part { Comment, Made, Iteration, Estimate, Elapsed, Parts };
  std::string parts[Parts];
  if (!comment.empty()) parts[Comment] = "  " + comment;
  if (made > 0 && step < maxStep) parts[Made] = " (" + std::to_string(made) + " run in all)";
  parts[Iteration] = " iteration " + std::to_string(step) + " of " + std::to_string(maxStep);
  // A run that repeats iterations may repeat more, so no estimate can be made of the rest.
  if (step > 0 && step < maxStep && made == 0)
    parts[Estimate] = ", ~" + formatDuration(elapsed * (maxStep - step) / step) + " left";
  parts[Elapsed] = "  " + formatDuration(elapsed) + " elapsed";
  // The display order here differs from the enum's order, which ranks the parts by how soon they
  // are dropped.
  const auto compose = [&] {
    return (title.empty() ? std::string() : title + "  ") + bar + parts[Iteration] +
           parts[Made] + parts[Elapsed] + parts[Estimate] + parts[Comment];
  };
  std::string line = compose();
  // The last column stays free; a width of 1 or less means no limit.
  const auto fits = [&] { return width <= 1 || static_cast<int>(line.size()) <= width - 1; };
  for (int part = Comment; part < Parts && !fits(); ++part) {
    parts[part].clear();
    line = compose();
  }
  if (!fits()) line.resize(static_cast<std::size_t>(width - 1));
  return line;
}

// Setting the last draw one interval back lets the first unforced draw through the throttle. This
// relies on phaseStart_ being declared before lastDraw_.
ConsoleProgress::ConsoleProgress(std::ostream &out, ProgressMode mode,
                                 const InterruptWatch *interrupts, int width,
                                 std::chrono::steady_clock::time_point started)
    : out_(out), mode_(mode), interrupts_(interrupts), width_(width), start_(started),
      phaseStart_(std::chrono::steady_clock::now()), lastDraw_(phaseStart_ - redrawInterval) {}

void ConsoleProgress::beginPhase(const std::string &title) {
  phaseStart_ = std::chrono::steady_clock::now();
  // Clearing this flag also keeps the first step of the new phase from being compared with the old
  // phase's lastStep_.
  progressReported_ = false;
  reports_ = 0;
  steppedBack_ = false;
  title_ = title;
  if (title.empty()) return;
  if (mode_ == ProgressMode::Verbose) out_ << title << std::endl;
  drawBar(true);
}

double ConsoleProgress::elapsedSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ConsoleProgress::followInterrupts() {
  if (interrupts_ == nullptr) return;
  // Cancel is tested first and overrides an earlier stop, while a stop is taken only from Continue
  // and so cannot undo a cancel. The noted flags limit each message to one printing.
  if (interrupts_->cancelRequested()) {
    state_ = ProgressState::Cancel;
    if (!cancelNoted_ && mode_ != ProgressMode::Quiet) {
      finish();
      out_ << "grevel: cancelling; nothing will be written" << std::endl;
    }
    cancelNoted_ = true;
  } else if (interrupts_->stopRequested() && state_ == ProgressState::Continue) {
    state_ = ProgressState::Stop;
    if (!stopNoted_ && mode_ != ProgressMode::Quiet) {
      finish();
      out_ << "grevel: stopping; the drawing reached so far will be written "
              "(press Ctrl-C again to cancel)"
           << std::endl;
    }
    stopNoted_ = true;
  }
}

void ConsoleProgress::progressChanged(unsigned step, unsigned maxStep) {
  if (progressReported_ && step < lastStep_) steppedBack_ = true;
  lastStep_ = step;
  ++reports_;
  progressReported_ = true;
  followInterrupts();
  // The final step bypasses the throttle, so the completed bar is shown.
  drawBar(step >= maxStep);
}

void ConsoleProgress::commentChanged(const std::string &text) {
  followInterrupts();
  if (mode_ == ProgressMode::Verbose) out_ << text << std::endl;
  drawBar(false);
}

void ConsoleProgress::drawBar(bool force) {
  if (mode_ != ProgressMode::Bar) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - lastDraw_ < redrawInterval) return;
  lastDraw_ = now;
  const double elapsed = std::chrono::duration<double>(now - phaseStart_).count();
  // Before the first report there is no bar yet, only the title and the comment.
  std::string line =
      progressReported_
          ? progressLine(step(), maxStep(), elapsed, comment(), width_, title_,
                         steppedBack_ ? reports_ : 0)
          : (title_.empty() ? "" : title_ + "  ") + formatDuration(elapsed) + " elapsed  " +
                comment();
  // A line that wrapped would leave remains behind, since the carriage return goes back only to
  // the start of the last row.
  if (width_ > 1 && static_cast<int>(line.size()) > width_ - 1) line.resize(width_ - 1);
  // Carriage return and erase-line redraw the bar in place.
  out_ << '\r' << line << "\033[K" << std::flush;
  barShown_ = true;
}

void ConsoleProgress::finish() {
  // Without a bar on screen nothing is written, so repeated calls are harmless and the other modes
  // get no escape codes.
  if (!barShown_) return;
  out_ << "\r\033[K" << std::flush;
  barShown_ = false;
}

} // namespace grv::cli
