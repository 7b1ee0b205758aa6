#include "ConsoleProgress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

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
  // It fits the terminal, leaving the last column free.
  EXPECT_EQ(progressLine(30, 120, 10.0, std::string(300, 'x'), 60).size(), 59u);
}

TEST(ProgressLine, DurationsReadAsClockTimes) {
  EXPECT_EQ(formatDuration(0), "0:00");
  EXPECT_EQ(formatDuration(59.6), "1:00");
  EXPECT_EQ(formatDuration(754), "12:34");
  EXPECT_EQ(formatDuration(3 * 3600 + 62), "3:01:02");
  EXPECT_EQ(formatDuration(-5), "0:00");
}

TEST(ConsoleProgress, EachModeShowsWhatItPromises) {
  auto runIn = [](ProgressMode mode) {
    std::ostringstream out;
    ConsoleProgress progress(out, mode, nullptr, 80);
    progress.showComment("first");
    EXPECT_EQ(progress.reportProgress(1, 2), ProgressState::Continue);
    progress.showComment("second");
    progress.reportProgress(2, 2);
    progress.finish();
    return out.str();
  };
  EXPECT_EQ(runIn(ProgressMode::Verbose), "first\nsecond\n");
  EXPECT_EQ(runIn(ProgressMode::Quiet), "");
  EXPECT_EQ(runIn(ProgressMode::Summary), "");
  const std::string bar = runIn(ProgressMode::Bar);
  EXPECT_THAT(bar, HasSubstr("\r[####################] 100% iteration 2 of 2"));
  // The bar is taken off at the end.
  EXPECT_TRUE(bar.ends_with("\r\033[K")) << bar;
}

} // namespace
} // namespace grv::cli
