#include "ConsoleProgress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace grv::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ProgressLine, ShowsTheStepThePercentageAndTheTimes) {
  const std::string line = progressLine(30, 120, 10.0, "Orvane: iteration 30 of 120", 200);
  EXPECT_THAT(line, HasSubstr("[#####..............."));
  EXPECT_THAT(line, HasSubstr(" 25% "));
  EXPECT_THAT(line, HasSubstr("iteration 30 of 120"));
  EXPECT_THAT(line, HasSubstr("0:10 elapsed, ~0:30 left"));
  EXPECT_THAT(line, HasSubstr("Orvane: iteration 30 of 120"));
  // No estimate before the first step nor after the last, and no overflow on a step back
  // or a run of no steps.
  EXPECT_THAT(progressLine(0, 120, 1.0, "", 200), Not(HasSubstr("left")));
  EXPECT_THAT(progressLine(120, 120, 1.0, "", 200), HasSubstr("100%"));
  EXPECT_THAT(progressLine(130, 120, 1.0, "", 200), HasSubstr("100%"));
  EXPECT_THAT(progressLine(0, 0, 0.0, "", 200), HasSubstr("100%"));
}

// A line fits the terminal, leaving the last column free: the comment gives way first, then
// the iteration, then the times; a title (what the wait is) stays to the last.
TEST(ProgressLine, NarrowTerminalsKeepWhatMattersMost) {
  const std::string title = "choosing delta: trial 1 of at most 3";
  struct Case {
    std::string title;
    int width;
    std::vector<std::string> kept, dropped;
  };
  const Case cases[] = {
      {"", 80, {"[#####", " 25% iteration 30 of 120  0:10 elapsed, ~0:30 left"}, {"xx"}},
      {"", 60, {" 25%  0:10 elapsed, ~0:30 left"}, {"iteration", "xx"}},
      {"", 40, {"[#####...............]  25%"}, {"elapsed"}},
      {title, 80, {title + "  [#####", " 25%  0:10 elapsed"}, {"iteration", "left", "xx"}},
      {title, 50, {title + "  [#####"}, {"elapsed"}},
      {title, 20, {title.substr(0, 19)}, {"["}},
  };
  for (const Case &c : cases) {
    const std::string line = progressLine(30, 120, 10.0, std::string(300, 'x'), c.width, c.title);
    EXPECT_LE(static_cast<int>(line.size()), c.width - 1) << line;
    for (const std::string &text : c.kept)
      EXPECT_THAT(line, HasSubstr(text)) << c.width;
    for (const std::string &text : c.dropped)
      EXPECT_THAT(line, Not(HasSubstr(text))) << c.width;
  }
  // An algorithm that repeats iterations: how many it ran, and no estimate, since it may
  // repeat more. Dropped before the iteration.
  EXPECT_THAT(progressLine(30, 120, 10.0, "", 200, "", 40),
              HasSubstr(" 25% iteration 30 of 120 (40 run in all)  0:10 elapsed"));
  EXPECT_THAT(progressLine(30, 120, 10.0, "", 200, "", 40), Not(HasSubstr("left")));
  EXPECT_EQ(progressLine(30, 120, 10.0, "", 70, "", 40), "[#####...............]  25% iteration 30 of 120  0:10 elapsed");
  // Where everything fits, nothing gives way.
  EXPECT_THAT(progressLine(30, 120, 10.0, "note", 200, "trial"),
              HasSubstr("trial  [#####...............]  25% iteration 30 of 120  0:10 elapsed, "
                        "~0:30 left  note"));
}

TEST(ProgressLine, DurationsReadAsClockTimes) {
  EXPECT_EQ(formatDuration(0), "0:00");
  EXPECT_EQ(formatDuration(59.6), "1:00");
  EXPECT_EQ(formatDuration(754), "12:34");
  EXPECT_EQ(formatDuration(3 * 3600 + 62), "3:01:02");
  EXPECT_EQ(formatDuration(-5), "0:00");
}

// A run that steps back (a repeated stretch) shows the iterations it ran, counted afresh
// in each phase. The bar is redrawn at most ten times a second, hence the pauses.
TEST(ConsoleProgress, RepeatedIterationsAreCounted) {
  std::ostringstream out;
  ConsoleProgress progress(out, ProgressMode::Bar, nullptr, 200);
  const auto report = [&](unsigned step) {
    std::this_thread::sleep_for(std::chrono::milliseconds(110));
    progress.reportProgress(step, 10);
  };
  progress.beginPhase("trial");
  for (unsigned step : {0, 1, 2, 3, 1})
    progress.reportProgress(step, 10);
  report(2);
  progress.beginPhase({});
  report(1);
  progress.reportProgress(10, 10);
  const std::string shown = out.str();
  EXPECT_THAT(shown, HasSubstr("trial  [####................]  20% iteration 2 of 10 (6 run in all)"));
  EXPECT_THAT(shown, HasSubstr("\r[##..................]  10% iteration 1 of 10  0:00 elapsed"));
  EXPECT_THAT(shown, Not(HasSubstr("100% iteration 10 of 10 (")));
}

TEST(ConsoleProgress, EachModeShowsWhatItPromises) {
  auto runIn = [](ProgressMode mode) {
    std::ostringstream out;
    ConsoleProgress progress(out, mode, nullptr, 80);
    progress.beginPhase("trial");
    progress.showComment("first");
    EXPECT_EQ(progress.reportProgress(1, 2), ProgressState::Continue);
    progress.showComment("second");
    progress.reportProgress(2, 2);
    progress.finish();
    return out.str();
  };
  EXPECT_EQ(runIn(ProgressMode::Verbose), "trial\nfirst\nsecond\n");
  EXPECT_EQ(runIn(ProgressMode::Quiet), "");
  EXPECT_EQ(runIn(ProgressMode::Summary), "");
  const std::string bar = runIn(ProgressMode::Bar);
  // A phase's title shows at once, before its first report.
  EXPECT_THAT(bar, HasSubstr("\rtrial  0:00 elapsed  \033[K"));
  EXPECT_THAT(bar, HasSubstr("\rtrial  [####################] 100% iteration 2 of 2"));
  // The bar is taken off at the end.
  EXPECT_TRUE(bar.ends_with("\r\033[K")) << bar;
}

} // namespace
} // namespace grv::cli
