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

} // namespace

// A node's boundary edges, taken once from the faces of the initial drawing, are the
// edges it could reach first. They are not enough on their own: three edges crossing close
// together may flip the small triangle they enclose, with no node crossing anything, and
// then an edge that bounded none of a node's faces comes to face it directly. So every
// nearby segment that may not be crossed bounds the node: its boundary segments are among
// them, and the others can only lower its limits further. Bounds only ever lower a limit,
// so the order of the pairs does not change the result.
void Orvane::calculateMaxMovements(OrvaneData &data, grv::SizeProperty *currentSizes) {
  grv::Graph *sGraph = data.segmentedGraph;
  std::vector<edge> nearbySegments;
  for (node n : sGraph->nodes()) {
    nearbySegments.clear();
    data.getNearbySEdges(n, 2.1 * data.maxMovement, nearbySegments, false);
    for (edge e : nearbySegments) {
      // Segments merged or split away since the index was built are no longer there.
      if (!sGraph->contains(e)) continue;
      const auto record = data.sEdgeData.find(e);
      if (record == data.sEdgeData.end() || record->second->crossable) continue;
      const auto [s, t] = sGraph->ends(e);
      if (n != s && n != t) updateInstanceMaxMovements(data, n, e, currentSizes);
    }
  }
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
