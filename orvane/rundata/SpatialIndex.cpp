#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Widens `box` to hold `other`.
void widen(grv::Rectangle<float> &box, const grv::Rectangle<float> &other) {
  box.min.x = std::min(box.min.x, other.min.x);
  box.min.y = std::min(box.min.y, other.min.y);
  box.max.x = std::max(box.max.x, other.max.x);
  box.max.y = std::max(box.max.y, other.max.y);
}

} // namespace

void OrvaneData::forChunks(std::size_t size,
                           const std::function<void(std::size_t, std::size_t)> &body) const {
  // Small enough that a few thousand elements give every thread some: a loop over the
  // records mostly waits for lines last written on other cores.
  constexpr std::size_t chunk = 512;
  const std::size_t chunks = (size + chunk - 1) / chunk;
  const auto task = [&](std::size_t c) { body(c * chunk, std::min(size, (c + 1) * chunk)); };
  if (parallelFor && chunks > 1)
    parallelFor(chunks, task);
  else
    for (std::size_t c = 0; c < chunks; ++c)
      task(c);
}

void OrvaneData::buildQuadTrees() {
  // Spread over the threads when it has them; the trees are the same either way.
  std::vector<grv::node> &nodes = index_.nodes;
  std::vector<grv::edge> &edges = index_.edges;
  nodes.clear();
  for (grv::node n : segmentedGraph->nodes())
    nodes.push_back(n);
  edges.clear();
  for (grv::edge e : segmentedGraph->edges())
    edges.push_back(e);

  // Every node's box, by id, computed once for the root box, the nodes and the edges.
  std::vector<grv::Rectangle<float>> &boxes = index_.nodeBoxes;
  std::size_t nodeBound = 0;
  for (grv::node n : nodes)
    nodeBound = std::max(nodeBound, static_cast<std::size_t>(n.id) + 1);
  boxes.resize(nodeBound);
  std::vector<grv::Rectangle<float>> &elementBoxes = index_.elementBoxes;
  elementBoxes.resize(nodes.size());
  forChunks(nodes.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k)
      elementBoxes[k] = boxes[nodes[k].id] = getSNodeBox(nodes[k]);
  });
  // Without nodes both roots are empty cells over the empty box at the origin.
  grv::Rectangle<float> root;
  for (std::size_t k = 0; k < nodes.size(); ++k)
    if (k == 0)
      root = elementBoxes[k];
    else
      widen(root, elementBoxes[k]);

  if (nodeQuadTree == nullptr) nodeQuadTree = std::make_unique<grv::FlatQuadTree<grv::node>>();
  if (edgeQuadTree == nullptr) edgeQuadTree = std::make_unique<grv::FlatQuadTree<grv::edge>>();
  nodeQuadTree->build(root, elementBoxes, nodes, parallelFor);

  elementBoxes.resize(edges.size());
  forChunks(edges.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const auto [s, t] = segmentedGraph->ends(edges[k]);
      elementBoxes[k] = combineBoxes(boxes[s.id], boxes[t.id]);
    }
  });
  edgeQuadTree->build(root, elementBoxes, edges, parallelFor);

  std::size_t edgeBound = 0;
  for (grv::edge e : edges)
    edgeBound = std::max(edgeBound, static_cast<std::size_t>(e.id) + 1);
  indexedSegments_.resize(edgeBound);
  forChunks(edgeBound, [&](std::size_t first, std::size_t last) {
    std::fill(indexedSegments_.begin() + static_cast<std::ptrdiff_t>(first),
              indexedSegments_.begin() + static_cast<std::ptrdiff_t>(last), IndexedSegment{});
  });
  forChunks(edges.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
      const grv::edge e = edges[k];
      IndexedSegment &indexed = indexedSegments_[e.id];
      indexed.owner = sEdgeData.at(e)->oEdge->edge.id;
      const std::uint32_t cell = edgeQuadTree->cellOfItem(k);
      if (cell != grv::FlatQuadTree<grv::edge>::noCell) {
        indexed.cell = edgeQuadTree->box(cell);
        indexed.stored = true;
      }
    }
  });
}

std::optional<std::uint32_t> OrvaneData::currentOwnerOf(grv::edge e) const {
  // Ids are never reused, so a segment still in the graph is the one that was indexed.
  if (!segmentedGraph->contains(e)) return std::nullopt;
  if (e.id < indexedSegments_.size() && indexedSegments_[e.id].owner != grv::edge::invalidId)
    return indexedSegments_[e.id].owner;
  const auto record = sEdgeData.find(e);
  if (record == sEdgeData.end()) return std::nullopt;
  return record->second->oEdge->edge.id;
}

grv::Rectangle<float> OrvaneData::getSNodeBox(grv::node n) const {
  // The index always uses full sizes, never the growing sizes of the main cycle.
  const grv::Size size = sNodeData.at(n)->original ? sizes->getNodeValue(n) : finalBendSize;
  const grv::Coord &p = segmentedLayout->getNodeValue(n);
  const float hw = size.x * 0.5f;
  const float hh = size.y * 0.5f;
  return {p.x - hw, p.y - hh, p.x + hw, p.y + hh};
}

grv::Rectangle<float> OrvaneData::getSEdgeBox(grv::edge e) const {
  const auto [s, t] = segmentedGraph->ends(e);
  return combineBoxes(getSNodeBox(s), getSNodeBox(t));
}

grv::Rectangle<float> OrvaneData::combineBoxes(const grv::Rectangle<float> &a,
                                               const grv::Rectangle<float> &b) {
  grv::Rectangle<float> box = a;
  widen(box, b);
  return box;
}

void OrvaneData::getNearbySNodes(grv::node n, double r, std::vector<grv::node> &out,
                                 bool onlyGreater) const {
  if (nodeQuadTree == nullptr) return;
  const grv::Rectangle<float> query = proximityBox(segmentedLayout->getNodeValue(n), r);
  if (!onlyGreater) {
    nodeQuadTree->getElements(query, out);
    return;
  }
  // Each pair is reported once, by the query of its node with the smaller id. The
  // candidates go straight into `out`, which keeps those in order.
  const std::size_t first = out.size();
  nodeQuadTree->getElements(query, out);
  out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                           [&](grv::node m) { return !(m.id > n.id); }),
            out.end());
}

void OrvaneData::getNearbySEdges(grv::node n, double r, std::vector<grv::edge> &out,
                                 bool onlyBoundary) const {
  if (edgeQuadTree == nullptr) return;
  const grv::Rectangle<float> query = proximityBox(segmentedLayout->getNodeValue(n), r);
  if (!onlyBoundary) {
    edgeQuadTree->getElements(query, out);
    return;
  }
  const OEdgeSet &allowed = sNodeData.at(n)->boundaryEdges;
  if (allowed.empty()) return;
  // The candidates go straight into `out`, where those kept are then sorted.
  const auto first = static_cast<std::ptrdiff_t>(out.size());
  edgeQuadTree->getElements(query, out);
  // The boundary set may hold a whole face (every edge of a tree): each candidate is
  // looked up in the set instead of listing the set's segments. A candidate still in the
  // graph is a current segment of its original edge; one removed since the trees were
  // built is no segment of anything.
  out.erase(std::remove_if(out.begin() + first, out.end(),
                           [&](grv::edge e) {
                             const std::optional<std::uint32_t> owner = currentOwnerOf(e);
                             return !(owner && allowed.containsEdge(*owner));
                           }),
            out.end());
  // Through a lambda, so that the comparison is inlined rather than called by pointer.
  std::sort(out.begin() + first, out.end(),
            [](grv::edge a, grv::edge b) { return edgeComp(a, b); });
}
