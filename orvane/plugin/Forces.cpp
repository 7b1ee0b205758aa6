#include "Orvane.h"
#include "ProximityGrids.h"

#include <orvane/ExtGraph.h>
#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

constexpr float largestFloat = std::numeric_limits<float>::max();

// Gaps that divide are raised to this, so that touching or overlapping nodes push hard
// but finitely.
constexpr double smallestGap = 0.001;

float clampToFinite(float v) { return std::clamp(v, -largestFloat, largestFloat); }

// Forces must stay finite whatever the parameters: a "delta" of 0 or huge strengths
// give rest lengths whose powers overflow. A component that overflows is held at the
// largest float, so that later sums and the clipping to sector limits never meet an
// infinity (whose product with a zero factor would be NaN).
Vector clampToFinite(const Vector &v) {
  return {clampToFinite(v.x), clampToFinite(v.y), clampToFinite(v.z)};
}

// Scales a float vector by a factor computed in double, rounded to float once. A factor
// that is not a number (the power of a negative rest length, say) gives no force at all.
Vector scaled(const Vector &v, double factor) {
  if (std::isnan(factor)) return {};
  const float f =
      static_cast<float>(std::clamp(factor, -double(largestFloat), double(largestFloat)));
  return clampToFinite(v * f);
}

void addForce(Vector &force, const Vector &contribution) {
  force = clampToFinite(force + contribution);
}

void subtractForce(Vector &force, const Vector &contribution) {
  force = clampToFinite(force - contribution);
}

// Finds, for each node, the boundary segments the query of radius 3 gamma lists, in
// the query's order, leaving out only segments too far to push the node: a segment
// pushes only within its zone of the node's side, and no zone is wider than the largest
// strength allows. The quadtree lists every segment of every cell its square meets, the
// cells above included, so a small zone is searched in a grid and the query's own
// answer is asked segment by segment; a zone as wide as the query uses the query.
class NearSegmentFinder {
public:
  NearSegmentFinder(OrvaneData &data, grv::SizeProperty *currentSizes)
      : data_(data), sizes_(currentSizes), radius_(3 * data.gamma), margin_(roundingMargin(data)) {
    for (const auto &[e, record] : data.sEdgeData)
      if (record->strength > strongest_) strongest_ = record->strength;
    if (radius_ > 0 && std::isfinite(radius_)) grid_.emplace(data, radius_ / 3);
  }

  void getPushing(Orvane &orvane, node n, std::vector<edge> &out) {
    const SNodeData &record = *data_.sNodeData.at(n);
    // The widest zone of the node (its strength with the strongest segment's, and its
    // growth), its half extent and the rounding margin, widened against float rounding.
    const double zone =
        std::max(0.0, data_.gamma) * std::sqrt(std::max(0.0, record.strength) * strongest_) +
        orvane.sizeDifference(data_, n, sizes_);
    const double reach = 1.01 * (zone + halfExtent(sizes_, n) + margin_) + 0.01;
    if (!grid_ || !(reach < radius_)) {
      data_.getNearbySEdges(n, radius_, out, true);
      return;
    }
    if (record.boundaryEdges.empty()) return;
    candidates_.clear();
    grid_->getNear(data_.segmentedLayout->getNodeValue(n), reach, candidates_);
    for (edge e : candidates_) {
      if (!data_.isNearbySEdge(n, radius_, e)) continue;
      const std::optional<std::uint32_t> owner = data_.currentOwnerOf(e);
      if (owner && record.boundaryEdges.containsEdge(*owner)) out.push_back(e);
    }
  }

private:
  OrvaneData &data_;
  grv::SizeProperty *sizes_;
  double radius_;
  double margin_;
  double strongest_ = 0;
  std::optional<SegmentGrid> grid_;
  std::vector<edge> candidates_;
};

} // namespace

void Orvane::calculateForces(OrvaneData &data, grv::SizeProperty *currentSizes) {
  grv::Graph *sGraph = data.segmentedGraph;

  for (node n : sGraph->nodes())
    addForce(data.sNodeData.at(n)->force, getGravityActraction(data, n));

  for (edge e : sGraph->edges()) {
    const auto [s, t] = sGraph->ends(e);
    const Vector pull = getAdjacentNodeActraction(data, e, currentSizes);
    addForce(data.sNodeData.at(s)->force, pull);
    subtractForce(data.sNodeData.at(t)->force, pull);
  }

  // Each unordered pair is met once: the query keeps only nodes of greater id. Two
  // original nodes repel even when an edge joins them; a dummy node does not repel the
  // neighbours it is joined to along its chain.
  // The search reaches 3 delta beyond the sides of the node and of the largest node, so
  // that nodes larger than 3 delta still push away the nodes that touch or overlap them.
  double largestHalfSide = 0;
  for (node n : sGraph->nodes())
    largestHalfSide = std::max(largestHalfSide, halfExtent(currentSizes, n));
  std::vector<node> nearbyNodes;
  for (node n : sGraph->nodes()) {
    nearbyNodes.clear();
    data.getNearbySNodes(n, 3 * data.delta + halfExtent(currentSizes, n) + largestHalfSide,
                         nearbyNodes, true);
    SNodeData *nData = data.sNodeData.at(n);
    for (node m : nearbyNodes) {
      SNodeData *mData = data.sNodeData.at(m);
      if ((nData->original && mData->original) || !ExtGraph::areNodesAdjacent(sGraph, n, m)) {
        const Vector push = getNodeRepulsion(data, n, m, currentSizes);
        addForce(nData->force, push);
        subtractForce(mData->force, push);
      }
    }
  }

  std::vector<edge> nearbySegments;
  std::vector<Vector> reaction;
  NearSegmentFinder near(data, currentSizes);
  for (node n : sGraph->nodes()) {
    nearbySegments.clear();
    near.getPushing(*this, n, nearbySegments);
    for (edge e : nearbySegments) {
      reaction.clear();
      computeEdgeRepulsion(data, n, e, currentSizes, reaction);
      if (reaction.empty()) continue;
      const auto [s, t] = sGraph->ends(e);
      addForce(data.sNodeData.at(n)->force, reaction[0]);
      subtractForce(data.sNodeData.at(s)->force, reaction[1]);
      subtractForce(data.sNodeData.at(t)->force, reaction[2]);
    }
  }
}

Vector Orvane::getGravityActraction(OrvaneData &data, node n) {
  const Vector toCentre = data.gravCentre - data.segmentedLayout->getNodeValue(n);
  const double distance = Geom2D::module(toCentre);
  // A node on the centre itself has no direction to be pulled in.
  if (distance == 0) return {};
  const double factor = data.sNodeData.at(n)->strength * data.delta * 0.5 / distance;
  const float rounded = static_cast<float>(factor);
  // So close to the centre that the float factor overflows: scale in double instead,
  // which keeps the pull's direction and its constant length.
  if (!std::isfinite(rounded) && std::isfinite(factor))
    return clampToFinite(Vector(static_cast<float>(toCentre.x * factor),
                                static_cast<float>(toCentre.y * factor),
                                static_cast<float>(toCentre.z * factor)));
  return scaled(toCentre, factor);
}

Vector Orvane::getAdjacentNodeActraction(OrvaneData &data, edge e,
                                         grv::SizeProperty *currentSizes) {
  const auto [s, t] = data.segmentedGraph->ends(e);
  const SEdgeData *eData = data.sEdgeData.at(e);
  const double restLength = eData->strength * data.delta + sizeDifference(data, s, currentSizes) +
                            sizeDifference(data, t, currentSizes);
  // A rest length of 0 (strength 0, or a "delta" of 0 once both ends are grown) would ask
  // for an infinite pull; a negative one has no meaningful power. Such an edge does not
  // attract.
  if (!(restLength > 0)) return {};
  const double gap =
      std::max(smallestGap, Geom2D::getNodeNodeDist(s, t, data.segmentedLayout, currentSizes));
  // Bendable chains use the mirrored exponent: slack segments pull more weakly and
  // stretched ones more strongly than ordinary edges, which lets the chain bend.
  const double exponent = eData->bendable ? 2 - data.attractionExponent : data.attractionExponent;
  const double factor = std::pow(gap / restLength, exponent);
  const grv::LayoutProperty *layout = data.segmentedLayout;
  return scaled(layout->getNodeValue(t) - layout->getNodeValue(s), factor);
}

Vector Orvane::getNodeRepulsion(OrvaneData &data, node a, node b, grv::SizeProperty *currentSizes) {
  if (a == b) return {};
  const double restLength =
      std::sqrt(data.sNodeData.at(a)->strength * data.sNodeData.at(b)->strength) * data.delta +
      sizeDifference(data, a, currentSizes) + sizeDifference(data, b, currentSizes);
  const double gap =
      std::max(smallestGap, Geom2D::getNodeNodeDist(a, b, data.segmentedLayout, currentSizes));
  const double factor = std::pow(restLength / gap, data.repulsionExponent);
  const grv::LayoutProperty *layout = data.segmentedLayout;
  return scaled(layout->getNodeValue(a) - layout->getNodeValue(b), factor);
}

void Orvane::computeEdgeRepulsion(OrvaneData &data, node n, edge e, grv::SizeProperty *currentSizes,
                                  std::vector<Vector> &out) {
  grv::Graph *sGraph = data.segmentedGraph;
  const auto [s, t] = sGraph->ends(e);
  if (n == s || n == t) return;
  grv::LayoutProperty *layout = data.segmentedLayout;
  const Vector foot = Geom2D::getPointOnLineProjection(n, e, sGraph, layout);
  // Only the node's own growth allowance widens the zone: the segment's ends keep theirs
  // through their own pairs.
  const double zone =
      std::sqrt(data.sNodeData.at(n)->strength * data.sEdgeData.at(e)->strength) * data.gamma +
      sizeDifference(data, n, currentSizes);
  // A foot outside the segment gives the largest double as gap, so no push. The strict
  // test also drops every zone that is not positive (a negative "gamma").
  const double gap =
      std::max(smallestGap, Geom2D::getNodeEdgeDist(sGraph, n, e, layout, currentSizes));
  if (!(zone > gap)) return;
  const double strength = std::pow(zone - gap, data.repulsionExponent);
  const Vector push =
      clampToFinite(scaled(layout->getNodeValue(n) - foot, strength) / static_cast<float>(gap));

  // The reaction is shared between the ends by how close the foot lies to each. A
  // segment whose ends coincide has no such measure and splits it evenly.
  const Vector ps = layout->getNodeValue(s);
  const Vector pt = layout->getNodeValue(t);
  const double length = Geom2D::module(ps - pt);
  const double sourceShare = length == 0 ? 0.5 : Geom2D::module(foot - pt) / length;
  out.push_back(push);
  out.push_back(scaled(push, sourceShare));
  out.push_back(scaled(push, 1 - sourceShare));
}

double Orvane::sizeDifference(OrvaneData &data, node n, grv::SizeProperty *currentSizes) {
  const grv::Size current = currentSizes->getNodeValue(n);
  const grv::Size full =
      data.sNodeData.at(n)->original ? data.sizes->getNodeValue(n) : finalBendSize;
  // Sides are compared in float, as stored; only their difference is taken in double.
  const float largestFullSide = std::max(full.x, full.y);
  const float smallestCurrentSide = std::min(current.x, current.y);
  return std::max(0.0, double(largestFullSide) - double(smallestCurrentSide));
}
