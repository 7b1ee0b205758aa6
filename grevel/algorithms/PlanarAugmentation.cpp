#include "PlanarAugmentation.h"

#include "SegmentCrossings.h"

#include <grevel/Property.h>
#include <grevel/Release.h>

#include <cmath>
#include <exception>
#include <sstream>
#include <vector>

namespace grv {

namespace {

constexpr const char *coordinatesParameter = "coordinates";
constexpr const char *originalsParameter = "original elts";

// The first node of `nodes` whose position cannot take part in exact geometry.
node firstNonFiniteNode(const std::vector<node> &nodes, const LayoutProperty &coordinates) {
  for (node n : nodes) {
    const Coord &p = coordinates.getNodeValue(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return n;
  }
  return node();
}

// Ids are kept in an int property; ids beyond its range are not expected in practice.
int idValue(std::uint32_t id) { return static_cast<int>(id); }

} // namespace

PlanarAugmentation::PlanarAugmentation(const PluginContext *context) : Algorithm(context) {
  parameters.add<LayoutProperty *>(
      coordinatesParameter,
      "The positions of the nodes. Each edge is the straight segment between its ends; "
      "the positions of the nodes added at crossings are written here.",
      "viewLayout", false, ParameterDirection::InOut);
  parameters.add<IntegerProperty *>(
      originalsParameter,
      "Receives, for every node, its own id or -1 for an added crossing node, and for "
      "every edge, the id of the edge that it is or is a piece of.",
      "", false, ParameterDirection::Out);
}

std::string PlanarAugmentation::info() const {
  return "Adds a node at every crossing of the straight-line drawing and replaces each "
         "crossed edge by its pieces, so that the drawing becomes planar.";
}

std::string PlanarAugmentation::grevelRelease() const { return GREVEL_RELEASE; }

bool PlanarAugmentation::run() {
  auto fail = [this](const std::string &message) {
    if (pluginProgress != nullptr) pluginProgress->setError(message);
    return false;
  };
  if (graph == nullptr) return fail("no graph given");

  LayoutProperty *coordinates = nullptr;
  IntegerProperty *originals = nullptr;
  if (dataSet != nullptr && dataSet->exists(coordinatesParameter)) {
    if (!dataSet->get(coordinatesParameter, coordinates) || coordinates == nullptr)
      return fail("\"coordinates\" is not a layout property");
  } else {
    coordinates = dynamic_cast<LayoutProperty *>(graph->propertyByName("viewLayout"));
    if (coordinates == nullptr)
      return fail("no \"coordinates\" given and the graph has no "
                  "\"viewLayout\"");
  }
  if (dataSet != nullptr && dataSet->exists(originalsParameter) &&
      !dataSet->get(originalsParameter, originals))
    return fail("\"original elts\" is not an integer property");

  const std::vector<node> nodes = graph->nodes().toVector();
  const std::vector<edge> edges = graph->edges().toVector();
  if (const node bad = firstNonFiniteNode(nodes, *coordinates); bad.isValid()) {
    std::ostringstream message;
    const Coord &p = coordinates->getNodeValue(bad);
    message << "node " << bad.id << " has a non-finite position (" << p.x << ", " << p.y
            << "); nothing was changed";
    return fail(message.str());
  }

  std::vector<detail::PlaneSegment> segments;
  segments.reserve(edges.size());
  for (edge e : edges) {
    const auto [s, t] = graph->ends(e);
    const Coord &a = coordinates->getNodeValue(s);
    const Coord &b = coordinates->getNodeValue(t);
    segments.push_back({a.x, a.y, b.x, b.y});
  }

  detail::SegmentCrossings crossings;
  try {
    crossings = detail::computeSegmentCrossings(segments);
  } catch (const std::exception &error) {
    return fail(std::string("the crossings could not be computed: ") + error.what());
  }

  // Nothing has been changed up to here; from now on only additions and the removal of
  // crossed edges from this graph.
  if (originals != nullptr) {
    for (node n : nodes)
      originals->setNodeValue(n, idValue(n.id));
    for (edge e : edges)
      originals->setEdgeValue(e, idValue(e.id));
  }
  // Every cut edge becomes one more piece than it has cuts.
  std::size_t pieces = crossings.cuts.size();
  for (std::size_t i = 0; i < edges.size(); ++i)
    if (!crossings.cutsOf(i).empty()) ++pieces;
  graph->reserve(crossings.points.size(), pieces);
  // Each segment through a crossing leaves two pieces there: the new nodes' incidence
  // lists are made at their size once.
  std::vector<std::uint32_t> degrees(crossings.points.size(), 0);
  for (std::uint32_t c : crossings.cuts)
    degrees[c] += 2;
  std::vector<node> added;
  added.reserve(crossings.points.size());
  for (std::size_t c = 0; c < crossings.points.size(); ++c) {
    const detail::CrossingPoint &p = crossings.points[c];
    const node n = graph->addNode();
    graph->reserveIncidence(n, degrees[c]);
    coordinates->setNodeValue(n, Coord(p.x, p.y, 0.f));
    if (originals != nullptr) originals->setNodeValue(n, -1);
    added.push_back(n);
  }
  // The pieces of every cut edge, edge after edge, each from its source to its target, are
  // made in one batch; the cut edges go afterwards, which leaves every list as if each had
  // gone right after its pieces were made.
  std::vector<std::pair<node, node>> pieceEnds;
  pieceEnds.reserve(pieces);
  std::vector<edge> cutEdges;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const std::span<const std::uint32_t> cuts = crossings.cutsOf(i);
    if (cuts.empty()) continue;
    const edge e = edges[i];
    const auto [s, t] = graph->ends(e);
    node from = s;
    for (std::uint32_t c : cuts) {
      pieceEnds.emplace_back(from, added[c]);
      from = added[c];
    }
    pieceEnds.emplace_back(from, t);
    cutEdges.push_back(e);
  }
  if (pieceEnds.empty()) return true;
  const edge firstPiece = graph->addEdges(pieceEnds);
  if (originals != nullptr) {
    std::uint32_t piece = firstPiece.id;
    for (std::size_t i = 0, k = 0; i < edges.size(); ++i) {
      const std::size_t count = crossings.cutsOf(i).size();
      if (count == 0) continue;
      for (std::size_t j = 0; j <= count; ++j)
        originals->setEdgeValue(edge(piece++), idValue(cutEdges[k].id));
      ++k;
    }
  }
  for (edge e : cutEdges)
    graph->delEdge(e, false);
  return true;
}

} // namespace grv
