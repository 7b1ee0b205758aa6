#pragma once

#include "StepThreads.h"

#include <orvane/OrvaneData.h>

#include <grevel/Elements.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

/// What the pair loops of the force and limit steps read, gathered once per step into
/// arrays by element id: positions and sizes at the step's start, the records, the ends
/// and the original edge of every segment, and who is joined to whom. A pair then costs
/// array reads instead of record lookups and calls into the host's graph. Nothing here
/// changes while a step runs: the forces and limits are computed before any node moves.
///
/// One object may gather again at every step, keeping its buffers, and keeping what
/// depends on the working graph alone (its elements, their records, ends and neighbours)
/// while the graph stays as it is.
struct RunArrays {
  RunArrays() = default;
  /// Gathers everything from the run state and the present sizes.
  RunArrays(const OrvaneData &data, const grv::SizeProperty *currentSizes);
  /// Gathers anew, on `threads`, everything when `sameGraph` is false or nothing was
  /// gathered yet; otherwise only the positions and sizes and what follows from them.
  /// `sameGraph` says that no element, record or end of the working graph has changed
  /// since the last gather.
  void gather(const OrvaneData &data, const grv::SizeProperty *currentSizes, StepThreads &threads,
              bool sameGraph = false);

  /// The nodes and the segments of the working graph, in the graph's order.
  std::vector<grv::node> nodes;
  std::vector<grv::edge> edges;

  // By node id (entries of ids that are no nodes are left empty).
  std::vector<grv::Vector> position;
  std::vector<SNodeData *> record;
  /// Half the larger side at the present size, in float: the node's extent.
  std::vector<float> halfExtent;
  /// How much the node still has to grow (`Orvane::sizeDifference`).
  std::vector<double> allowance;
  /// What a pair of nodes reads of each, side by side, so that a pair with a node met at
  /// random reads one place of it instead of four arrays and its record.
  struct PairTerms {
    grv::Vector position;
    float halfExtent;
    double allowance;
    double strength;
  };
  std::vector<PairTerms> pairTerms;
  /// 1 for a node of the original graph, 0 for a dummy node.
  std::vector<unsigned char> original;

  // By edge id: the ends of every segment in the working graph (invalid nodes for other
  // ids), and the id of its original edge (`grv::edge::invalidId` for other ids).
  std::vector<std::pair<grv::node, grv::node>> ends;
  std::vector<std::uint32_t> owner;
  std::vector<const SEdgeData *> segment;
  /// The strength of every segment, by id, beside the records: a pair reads it of a
  /// segment met at random.
  std::vector<double> segmentStrength;

  /// The position of every node in `nodes`, by node id.
  std::vector<std::uint32_t> rank;

  /// The largest coordinate of any node, in absolute value, along either planar axis.
  double magnitude = 0;
  /// The largest half extent of any node.
  double largestHalfExtent = 0;
  /// The largest strength of any segment (0 when none is positive).
  double strongestSegment = 0;

  /// One end of a segment: the segment's position in `edges`, and whether the node is its
  /// source.
  struct Incidence {
    std::uint32_t edgeRank;
    bool source;
  };
  /// The segment ends at `n`, in the order of `edges` (source before target on a loop).
  std::pair<const Incidence *, const Incidence *> incidences(grv::node n) const {
    return {incidence_.data() + firstNeighbour_[n.id],
            incidence_.data() + firstNeighbour_[n.id + 1]};
  }

  const grv::Vector &at(grv::node n) const { return position[n.id]; }
  SNodeData &of(grv::node n) const { return *record[n.id]; }
  const SEdgeData &of(grv::edge e) const { return *segment[e.id]; }
  /// False for a segment no longer in the working graph.
  bool isPresent(grv::edge e) const { return e.id < ends.size() && ends[e.id].first.isValid(); }
  /// Appends to `out` every present segment of `n`'s boundary edges, once each, in
  /// increasing id, and returns true, when they are at most `most`: few enough to be looked
  /// at one by one rather than searched for near the node. Otherwise appends nothing and
  /// returns false.
  bool getFewBoundarySegments(grv::node n, std::size_t most, std::vector<grv::edge> &out) const;
  /// True when a segment joins `a` and `b`, in either direction.
  bool areAdjacent(grv::node a, grv::node b) const;
  /// The other end of every segment at `n`, once per segment.
  std::span<const grv::node> neighbours(grv::node n) const {
    return {neighbours_.data() + firstNeighbour_[n.id],
            neighbours_.data() + firstNeighbour_[n.id + 1]};
  }

private:
  // The neighbours of every node, by node id, as offsets into `neighbours_`.
  std::vector<std::uint32_t> firstNeighbour_;
  std::vector<grv::node> neighbours_;
  std::vector<Incidence> incidence_;
  std::vector<std::uint32_t> filled_;
  // The largest values each thread has met, on cache lines of their own.
  struct alignas(64) Extremes {
    double magnitude = 0, halfExtent = 0, strength = 0;
  };
  std::vector<Extremes> extremes_;
  bool gathered_ = false;
  // Gathers the nodes, segments, their records and ends, and the neighbours.
  void gatherGraph(const OrvaneData &data, StepThreads &threads);
};

/// Up to this many boundary segments, counted once per face they border, a node's are
/// fewer than a search near it would list: the force and limit steps then look at each.
inline constexpr std::size_t fewBoundarySegments = 96;

/// `RunArrays::getFewBoundarySegments` of every node for `fewBoundarySegments`, gathered
/// once and kept while the segments and the boundary sets stay as they are: in the main
/// cycle, from one re-segmenting of the bendable edges to the next.
class BoundarySegmentTable {
public:
  /// Gathers the segments of every node of `run` anew, on `threads`, each node's after those
  /// of the nodes before it in `order` (every node of `run` once): passes that visit the
  /// nodes in that order then read the table in order, instead of at random by id.
  void gather(const RunArrays &run, StepThreads &threads, std::span<const grv::node> order);
  /// The segments of `n`, once each in increasing id, or nothing when `n` has more than
  /// `fewBoundarySegments`.
  std::optional<std::span<const grv::edge>> of(grv::node n) const {
    const std::uint32_t first = first_[n.id], last = last_[n.id];
    if (first == last && many_[n.id]) return std::nullopt;
    return std::span<const grv::edge>(segments_.data() + first, last - first);
  }
  /// What a pair reads of each segment of `of(n)`, in the same order: a node's segments
  /// are met at random among all, and their ends and strengths, read here, spare a visit
  /// of each segment's place in the run's arrays by id.
  struct Terms {
    grv::node source, target;
    double strength;
  };
  std::span<const Terms> termsOf(grv::node n) const {
    const std::uint32_t first = first_[n.id], last = last_[n.id];
    return std::span<const Terms>(terms_.data() + first, last - first);
  }

private:
  // By node id, where its segments start and end in `segments_`; `many_` marks the nodes
  // with too many.
  std::vector<std::uint32_t> first_, last_;
  std::vector<unsigned char> many_;
  std::vector<grv::edge> segments_;
  std::vector<Terms> terms_;
  struct alignas(64) Scratch {
    std::vector<grv::edge> list;
  };
  std::vector<Scratch> scratch_;
};
