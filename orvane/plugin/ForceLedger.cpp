#include "ForceLedger.h"

void ForceLedger::prepare(const RunArrays &run, unsigned threads) {
  const std::size_t count = run.nodes.size();
  // Blocks small enough for every thread to get several, large enough that each pays for
  // its bookkeeping; and, where the last pass gave many vectors per node, small enough
  // that a wave within the budget still has several for every thread: with one each, a
  // wave waited for its slowest block while most threads had nothing left to do.
  blockSize_ = std::clamp<std::size_t>(count / (8 * std::size_t(threads)), 16, 1024);
  if (entriesPerNode_ > 0) {
    const double fit = double(waveBudget) / (8.0 * double(threads) * entriesPerNode_);
    blockSize_ = std::clamp<std::size_t>(static_cast<std::size_t>(fit), 4, blockSize_);
  } else {
    // The first pass does not know yet: small blocks, so that nodes with pairs by the
    // thousand keep even the first wave within some bounds.
    blockSize_ = 16;
  }
  blockCount_ = (count + blockSize_ - 1) / blockSize_;
  const std::size_t idBound = run.position.size();
  rangeCount_ = std::min<std::size_t>(std::max<std::size_t>(idBound, 1), 16 * std::size_t(threads));
  rangeSize_ = std::max<std::size_t>(1, (idBound + rangeCount_ - 1) / rangeCount_);
  // No range lies wholly beyond the ids.
  rangeCount_ = std::max<std::size_t>(1, (idBound + rangeSize_ - 1) / rangeSize_);
  ownGiven_.assign(idBound, 0);
}

std::size_t ForceLedger::firstWaveBlocks(unsigned threads) const {
  if (!(entriesPerNode_ > 0)) return std::min<std::size_t>(threads, blockCount_);
  const double perBlock = std::max(1.0, entriesPerNode_ * double(blockSize_));
  return std::clamp<std::size_t>(static_cast<std::size_t>(double(waveBudget) / perBlock), threads,
                                 std::max<std::size_t>(threads, blockCount_));
}

void ForceLedger::sortByRange(Block &block) const {
  block.rangeStart.assign(rangeCount_ + 1, 0);
  for (const Entry &e : block.others)
    ++block.rangeStart[e.target / rangeSize_ + 1];
  for (std::size_t r = 1; r <= rangeCount_; ++r)
    block.rangeStart[r] += block.rangeStart[r - 1];
  block.sorted.resize(block.others.size());
  // Stable: each range keeps the order of the visits.
  block.filled.assign(block.rangeStart.begin(), block.rangeStart.end() - 1);
  for (const Entry &e : block.others)
    block.sorted[block.filled[e.target / rangeSize_]++] = e;
}

void ForceLedger::giveOwn(const RunArrays &run, std::uint32_t id, Add add) {
  ownGiven_[id] = 1;
  const std::uint32_t i = run.rank[id];
  const Block &block = blocks_[i / blockSize_ - waveFirst_];
  const std::size_t k = i % blockSize_;
  grv::Vector &force = run.record[id]->force;
  for (std::uint32_t j = k == 0 ? 0 : block.ownEnd[k - 1]; j < block.ownEnd[k]; ++j)
    add(force, block.own[j]);
}

void ForceLedger::apply(const RunArrays &run, std::size_t range, std::size_t first,
                        std::size_t last, Add add, Add subtract) {
  for (std::size_t b = 0; b < last - first; ++b) {
    const Block &block = blocks_[b];
    for (std::uint32_t j = block.rangeStart[range]; j < block.rangeStart[range + 1]; ++j) {
      const Entry &e = block.sorted[j];
      // A node of an earlier wave has had its own vectors; one of a later wave comes after.
      if (!ownGiven_[e.target] && run.rank[e.target] < e.rank) giveOwn(run, e.target, add);
      subtract(run.record[e.target]->force, e.v);
    }
  }
  const std::size_t firstRank = first * blockSize_;
  const std::size_t lastRank = std::min(run.nodes.size(), last * blockSize_);
  const std::size_t endId = std::min(run.rank.size(), (range + 1) * rangeSize_);
  for (std::size_t id = range * rangeSize_; id < endId; ++id)
    if (run.record[id] != nullptr && !ownGiven_[id] && run.rank[id] >= firstRank &&
        run.rank[id] < lastRank)
      giveOwn(run, static_cast<std::uint32_t>(id), add);
}
