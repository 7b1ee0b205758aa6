/*
 * Checks that SimplePluginProgress keeps the step, state, comment and error it is given, and that
 * a subclass hears of changes through its virtual hooks.
 */
#include <grevel/PluginProgress.h>

#include <gtest/gtest.h>

namespace {

TEST(Progress, StatesAsTheUserSetsThem) {
  grv::SimplePluginProgress p;
  EXPECT_EQ(p.progressState(), grv::ProgressState::Continue);
  EXPECT_EQ(p.reportProgress(3, 10), grv::ProgressState::Continue);
  EXPECT_EQ(p.step(), 3u);
  EXPECT_EQ(p.maxStep(), 10u);
  p.stop();
  EXPECT_EQ(p.progressState(), grv::ProgressState::Stop);
  // A further report returns the user's choice instead of resetting it to Continue, so an
  // algorithm that reports its steps learns that it should end.
  EXPECT_EQ(p.reportProgress(4, 10), grv::ProgressState::Stop);
  p.cancel();
  EXPECT_EQ(p.reportProgress(5, 10), grv::ProgressState::Cancel);
}

TEST(Progress, CommentsAndErrorsAreKept) {
  struct Recording : grv::SimplePluginProgress {
    int progressCalls = 0;
    std::string lastComment;
    void progressChanged(unsigned, unsigned) override { ++progressCalls; }
    void commentChanged(const std::string &text) override { lastComment = text; }
  } p;
  p.showComment("Iteration 10");
  p.reportProgress(1, 2);
  p.setError("no luck");
  EXPECT_EQ(p.lastComment, "Iteration 10");
  EXPECT_EQ(p.comment(), "Iteration 10");
  EXPECT_EQ(p.progressCalls, 1);
  EXPECT_EQ(p.getError(), "no luck");
}

} // namespace
