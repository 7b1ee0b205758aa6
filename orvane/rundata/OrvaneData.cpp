#include <orvane/ExtGraph.h>
#include <orvane/OrvaneData.h>
#include <orvane/Touches.h>

#include <grevel/Iterator.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

OEdgeData::OEdgeData(grv::edge e, grv::node s, grv::node t, bool isCrossable, bool isBendable,
                     double edgeStrength)
    : edge(e), source(s), target(t), crossable(isCrossable), bendable(isBendable),
      strength(edgeStrength) {}

SNodeData::SNodeData(grv::node n, bool isOriginal, double nodeStrength, double maxMovement)
    : node(n), original(isOriginal), strength(nodeStrength) {
  clear(maxMovement);
}

void SNodeData::clear(double maxMovement) {
  force = grv::Vector(0.f, 0.f, 0.f);
  maxMovements.fill(maxMovement);
}

SEdgeData::SEdgeData(grv::edge e, OEdgeData *o)
    : edge(e), oEdge(o), strength(o->strength), crossable(o->crossable), bendable(o->bendable) {}

OrvaneData::OrvaneData(grv::Graph *g, grv::LayoutProperty *l, grv::SizeProperty *s, double d,
                       double gm, grv::BooleanProperty *crossableEdges,
                       grv::BooleanProperty *bendableEdges, grv::DoubleProperty *strength,
                       const std::string &planarisation, unsigned setupThreads)
    : graph(g), layout(l), sizes(s), delta(d), gamma(gm), maxMovement(5 * d),
      planarisation_(planarisation), setupThreads_(std::max(1u, setupThreads)) {
  // The records are held by raw pointers, so a host exception on the way must not leave
  // them behind: release what exists, then let the exception go on to the caller.
  try {
    createSegmentedGraph(crossableEdges, bendableEdges, strength);
    joinTouchingElements(*this);
    getBoundaryEdges();
  } catch (...) {
    release();
    throw;
  }
  // Without the faces of the drawing the boundary edges are unknown; nothing of a half
  // built state may be used, so none is kept.
  if (planarAugmentationFailed) release();
}

OrvaneData::~OrvaneData() { release(); }

void OrvaneData::release() {
  for (auto &[n, record] : sNodeData)
    delete record;
  for (auto &[e, record] : sEdgeData)
    delete record;
  for (auto &[e, record] : oEdgeData)
    delete record;
  nodeQuadTree.reset();
  edgeQuadTree.reset();
  delete segmentedGraph;
  segmentedGraph = nullptr;
  sNodeData.clear();
  sEdgeData.clear();
  oEdgeData.clear();
  indexedSegments_.clear();
}

void OrvaneData::createSegmentedGraph(grv::BooleanProperty *crossableEdges,
                                      grv::BooleanProperty *bendableEdges,
                                      grv::DoubleProperty *strength) {
  segmentedGraph = ExtGraph::cloneGraph(graph).release();
  segmentedLayout = layout;

  for (grv::node n : graph->nodes()) {
    const grv::Size &size = sizes->getNodeValue(n);
    // The square root is taken in float, on the float maximum.
    const float k = std::sqrt(std::max(size.y, size.x));
    const double nodeStrength =
        strength != nullptr ? strength->getNodeValue(n) * static_cast<double>(k) : k;
    sNodeData[n] = new SNodeData(n, true, nodeStrength, maxMovement);
  }

  // Edge strengths read the node records, so those all exist by now.
  for (grv::edge e : graph->edges()) {
    const auto [src, tgt] = graph->ends(e);
    const bool crossable = crossableEdges != nullptr && crossableEdges->getEdgeValue(e);
    const bool bendable = bendableEdges != nullptr && bendableEdges->getEdgeValue(e);
    const double s = strength != nullptr ? strength->getEdgeValue(e) : 1.0;
    const double edgeStrength =
        s * std::sqrt(sNodeData.at(src)->strength * sNodeData.at(tgt)->strength);
    oEdgeData[e] = new OEdgeData(e, src, tgt, crossable, bendable, edgeStrength);
  }

  for (grv::edge e : grv::StableIterator<grv::edge>(graph->edges()))
    divideEdgeInSegments(oEdgeData.at(e));
}

void OrvaneData::divideEdgeInSegments(OEdgeData *o) {
  // A copy: the positions of the dummy nodes go into the same property.
  const std::vector<grv::Coord> bends = layout->getEdgeValue(o->edge);
  if (bends.empty()) {
    o->segments.push_back(o->edge);
    sEdgeData[o->edge] = new SEdgeData(o->edge, o);
    return;
  }

  const double dummyStrength =
      (sNodeData.at(o->source)->strength + sNodeData.at(o->target)->strength) * 0.5;
  for (const grv::Coord &bend : bends) {
    const grv::node from = o->dummyNodes.empty() ? o->source : o->dummyNodes.back();
    const grv::node dummy = segmentedGraph->addNode();
    const grv::edge segment = segmentedGraph->addEdge(from, dummy);
    o->segments.push_back(segment);
    sEdgeData[segment] = new SEdgeData(segment, o);
    o->dummyNodes.push_back(dummy);
    segmentedLayout->setNodeValue(dummy, bend);
    sNodeData[dummy] = new SNodeData(dummy, false, dummyStrength, maxMovement);
  }
  const grv::edge last = segmentedGraph->addEdge(o->dummyNodes.back(), o->target);
  o->segments.push_back(last);
  sEdgeData[last] = new SEdgeData(last, o);
  o->initialDummyCount = o->dummyNodes.size();
  segmentedGraph->delEdge(o->edge, true);
}

void OrvaneData::setTemperature(int i, int n) {
  // The difference is taken in integers, the quotient in double.
  temperature = static_cast<double>(n - i) / static_cast<double>(n);
  maxMovement = delta * 5 * temperature;
  attractionExponent = 0.6 * temperature + 0.4;
  repulsionExponent = 5 - 3 * temperature;
  reset();
}

void OrvaneData::reset() {
  // Each record on its own, spread over the threads when there are some.
  forChunks(sNodeData.idBound(), [&](std::size_t first, std::size_t last) {
    for (std::size_t id = first; id < last; ++id)
      if (SNodeData *record = sNodeData.get(grv::node(static_cast<std::uint32_t>(id))))
        record->clear(maxMovement);
  });
  buildQuadTrees();
}
