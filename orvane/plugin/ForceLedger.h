#pragma once

#include "RunArrays.h"
#include "StepThreads.h"

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <algorithm>
#include <cstdint>
#include <vector>

/// Contributions to the forces of the nodes, made on many threads and added in the order
/// of the one-thread loop, so that every force is the same to the bit whatever the number
/// of threads.
///
/// A pass visits the nodes in the order of `RunArrays::nodes`; the visit of n adds vectors
/// to n's own force and subtracts vectors from the forces of other nodes. Here the visits
/// are made in blocks of consecutive nodes on any thread, each block keeping what it adds
/// and, sorted by ranges of target ids, what it subtracts. Then each range of targets is
/// taken by one thread, which goes through the blocks in order and gives every target its
/// vectors in the order of the visits they come from: those of the nodes visited before
/// it, its own, then those of the nodes visited after it.
///
/// The buffers are kept from pass to pass, so that a run allocates them once.
class ForceLedger {
public:
  /// Adds `v` to `force` as the force step does.
  using Add = void (*)(grv::Vector &force, const grv::Vector &v);

  /// What the visit of one node gives.
  class Visit {
  public:
    /// Adds `v` to the visited node's force.
    void add(const grv::Vector &v) { own_.push_back(v); }
    /// Subtracts `v` from the force of `target`, another node.
    void subtract(grv::node target, const grv::Vector &v) {
      others_.push_back({target.id, rank_, v});
    }

  private:
    friend class ForceLedger;
    struct Entry {
      std::uint32_t target;
      // The rank of the visited node in `RunArrays::nodes`.
      std::uint32_t rank;
      grv::Vector v;
    };
    Visit(std::vector<grv::Vector> &own, std::vector<Entry> &others, std::uint32_t rank)
        : own_(own), others_(others), rank_(rank) {}
    std::vector<grv::Vector> &own_;
    std::vector<Entry> &others_;
    std::uint32_t rank_;
  };

  /// Runs `visitNode(n, visit, thread)` for every node on `threads`, then gives every
  /// node what the visits gave it, with `add` and `subtract`.
  template <typename VisitNode>
  void pass(const RunArrays &run, StepThreads &threads, Add add, Add subtract,
            VisitNode visitNode) {
    prepare(run, threads.count());
    // In waves of consecutive blocks, so that a drawing whose nodes have thousands of
    // pairs each holds the vectors of a few thousand visits at a time, not of all.
    // The first wave as large as the last pass's vectors per node allow; a block for each
    // thread when the ledger has made no pass yet.
    std::size_t waveBlocks = firstWaveBlocks(threads.count());
    std::size_t entries = 0;
    for (std::size_t first = 0; first < blockCount_;) {
      const std::size_t last = std::min(blockCount_, first + waveBlocks);
      if (blocks_.size() < last - first) blocks_.resize(last - first);
      waveFirst_ = first;
      threads.forChunks(last - first, 1, [&](std::size_t from, std::size_t to, unsigned thread) {
        for (std::size_t b = first + from; b < first + to; ++b)
          visitBlock(run, b, [&](grv::node n, Visit &visit) { visitNode(n, visit, thread); });
      });
      threads.forChunks(rangeCount_, 1, [&](std::size_t from, std::size_t to, unsigned) {
        for (std::size_t r = from; r < to; ++r)
          apply(run, r, first, last, add, subtract);
      });
      // The next wave as large as the budget allows at this wave's vectors per node.
      std::size_t waveEntries = 0;
      for (std::size_t b = 0; b < last - first; ++b)
        waveEntries += blocks_[b].others.size() + blocks_[b].own.size();
      entries += waveEntries;
      const double perBlock = std::max(1.0, double(waveEntries) / double(last - first));
      waveBlocks = std::clamp<std::size_t>(static_cast<std::size_t>(double(waveBudget) / perBlock),
                                           threads.count(),
                                           std::max<std::size_t>(threads.count(), blockCount_));
      first = last;
    }
    entriesPerNode_ = double(entries) / double(std::max<std::size_t>(1, run.nodes.size()));
  }

private:
  using Entry = Visit::Entry;
  // On cache lines of its own: the threads fill neighbouring blocks at once.
  struct alignas(64) Block {
    std::vector<grv::Vector> own;
    // One past the own vectors of each node of the block, in the block's order.
    std::vector<std::uint32_t> ownEnd;
    std::vector<Entry> others;
    // The same, by range of targets, each range in the order of the visits.
    std::vector<Entry> sorted;
    std::vector<std::uint32_t> rangeStart, filled;
  };

  // About this many vectors are kept at once.
  static constexpr std::size_t waveBudget = std::size_t(1) << 21;

  void prepare(const RunArrays &run, unsigned threads);
  std::size_t firstWaveBlocks(unsigned threads) const;
  // Visits the nodes of block `b` with `visitNode(n, visit)` and sorts what they subtract.
  template <typename VisitNode>
  void visitBlock(const RunArrays &run, std::size_t b, VisitNode visitNode) {
    Block &block = blocks_[b - waveFirst_];
    block.own.clear();
    block.ownEnd.clear();
    block.others.clear();
    const std::size_t from = b * blockSize_;
    const std::size_t to = std::min(run.nodes.size(), from + blockSize_);
    for (std::size_t i = from; i < to; ++i) {
      Visit visit(block.own, block.others, static_cast<std::uint32_t>(i));
      visitNode(run.nodes[i], visit);
      block.ownEnd.push_back(static_cast<std::uint32_t>(block.own.size()));
    }
    sortByRange(block);
  }
  void sortByRange(Block &block) const;
  // Gives the targets in `range` the vectors of the wave of blocks `first` to `last`, and
  // then every node of the range visited in the wave its own ones where no later visit
  // gave it any: each node has its own vectors before the next wave's come.
  void apply(const RunArrays &run, std::size_t range, std::size_t first, std::size_t last,
             Add add, Add subtract);
  // Adds the own vectors of the node `id`, whose block is in the present wave.
  void giveOwn(const RunArrays &run, std::uint32_t id, Add add);

  // The blocks of the present wave, from block `waveFirst_` on.
  std::vector<Block> blocks_;
  std::size_t waveFirst_ = 0;
  // The vectors per node of the last pass, which sizes the blocks of the next.
  double entriesPerNode_ = 0;
  std::size_t blockSize_ = 1, blockCount_ = 0;
  std::size_t rangeSize_ = 1, rangeCount_ = 0;
  // Whether a node has had its own vectors, by id.
  std::vector<unsigned char> ownGiven_;
};
