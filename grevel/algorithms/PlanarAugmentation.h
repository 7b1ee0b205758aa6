#pragma once

#include <grevel/Plugin.h>

namespace grv {

/// Makes the straight-line drawing of a graph planar by putting a new node at every
/// crossing of its edges.
///
/// Parameters (data set):
/// - "coordinates" (`LayoutProperty*`): the node positions; the graph's "viewLayout"
///   when absent. Each edge is the segment between its ends; bends are ignored. The
///   positions of the new nodes are written into it (z = 0).
/// - "original elts" (`IntegerProperty*`, optional): receives, for every node of the
///   graph, its own id, or -1 for a node added here; for every edge, the id of the edge
///   that it is or is a piece of.
///
/// What counts as a crossing: a point in the interiors (ends excluded) of two or more
/// edges that do not all lie on one line. Such a point becomes exactly one new node,
/// shared by every edge through it, at the exact crossing point rounded to the nearest
/// float. These add no node:
/// - edges touching at a common end, or at ends of distinct nodes at one position;
/// - a node, or the end of an edge, lying on the interior of another edge;
/// - collinear edges overlapping (parallel edges included): nothing along the overlap
///   could end at an added node, though a third edge crossing the overlap cuts both;
/// - zero-length edges (self-loops, edges between coincident nodes), which are points.
///
/// Every crossed edge is deleted from the graph the algorithm runs on (from that graph
/// only; a sub-graph's ancestors keep it) and replaced by its pieces, which run from its
/// source to its target. Every piece ends at an added node. Nothing else is deleted.
///
/// Order, so that equal input gives equal output: the new nodes are created in
/// increasing lexicographic order (x, then y) of their exact positions, then the pieces
/// edge by edge in the order of `edges()`, each edge's pieces from source to target.
///
/// The tests are exact and the crossings exactly constructed: a box search of
/// O(m log^2 m + k) for m edges lists the k pairs that cross, whose points are
/// sorted in O(k log k) (an exact arrangement, O((m + k) log m), when too many boxes
/// overlap without their edges crossing). Only the final rounding is inexact: two crossings closer
/// than the float spacing may get one position, and a rounded crossing may move across
/// another edge passing within that spacing.
///
/// Fails, adding nothing, when the positions are missing or when a node of the graph
/// has a non-finite x or y; the message names the node.
class PlanarAugmentation final : public Algorithm {
public:
  explicit PlanarAugmentation(const PluginContext *context);

  std::string name() const override { return "Planar Augmentation"; }
  std::string group() const override { return "Topology Update"; }
  std::string author() const override { return "Grevel developers"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override;
  std::string release() const override { return "1.1"; }
  std::string grevelRelease() const override;

  bool run() override;
};

} // namespace grv
