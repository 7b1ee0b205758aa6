#include "Orvane.h"

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cmath>
#include <limits>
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

// Lowers the limits of the five sectors facing an obstacle at `distance` in direction
// `angle`, whose own sector is `centreSector`; the three sectors facing away keep theirs.
// A bound that is not a number, or is infinite, never replaces a limit.
void limitTowards(SNodeData &record, int centreSector, double angle, double distance) {
  for (int offset = -2; offset <= 2; ++offset) {
    const int sector = sectorModulo(centreSector + offset);
    const double bound = distance * Orvane::getMinSecant(angle, offset, sector);
    double &limit = record.maxMovements[sector];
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

// How far the node may move in this iteration: its force cut to the limit of the force's
// sector, as the move step does. An upper bound while limits are still being lowered.
double largestMove(const SNodeData &record) {
  const Vector &force = record.force;
  if (force == Vector()) return 0;
  const int sector = sectorModulo(Geom2D::getSector(force, sectorCount));
  return std::min(Geom2D::module(force), record.maxMovements[sector]);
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
void boundByReachableSegments(Orvane &orvane, OrvaneData &data, grv::SizeProperty *currentSizes) {
  grv::Graph *sGraph = data.segmentedGraph;
  const grv::LayoutProperty *layout = data.segmentedLayout;
  // Moves by node id: looked up for every candidate segment.
  std::vector<double> moves;
  double largest = 0;
  for (const auto &[n, record] : data.sNodeData) {
    if (moves.size() <= n.id) moves.resize(n.id + 1, 0);
    moves[n.id] = largestMove(*record);
    largest = std::max(largest, moves[n.id]);
  }

  std::vector<edge> nearbySegments;
  for (node n : sGraph->nodes()) {
    const double ownMove = moves[n.id];
    nearbySegments.clear();
    // No segment farther than the node's move and the largest move of any other node can
    // be met; the query square holds every segment that near.
    data.getNearbySEdges(n, std::min(2.1 * data.maxMovement, ownMove + largest), nearbySegments,
                         false);
    for (edge e : nearbySegments) {
      // Segments merged or split away since the index was built are no longer there.
      if (!sGraph->contains(e)) continue;
      const auto [s, t] = sGraph->ends(e);
      if (n == s || n == t) continue;
      const double reach = ownMove + std::max(moves[s.id], moves[t.id]);
      const double distance = distanceToSegment(layout->getNodeValue(n), layout->getNodeValue(s),
                                                layout->getNodeValue(t));
      if (!(distance <= reach)) continue;
      if (data.sEdgeData.at(e)->crossable) continue;
      orvane.updateInstanceMaxMovements(data, n, e, currentSizes);
    }
  }
}

} // namespace

void Orvane::calculateMaxMovements(OrvaneData &data, grv::SizeProperty *currentSizes) {
  grv::Graph *sGraph = data.segmentedGraph;
  std::vector<edge> nearbySegments;
  for (node n : sGraph->nodes()) {
    nearbySegments.clear();
    data.getNearbySEdges(n, 2.1 * data.maxMovement, nearbySegments, true);
    for (edge e : nearbySegments) {
      const auto [s, t] = sGraph->ends(e);
      if (n != s && n != t) updateInstanceMaxMovements(data, n, e, currentSizes);
    }
  }
  boundByReachableSegments(*this, data, currentSizes);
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
    const int sector = Geom2D::getSector(foot - pn, sectorCount);
    const double room =
        std::max(0.0, Geom2D::getNodeEdgeDist(sGraph, n, e, layout, currentSizes)) / gapShare;
    limitTowards(nData, sector, Geom2D::calculateAngle(foot - pn), room);
    // The ends face the node from the opposite sector; the reverse direction itself is
    // measured afresh for the secant factors.
    const double backAngle = Geom2D::calculateAngle(pn - foot);
    limitTowards(sData, sector + 4, backAngle, room);
    limitTowards(tData, sector + 4, backAngle, room);
    return;
  }

  // The foot misses the segment: its nearest parts are its ends, each bounding the node
  // with its own gap and direction.
  const int sourceSector = Geom2D::getSector(ps - pn, sectorCount);
  const int targetSector = Geom2D::getSector(pt - pn, sectorCount);
  const double sourceRoom =
      std::max(0.0, Geom2D::getNodeNodeDist(n, s, layout, currentSizes)) / gapShare;
  const double targetRoom =
      std::max(0.0, Geom2D::getNodeNodeDist(n, t, layout, currentSizes)) / gapShare;
  limitTowards(nData, sourceSector, Geom2D::calculateAngle(ps - pn), sourceRoom);
  limitTowards(nData, targetSector, Geom2D::calculateAngle(pt - pn), targetRoom);
  limitTowards(sData, sourceSector + 4, Geom2D::calculateAngle(pn - ps), sourceRoom);
  limitTowards(tData, targetSector + 4, Geom2D::calculateAngle(pn - pt), targetRoom);

  // The bounds above keep each end from reaching the node, but not the segment: the far
  // end may still swing sideways (across its own direction to the node) while the near
  // end slides back along the segment's line, and the segment then sweeps over the node.
  // The whole segment lies beyond the line through the near end square to the node's
  // direction to it; bounding the far end towards the node across that same line, with
  // the near end's room, keeps the segment there, as in the case above.
  const bool sourceIsNear = Geom2D::module(ps - pn) <= Geom2D::module(pt - pn);
  const Vector &pNear = sourceIsNear ? ps : pt;
  SNodeData &farData = sourceIsNear ? tData : sData;
  limitTowards(farData, (sourceIsNear ? sourceSector : targetSector) + 4,
               Geom2D::calculateAngle(pn - pNear), sourceIsNear ? sourceRoom : targetRoom);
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
