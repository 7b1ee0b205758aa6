#pragma once

#include "ForceLedger.h"
#include "NodeQueryGroups.h"
#include "ProximityGrids.h"
#include "RunArrays.h"
#include "SpatialOrder.h"
#include "StepThreads.h"

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

/// What the force and limit steps of one run keep from step to step: the threads they
/// run on and the buffers they would otherwise allocate at every step.
struct StepWorkspace {
  /// A segment that pushes a node: its ends, the node's foot on it, and the gap between
  /// them.
  struct SegmentPush {
    grv::node source, target;
    grv::Vector foot;
    double gap;
  };

  /// A run of consecutive elements of the node tree's listing.
  struct NodeRun {
    const grv::node *first, *last;
  };

  /// Scratch lists of one thread, on cache lines of its own: a list's end moves at every
  /// element its thread adds, and a line shared with another thread's lists would pass
  /// between their cores at every move.
  struct alignas(64) Scratch {
    std::vector<grv::node> nodes;
    std::vector<NodeRun> nodeRuns;
    std::vector<grv::edge> edges, candidates;
    /// The terms of a visit's pairs, computed a run at a time.
    std::vector<double> ratios;
    std::vector<float> factors;
    /// The segments that push the visited node, with their feet and gaps.
    std::vector<SegmentPush> segmentPushes;
    /// The quotients of the pulls of bendable segments, and the places in `RunArrays::edges`
    /// of both kinds.
    std::vector<double> bentRatios;
    std::vector<std::uint32_t> ranks, bentRanks;
    /// By segment id, the visit that last met the segment, and the present visit's number.
    std::vector<std::uint32_t> stamps;
    std::uint32_t stamp = 0;
  };

  /// A workspace of `threads` threads (1: the caller's alone).
  explicit StepWorkspace(unsigned count) : threads(count), scratch(threads.count()) {}

  StepThreads threads;
  RunArrays run;
  /// The few boundary segments of every node.
  BoundarySegmentTable boundarySegments;
  /// Whether the working graph's elements, or its boundary sets, may have changed since
  /// the last gather: then `run`'s graph part and the boundary segments are gathered anew.
  bool graphChanged = true;
  /// Whether `run` holds the present step's state: set by the force step, which gathers it,
  /// and taken by the limit step that follows, as nothing moves or changes in between.
  bool runCurrent = false;
  /// The ledger of both pair passes, and what each pass found, so that each sizes its
  /// blocks by its own pairs.
  ForceLedger ledger;
  ForceLedger::History nodePass, segmentPass;
  /// The pulls of the segments, in the order of `run.edges`.
  std::vector<grv::Vector> pulls;
  /// On one thread, the forces by node id while a pass adds to them.
  std::vector<grv::Vector> forces;
  /// By node id: which nodes search for their boundary segments; those nodes, in the order
  /// of `run.nodes`.
  std::vector<unsigned char> searches;
  std::vector<grv::node> searchingNodes;
  /// The segments each searching node's searches took, so that no later pass of the limit
  /// step takes the pair again: by chunk of `limitOrder` (`searchChunk` nodes), each
  /// chunk's lists one after the other, on cache lines of their own as threads fill them
  /// at once; and by node id, where the node's two lists lie in its chunk's.
  static constexpr std::size_t searchChunk = 16;
  struct alignas(64) TakenSegments {
    std::vector<grv::edge> segments;
  };
  struct TakenRanges {
    std::uint32_t chunk, nearFirst, nearCount, widerFirst, widerCount;
  };
  std::vector<TakenSegments> takenByChunk;
  std::vector<TakenRanges> takenRanges;
  /// By node id, how far each node may move; the moves again, to be ranked.
  std::vector<double> moves, rankedMoves;
  /// By segment id: the larger move of its ends.
  std::vector<double> endMoves;
  /// The segments near which the segment repulsion searches, when any node does.
  SegmentGrid pushGrid;
  /// Whether the last force step built `pushGrid` on `run`: while `runCurrent`, the limit
  /// step may search it in place of a grid of its own of the same cells.
  bool pushGridCurrent = false;
  /// The limit step's grids, built anew by each pass that needs one, in the same buffers.
  SegmentGrid segmentGrid;
  NodeGrid nodeGrid;
  /// By node id, the sector limits while the limit step lowers them.
  std::vector<std::array<double, 8>> limits;
  /// The nodes in the order the limit step visits them: along a curve through the drawing
  /// (`orderAlongCurve`), made when the graph changed, so every tenth iteration in the main
  /// cycle; the nodes move little in between. `nodeKeys` is a buffer for it.
  std::vector<grv::node> limitOrder;
  /// The segments by their sources in `limitOrder`, for the limit step's passes over them.
  std::vector<grv::edge> limitSegmentOrder;
  std::vector<std::uint64_t> nodeKeys;
  bool limitOrderStale = true;
  /// Makes `limitOrder` and `limitSegmentOrder` anew where stale, for the present `run`;
  /// the force step groups its node queries along the same curve.
  void refreshCurveOrder() {
    if (limitOrderStale || limitOrder.size() != run.nodes.size() ||
        limitSegmentOrder.size() != run.edges.size()) {
      orderAlongCurve(run, threads, nodeKeys, limitOrder);
      orderBySource(run, limitOrder, limitSegmentOrder);
      limitOrderStale = false;
    }
  }
  /// What the node tree holds near groups of nodes along `limitOrder`, for the force
  /// step's node queries, made anew at every step.
  NodeQueryGroups nodeQueryGroups;
  /// Gathers `run` for the present step, and the boundary segments when the graph changed.
  void gather(const OrvaneData &data, const grv::SizeProperty *currentSizes) {
    run.gather(data, currentSizes, threads, !graphChanged);
    if (graphChanged) {
      limitOrderStale = true;
      // The table in the order of the curve, along which both steps visit the nodes.
      refreshCurveOrder();
      boundarySegments.gather(run, threads, limitOrder);
    }
    graphChanged = false;
  }

  /// By thread.
  std::vector<Scratch> scratch;
  /// The nodes of the move step, and where each goes (nothing: it stays).
  std::vector<grv::node> movingNodes;
  std::vector<std::optional<grv::Coord>> movedTo;
};
