#include "RunArrays.h"

#include <algorithm>

#include <omp.h>

using grv::edge;
using grv::node;

RunArrays::RunArrays(const OrvaneData &data, const grv::SizeProperty *currentSizes) {
  const grv::Graph *graph = data.segmentedGraph;
  nodes = graph->nodes().toVector();
  edges = graph->edges().toVector();
  std::uint32_t nodeBound = 0, edgeBound = 0;
  for (node n : nodes)
    nodeBound = std::max(nodeBound, n.id + 1);
  for (edge e : edges)
    edgeBound = std::max(edgeBound, e.id + 1);

  threads = threadCount(data.threads);
  position.resize(nodeBound);
  record.resize(nodeBound, nullptr);
  halfExtent.resize(nodeBound, 0.f);
  allowance.resize(nodeBound, 0.0);
  rank.resize(nodeBound, 0);
  const auto nodeCount = static_cast<std::ptrdiff_t>(nodes.size());
#pragma omp parallel for num_threads(threads) schedule(static)
  for (std::ptrdiff_t i = 0; i < nodeCount; ++i) {
    const node n = nodes[static_cast<std::size_t>(i)];
    rank[n.id] = static_cast<std::uint32_t>(i);
    SNodeData *r = data.sNodeData.get(n);
    record[n.id] = r;
    position[n.id] = data.segmentedLayout->getNodeValue(n);
    const grv::Size &current = currentSizes->getNodeValue(n);
    halfExtent[n.id] = std::max(current.y, current.x) * 0.5f;
    // As `Orvane::sizeDifference`: the sides compared in float, their difference in double.
    const grv::Size &full = r->original ? data.sizes->getNodeValue(n) : finalBendSize;
    const float largestFullSide = std::max(full.x, full.y);
    const float smallestCurrentSide = std::min(current.x, current.y);
    allowance[n.id] = std::max(0.0, double(largestFullSide) - double(smallestCurrentSide));
  }

  ends.resize(edgeBound);
  owner.resize(edgeBound, grv::edge::invalidId);
  segment.resize(edgeBound, nullptr);
  firstNeighbour_.assign(std::size_t(nodeBound) + 1, 0);
  for (edge e : edges) {
    const auto st = graph->ends(e);
    ends[e.id] = st;
    segment[e.id] = data.sEdgeData.at(e);
    owner[e.id] = segment[e.id]->oEdge->edge.id;
    ++firstNeighbour_[st.first.id + 1];
    ++firstNeighbour_[st.second.id + 1];
  }
  for (std::size_t i = 1; i < firstNeighbour_.size(); ++i)
    firstNeighbour_[i] += firstNeighbour_[i - 1];
  neighbours_.resize(firstNeighbour_.back());
  incidence_.resize(firstNeighbour_.back());
  std::vector<std::uint32_t> filled(firstNeighbour_.begin(), firstNeighbour_.end() - 1);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [s, t] = ends[edges[i].id];
    const auto r = static_cast<std::uint32_t>(i);
    incidence_[filled[s.id]] = {r, true};
    neighbours_[filled[s.id]++] = t;
    incidence_[filled[t.id]] = {r, false};
    neighbours_[filled[t.id]++] = s;
  }
}

bool RunArrays::areAdjacent(node a, node b) const {
  if (a.id >= position.size() || b.id >= position.size()) return false;
  // The shorter list of the two.
  const std::uint32_t degreeA = firstNeighbour_[a.id + 1] - firstNeighbour_[a.id];
  const std::uint32_t degreeB = firstNeighbour_[b.id + 1] - firstNeighbour_[b.id];
  const node from = degreeA <= degreeB ? a : b;
  const node to = degreeA <= degreeB ? b : a;
  const auto first = neighbours_.begin() + firstNeighbour_[from.id];
  const auto last = neighbours_.begin() + firstNeighbour_[from.id + 1];
  return std::find(first, last, to) != last;
}

bool RunArrays::hasFewBoundarySegments(node n, std::size_t most) const {
  // Part by part: a record in two parts counts twice, which only makes the answer false
  // sooner.
  std::size_t count = 0;
  for (const auto &part : of(n).boundaryEdges.parts())
    for (const OEdgeData *o : part->items) {
      count += o->segments.size();
      if (count > most) return false;
    }
  return true;
}

void RunArrays::getBoundarySegments(node n, std::vector<edge> &out) const {
  const std::size_t first = out.size();
  for (const auto &part : of(n).boundaryEdges.parts())
    for (const OEdgeData *o : part->items)
      out.insert(out.end(), o->segments.begin(), o->segments.end());
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(from, out.end(), [](edge a, edge b) { return a.id < b.id; });
  out.erase(std::unique(from, out.end()), out.end());
}

int threadCount(unsigned requested) {
  if (requested > 0) return static_cast<int>(std::min(requested, 1024u));
  return std::max(1, omp_get_num_procs());
}
