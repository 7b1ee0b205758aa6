#include "ForceLedger.h"

#include <algorithm>
#include <stdexcept>

void ForceLedger::prepare(const RunArrays &run, unsigned threads, const History &history) {
  const std::size_t count = run.nodes.size();
  // Blocks small enough for every thread to get several, large enough that each pays for
  // its bookkeeping.
  const std::size_t maxNodes =
      std::clamp<std::size_t>(count / (8 * std::size_t(threads)), 16, 1024);
  blockStart_.assign(1, 0);
  expected_.clear();
  expectedSoFar_ = 0;
  givenSoFar_ = 0;
  double expectedTotal = 0;
  if (count > 0 && history.entries.size() == count) {
    // Where the last pass tells what each node gives, blocks of about a quarter of a
    // thread's share of a wave, so that every wave gives every thread several blocks
    // however unevenly the pairs fall on the nodes.
    const double target = double(waveBudget_) / (4.0 * double(threads));
    for (std::size_t i = 0; i < count;) {
      const std::size_t from = i;
      double expected = 0;
      do
        expected += history.entries[i++];
      while (i < count && i - from < maxNodes && expected + history.entries[i] <= target);
      blockStart_.push_back(i);
      expected_.push_back(expected);
      expectedTotal += expected;
    }
  } else {
    // The first pass does not know yet: small blocks, so that nodes with pairs by the
    // thousand keep even the first wave within some bounds.
    for (std::size_t i = 16; i < count; i += 16)
      blockStart_.push_back(i);
    if (count > 0) blockStart_.push_back(count);
  }
  blockCount_ = blockStart_.size() - 1;
  entries_.resize(count);
  // Ranges of a power of two ids, a few for each thread, so that the threads share the
  // ranges out evenly however unevenly the vectors fall on them.
  const std::size_t idBound = std::max<std::size_t>(run.position.size(), 1);
  if (idBound > idMask) throw std::length_error("ForceLedger: too many node ids");
  const std::size_t wanted = std::min<std::size_t>(idBound, 4 * std::size_t(threads));
  rangeShift_ = 0;
  while ((idBound + (std::size_t(1) << rangeShift_) - 1) >> rangeShift_ > wanted)
    ++rangeShift_;
  rangeCount_ = (idBound + (std::size_t(1) << rangeShift_) - 1) >> rangeShift_;
  if (blocks_.size() < blockCount_) blocks_.resize(blockCount_);
  for (std::size_t b = 0; b < blockCount_; ++b) {
    blocks_[b].begin.resize(rangeCount_);
    blocks_[b].end.resize(rangeCount_);
  }
  if (areas_.size() < threads) areas_.resize(threads);
  // Pages of about a quarter of a list's share of a wave, of 64 to 1024 entries: large
  // enough that a range's apply reads them as streams, small enough that the pages each
  // list has partly filled add little to a small drawing. They only grow, so that passes
  // of different kinds do not make them anew in turn.
  const double perWave =
      std::min(double(waveBudget_), std::max(expectedTotal, 16.0 * double(count)));
  const double perList = perWave / (double(threads) * double(rangeCount_));
  unsigned pageShift = 6;
  while (pageShift < 10 && double(std::size_t(1) << (pageShift + 2)) <= perList)
    ++pageShift;
  for (Area &area : areas_) {
    area.lists.resize(rangeCount_);
    if (area.pageShift < pageShift) {
      area.clear();
      area.pages.clear();
      area.pageShift = pageShift;
    }
  }
}
