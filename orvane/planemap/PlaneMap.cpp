#include <orvane/PlaneMap.h>

#include <orvane/Geometry.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace PlMap {

namespace {

// The host's component numbers are doubles; truncation gives the index. A value that
// is negative or not a number cannot be an index and is read as component 0, like an
// element the algorithm left unnumbered.
unsigned componentIndex(double number) {
  if (!(number >= 0.0)) return 0;
  return static_cast<unsigned>(number);
}

ConnComp &componentAt(std::vector<ConnComp *> &comps, std::vector<std::unique_ptr<ConnComp>> &store,
                      unsigned c) {
  while (comps.size() <= c) {
    store.push_back(std::make_unique<ConnComp>());
    comps.push_back(store.back().get());
  }
  return *comps[c];
}

// Whether `comp` lies inside the polygon of `walk`. Components of a plane drawing do not
// meet, so any node of `comp` off the walk's border tells, and the first such node, in
// the component's order, decides; a node on the border (a node drawn on another
// component's edge or at its corner) tells nothing. The test is exact, so a node whose ray
// passes through a corner of the walk is not missed.
bool liesInside(const ConnComp &comp, const std::vector<grv::node> &walk,
                const grv::LayoutProperty *layout) {
  std::vector<grv::Vector> polygon;
  polygon.reserve(walk.size());
  for (grv::node n : walk)
    polygon.push_back(layout->getNodeValue(n));
  for (grv::node n : comp.nodes) {
    const Geom2D::PolygonSide side = Geom2D::locateInPolygon(layout->getNodeValue(n), polygon);
    if (side != Geom2D::PolygonSide::Border) return side == Geom2D::PolygonSide::Inside;
  }
  return false;
}

} // namespace

namespace {

// Faces are read in orders that have nothing to do with where they lie in memory (by area,
// by the order of their first sides): loops over them ask for a face's lists a few faces
// ahead, and for the face itself a few more ahead, so that the reads overlap.
constexpr std::size_t faceAhead = 4;
void fetchAhead(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}
template <typename Faces> void fetchFacesAhead(const Faces &faces, std::size_t i) {
  if (i + 2 * faceAhead < faces.size()) fetchAhead(faces[i + 2 * faceAhead]);
  if (i + faceAhead < faces.size()) fetchAhead(faces[i + faceAhead]->nodes.data());
}

// Nodes or faces handed to one task of a parallel loop.
constexpr std::size_t blockSize = 2048;

std::size_t blocksOf(std::size_t count) { return (count + blockSize - 1) / blockSize; }

} // namespace

PlaneMap::PlaneMap(grv::Graph *g, grv::LayoutProperty *positions, ParallelFor parallel)
    : graph(g), layout(positions), parallel_(std::move(parallel)) {
  if (layout == nullptr) layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  outerFace = newFace();

  getConnComps();
  std::vector<std::vector<Face *>> faces(connComps.size());
  {
    // One rotation and one set of marks serve every component: their nodes and edges are
    // disjoint, and a rotation per component would hold a range for every id below its
    // own. They go before the faces are sorted.
    Rotation rotation;
    reserveFor(*graph, rotation);
    std::vector<std::uint8_t> walked;
    for (std::size_t c = 0; c < connComps.size(); ++c) {
      orderEdgesAround(*graph, connComps[c]->nodes, layout, rotation, parallel_);
      walked.resize(rotation.entryCount(), 0);
      walkFaces(connComps[c]->nodes, connComps[c]->edges, rotation, walked, faces[c]);
    }
  }
  for (std::size_t c = 0; c < connComps.size(); ++c) {
    identifyExternalFace(faces[c]);
    connComps[c]->externalFace = faces[c].front();
    connComps[c]->internalFaces.assign(faces[c].begin() + 1, faces[c].end());
    std::vector<Face *>().swap(faces[c]);
  }
  verifyInclusions();
}

PlaneMap::~PlaneMap() = default;

Face *PlaneMap::newFace() {
  return &faceStore_.emplace_back();
}

std::vector<grv::edge> Rotation::at(grv::node n) const {
  if (n.id >= ranges_.size() || ranges_[n.id].begin == unlisted)
    throw std::out_of_range("node " + std::to_string(n.id) + " has no rotation");
  const Range &r = ranges_[n.id];
  std::vector<grv::edge> list;
  list.reserve(r.count);
  for (std::uint32_t k = r.begin; k < r.begin + r.count; ++k)
    list.push_back(entries_[k].edge);
  return list;
}

void Rotation::reserve(std::size_t idBound, std::size_t entries) {
  ranges_.reserve(idBound);
  entries_.reserve(entries);
}

void Rotation::add(grv::node n, std::span<const IncidentEdge> around) {
  if (n.id >= ranges_.size()) ranges_.resize(static_cast<std::size_t>(n.id) + 1);
  ranges_[n.id] = {static_cast<std::uint32_t>(entries_.size()),
                   static_cast<std::uint32_t>(around.size())};
  for (const IncidentEdge &entry : around)
    entries_.push_back({entry.edge, entry.far.id | (entry.fromSource ? sourceBit : 0u)});
  ++listed_;
}

void Rotation::allocate(std::span<const grv::node> nodes, std::span<const std::uint32_t> lengths) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const grv::node n = nodes[i];
    if (n.id >= ranges_.size()) ranges_.resize(static_cast<std::size_t>(n.id) + 1);
    ranges_[n.id] = {static_cast<std::uint32_t>(entries_.size()), lengths[i]};
    entries_.resize(entries_.size() + lengths[i]);
  }
  listed_ += nodes.size();
}

void Rotation::fill(grv::node n, std::span<const IncidentEdge> around) {
  const Range &r = ranges_[n.id];
  if (around.size() != r.count) throw std::logic_error("a rotation list of another length");
  for (std::size_t k = 0; k < around.size(); ++k)
    entries_[r.begin + k] = {around[k].edge,
                             around[k].far.id | (around[k].fromSource ? sourceBit : 0u)};
}

void PlaneMap::getEdgeOrdering(grv::Graph *g, grv::LayoutProperty *positions, Rotation &rotation) {
  reserveFor(*g, rotation);
  orderEdgesAround(*g, g->nodes().toVector(), positions, rotation);
}

void PlaneMap::reserveFor(const grv::Graph &g, Rotation &rotation) {
  std::uint32_t idBound = 0;
  for (grv::node n : g.nodes())
    idBound = std::max(idBound, n.id + 1);
  // Every edge is listed at both ends, and every list repeats its first entry.
  rotation.reserve(idBound, 2 * std::size_t{g.edgeCount()} + g.nodeCount());
}

void PlaneMap::listAround(const grv::Graph &g, grv::node n, grv::LayoutProperty *positions,
                          std::vector<IncidentEdge> &around) {
  // Ends are the same in every graph; the root finds them without a membership lookup.
  const grv::Graph &root = *g.getRoot();
  around.clear();
  const grv::Coord &here = positions->getNodeValue(n);
  for (grv::edge e : g.incidentEdges(n)) {
    const auto [source, target] = root.ends(e);
    const grv::node far = source == n ? target : source;
    const grv::Coord &there = positions->getNodeValue(far);
    around.emplace_back(e, Geom2D::calculateAngle(there - here), far, source == n);
  }
  std::sort(around.begin(), around.end(), IncidentEdge::angleComparator);
  if (!around.empty()) around.push_back(around.front());
}

void PlaneMap::orderEdgesAround(const grv::Graph &g, const std::vector<grv::node> &nodes,
                                grv::LayoutProperty *positions, Rotation &rotation,
                                const ParallelFor &parallel) {
  std::vector<IncidentEdge> around;
  const std::size_t blocks = blocksOf(nodes.size());
  if (!parallel || blocks < 2) {
    for (grv::node n : nodes) {
      listAround(g, n, positions, around);
      rotation.add(n, around);
    }
    return;
  }
  // The lengths first, then the lists, each written in place: the graph and the positions
  // are only read meanwhile, and the threads allocate nothing that outlives a block.
  std::vector<std::uint32_t> lengths(nodes.size());
  parallel(blocks, [&](std::size_t b) {
    for (std::size_t i = b * blockSize; i < std::min(nodes.size(), (b + 1) * blockSize); ++i) {
      std::uint32_t degree = 0;
      for (grv::edge e : g.incidentEdges(nodes[i])) {
        static_cast<void>(e);
        ++degree;
      }
      lengths[i] = degree == 0 ? 0 : degree + 1;
    }
  });
  rotation.allocate(nodes, lengths);
  parallel(blocks, [&](std::size_t b) {
    std::vector<IncidentEdge> local;
    for (std::size_t i = b * blockSize; i < std::min(nodes.size(), (b + 1) * blockSize); ++i) {
      listAround(g, nodes[i], positions, local);
      rotation.fill(nodes[i], local);
    }
  });
}

grv::edge PlaneMap::visitNextEdge(grv::Graph *g, grv::edge e, grv::node n, Rotation &rotation,
                                  TraversalMarks &marks) {
  const std::vector<grv::edge> around = rotation.at(n);
  // The last entry repeats the first, so the first match always has a successor.
  const grv::edge next = *(std::find(around.begin(), around.end(), e) + 1);
  const auto [source, target] = g->getRoot()->ends(next);
  if (source == target) {
    // A self-loop is listed once around its node, so the walk has a single way along
    // it, which passes both of its sides at once: it counts as walked in both
    // directions. Counting it one direction at a time would start the same walk again
    // from the loop and add the marks of the other edges on that walk a second time.
    marks.set(next.id, 3);
  } else {
    marks.set(next.id, marks.get(next.id) + (n == source ? 1 : 2));
  }
  return next;
}

void PlaneMap::getFaces(grv::Graph *g, Rotation &rotation, TraversalMarks &marks,
                        std::vector<Face *> &faces) {
  const std::vector<grv::edge> edges = g->edges().toVector();
  std::vector<grv::node> ends;
  for (grv::edge e : edges) {
    const auto [source, target] = g->getRoot()->ends(e);
    ends.push_back(source);
    ends.push_back(target);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  const grv::node only = g->oneNode();
  if (edges.empty() && only.isValid()) ends.push_back(only);
  std::vector<std::uint8_t> walked(rotation.entryCount(), 0);
  walkFaces(ends, edges, rotation, walked, faces);
  for (grv::edge e : edges)
    marks.set(e.id, 3);
}

void PlaneMap::walkFaces(const std::vector<grv::node> &nodes,
                         const std::vector<grv::edge> &edges, const Rotation &rotation,
                         std::vector<std::uint8_t> &walked, std::vector<Face *> &faces) {
  if (edges.empty()) {
    Face *face = newFace();
    // An empty graph has no node to list; its face stays empty rather than holding the
    // invalid handle.
    if (!nodes.empty()) face->nodes.push_back(nodes.front());
    faces.push_back(face);
    return;
  }
  // The faces are listed, and each is walked from, as if the walks started from the sides
  // of `edges` in turn (an edge from its source, then from its target) and each side not
  // walked yet began a new face: a face's place is that of its first side in that order.
  // Walking them node after node instead keeps each walk among the nodes of the ones just
  // walked, where walks in the order of the edges jump across the drawing from each to the
  // next; the faces are then put in their places and each turned to start at its first side.
  const bool byId = std::is_sorted(edges.begin(), edges.end(),
                                   [](grv::edge a, grv::edge b) { return a.id <= b.id; });
  std::vector<std::uint32_t> placeOf;
  if (!byId) {
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      if (placeOf.size() <= edges[i].id) placeOf.resize(std::size_t{edges[i].id} + 1);
      placeOf[edges[i].id] = i;
    }
  }
  const auto orderOf = [&](const Rotation::Turn &side) {
    const std::uint64_t place = byId ? side.edge.id : placeOf[side.edge.id];
    return 2 * place + (side.fromSource ? 0 : 1);
  };
  struct Walked {
    std::uint64_t order;
    Face *face;
  };
  std::vector<Walked> found;
  // Each walk goes into these first, so that a face's lists are allocated once, at their
  // size: a drawing may have as many faces as edges.
  std::vector<grv::node> walkNodes;
  std::vector<grv::edge> walkEdges;
  for (grv::node n : nodes) {
    const std::uint32_t first = rotation.firstEntry(n);
    for (std::uint32_t start = first; start < first + rotation.sidesAt(n); ++start) {
      if (walked[start] != 0) continue;
      walked[start] = 1;
      walkNodes.clear();
      walkEdges.clear();
      grv::node at = n;
      Rotation::Turn side = rotation.entry(start);
      std::uint64_t least = orderOf(side);
      std::size_t firstSide = 0;
      for (;;) {
        walkNodes.push_back(at);
        walkEdges.push_back(side.edge);
        const std::uint32_t next = rotation.indexAfter(side.to, side.edge);
        if (next == start) break;
        walked[next] = 1;
        at = side.to;
        side = rotation.entry(next);
        const std::uint64_t order = orderOf(side);
        if (order < least) {
          least = order;
          firstSide = walkNodes.size();
        }
      }
      Face *face = newFace();
      face->nodes.reserve(walkNodes.size());
      face->nodes.assign(walkNodes.begin() + static_cast<std::ptrdiff_t>(firstSide), walkNodes.end());
      face->nodes.insert(face->nodes.end(), walkNodes.begin(),
                         walkNodes.begin() + static_cast<std::ptrdiff_t>(firstSide));
      face->edges.reserve(walkEdges.size());
      face->edges.assign(walkEdges.begin() + static_cast<std::ptrdiff_t>(firstSide), walkEdges.end());
      face->edges.insert(face->edges.end(), walkEdges.begin(),
                         walkEdges.begin() + static_cast<std::ptrdiff_t>(firstSide));
      found.push_back({least, face});
    }
  }
  // No two sides share a place, so the order is the same whatever the sort.
  std::sort(found.begin(), found.end(),
            [](const Walked &a, const Walked &b) { return a.order < b.order; });
  for (const Walked &w : found)
    faces.push_back(w.face);
}

void PlaneMap::identifyExternalFace(std::vector<Face *> &faces) {
  const auto areasOf = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      fetchFacesAhead(faces, i);
      faces[i]->area = Geom2D::getPolygonArea(faces[i]->nodes, layout);
    }
  };
  const std::size_t blocks = blocksOf(faces.size());
  if (parallel_ && blocks > 1)
    parallel_(blocks, [&](std::size_t b) {
      areasOf(b * blockSize, std::min(faces.size(), (b + 1) * blockSize));
    });
  else
    areasOf(0, faces.size());
  // Sorted by `Face::areaComparator` on areas read from one array: the same comparisons,
  // so the same order, without a visit of every face per comparison.
  std::vector<std::pair<double, Face *>> byArea;
  byArea.reserve(faces.size());
  for (Face *face : faces)
    byArea.emplace_back(face->area, face);
  std::sort(byArea.begin(), byArea.end(),
            [](const auto &a, const auto &b) { return a.first > b.first; });
  for (std::size_t i = 0; i < faces.size(); ++i)
    faces[i] = byArea[i].second;
  if (faces.size() < 2 || faces[0]->area != faces[1]->area) return;

  // The walk around the component and its largest bounded face trace the same
  // polygon, up to trees hanging off it. The walk with more entries passes nodes the
  // other one misses; whether such a node lies inside the other walk tells which side
  // the trees hang on, and so which walk surrounds the other.
  const bool secondIsLonger = faces[1]->nodes.size() > faces[0]->nodes.size();
  Face *a = secondIsLonger ? faces[1] : faces[0];
  Face *b = secondIsLonger ? faces[0] : faces[1];
  const std::set<grv::node> inB(b->nodes.begin(), b->nodes.end());
  std::set<grv::node> onlyInA;
  for (grv::node n : a->nodes)
    if (inB.count(n) == 0) onlyInA.insert(n);
  if (onlyInA.empty()) return;
  Face *external = Geom2D::isPointInPolygon(*onlyInA.begin(), b->nodes, layout) ? b : a;
  if (faces[0] != external) std::swap(faces[0], faces[1]);
}

void PlaneMap::getConnComps() {
  grv::DoubleProperty numbers(graph);
  std::string errorMessage;
  // A failed run leaves every element at the default 0, which puts it in component 0;
  // the map goes on with whatever the numbers describe.
  graph->applyPropertyAlgorithm("Connected Component", &numbers, errorMessage, nullptr, nullptr);

  for (grv::node n : graph->nodes())
    componentAt(connComps, compStore_, componentIndex(numbers.getNodeValue(n))).nodes.push_back(n);
  for (grv::edge e : graph->edges())
    componentAt(connComps, compStore_, componentIndex(numbers.getEdgeValue(e))).edges.push_back(e);

}

void PlaneMap::verifyInclusions() {
  std::sort(connComps.begin(), connComps.end(), ConnComp::areaComparator);
  std::vector<bool> placed(connComps.size(), false);

  // Smallest components first; the candidates for containing component i are the
  // larger ones before it, nearest first, so the smallest container is found first.
  for (std::ptrdiff_t i = std::ssize(connComps) - 1; i >= 0; --i) {
    ConnComp *comp = connComps[static_cast<std::size_t>(i)];
    const double area = comp->externalFace->area;
    for (std::ptrdiff_t j = i - 1; j >= 0 && !placed[static_cast<std::size_t>(i)];) {
      std::ptrdiff_t k = j;
      // A component of the same external area cannot enclose this one; index 0 is the
      // last candidate and is tried whatever its area.
      while (k > 0 && connComps[static_cast<std::size_t>(k)]->externalFace->area == area)
        --k;
      ConnComp *container = connComps[static_cast<std::size_t>(k)];
      // A node that the container's external walk holds lies in one of its internal
      // faces in a plane drawing; when none takes it (a node on a border, or the
      // tolerance of the inside test) the larger candidates and finally the outer face
      // are still tried, so that every component stays listed somewhere.
      if (liesInside(*comp, container->externalFace->nodes, layout) &&
          placeInsideInternalFace(comp, container))
        placed[static_cast<std::size_t>(i)] = true;
      j = k - 1;
    }
  }

  for (std::size_t i = 0; i < connComps.size(); ++i)
    if (!placed[i]) outerFace->innerComps.push_back(connComps[i]);
}

bool PlaneMap::placeInsideInternalFace(ConnComp *comp, ConnComp *container) {
  for (Face *face : container->internalFaces) {
    if (face->area > comp->externalFace->area && liesInside(*comp, face->nodes, layout)) {
      face->innerComps.push_back(comp);
      return true;
    }
  }
  return false;
}

namespace {

template <typename T> void sortWithoutRepeats(std::vector<T> &items) {
  std::sort(items.begin(), items.end());
  items.erase(std::unique(items.begin(), items.end()), items.end());
}

} // namespace

void PlaneMap::getExtendedFaces() {
  extendedFaces.clear();
  extendedFaceStore_.clear();
  getExtendedFaces_recursion(outerFace);
}

void PlaneMap::getExtendedFaces_recursion(Face *face) {
  ExtendedFace buffer;
  visitExtendedFaces(face, buffer, [this](ExtendedFace &region) {
    extendedFaceStore_.push_back(std::make_unique<ExtendedFace>(std::move(region)));
    extendedFaces.push_back(extendedFaceStore_.back().get());
  });
}

void PlaneMap::visitExtendedFaces(const std::function<void(ExtendedFace &)> &visit,
                                  const std::function<bool(const Face &)> &wanted) const {
  ExtendedFace buffer;
  visitExtendedFaces(outerFace, buffer, visit, wanted);
}

void PlaneMap::visitExtendedFaces(const Face *face, ExtendedFace &region,
                                  const std::function<void(ExtendedFace &)> &visit,
                                  const std::function<bool(const Face &)> &wanted) {
  if (face->innerComps.empty() && wanted && !wanted(*face)) return;
  region.nodes.assign(face->nodes.begin(), face->nodes.end());
  region.edges.assign(face->edges.begin(), face->edges.end());
  region.area = face->area;
  for (const ConnComp *inner : face->innerComps) {
    const Face *border = inner->externalFace;
    region.area -= border->area;
    region.nodes.insert(region.nodes.end(), border->nodes.begin(), border->nodes.end());
    region.edges.insert(region.edges.end(), border->edges.begin(), border->edges.end());
  }
  sortWithoutRepeats(region.nodes);
  sortWithoutRepeats(region.edges);
  visit(region);

  for (const ConnComp *inner : face->innerComps)
    for (std::size_t k = 0; k < inner->internalFaces.size(); ++k) {
      fetchFacesAhead(inner->internalFaces, k);
      visitExtendedFaces(inner->internalFaces[k], region, visit, wanted);
    }
}

} // namespace PlMap
