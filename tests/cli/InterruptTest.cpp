// Ctrl-C: real SIGINTs, to this process for the reporter and to the running command.
#include "Interrupt.h"
#include "CommandRunner.h"
#include "ConsoleProgress.h"

#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <thread>

namespace grv::cli {
namespace {

using ::testing::HasSubstr;

TEST(Interrupt, FirstPressStopsSecondCancels) {
  std::ostringstream out;
  // The watch has to exist before the first raise, because SIGINT's default action would end the
  // whole test process.
  InterruptWatch watch;
  ConsoleProgress progress(out, ProgressMode::Summary, &watch);
  EXPECT_EQ(progress.reportProgress(1, 10), ProgressState::Continue);
  std::raise(SIGINT);
  // raise returns only after the handler has run in this thread, so the count can be read at once
  // without waiting.
  EXPECT_EQ(watch.presses(), 1);
  EXPECT_EQ(progress.reportProgress(2, 10), ProgressState::Stop);
  EXPECT_EQ(progress.progressState(), ProgressState::Stop);
  EXPECT_THAT(out.str(), HasSubstr("stopping"));
  std::raise(SIGINT);
  // The answer depends on the presses so far, not on the step: one press gives Stop, a second
  // turns it into Cancel.
  EXPECT_EQ(progress.reportProgress(3, 10), ProgressState::Cancel);
  EXPECT_THAT(out.str(), HasSubstr("cancelling"));
}

TEST(Interrupt, TheWatchGivesTheSignalBack) {
  struct sigaction before {};
  // With a null new action sigaction only reads the current one, so these calls leave the handler
  // as it is.
  sigaction(SIGINT, nullptr, &before);
  {
    InterruptWatch watch;
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace

namespace test {
namespace {

const std::string triangle = std::string(CLI_TEST_DATA_DIR) + "/triangle.graphml";

// Reads the position back from the written file, so the test judges what reached the disk.
float firstNodeX(const std::string &path) {
  std::unique_ptr<Graph> graph = io::readGraphFile(path);
  return graph->getProperty<LayoutProperty>(io::layoutPropertyName)
      ->getNodeValue(graph->oneNode())
      .x;
}

TEST(InterruptCommand, OnePressWritesTheDrawingReachedSoFar) {
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  // Fifty iterations with a pause of 100 ms each last about five seconds, which leaves room for
  // the press to land in mid-run.
  RunningCommand command({"layout", "Step Layout", triangle, "-o", out, "--verbose", "-p",
                          "nb iterations=50", "-p", "pause=100", "-p", "delta=1"});
  // Seeing this line proves that the run is under way. Without that wait the signal could arrive
  // before the command is ready to take it.
  ASSERT_TRUE(command.waitForError("iteration 2 of 50", std::chrono::seconds(60)));
  command.interrupt();
  const CommandResult r = command.wait();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("stopped early"));
  // Node "a" started at 0 and moves by 1 per iteration: it stopped on the way.
  const float x = firstNodeX(out);
  // At least the two iterations announced before the press must show in the drawing, and fewer
  // than the 50 of a full run.
  EXPECT_GE(x, 2);
  EXPECT_LT(x, 50);
  // The output must be the folder's only entry, so a temporary file left behind fails the test.
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
}

TEST(InterruptCommand, TwoPressesCancelAndWriteNothing) {
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  // The earlier content shows whether a cancelled run touched an existing output file.
  writeFile(out, "keep me");
  // The pause of 1500 ms is much longer than the 200 ms between the presses, so both can land
  // before the next report.
  RunningCommand command({"layout", "Step Layout", triangle, "-o", out, "--svg",
                          folder.file("out.svg"), "--verbose", "-p", "nb iterations=50", "-p",
                          "pause=1500"});
  ASSERT_TRUE(command.waitForError("iteration 1 of 50", std::chrono::seconds(60)));
  command.interrupt();
  // Signals do not queue: the second must come after the first was taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  command.interrupt();
  const CommandResult r = command.wait();
  // 130 is 128 plus SIGINT's number, 2, the shell's convention for a command ended by Ctrl-C. Here
  // the command exits with it by itself.
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_THAT(r.err, HasSubstr("nothing was written"));
  EXPECT_EQ(readFile(out), "keep me");
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
}

TEST(InterruptCommand, AThirdPressEndsARunThatNoLongerReports) {
  TemporaryFolder folder;
  const std::string out = folder.file("out.graphml");
  writeFile(out, "keep me");
  // Ten seconds before the first report: only the process's end can answer in time.
  RunningCommand command(
      {"layout", "Step Layout", triangle, "-o", out, "--verbose", "-p", "pause=10000"});
  ASSERT_TRUE(command.waitForError("iteration 1 of 5", std::chrono::seconds(60)));
  // The three presses take about 0.6 s, well inside the ten-second pause, so no report can answer
  // them.
  for (int press = 0; press < 3; ++press) {
    command.interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const CommandResult r = command.wait();
  // Unlike the cancelled run, which exits with a code, this process is ended by the signal itself.
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(readFile(out), "keep me");
  EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
}

TEST(TerminationSignals, RemoveTheTemporaryFilesAndEndTheRun) {
  // Each signal gets its own folder and run, so files left by the first cannot hide or cause a
  // failure in the second.
  for (int signal : {SIGTERM, SIGHUP}) {
    TemporaryFolder folder;
    const std::string out = folder.file("out.graphml");
    writeFile(out, "keep me");
    RunningCommand command({"layout", "Step Layout", triangle, "-o", out, "--svg",
                            folder.file("out.svg"), "--verbose", "-p", "pause=10000"});
    ASSERT_TRUE(command.waitForError("iteration 1 of 5", std::chrono::seconds(60)));
    command.sendSignal(signal);
    const CommandResult r = command.wait();
    // The run must still end by the signal it was sent, so that its parent sees the real cause,
    // although the temporary files have to go first.
    EXPECT_EQ(r.signal, signal);
    EXPECT_EQ(readFile(out), "keep me");
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"out.graphml"});
  }
}

} // namespace
} // namespace test
} // namespace grv::cli
