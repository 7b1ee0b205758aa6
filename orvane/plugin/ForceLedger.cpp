#include "ForceLedger.h"

#include <algorithm>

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
    }
  } else {
    // The first pass does not know yet: small blocks, so that nodes with pairs by the
    // thousand keep even the first wave within some bounds.
    for (std::size_t i = 16; i < count; i += 16)
      blockStart_.push_back(i);
    if (count > 0) blockStart_.push_back(count);
  }
  blockCount_ = blockStart_.size() - 1;
  if (blocks_.size() < blockCount_) blocks_.resize(blockCount_);
  entries_.resize(count);
  const std::size_t idBound = run.position.size();
  rangeCount_ = std::min<std::size_t>(std::max<std::size_t>(idBound, 1), 4 * std::size_t(threads));
  rangeSize_ = std::max<std::size_t>(1, (idBound + rangeCount_ - 1) / rangeCount_);
  // No range lies wholly beyond the ids.
  rangeCount_ = std::max<std::size_t>(1, (idBound + rangeSize_ - 1) / rangeSize_);
  ownGiven_.assign(idBound, 0);
  if (areas_.size() < threads) areas_.resize(threads);
}

void ForceLedger::sortByRange(Block &block, Area &area) const {
  const auto base = static_cast<std::uint32_t>(area.sortedUsed);
  block.rangeStart.assign(rangeCount_ + 1, 0);
  for (const Entry &e : area.others)
    ++block.rangeStart[e.target / rangeSize_ + 1];
  block.rangeStart[0] = base;
  for (std::size_t r = 1; r <= rangeCount_; ++r)
    block.rangeStart[r] += block.rangeStart[r - 1];
  area.sortedUsed = base + area.others.size();
  if (area.sorted.size() < area.sortedUsed) area.sorted.resize(area.sortedUsed);
  // Stable: each range keeps the order of the visits.
  area.filled.assign(block.rangeStart.begin(), block.rangeStart.end() - 1);
  for (const Entry &e : area.others)
    area.sorted[area.filled[e.target / rangeSize_]++] = e;
}

void ForceLedger::giveOwn(const RunArrays &run, std::uint32_t id, Add add) {
  ownGiven_[id] = 1;
  const std::uint32_t i = run.rank[id];
  const std::size_t b = std::size_t(std::upper_bound(blockStart_.begin(), blockStart_.end(), i) -
                                    blockStart_.begin()) -
                        1;
  const Block &block = blocks_[b];
  const std::vector<grv::Vector> &own = areas_[block.thread].own;
  const std::size_t k = i - blockStart_[b];
  grv::Vector &force = forces_[id];
  for (std::uint32_t j = k == 0 ? block.ownFirst : block.ownEnd[k - 1]; j < block.ownEnd[k]; ++j)
    add(force, own[j]);
}

void ForceLedger::apply(const RunArrays &run, std::size_t range, std::size_t first,
                        std::size_t last, Add add, Add subtract) {
  for (std::size_t b = first; b < last; ++b) {
    const Block &block = blocks_[b];
    const std::vector<Entry> &sorted = areas_[block.thread].sorted;
    for (std::uint32_t j = block.rangeStart[range]; j < block.rangeStart[range + 1]; ++j) {
      const Entry &e = sorted[j];
      // A node of an earlier wave has had its own vectors; one of a later wave comes after.
      if (!ownGiven_[e.target] && run.rank[e.target] < e.rank) giveOwn(run, e.target, add);
      subtract(forces_[e.target], e.v);
    }
  }
  const std::size_t firstRank = blockStart_[first];
  const std::size_t lastRank = blockStart_[last];
  const std::size_t endId = std::min(run.rank.size(), (range + 1) * rangeSize_);
  for (std::size_t id = range * rangeSize_; id < endId; ++id)
    if (run.record[id] != nullptr && !ownGiven_[id] && run.rank[id] >= firstRank &&
        run.rank[id] < lastRank)
      giveOwn(run, static_cast<std::uint32_t>(id), add);
}
