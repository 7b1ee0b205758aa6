/*
 * Flattens the working graph and the node sizes into arrays indexed by id, and derives from them a
 * table of short boundary segment lists per node. `gather` rebuilds what depends on the graph on
 * first use or when asked, then refreshes positions and sizes over the id range the graph part has
 * set. The threaded loops write to the entries of their own elements and to storage of their own
 * thread, and serial code merges the results. Neighbour lists and table share one scheme: count,
 * sum the counts into offsets, fill in place. The table reads segment ends and strengths from the
 * run, so the run must be gathered first.
 */
#include "RunArrays.h"

#include <algorithm>
#include <cmath>

using grv::edge;
using grv::node;

RunArrays::RunArrays(const OrvaneData &data, const grv::SizeProperty *currentSizes) {
  StepThreads one(1);
  gather(data, currentSizes, one);
}

void RunArrays::gather(const OrvaneData &data, const grv::SizeProperty *currentSizes,
                       StepThreads &threads, bool sameGraph) {
  if (!sameGraph || !gathered_) gatherGraph(data, threads);
  gathered_ = true;
  // `record` is sized by `gatherGraph`, so this holds the largest node id plus one even when the
  // graph part was skipped.
  const std::size_t nodeBound = record.size();
  // Resized rather than assigned, which would fill them on this thread while the others
  // wait: every entry is written below, those of ids without a node with the defaults.
  position.resize(nodeBound);
  halfExtent.resize(nodeBound);
  allowance.resize(nodeBound);
  pairTerms.resize(nodeBound);
  // The largest values are the same whichever thread meets which.
  extremes_.assign(threads.count(), Extremes{});
  const std::size_t chunk = threads.evenChunk(nodeBound);
  threads.forChunks(nodeBound, chunk, [&](std::size_t first, std::size_t last, unsigned t) {
    Extremes &most = extremes_[t];
    for (std::size_t id = first; id < last; ++id) {
      const SNodeData *r = record[id];
      if (r == nullptr) {
        // Resizing keeps the values of an earlier gather, so an id without a node has to be reset
        // explicitly.
        position[id] = grv::Vector();
        halfExtent[id] = 0.f;
        allowance[id] = 0.0;
        pairTerms[id] = PairTerms{};
        continue;
      }
      const node n(static_cast<std::uint32_t>(id));
      position[n.id] = data.segmentedLayout->getNodeValue(n);
      const grv::Size &current = currentSizes->getNodeValue(n);
      halfExtent[n.id] = std::max(current.y, current.x) * 0.5f;
      // As `Orvane::sizeDifference`: the sides compared in float, their difference in
      // double.
      const grv::Size &full = r->original ? data.sizes->getNodeValue(n) : finalBendSize;
      const float largestFullSide = std::max(full.x, full.y);
      const float smallestCurrentSide = std::min(current.x, current.y);
      // The larger full side against the smaller current one: a node of 6 by 3 growing to 10 by 4
      // gets 10 - 3 = 7. Once the smaller current side reaches the larger full side, the allowance
      // is 0.
      allowance[n.id] = std::max(0.0, double(largestFullSide) - double(smallestCurrentSide));
      pairTerms[n.id] = {position[n.id], halfExtent[n.id], allowance[n.id], r->strength};
      const grv::Vector &p = position[n.id];
      most.magnitude = std::max({most.magnitude, double(std::abs(p.x)), double(std::abs(p.y))});
      most.halfExtent = std::max(most.halfExtent, double(halfExtent[n.id]));
    }
  });
  // Reset first, since the object may gather repeatedly and an old maximum would otherwise survive
  // after the drawing shrinks.
  magnitude = largestHalfExtent = 0;
  for (const Extremes &most : extremes_) {
    magnitude = std::max(magnitude, most.magnitude);
    largestHalfExtent = std::max(largestHalfExtent, most.halfExtent);
  }
}

void RunArrays::gatherGraph(const OrvaneData &data, StepThreads &threads) {
  const grv::Graph *graph = data.segmentedGraph;
  nodes.clear();
  edges.clear();
  for (node n : graph->nodes())
    nodes.push_back(n);
  for (edge e : graph->edges())
    edges.push_back(e);
  std::uint32_t nodeBound = 0, edgeBound = 0;
  for (node n : nodes)
    nodeBound = std::max(nodeBound, n.id + 1);
  for (edge e : edges)
    edgeBound = std::max(edgeBound, e.id + 1);

  // Null marks an id without a node, and `gather` tests for it. Assigning instead of resizing
  // clears records left from an earlier graph.
  record.assign(nodeBound, nullptr);
  rank.assign(nodeBound, 0);
  // One byte per node, so that threads may write neighbouring ids at once; packed bits would share
  // a byte.
  original.assign(nodeBound, 0);
  const std::size_t nodeChunk = threads.evenChunk(nodes.size());
  threads.forChunks(nodes.size(), nodeChunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const node n = nodes[i];
      rank[n.id] = static_cast<std::uint32_t>(i);
      record[n.id] = data.sNodeData.at(n);
      original[n.id] = record[n.id]->original ? 1 : 0;
    }
  });

  ends.assign(edgeBound, {});
  owner.assign(edgeBound, grv::edge::invalidId);
  segment.assign(edgeBound, nullptr);
  segmentStrength.assign(edgeBound, 0.0);
  extremes_.assign(threads.count(), Extremes{});
  const std::size_t edgeChunk = threads.evenChunk(edges.size());
  threads.forChunks(edges.size(), edgeChunk, [&](std::size_t first, std::size_t last, unsigned t) {
    Extremes &most = extremes_[t];
    for (std::size_t i = first; i < last; ++i) {
      const edge e = edges[i];
      ends[e.id] = graph->ends(e);
      segment[e.id] = data.sEdgeData.at(e);
      owner[e.id] = segment[e.id]->oEdge->edge.id;
      segmentStrength[e.id] = segment[e.id]->strength;
      if (segment[e.id]->strength > most.strength) most.strength = segment[e.id]->strength;
    }
  });
  strongestSegment = 0;
  for (const Extremes &most : extremes_)
    strongestSegment = std::max(strongestSegment, most.strength);
  // Each degree is counted one place above its node's id, so that the running sum leaves the start
  // of a list at `id` and its end at `id + 1`. Segments 0-1 and 1-2 give the counts 0, 1, 2, 1 and
  // the offsets 0, 1, 3, 4. The extra entry also keeps `back()` valid for an empty graph.
  firstNeighbour_.assign(std::size_t(nodeBound) + 1, 0);
  for (edge e : edges) {
    ++firstNeighbour_[ends[e.id].first.id + 1];
    ++firstNeighbour_[ends[e.id].second.id + 1];
  }
  for (std::size_t i = 1; i < firstNeighbour_.size(); ++i)
    firstNeighbour_[i] += firstNeighbour_[i - 1];
  neighbours_.resize(firstNeighbour_.back());
  incidence_.resize(firstNeighbour_.back());
  // The next free slot of each node, a copy because the offsets themselves must stay intact for
  // the readers.
  filled_.assign(firstNeighbour_.begin(), firstNeighbour_.end() - 1);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto [s, t] = ends[edges[i].id];
    const auto r = static_cast<std::uint32_t>(i);
    // Both arrays share one slot per segment end, so the slot advances only with the second write.
    // Going through `edges` in order, on one thread, keeps each list in that order.
    incidence_[filled_[s.id]] = {r, true};
    neighbours_[filled_[s.id]++] = t;
    incidence_[filled_[t.id]] = {r, false};
    neighbours_[filled_[t.id]++] = s;
  }
}

bool RunArrays::areAdjacent(node a, node b) const {
  // An id inside the bound that belongs to no node has an empty list and so also gives false.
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

bool RunArrays::getFewBoundarySegments(node n, std::size_t most, std::vector<edge> &out) const {
  // Part by part: a record in two parts counts twice, which only makes the answer false
  // sooner.
  const std::size_t first = out.size();
  for (const auto &part : of(n).boundaryEdges.parts())
    for (const OEdgeData *o : part->items) {
      // Tested before duplicates are dropped: with `most` at 96, 90 listed segments and 10 more
      // fail even if some repeat. Cutting back to `first` keeps what the caller already had in
      // `out`.
      if (out.size() - first + o->segments.size() > most) {
        out.resize(first);
        return false;
      }
      out.insert(out.end(), o->segments.begin(), o->segments.end());
    }
  // Taken only after the last insertion, which may reallocate `out`. The sort brings equal ids
  // together, as `std::unique` drops only adjacent repeats.
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(from, out.end(), [](edge a, edge b) { return a.id < b.id; });
  out.erase(std::unique(from, out.end()), out.end());
  return true;
}

void BoundarySegmentTable::gather(const RunArrays &run, StepThreads &threads,
                                  std::span<const grv::node> order) {
  const std::size_t bound = run.position.size();
  first_.assign(bound, 0);
  last_.assign(bound, 0);
  many_.assign(bound, 0);
  scratch_.resize(threads.count());
  // Counted first, then written in place: both on every thread.
  threads.forChunks(run.nodes.size(), 256, [&](std::size_t from, std::size_t to, unsigned t) {
    std::vector<grv::edge> &list = scratch_[t].list;
    for (std::size_t i = from; i < to; ++i) {
      const node n = run.nodes[i];
      list.clear();
      // Until the offsets are summed, `last_` holds the count. A node with too many segments keeps
      // 0 here, and `many_` tells it from a node that has none.
      if (run.getFewBoundarySegments(n, fewBoundarySegments, list))
        last_[n.id] = static_cast<std::uint32_t>(list.size());
      else
        many_[n.id] = 1;
    }
  });
  std::uint32_t total = 0;
  // Counts 3, 0 and 4 in this order become the ranges 0-3, 3-3 and 3-7. A node missing from
  // `order` would keep its bare count as its end and read segments of other nodes.
  for (const node n : order) {
    first_[n.id] = total;
    total += last_[n.id];
    last_[n.id] = total;
  }
  segments_.resize(total);
  terms_.resize(total);
  threads.forChunks(order.size(), 256, [&](std::size_t from, std::size_t to, unsigned t) {
    std::vector<grv::edge> &list = scratch_[t].list;
    for (std::size_t i = from; i < to; ++i) {
      const node n = order[i];
      if (many_[n.id]) continue;
      list.clear();
      // The same call on the unchanged run gives the same list as in the counting pass, so it
      // fills exactly the range reserved, and no two threads write the same place.
      run.getFewBoundarySegments(n, fewBoundarySegments, list);
      std::copy(list.begin(), list.end(), segments_.begin() + first_[n.id]);
      for (std::size_t k = 0; k < list.size(); ++k) {
        const auto [source, target] = run.ends[list[k].id];
        terms_[first_[n.id] + k] = {source, target, run.segmentStrength[list[k].id]};
      }
    }
  });
}
