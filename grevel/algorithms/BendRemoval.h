#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace grv::detail {

/// A point of the plane in double precision (the float coordinates of a layout, exactly).
struct PlanePoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PlanePoint &, const PlanePoint &) = default;
};

/// A node as a box around its centre.
struct NodeBox {
  PlanePoint centre;
  double halfWidth = 0;
  double halfHeight = 0;
};

/// An edge drawn as a polyline: `points` runs from its source's centre through its bends to
/// its target's centre (at least two points). Only edges marked `reducible` lose bends.
struct DrawnEdge {
  std::vector<PlanePoint> points;
  bool reducible = false;
};

/// Removes the bends of the reducible edges that are not needed, in place, and returns how
/// many it removed. A bend d between the points p and q of its edge goes when replacing
/// p-d-q by the straight p-q
/// - changes no crossing: every other segment (of any edge, the edge's own others
///   included) that meets the closed triangle p, d, q crosses it properly through two of
///   its sides, one of them p-q, so it crosses the edge as many times before as after;
///   a segment that touches the triangle any other way (an end inside or on it, a touch
///   at d, running along a side, entering it from p or q) keeps the bend. The tests are
///   exact on the double coordinates.
/// - sweeps over no node: no node centre lies in the closed triangle (but at p or q);
/// - brings no node closer to the edge than `gamma`, and makes no node overlap it: for
///   every node box whose centre is not p or q, the gap to p-q is at least `gamma` or no
///   smaller than its gap to p-d-q, and the segment meets the box only if p-d-q did.
/// A bend on the straight line between its neighbours always goes; one that doubles back
/// (a needle) and the only bend of a loop stay. Edges are visited in order, each from its
/// source side; after a removal the next bend is tested against the same p. Visits are
/// repeated until one removes nothing, so the result depends on the input only.
std::size_t removeNeedlessBends(std::vector<DrawnEdge> &edges, std::span<const NodeBox> nodes,
                                double gamma);

} // namespace grv::detail
