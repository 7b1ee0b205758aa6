#include "Orvane.h"

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

constexpr int sectorCount = 8;
constexpr double quarterPi = 0.7853981633974483;

// Each pair may close at most 0.8 of its gap in one iteration: both sides may move 1/2.5
// of it towards each other.
constexpr double gapShare = 2.5;

int sectorModulo(int sector) { return ((sector % sectorCount) + sectorCount) % sectorCount; }

// The largest of a node's eight limits.
double largestLimit(const SNodeData &record) {
  return *std::max_element(record.maxMovements.begin(), record.maxMovements.end());
}

// Lowers the limits of the five sectors facing an obstacle at `distance` in the direction
// of `towards`, whose own sector is that of `sectorOf` turned by `sectorShift` sectors; the
// three sectors facing away keep theirs. A bound that is not a number, or is infinite,
// never replaces a limit.
//
// A bound is the distance stretched by a factor of at least 1, so where the distance
// already reaches a limit that limit stays: such sectors, and nodes whose every limit is
// that low, are passed over before any angle is measured. The result is the same.
void limitTowards(SNodeData &record, const Vector &sectorOf, int sectorShift, const Vector &towards,
                  double distance) {
  if (!(distance < largestLimit(record))) return;
  const int centreSector = Geom2D::getSector(sectorOf, sectorCount) + sectorShift;
  const double angle = Geom2D::calculateAngle(towards);
  for (int offset = -2; offset <= 2; ++offset) {
    const int sector = sectorModulo(centreSector + offset);
    double &limit = record.maxMovements[sector];
    if (!(distance < limit)) continue;
    const double bound = distance * Orvane::getMinSecant(angle, offset, sector);
    if (bound < limit) limit = bound;
  }
}

// The planar distance from `p` to the segment from `a` to `b`.
double distanceToSegment(const Vector &p, const Vector &a, const Vector &b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double px = double(p.x) - a.x, py = double(p.y) - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  const double t =
      lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0;
  return std::hypot(px - t * dx, py - t * dy);
}

// How far `p` lies outside the box spanned by `a` and `b` along the farther axis: never
// more than its distance to the segment from `a` to `b`.
inline double boxGap(const Vector &p, const Vector &a, const Vector &b) {
  const double x = p.x, y = p.y;
  const double dx =
      std::max(std::max(0.0, double(std::min(a.x, b.x)) - x), x - double(std::max(a.x, b.x)));
  const double dy =
      std::max(std::max(0.0, double(std::min(a.y, b.y)) - y), y - double(std::max(a.y, b.y)));
  return std::max(dx, dy);
}

// What the limit passes look up for every candidate segment, gathered once per call so
// that a candidate costs array reads: the ends of every segment still in the working
// graph and the record of every node, by id.
struct Lookup {
  std::vector<std::pair<node, node>> ends;
  std::vector<SNodeData *> records;

  explicit Lookup(const OrvaneData &data) {
    for (const auto &[n, record] : data.sNodeData) {
      if (records.size() <= n.id) records.resize(n.id + 1, nullptr);
      records[n.id] = record;
    }
    for (edge e : data.segmentedGraph->edges()) {
      if (ends.size() <= e.id) ends.resize(e.id + 1);
      ends[e.id] = data.segmentedGraph->ends(e);
    }
  }
  // False for a segment merged or split away since the index was built.
  bool isPresent(edge e) const { return e.id < ends.size() && ends[e.id].first.isValid(); }
};

// True when no bound the pair of a node at `p` and the segment from `a` to `b` sets can
// lower a limit of the three: every room the pair measures is at least the segment's box
// gap less the node's and the larger end's half extent, over the gap share, and a bound
// is never below its room. The margin covers the float rounding of the feet and the
// tolerance with which a foot counts as on the segment.
bool cannotLowerAnyLimit(const Vector &p, const Vector &a, const Vector &b, double halfExtents,
                         const SNodeData &n, const SNodeData &s, const SNodeData &t) {
  const double magnitude = std::max(
      {std::abs(p.x), std::abs(p.y), std::abs(a.x), std::abs(a.y), std::abs(b.x), std::abs(b.y)});
  const double margin = 0.05 + 1e-5 * magnitude;
  const double lowestRoom = (boxGap(p, a, b) - halfExtents - margin) / gapShare;
  return lowestRoom >= largestLimit(n) && lowestRoom >= largestLimit(s) &&
         lowestRoom >= largestLimit(t);
}

// How far the node may move in this iteration: its force cut to the limit of the force's
// sector, as the move step does. An upper bound while limits are still being lowered.
double largestMove(const SNodeData &record) {
  const Vector &force = record.force;
  if (force == Vector()) return 0;
  const int sector = sectorModulo(Geom2D::getSector(force, sectorCount));
  return std::min(Geom2D::module(force), record.maxMovements[sector]);
}

// Bounds every node by the segments of its boundary edges that the index finds within
// `radius` of it. Every limit is the least of the bounds of all pairs, whatever their
// order. Taking the near pairs first, over all nodes, lowers most limits early; a far pair
// then usually finds every limit it could set already lower, and is passed over before
// anything but its distance is measured. Each pair is still taken once: the near ones
// are those whose segment's box lies within a quarter of the radius of the node.
void boundByBoundarySegments(Orvane &orvane, OrvaneData &data, const Lookup &lookup,
                             grv::SizeProperty *currentSizes) {
  const grv::LayoutProperty *layout = data.segmentedLayout;
  const double radius = 2.1 * data.maxMovement;
  const double nearReach = 0.25 * radius;
  const auto halfExtent = [currentSizes](node m) {
    const grv::Size &size = currentSizes->getNodeValue(m);
    return 0.5 * std::max(size.x, size.y);
  };
  std::vector<edge> candidates;
  for (const bool nearPass : {true, false}) {
    for (node n : data.segmentedGraph->nodes()) {
      const SNodeData &record = *lookup.records[n.id];
      const OEdgeSet &boundary = record.boundaryEdges;
      if (boundary.empty()) continue;
      candidates.clear();
      // The near pass asks only for what lies near, a little widened so that rounding the
      // query square to float loses none of it. The index answers every segment in the
      // cells the square meets; the node's boundary segments among them are its pairs.
      data.getNearbySEdges(n, nearPass ? 1.01 * nearReach + 0.01 : radius, candidates, false);
      const Vector &p = layout->getNodeValue(n);
      const double ownExtent = halfExtent(n);
      for (edge e : candidates) {
        if (!lookup.isPresent(e)) continue;
        const auto [s, t] = lookup.ends[e.id];
        if (n == s || n == t) continue;
        const Vector &ps = layout->getNodeValue(s), &pt = layout->getNodeValue(t);
        if ((boxGap(p, ps, pt) <= nearReach) != nearPass) continue;
        if (cannotLowerAnyLimit(p, ps, pt, ownExtent + std::max(halfExtent(s), halfExtent(t)),
                                record, *lookup.records[s.id], *lookup.records[t.id]))
          continue;
        const std::optional<std::uint32_t> owner = data.currentOwnerOf(e);
        if (!owner || !boundary.containsEdge(*owner)) continue;
        orvane.updateInstanceMaxMovements(data, n, e, currentSizes);
      }
    }
  }
}

// A node's boundary edges, taken once from the faces of the initial drawing, are the
// edges it could reach first. They are not enough on their own: three edges crossing close
// together may flip the small triangle they enclose, with no node crossing anything, and
// then an edge that bounded none of a node's faces comes to face it directly. So, once the
// boundary segments have set the limits, every other segment that may not be crossed and
// that the node could still reach in this iteration bounds it as well.
//
// Reach is measured with the forces of the iteration, which the main cycle computes before
// the limits: the node moves at most its force cut to its sector's limit, and each point
// of a segment at most the larger such move of its ends, so a segment farther than their
// sum cannot be met and is passed over. In most iterations that is every one of them and
// the limits are those of the boundary segments alone; with no forces (node growth), no
// other segment takes part. Limits only ever go down, so the order of the pairs does not
// change the result.
void boundByReachableSegments(Orvane &orvane, OrvaneData &data, const Lookup &lookup,
                              grv::SizeProperty *currentSizes) {
  const grv::LayoutProperty *layout = data.segmentedLayout;
  // Moves by node id: looked up for every candidate segment.
  std::vector<double> moves(lookup.records.size(), 0);
  double largest = 0;
  for (const auto &[n, record] : data.sNodeData) {
    moves[n.id] = largestMove(*record);
    largest = std::max(largest, moves[n.id]);
  }

  std::vector<edge> nearbySegments;
  for (node n : data.segmentedGraph->nodes()) {
    const double ownMove = moves[n.id];
    nearbySegments.clear();
    // No segment farther than the node's move and the largest move of any other node can
    // be met; the query square holds every segment that near.
    data.getNearbySEdges(n, std::min(2.1 * data.maxMovement, ownMove + largest), nearbySegments,
                         false);
    const Vector &p = layout->getNodeValue(n);
    for (edge e : nearbySegments) {
      if (!lookup.isPresent(e)) continue;
      const auto [s, t] = lookup.ends[e.id];
      if (n == s || n == t) continue;
      const double reach = ownMove + std::max(moves[s.id], moves[t.id]);
      const Vector &ps = layout->getNodeValue(s), &pt = layout->getNodeValue(t);
      // The box gap is never more than the distance: a quick way to pass over most.
      if (!(boxGap(p, ps, pt) <= reach)) continue;
      if (!(distanceToSegment(p, ps, pt) <= reach)) continue;
      if (data.sEdgeData.at(e)->crossable) continue;
      orvane.updateInstanceMaxMovements(data, n, e, currentSizes);
    }
  }
}

} // namespace

void Orvane::calculateMaxMovements(OrvaneData &data, grv::SizeProperty *currentSizes) {
  const Lookup lookup(data);
  boundByBoundarySegments(*this, data, lookup, currentSizes);
  boundByReachableSegments(*this, data, lookup, currentSizes);
}

void Orvane::updateInstanceMaxMovements(OrvaneData &data, node n, edge e,
                                        grv::SizeProperty *currentSizes) {
  grv::Graph *sGraph = data.segmentedGraph;
  grv::LayoutProperty *layout = data.segmentedLayout;
  const auto [s, t] = sGraph->ends(e);
  const Vector pn = layout->getNodeValue(n);
  const Vector ps = layout->getNodeValue(s);
  const Vector pt = layout->getNodeValue(t);
  SNodeData &nData = *data.sNodeData.at(n);
  SNodeData &sData = *data.sNodeData.at(s);
  SNodeData &tData = *data.sNodeData.at(t);
  const Vector foot = Geom2D::getPointOnLineProjection(n, e, sGraph, layout);

  // An overlap (negative gap) counts as no room at all.
  if (Geom2D::isPointInSegment(foot, ps, pt)) {
    const double room =
        std::max(0.0, Geom2D::getNodeEdgeDist(sGraph, n, e, layout, currentSizes)) / gapShare;
    const Vector towardsSegment = foot - pn;
    limitTowards(nData, towardsSegment, 0, towardsSegment, room);
    // The ends face the node from the opposite sector; the reverse direction itself is
    // measured afresh for the secant factors.
    const Vector towardsNode = pn - foot;
    limitTowards(sData, towardsSegment, 4, towardsNode, room);
    limitTowards(tData, towardsSegment, 4, towardsNode, room);
    return;
  }

  // The foot misses the segment: its nearest parts are its ends, each bounding the node
  // with its own gap and direction.
  const double sourceRoom =
      std::max(0.0, Geom2D::getNodeNodeDist(n, s, layout, currentSizes)) / gapShare;
  const double targetRoom =
      std::max(0.0, Geom2D::getNodeNodeDist(n, t, layout, currentSizes)) / gapShare;
  const Vector toSource = ps - pn, toTarget = pt - pn;
  limitTowards(nData, toSource, 0, toSource, sourceRoom);
  limitTowards(nData, toTarget, 0, toTarget, targetRoom);
  limitTowards(sData, toSource, 4, pn - ps, sourceRoom);
  limitTowards(tData, toTarget, 4, pn - pt, targetRoom);

  // The bounds above keep each end from reaching the node, but not the segment: the far
  // end may still swing sideways (across its own direction to the node) while the near
  // end slides back along the segment's line, and the segment then sweeps over the node.
  // The whole segment lies beyond the line through the near end square to the node's
  // direction to it; bounding the far end towards the node across that same line, with
  // the near end's room, keeps the segment there, as in the case above.
  const bool sourceIsNear = Geom2D::module(toSource) <= Geom2D::module(toTarget);
  SNodeData &farData = sourceIsNear ? tData : sData;
  const Vector &toNear = sourceIsNear ? toSource : toTarget;
  limitTowards(farData, toNear, 4, pn - (sourceIsNear ? ps : pt),
               sourceIsNear ? sourceRoom : targetRoom);
}

double Orvane::getMinSecant(double angle, int offset, int sector) {
  if (offset == 0) return 1;
  // The border of the sector nearest to the direction: its lower border when it lies
  // counter-clockwise of the direction, its upper border otherwise.
  const double border = (offset > 0 ? sector : sector + 1) * quarterPi;
  const double factor = 1 / std::cos(angle - border);
  // A border turned more than a right angle away never reaches the obstacle's line.
  if (factor < 1) return std::numeric_limits<double>::max();
  return factor;
}
