#include <orvane/OrvaneData.h>
#include <orvane/PlaneMap.h>
#include <orvane/Touches.h>

#include <grevel/DataSet.h>
#include <grevel/Iterator.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The elements the planarisation added to the segmented graph: those without a record.
struct AddedElements {
  std::vector<grv::node> nodes;
  std::vector<grv::edge> edges;
};

template <typename T> void sortWithoutRepeats(std::vector<T> &items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

} // namespace

void OrvaneData::getBoundaryEdges() {
  grv::Graph *sub = segmentedGraph->addFullSubGraph("unnamed");
  // Crossable edges bound no face: they leave the drawing that is planarised, and stay in
  // the segmented graph.
  for (grv::edge e : segmentedGraph->edges())
    if (sEdgeData.at(e)->crossable) sub->delEdge(e, false);

  grv::DataSet dataSet;
  dataSet.set<grv::LayoutProperty *>("coordinates", segmentedLayout);
  // Free-standing and unnamed: it is not registered in the graph.
  grv::IntegerProperty originalElements(segmentedGraph, "");
  dataSet.set<grv::IntegerProperty *>("original elts", &originalElements);

  std::vector<MultipleCrossing> crossings;
  SGraphFaces faces;
  try {
    std::string errorMessage;
    if (sub->applyAlgorithm(planarisation_, errorMessage, &dataSet, nullptr)) {
      // Three or more edges crossing at one point get a node there, once; the faces are
      // then those of the drawing in which they meet at that node.
      if (!crossingsJoined_) crossings = findMultipleCrossings(*this, *sub, originalElements);
      if (crossings.empty()) {
        // The map lives only while its faces are read, and goes before its graph does.
        const PlMap::PlaneMap planeMap(sub, segmentedLayout);
        faces = getSGraphExtendedFaces(planeMap, originalElements);
      }
    } else {
      // The faces depend on the crossing nodes the planarisation adds, so a failed call
      // cannot be taken as an empty result.
      planarAugmentationFailed = true;
      planarAugmentationError =
          planarisation_ + " failed" + (errorMessage.empty() ? "" : ": " + errorMessage);
    }
  } catch (...) {
    segmentedGraph->removeSubGraph(sub);
    forgetPlanarisationValues();
    throw;
  }
  // The planarised drawing goes before the boundary sets are made, so that the two are
  // never held at once.
  segmentedGraph->removeSubGraph(sub);
  forgetPlanarisationValues();
  if (!crossings.empty()) {
    crossingsJoined_ = true;
    joinAtCrossings(*this, crossings);
    getBoundaryEdges();
    return;
  }
  writeBoundaryEdges(faces);
}

void OrvaneData::forgetPlanarisationValues() {
  // Every node and edge of the segmented graph has a record; whatever has none was added
  // by the planarisation: the crossing nodes (marked -1 in the original-element map) and
  // the edge pieces at them. They leave the segmented graph, and the positions written for
  // them leave `layout`, which belongs to the caller.
  AddedElements added;
  for (grv::node n : segmentedGraph->nodes())
    if (sNodeData.count(n) == 0) added.nodes.push_back(n);
  for (grv::edge e : segmentedGraph->edges())
    if (sEdgeData.count(e) == 0) added.edges.push_back(e);
  for (grv::node n : added.nodes)
    layout->setNodeValue(n, layout->getNodeDefaultValue());
  // Only where a value was written: setting one would make the property hold a value for
  // every id up to the last piece.
  for (grv::edge e : added.edges)
    if (!(layout->getEdgeValue(e) == layout->getEdgeDefaultValue()))
      layout->setEdgeValue(e, layout->getEdgeDefaultValue());
  for (grv::node n : added.nodes)
    segmentedGraph->delNode(n, false);
  // Pieces between nodes of the segmented graph itself, should a planarisation make any.
  for (grv::edge e : added.edges)
    if (segmentedGraph->contains(e)) segmentedGraph->delEdge(e, false);
}

OrvaneData::SGraphFaces
OrvaneData::getSGraphExtendedFaces(const PlMap::PlaneMap &planeMap,
                                   const grv::IntegerProperty &originalElements) {
  SGraphFaces faces;
  planeMap.visitExtendedFaces([&](PlMap::ExtendedFace &region) {
    // The crossing nodes (-1) leave.
    std::vector<grv::node> &nodes = region.nodes;
    std::erase_if(nodes, [&](grv::node v) { return originalElements.getNodeValue(v) == -1; });
    for (grv::node &v : nodes)
      v = grv::node(static_cast<std::uint32_t>(originalElements.getNodeValue(v)));
    sortWithoutRepeats(nodes);
    // Pieces of one edge collapse into that edge.
    for (grv::edge &e : region.edges)
      e = grv::edge(static_cast<std::uint32_t>(originalElements.getEdgeValue(e)));
    sortWithoutRepeats(region.edges);
    faces.nodes.insert(faces.nodes.end(), nodes.begin(), nodes.end());
    faces.nodeBegin.push_back(static_cast<std::uint32_t>(faces.nodes.size()));
    faces.edges.insert(faces.edges.end(), region.edges.begin(), region.edges.end());
    faces.edgeBegin.push_back(static_cast<std::uint32_t>(faces.edges.size()));
  });
  return faces;
}

void OrvaneData::writeBoundaryEdges(const SGraphFaces &faces) {
  // Each face's original edges, gathered once: on a large face every node would otherwise
  // insert every edge one by one.
  std::vector<OEdgeSet> faceEdges;
  faceEdges.reserve(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    const std::span<const grv::edge> edges = faces.edgesOf(f);
    std::vector<OEdgeData *> records;
    records.reserve(edges.size());
    for (grv::edge e : edges)
      records.push_back(sEdgeData.at(e)->oEdge);
    faceEdges.emplace_back(std::move(records));
  }

  for (std::size_t f = 0; f < faces.size(); ++f)
    for (grv::node n : faces.nodesOf(f))
      sNodeData.at(n)->boundaryEdges.unite(faceEdges[f]);

  // A bendable edge collects the edges of every face that one of its segments borders.
  for (const OEdgeSet &edges : faceEdges)
    for (OEdgeData *o : edges)
      if (o->bendable) o->boundaryEdges.unite(edges);
}
