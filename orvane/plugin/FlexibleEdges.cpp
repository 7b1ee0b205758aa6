#include "Orvane.h"

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <iterator>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

// Very small thresholds would cut a chain into pieces shorter than its own dummy nodes. A
// segment no longer than this, too short to hold two more dummy nodes side by side at
// their full size (`finalBendSize`), is never split.
constexpr double smallestSplitLength = 2.0;

// A new dummy node repels the other dummy nodes of its chain with a rest length of about
// delta times its strength, widened by what both of them still have to grow (up to the
// full side of a dummy node each, as new ones start small). A weak edge pulls its pieces
// together less than that repulsion stretches them, so each block would split every piece
// again and the chain would double at every block. Segments no longer than this share of
// that rest length are never split; for an edge of ordinary strength the split threshold,
// 3 * delta * strength, lies above it.
constexpr double dummyRepulsionShare = 1.5;

// Even at ordinary strengths a chain can feed on itself: its dummy nodes repel each other
// and whatever lies near, the chain grows longer, and every block splits it further (seen:
// a chain of thousands of bends on an 11-node drawing). No bend that many is of use in a
// drawing, so a chain stops splitting once it has this many dummy nodes, or as many as it
// started with when that is more.
constexpr std::size_t mostDummyNodes = 64;

double planarDistance(const grv::LayoutProperty *layout, node a, node b) {
  return Geom2D::module(layout->getNodeValue(b) - layout->getNodeValue(a));
}

// Deletes the record of a segment that has left the working graph.
void forgetSegment(OrvaneData &data, edge e) {
  auto it = data.sEdgeData.find(e);
  if (it == data.sEdgeData.end()) return;
  delete it->second;
  data.sEdgeData.erase(it);
}

void forgetDummyNode(OrvaneData &data, node n) {
  auto it = data.sNodeData.find(n);
  if (it == data.sNodeData.end()) return;
  delete it->second;
  data.sNodeData.erase(it);
}

// The side of `c` from the line through `a` and `b`: positive to the left. The differences
// of float coordinates and their products are exact in double, so the sign is exact.
double orientation(const Vector &a, const Vector &b, const Vector &c) {
  return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
}

// True when `p` lies within the box of `a` and `b` (on their line, that is on the segment).
bool isWithinSpan(const Vector &p, const Vector &a, const Vector &b) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// True when the segments p-q and a-b meet anywhere but at an end they share: crossing,
// touching or overlapping. Exact on the float positions: a tolerance would take a segment
// nearly parallel to a side for one that misses it.
bool segmentsMeet(const Vector &p, const Vector &q, const Vector &a, const Vector &b) {
  const auto same = [](const Vector &u, const Vector &v) { return u.x == v.x && u.y == v.y; };
  const double o1 = orientation(p, q, a), o2 = orientation(p, q, b);
  const double o3 = orientation(a, b, p), o4 = orientation(a, b, q);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
    return true;
  // An end on the other segment, unless it is an end both share.
  const auto endOn = [&](const Vector &end, double o, const Vector &u, const Vector &v) {
    return o == 0 && isWithinSpan(end, u, v) && !same(end, u) && !same(end, v);
  };
  return endOn(a, o1, p, q) || endOn(b, o2, p, q) || endOn(p, o3, a, b) || endOn(q, o4, a, b);
}

// True when `e`, drawn straight, meets a side of the triangle a, d, b elsewhere than at an
// end it shares with that side.
bool crossesTriangle(const OrvaneData &data, edge e, node a, node d, node b) {
  const grv::LayoutProperty *layout = data.segmentedLayout;
  const auto [s, t] = data.segmentedGraph->ends(e);
  const Vector ps = layout->getNodeValue(s), pt = layout->getNodeValue(t);
  const Vector pa = layout->getNodeValue(a), pd = layout->getNodeValue(d),
               pb = layout->getNodeValue(b);
  return segmentsMeet(ps, pt, pa, pd) || segmentsMeet(ps, pt, pd, pb) ||
         segmentsMeet(ps, pt, pa, pb);
}

// Straightening the bend a, d, b sweeps the triangle between them: a segment that may not
// be crossed and passes through it would cross the chain a different number of times
// afterwards, and a pair of crossing edges could appear or vanish. The segments indexed at
// the start of the block are found through the edge index; those made since then all
// belong to bendable chains, which are looked at directly.
bool isBendCrossed(const OrvaneData &data, edge first, edge second, node a, node d, node b) {
  const grv::Graph *sGraph = data.segmentedGraph;
  const auto blocks = [&](edge e) {
    if (e == first || e == second || !sGraph->contains(e)) return false;
    const auto record = data.sEdgeData.find(e);
    if (record == data.sEdgeData.end() || record->second->crossable) return false;
    return crossesTriangle(data, e, a, d, b);
  };
  if (data.edgeQuadTree != nullptr) {
    const auto box = data.combineBoxes(data.combineBoxes(data.getSNodeBox(a), data.getSNodeBox(d)),
                                       data.getSNodeBox(b));
    std::vector<edge> candidates;
    data.edgeQuadTree->getElements(box, candidates);
    for (edge e : candidates)
      if (blocks(e)) return true;
  } else {
    for (edge e : sGraph->edges())
      if (blocks(e)) return true;
  }
  for (const auto &[original, record] : data.oEdgeData) {
    if (!record->bendable || record->crossable) continue;
    for (edge e : record->segments)
      if (blocks(e)) return true;
  }
  return false;
}

// True when `d` is a bend of one chain alone: a dummy node with its two segments. A node
// where chains touch (a shared bend, an original node on an edge) holds the touch and is
// never merged away.
bool isOwnBend(const OrvaneData &data, node d) {
  return !data.sNodeData.at(d)->original && data.segmentedGraph->degree(d) == 2;
}

// True when another segment joins the ends of `e`: the two lie on each other (a needle out
// and back, a stretch two edges share). Halving each would give two dummy nodes at one
// point that then drift apart, opening the needle or the stretch; so neither is split.
bool hasTwin(const grv::Graph &graph, edge e) {
  const auto [a, b] = graph.ends(e);
  for (edge f : graph.incidentEdges(a))
    if (f != e && graph.opposite(f, a) == b) return true;
  return false;
}

} // namespace

void Orvane::refreshFlexibleEdges(OrvaneData &data) {
  data.reset();
  for (const auto &[e, oEdge] : data.oEdgeData) {
    if (!oEdge->bendable) continue;
    contractFlexibleEdge(data, oEdge);
    expandFlexibleEdge(data, oEdge);
  }
}

void Orvane::contractFlexibleEdge(OrvaneData &data, OEdgeData *oEdge) {
  if (oEdge->dummyNodes.empty()) return;
  grv::Graph *sGraph = data.segmentedGraph;
  const double mergeBelow = 2 * data.delta * oEdge->strength;

  // The walk keeps `segment` on the segment that ends at `dummy`. After a merge the new,
  // longer segment is the current one, so the next dummy node is tested against the same
  // source-side neighbour and several consecutive bends may vanish in one call.
  auto segment = oEdge->segments.begin();
  auto dummy = oEdge->dummyNodes.begin();
  while (dummy != oEdge->dummyNodes.end()) {
    const node d = *dummy;
    const auto following = std::next(segment);
    // Segments run towards the target side, so these are d's neighbours along the chain.
    const node a = sGraph->source(*segment);
    const node b = sGraph->target(*following);
    if (!isOwnBend(data, d) || !(planarDistance(data.segmentedLayout, a, b) < mergeBelow) ||
        areNodesCutOut(data, a, b, d) || isBendCrossed(data, *segment, *following, a, d, b)) {
      segment = following;
      ++dummy;
      continue;
    }
    const edge merged = sGraph->addEdge(a, b);
    const edge first = *segment;
    const edge second = *following;
    sGraph->delEdge(first, false);
    sGraph->delEdge(second, false);
    segment = oEdge->segments.erase(segment, std::next(following));
    segment = oEdge->segments.insert(segment, merged);
    dummy = oEdge->dummyNodes.erase(dummy);
    sGraph->delNode(d, false);
    data.sEdgeData[merged] = new SEdgeData(merged, oEdge);
    forgetSegment(data, first);
    forgetSegment(data, second);
    forgetDummyNode(data, d);
  }
}

void Orvane::expandFlexibleEdge(OrvaneData &data, OEdgeData *oEdge) {
  grv::Graph *sGraph = data.segmentedGraph;
  grv::LayoutProperty *layout = data.segmentedLayout;
  const double splitAbove = 3 * data.delta * oEdge->strength;
  // A threshold of 0 (strength 0, or a "delta" of 0) has no length to aim at: nothing is
  // ever merged, every piece is over the threshold, and with no pull along the edge its
  // dummy nodes, repelling each other, stretch the pieces beyond any fixed length, so the
  // chain would double at every block. Such an edge keeps the chain it has.
  if (!(splitAbove > 0)) return;
  const double newStrength =
      (data.sNodeData.at(oEdge->source)->strength + data.sNodeData.at(oEdge->target)->strength) / 2;
  const double growthAllowance = 2 * std::max(finalBendSize.x, finalBendSize.y);
  const double splitFloor = std::max(
      smallestSplitLength, dummyRepulsionShare * (data.delta * newStrength + growthAllowance));

  const std::size_t most = std::max(mostDummyNodes, oEdge->initialDummyCount);

  // `dummy` is the dummy node that ends the current segment (the end of the list for the
  // last segment); a new dummy node goes just before it, between the segment's ends.
  auto dummy = oEdge->dummyNodes.begin();
  for (auto segment = oEdge->segments.begin(); segment != oEdge->segments.end();) {
    const edge e = *segment;
    const auto [a, b] = sGraph->ends(e);
    const double length = planarDistance(layout, a, b);
    if (!(length > splitAbove) || !(length > splitFloor) || oEdge->dummyNodes.size() >= most ||
        hasTwin(*sGraph, e)) {
      ++segment;
    } else {
      const node middle = sGraph->addNode();
      layout->setNodeValue(middle, (layout->getNodeValue(a) + layout->getNodeValue(b)) * 0.5f);
      sGraph->delEdge(e, false);
      forgetSegment(data, e);
      const edge toMiddle = sGraph->addEdge(a, middle);
      const edge fromMiddle = sGraph->addEdge(middle, b);
      segment = oEdge->segments.erase(segment);
      segment = oEdge->segments.insert(segment, fromMiddle);
      segment = oEdge->segments.insert(segment, toMiddle);
      // The two halves wait for the next block.
      std::advance(segment, 2);
      oEdge->dummyNodes.insert(dummy, middle);
      data.sEdgeData[toMiddle] = new SEdgeData(toMiddle, oEdge);
      data.sEdgeData[fromMiddle] = new SEdgeData(fromMiddle, oEdge);
      SNodeData *record = new SNodeData(middle, false, newStrength, data.maxMovement);
      record->boundaryEdges = oEdge->boundaryEdges;
      data.sNodeData[middle] = record;
      // Later edges of the same block must see the new node in their cut-out tests.
      if (data.nodeQuadTree != nullptr) data.nodeQuadTree->insert(data.getSNodeBox(middle), middle);
    }
    if (dummy != oEdge->dummyNodes.end()) ++dummy;
  }
}

bool Orvane::areNodesCutOut(OrvaneData &data, node u, node v, node w) {
  grv::Graph *sGraph = data.segmentedGraph;
  const std::vector<node> triangle{u, v, w};
  std::vector<node> candidates;
  if (data.nodeQuadTree != nullptr) {
    const auto box = data.combineBoxes(data.combineBoxes(data.getSNodeBox(u), data.getSNodeBox(v)),
                                       data.getSNodeBox(w));
    data.nodeQuadTree->getElements(box, candidates);
  } else {
    // No index yet: every node is a candidate, so the answer stays sound.
    candidates = sGraph->nodes().toVector();
  }
  std::vector<Vector> corners;
  for (node corner : triangle)
    corners.push_back(data.segmentedLayout->getNodeValue(corner));
  for (node c : candidates) {
    // Nodes removed since the index was built are still in it.
    if (!sGraph->contains(c) || c == u || c == v || c == w) continue;
    // A node on a side or at a corner is cut out as well: straightening would pass the
    // chain over it or through it.
    if (Geom2D::locateInPolygon(data.segmentedLayout->getNodeValue(c), corners) !=
        Geom2D::PolygonSide::Outside)
      return true;
  }
  return false;
}
