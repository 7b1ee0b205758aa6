#include <orvane/OrvaneData.h>
#include <orvane/PlaneMap.h>
#include <orvane/Touches.h>

#include <grevel/DataSet.h>
#include <grevel/Iterator.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

template <typename T> void sortWithoutRepeats(std::vector<T> &items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

// Ids are kept in an int property, as the planarisation writes them.
int idValue(std::uint32_t id) { return static_cast<int>(id); }

// The drawing that is planarised: the segmented graph without its crossable edges, copied
// into a root graph of its own with positions of its own, so that what the planarisation
// adds goes with it at once and the segmented graph, its ids and the caller's layout never
// see it. Nodes and edges are created in the segmented graph's order, so ids keep their
// order: every order the planarisation and the plane map follow is the same as on the
// segmented graph.
struct PlanarisedDrawing {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty positions{graph.get(), ""};
  grv::IntegerProperty originalElements{graph.get(), ""};
  // The segmented-graph element of each element of the copy, by id.
  std::vector<grv::node> segmentNodes;
  std::vector<grv::edge> segmentEdges;

  explicit PlanarisedDrawing(const OrvaneData &data) {
    const grv::Graph &segmented = *data.segmentedGraph;
    std::vector<grv::node> copyOf;
    segmentNodes.reserve(segmented.nodeCount());
    segmentEdges.reserve(segmented.edgeCount());
    graph->reserve(segmented.nodeCount(), segmented.edgeCount());
    for (grv::node n : segmented.nodes()) {
      const grv::node copy = graph->addNode();
      positions.setNodeValue(copy, data.segmentedLayout->getNodeValue(n));
      if (copyOf.size() <= n.id) copyOf.resize(static_cast<std::size_t>(n.id) + 1);
      copyOf[n.id] = copy;
      segmentNodes.push_back(n);
    }
    for (grv::edge e : segmented.edges()) {
      // Crossable edges bound no face: they leave the drawing that is planarised.
      if (data.sEdgeData.at(e)->crossable) continue;
      const auto [source, target] = segmented.ends(e);
      graph->addEdge(copyOf[source.id], copyOf[target.id]);
      segmentEdges.push_back(e);
    }
  }

  // Rewrites the planarisation's original-element map in segmented-graph ids; the nodes
  // it added keep -1.
  void mapToSegments() {
    // A value that names no element of the copy stays, and names none afterwards either.
    for (grv::node n : graph->nodes()) {
      const int copy = originalElements.getNodeValue(n);
      if (copy >= 0 && static_cast<std::size_t>(copy) < segmentNodes.size())
        originalElements.setNodeValue(n, idValue(segmentNodes[static_cast<std::size_t>(copy)].id));
    }
    for (grv::edge e : graph->edges()) {
      const int copy = originalElements.getEdgeValue(e);
      if (copy >= 0 && static_cast<std::size_t>(copy) < segmentEdges.size())
        originalElements.setEdgeValue(e, idValue(segmentEdges[static_cast<std::size_t>(copy)].id));
    }
  }
};

// Runs the tasks on `threads` threads, thread t taking tasks t, t + threads, ...; the
// first exception thrown goes on to the caller once all are done.
PlMap::ParallelFor threadsFor(unsigned threads) {
  if (threads < 2) return {};
  return [threads](std::size_t count, const std::function<void(std::size_t)> &task) {
    const unsigned used = static_cast<unsigned>(std::min<std::size_t>(threads, count));
    std::vector<std::exception_ptr> failures(used);
    const auto work = [&](unsigned t) {
      try {
        for (std::size_t i = t; i < count; i += used)
          task(i);
      } catch (...) {
        failures[t] = std::current_exception();
      }
    };
    std::vector<std::thread> workers;
    workers.reserve(used);
    for (unsigned t = 1; t < used; ++t)
      workers.emplace_back(work, t);
    work(0);
    for (std::thread &w : workers)
      w.join();
    for (const std::exception_ptr &failure : failures)
      if (failure) std::rethrow_exception(failure);
  };
}

} // namespace

void OrvaneData::getBoundaryEdges() {
  std::vector<MultipleCrossing> crossings;
  SGraphFaces faces;
  {
    PlanarisedDrawing planarised(*this);
    grv::DataSet dataSet;
    dataSet.set<grv::LayoutProperty *>("coordinates", &planarised.positions);
    dataSet.set<grv::IntegerProperty *>("original elts", &planarised.originalElements);
    std::string errorMessage;
    if (planarised.graph->applyAlgorithm(planarisation_, errorMessage, &dataSet, nullptr)) {
      planarised.mapToSegments();
      // Three or more edges crossing at one point get a node there, once; the faces are
      // then those of the drawing in which they meet at that node.
      if (!crossingsJoined_)
        crossings = findMultipleCrossings(*this, *planarised.graph, planarised.positions,
                                          planarised.originalElements);
      if (crossings.empty()) {
        // The map lives only while its faces are read, and goes before its graph does.
        const PlMap::PlaneMap planeMap(planarised.graph.get(), &planarised.positions,
                                       threadsFor(setupThreads_));
        faces = getSGraphExtendedFaces(planeMap, planarised.originalElements);
      }
    } else {
      // The faces depend on the crossing nodes the planarisation adds, so a failed call
      // cannot be taken as an empty result.
      planarAugmentationFailed = true;
      planarAugmentationError =
          planarisation_ + " failed" + (errorMessage.empty() ? "" : ": " + errorMessage);
    }
    // The planarised drawing goes before the boundary sets are made, so that the two are
    // never held at once.
  }
  if (!crossings.empty()) {
    crossingsJoined_ = true;
    joinAtCrossings(*this, crossings);
    getBoundaryEdges();
    return;
  }
  writeBoundaryEdges(faces);
}

OrvaneData::SGraphFaces
OrvaneData::getSGraphExtendedFaces(const PlMap::PlaneMap &planeMap,
                                   const grv::IntegerProperty &originalElements) {
  SGraphFaces faces;
  const bool anyBendable = std::any_of(sEdgeData.begin(), sEdgeData.end(),
                                       [](const auto &entry) { return entry.second->bendable; });
  const auto isCrossing = [&](grv::node v) { return originalElements.getNodeValue(v) == -1; };
  const auto anyBendableIn = [&](std::span<const grv::edge> edges) {
    return anyBendable && std::any_of(edges.begin(), edges.end(), [&](grv::edge e) {
             const auto segment = static_cast<std::uint32_t>(originalElements.getEdgeValue(e));
             return sEdgeData.at(grv::edge(segment))->bendable;
           });
  };
  // A face between crossings only, with no bendable edge, bounds nothing: most faces of a
  // drawing with many crossings. Those that hold no component are passed over before their
  // region is made; the others are told apart on the region.
  const auto bounds = [&](const PlMap::Face &face) {
    return !std::all_of(face.nodes.begin(), face.nodes.end(), isCrossing) ||
           anyBendableIn(face.edges);
  };
  planeMap.visitExtendedFaces(
      [&](PlMap::ExtendedFace &region) {
        // The crossing nodes (-1) leave.
        std::vector<grv::node> &nodes = region.nodes;
        std::erase_if(nodes, isCrossing);
        if (nodes.empty() && !anyBendableIn(region.edges)) return;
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
      },
      bounds);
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
