#include "ForceLedger.h"

void ForceLedger::prepare(const RunArrays &run, unsigned threads) {
  const std::size_t count = run.nodes.size();
  // Blocks small enough for every thread to get several, large enough that each pays for
  // its bookkeeping.
  blockSize_ = std::clamp<std::size_t>(count / (8 * std::size_t(threads)), 16, 1024);
  blockCount_ = (count + blockSize_ - 1) / blockSize_;
  if (blocks_.size() < blockCount_) blocks_.resize(blockCount_);
  for (std::size_t b = 0; b < blockCount_; ++b) {
    Block &block = blocks_[b];
    block.own.clear();
    block.ownEnd.clear();
    block.others.clear();
  }
  const std::size_t idBound = run.position.size();
  rangeCount_ = std::min<std::size_t>(std::max<std::size_t>(idBound, 1), 4 * std::size_t(threads));
  rangeSize_ = std::max<std::size_t>(1, (idBound + rangeCount_ - 1) / rangeCount_);
  // No range lies wholly beyond the ids.
  rangeCount_ = std::max<std::size_t>(1, (idBound + rangeSize_ - 1) / rangeSize_);
  ownGiven_.resize(idBound);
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

void ForceLedger::apply(const RunArrays &run, std::size_t range, Add add, Add subtract) {
  const std::size_t firstId = range * rangeSize_;
  const std::size_t lastId = std::min(run.position.size(), firstId + rangeSize_);
  std::fill(ownGiven_.begin() + static_cast<std::ptrdiff_t>(firstId),
            ownGiven_.begin() + static_cast<std::ptrdiff_t>(lastId), 0);
  const auto giveOwn = [&](std::uint32_t id) {
    ownGiven_[id] = 1;
    const std::uint32_t i = run.rank[id];
    const Block &block = blocks_[i / blockSize_];
    const std::size_t k = i % blockSize_;
    grv::Vector &force = run.record[id]->force;
    for (std::uint32_t j = k == 0 ? 0 : block.ownEnd[k - 1]; j < block.ownEnd[k]; ++j)
      add(force, block.own[j]);
  };
  for (std::size_t b = 0; b < blockCount_; ++b) {
    const Block &block = blocks_[b];
    for (std::uint32_t j = block.rangeStart[range]; j < block.rangeStart[range + 1]; ++j) {
      const Entry &e = block.sorted[j];
      if (!ownGiven_[e.target] && run.rank[e.target] < e.rank) giveOwn(e.target);
      subtract(run.record[e.target]->force, e.v);
    }
  }
  for (std::size_t id = firstId; id < lastId; ++id)
    if (run.record[id] != nullptr && !ownGiven_[id]) giveOwn(static_cast<std::uint32_t>(id));
}
