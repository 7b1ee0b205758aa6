// The threads of the steps: every item of every loop runs once, on a thread below the
// pool's count, and its writes are seen by the caller when the loop returns; also when
// loops follow each other faster than the workers wake, and after the workers have slept.
#include "StepThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(StepThreads, RunsEveryItemOnceInLoopsBackToBack) {
  StepThreads threads(4);
  ASSERT_EQ(threads.count(), 4u);
  std::vector<unsigned> runs, by;
  for (std::size_t k = 0; k < 3000; ++k) {
    // Sizes and chunks that do and do not divide each other, loops of one chunk among them.
    const std::size_t size = 1 + (k * 37) % 2000, chunk = 1 + k % 61;
    runs.assign(size, 0);
    by.assign(size, ~0u);
    // Now and then a pause long enough for the workers to go to sleep.
    if (k % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    threads.forChunks(size, chunk, [&](std::size_t first, std::size_t last, unsigned thread) {
      ASSERT_LE(last - first, chunk);
      for (std::size_t i = first; i < last; ++i) {
        ++runs[i];
        by[i] = thread;
      }
    });
    for (std::size_t i = 0; i < size; ++i) {
      ASSERT_EQ(runs[i], 1u) << "loop " << k << ", item " << i;
      ASSERT_LT(by[i], threads.count()) << "loop " << k << ", item " << i;
    }
  }
}

// A pool stopped right after a loop, while its workers may still be on their way back
// from it, stops: none of them takes the stop for another loop and waits for it forever.
TEST(StepThreads, StopsRightAfterALoop) {
  for (int round = 0; round < 3000; ++round) {
    StepThreads threads(2 + round % 3);
    std::vector<unsigned> runs(64, 0);
    threads.forChunks(runs.size(), 1, [&](std::size_t first, std::size_t, unsigned) {
      ++runs[first];
    });
    for (unsigned count : runs)
      ASSERT_EQ(count, 1u);
  }
}

TEST(StepThreads, ThrowsAFailureOnceTheOtherChunksHaveRun) {
  StepThreads threads(4);
  for (int round = 0; round < 2; ++round) {
    std::vector<unsigned> runs(1000, 0);
    EXPECT_THROW(threads.forChunks(runs.size(), 10,
                                   [&](std::size_t first, std::size_t last, unsigned) {
                                     for (std::size_t i = first; i < last; ++i)
                                       ++runs[i];
                                     if (first == 500) throw std::runtime_error("chunk 50");
                                   }),
                 std::runtime_error);
    for (unsigned count : runs)
      ASSERT_EQ(count, 1u);
  }
  // And the next loop runs as usual.
  std::vector<unsigned> runs(1000, 0);
  threads.forChunks(runs.size(), 10, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      ++runs[i];
  });
  for (unsigned count : runs)
    ASSERT_EQ(count, 1u);
}

} // namespace
