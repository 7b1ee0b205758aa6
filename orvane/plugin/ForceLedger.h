#pragma once

#include "RunArrays.h"
#include "StepThreads.h"

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/// Contributions to the forces of the nodes, made on many threads and added in the order
/// of the one-thread loop, so that every force is the same to the bit whatever the number
/// of threads.
///
/// A pass visits the nodes in the order of `RunArrays::nodes`; the visit of n adds vectors
/// to n's own force and subtracts vectors from the forces of other nodes. Here the visits
/// are made in blocks of consecutive nodes on any thread, and every vector a visit gives
/// is written once, with the id of the node it is for, into one of the thread's lists by
/// range of those ids. Then each range of ids is taken by one thread, which goes through
/// the blocks in order and gives every node of the range its vectors in the order they
/// were given: the order of the visits, and within a visit the order of its calls.
///
/// The lists are kept from pass to pass, so that a run allocates them once, and are held
/// by thread rather than by block: a thread's blocks of a wave lie one after the other in
/// its lists, which then grow only to the largest share of a wave any thread took. One
/// ledger serves every kind of pass; each kind keeps its own `History`.
class ForceLedger {
public:
  /// Adds `v` to `force` as the force step does.
  using Add = void (*)(grv::Vector &force, const grv::Vector &v);

  /// About this many vectors are held at once, by default.
  static constexpr std::size_t defaultWaveBudget = std::size_t(1) << 21;

  /// A ledger that holds about `waveBudget` vectors at once (more where a single block of
  /// visits gives more): fewer make more waves, each a round of the threads. A budget of 0
  /// counts as 1: every wave takes at least one block, so that a pass always ends.
  explicit ForceLedger(std::size_t waveBudget = defaultWaveBudget)
      : waveBudget_(std::max<std::size_t>(waveBudget, 1)) {}

private:
  // A vector given to the node `id & idMask`, to be added to its force where `id` has the
  // `added` bit, else subtracted from it. Node ids stay below 2^31: the ids of a run index
  // its arrays of records.
  struct Entry {
    std::uint32_t id;
    grv::Vector v;
  };
  static constexpr std::uint32_t added = std::uint32_t(1) << 31;
  static constexpr std::uint32_t idMask = added - 1;
  struct Area;

public:
  /// What the visit of one node gives.
  class Visit {
  public:
    /// Adds `v` to the visited node's force.
    void add(const grv::Vector &v) { give(own_, v); }
    /// Subtracts `v` from the force of `target`, another node.
    void subtract(grv::node target, const grv::Vector &v) { give(target.id, v); }

  private:
    friend class ForceLedger;
    Visit(Area &area, unsigned shift, std::uint32_t own)
        : area_(area), shift_(shift), own_(own | added) {}
    void give(std::uint32_t id, const grv::Vector &v) {
      area_.lists[(id & idMask) >> shift_].append(area_, {id, v});
      ++given_;
    }
    Area &area_;
    unsigned shift_;
    std::uint32_t own_;
    std::uint32_t given_ = 0;
  };

  /// What the last pass of a kind found, which sizes the blocks of its next.
  struct History {
    /// By rank in `RunArrays::nodes`, the vectors the visit of each node gave.
    std::vector<std::uint32_t> entries;
  };

  /// Runs `visitNode(n, visit, thread)` for every node on `threads`, then gives every
  /// node what the visits gave it, with `add` and `subtract`; `history` is that of the
  /// pass's kind, and is updated for the next. The two are template arguments, so that
  /// the loop that gives the vectors calls them inline.
  template <Add add, Add subtract, typename VisitNode>
  void pass(History &history, const RunArrays &run, StepThreads &threads, VisitNode visitNode) {
    prepare(run, threads.count(), history);
    // The forces are summed in an array by id for the pass, so that a range of ids is a
    // stretch of it rather than records apart.
    forces_.resize(run.record.size());
    const std::size_t chunk = threads.evenChunk(run.nodes.size());
    threads.forChunks(run.nodes.size(), chunk, [&](std::size_t from, std::size_t to, unsigned) {
      for (std::size_t i = from; i < to; ++i)
        forces_[run.nodes[i].id] = run.of(run.nodes[i]).force;
    });
    // In waves of consecutive blocks, so that a drawing whose nodes have thousands of
    // pairs each holds the vectors of a few thousand visits at a time, not of all.
    for (std::size_t first = 0; first < blockCount_;) {
      for (Area &area : areas_)
        area.clear();
      // The threads take the blocks in order until the wave holds about the budget: a
      // block counts what it is expected to give from when it is taken, and what it gave
      // once visited. Where a wave ends depends on the threads' timing, but what each node
      // is given, and in which order, does not depend on where the waves end.
      std::atomic<std::size_t> next{first}, held{0};
      threads.forChunks(threads.count(), 1, [&](std::size_t, std::size_t, unsigned thread) {
        while (held.load() < waveBudget_) {
          const std::size_t b = next.fetch_add(1);
          if (b >= blockCount_) return;
          const std::size_t expected = expectedOf(b);
          held.fetch_add(expected);
          const std::size_t given = visitBlock(
              run, b, thread, [&](grv::node n, Visit &visit) { visitNode(n, visit, thread); });
          // Unsigned: the sum wraps back to what the wave holds.
          held.fetch_add(given - expected);
          expectedSoFar_.fetch_add(expected_.empty() ? 0 : expected_[b]);
          givenSoFar_.fetch_add(given);
        }
      });
      const std::size_t last = std::min(next.load(), blockCount_);
      threads.forChunks(rangeCount_, 1, [&](std::size_t from, std::size_t to, unsigned) {
        for (std::size_t r = from; r < to; ++r)
          apply<add, subtract>(r, first, last);
      });
      first = last;
    }
    threads.forChunks(run.nodes.size(), chunk, [&](std::size_t from, std::size_t to, unsigned) {
      for (std::size_t i = from; i < to; ++i)
        run.of(run.nodes[i]).force = forces_[run.nodes[i].id];
    });
    history.entries.swap(entries_);
  }

private:
  // A list's entries lie on pages of `1 << pageShift` entries, taken from its thread's
  // pages as it grows. A wave's vectors fall on the ranges unevenly (the nodes of a block
  // mostly push nodes of ids close to theirs), so lists that grew by doubling would each
  // keep the room of the most it ever held; pages are shared by the thread's lists.
  struct List {
    std::vector<Entry *> pages;
    // Where the next entry goes on the last page, and where that page ends.
    Entry *at = nullptr, *end = nullptr;
    void append(Area &area, const Entry &e) {
      if (at == end) {
        at = area.take();
        end = at + (std::size_t(1) << area.pageShift);
        pages.push_back(at);
      }
      *at++ = e;
    }
    std::uint32_t size(unsigned pageShift) const {
      if (pages.empty()) return 0;
      return static_cast<std::uint32_t>(((pages.size() - 1) << pageShift) +
                                        std::size_t(at - pages.back()));
    }
  };
  // What the blocks of a wave that one thread visited gave, block after block, in a list
  // for each range of ids; on cache lines of its own, as the threads fill their areas at
  // once. The pages are kept from wave to wave; the first `used` are in the lists.
  struct alignas(64) Area {
    std::vector<List> lists;
    unsigned pageShift = 0;
    std::vector<std::unique_ptr<Entry[]>> pages;
    std::size_t used = 0;
    Entry *take() {
      if (used == pages.size())
        pages.push_back(std::make_unique_for_overwrite<Entry[]>(std::size_t(1) << pageShift));
      return pages[used++].get();
    }
    void clear() {
      for (List &list : lists) {
        list.pages.clear();
        list.at = list.end = nullptr;
      }
      used = 0;
    }
  };
  struct Block {
    // The thread whose area holds the block's vectors.
    unsigned thread = 0;
    // For each range of ids, where the block's vectors start in the area's list of the
    // range, and where they end.
    std::vector<std::uint32_t> begin, end;
  };

  // Cuts the nodes into blocks, from the vectors each gave in the last pass where known.
  void prepare(const RunArrays &run, unsigned threads, const History &history);
  // The vectors block `b` is expected to give: what its nodes gave in the last pass, times
  // how much more the blocks visited so far in this pass gave; nothing where unknown.
  std::size_t expectedOf(std::size_t b) const {
    if (expected_.empty()) return 0;
    const double expected = double(expectedSoFar_.load()), given = double(givenSoFar_.load());
    const double growth = given > expected && expected > 0 ? given / expected : 1;
    return static_cast<std::size_t>(expected_[b] * growth);
  }
  // Visits the nodes of block `b` on `thread` with `visitNode(n, visit)`, into the
  // thread's area; returns the number of vectors they gave.
  template <typename VisitNode>
  std::size_t visitBlock(const RunArrays &run, std::size_t b, unsigned thread,
                         VisitNode visitNode) {
    Block &block = blocks_[b];
    Area &area = areas_[thread];
    block.thread = thread;
    for (std::size_t r = 0; r < rangeCount_; ++r)
      block.begin[r] = area.lists[r].size(area.pageShift);
    std::size_t given = 0;
    for (std::size_t i = blockStart_[b]; i < blockStart_[b + 1]; ++i) {
      Visit visit(area, rangeShift_, run.nodes[i].id);
      visitNode(run.nodes[i], visit);
      entries_[i] = visit.given_;
      given += visit.given_;
    }
    for (std::size_t r = 0; r < rangeCount_; ++r)
      block.end[r] = area.lists[r].size(area.pageShift);
    return given;
  }
  // Gives the nodes in `range` the vectors of the wave of blocks `first` to `last`.
  template <Add add, Add subtract>
  void apply(std::size_t range, std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) {
      const Block &block = blocks_[b];
      const Area &area = areas_[block.thread];
      const List &list = area.lists[range];
      const std::uint32_t mask = (std::uint32_t(1) << area.pageShift) - 1;
      const std::uint32_t end = block.end[range];
      for (std::uint32_t j = block.begin[range]; j < end;) {
        const Entry *page = list.pages[j >> area.pageShift];
        for (const std::uint32_t pageEnd = std::min(end, (j | mask) + 1); j < pageEnd; ++j) {
          const Entry &e = page[j & mask];
          grv::Vector &force = forces_[e.id & idMask];
          if (e.id & added)
            add(force, e.v);
          else
            subtract(force, e.v);
        }
      }
    }
  }

  // The blocks, of which those of the present wave hold its vectors, and the threads'
  // areas. Block b holds the nodes of ranks blockStart_[b] to blockStart_[b + 1].
  std::size_t waveBudget_;
  std::vector<Block> blocks_;
  std::vector<Area> areas_;
  std::vector<std::size_t> blockStart_;
  std::size_t blockCount_ = 0;
  // Where the last pass tells, the vectors each block gave in it; the sums of those and of
  // what the blocks gave, over the blocks visited so far.
  std::vector<double> expected_;
  std::atomic<std::size_t> expectedSoFar_{0}, givenSoFar_{0};
  // By rank, the vectors the visit of each node gave in this pass.
  std::vector<std::uint32_t> entries_;
  // Range r holds the ids from r << rangeShift_ to before (r + 1) << rangeShift_.
  unsigned rangeShift_ = 0;
  std::size_t rangeCount_ = 0;
  // The forces while the pass adds to them, by id.
  std::vector<grv::Vector> forces_;
};
