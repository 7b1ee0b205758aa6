#include <orvane/Touches.h>

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

// Exact positions, as keys: touches are exact, so equal floats are the same point.
using Position = std::pair<float, float>;

Position positionOf(const OrvaneData &data, node n) {
  const Vector &p = data.segmentedLayout->getNodeValue(n);
  return {p.x, p.y};
}

// The nodes that can touch something that must not be crossed: every original node, and
// the dummy nodes of the chains that may not be crossed, with the chain of each.
struct Participants {
  std::vector<node> nodes;
  std::map<node, OEdgeData *> chainOf;

  explicit Participants(const OrvaneData &data) {
    for (const auto &[e, o] : data.oEdgeData)
      if (!o->crossable)
        for (node d : o->dummyNodes)
          chainOf[d] = o;
    for (const auto &[n, record] : data.sNodeData)
      if (record->original || chainOf.count(n) != 0) nodes.push_back(n);
  }
};

void replaceSegmentRecord(OrvaneData &data, edge old, edge replacement, OEdgeData *o) {
  data.sEdgeData[replacement] = new SEdgeData(replacement, o);
  const auto it = data.sEdgeData.find(old);
  delete it->second;
  data.sEdgeData.erase(it);
  data.segmentedGraph->delEdge(old, false);
}

// Makes the dummy node `d` of chain `o` give way to `keeper` at the same position: the
// chain passes through `keeper` instead.
void mergeInto(OrvaneData &data, OEdgeData *o, node d, node keeper) {
  grv::Graph *graph = data.segmentedGraph;
  auto dummy = std::find(o->dummyNodes.begin(), o->dummyNodes.end(), d);
  // Segment j ends at the j-th dummy node; the one after it starts there.
  auto in = std::next(o->segments.begin(), std::distance(o->dummyNodes.begin(), dummy));
  auto out = std::next(in);
  const edge newIn = graph->addEdge(graph->source(*in), keeper);
  const edge newOut = graph->addEdge(keeper, graph->target(*out));
  replaceSegmentRecord(data, *in, newIn, o);
  replaceSegmentRecord(data, *out, newOut, o);
  *in = newIn;
  *out = newOut;
  *dummy = keeper;
  graph->delNode(d, false);
  const auto record = data.sNodeData.find(d);
  delete record->second;
  data.sNodeData.erase(record);
}

bool areJoined(const grv::Graph &graph, node a, node b) {
  for (edge e : graph.incidentEdges(a))
    if (graph.opposite(e, a) == b) return true;
  return false;
}

// Dummy nodes at the position of another participant become one node with it.
void mergeCoincidentNodes(OrvaneData &data, const Participants &participants) {
  std::map<Position, std::vector<node>> at;
  for (node n : participants.nodes)
    at[positionOf(data, n)].push_back(n);
  for (const auto &[position, group] : at) {
    if (group.size() < 2) continue;
    node keeper = group.front();
    for (node n : group)
      if (data.sNodeData.at(n)->original) {
        keeper = n;
        break;
      }
    for (node n : group) {
      if (n == keeper || data.sNodeData.at(n)->original) continue;
      // Two neighbours along a chain drawn at one point stay a piece of no length: merging
      // them would make a segment from a node to itself.
      if (areJoined(*data.segmentedGraph, n, keeper)) continue;
      mergeInto(data, participants.chainOf.at(n), n, keeper);
    }
  }
}

// Orders points of one segment from `from` towards its other end.
struct AlongSegment {
  Vector from, to;
  bool operator()(const Vector &a, const Vector &b) const {
    if (from.x != to.x) return from.x < to.x ? a.x < b.x : a.x > b.x;
    return from.y < to.y ? a.y < b.y : a.y > b.y;
  }
};

// Replaces `segment` of chain `o` by pieces through `inside`, nodes ordered from the
// segment's source to its target; they join the chain's `dummyNodes` in that order.
void cutSegment(OrvaneData &data, OEdgeData *o, edge segment, const std::vector<node> &inside) {
  grv::Graph *graph = data.segmentedGraph;
  auto at = std::find(o->segments.begin(), o->segments.end(), segment);
  // Segment j ends at the j-th dummy node (the target for the last segment).
  auto dummy = std::next(o->dummyNodes.begin(), std::distance(o->segments.begin(), at));
  const auto [u, v] = graph->ends(segment);
  std::vector<edge> pieces;
  node from = u;
  for (node n : inside) {
    pieces.push_back(graph->addEdge(from, n));
    o->dummyNodes.insert(dummy, n);
    from = n;
  }
  pieces.push_back(graph->addEdge(from, v));
  at = o->segments.erase(at);
  for (edge piece : pieces) {
    o->segments.insert(at, piece);
    data.sEdgeData[piece] = new SEdgeData(piece, o);
  }
  const auto record = data.sEdgeData.find(segment);
  delete record->second;
  data.sEdgeData.erase(record);
  // A straight edge is its own single segment; as a chain it leaves the graph.
  graph->delEdge(segment, false);
}

// Sorts `points` along the segment from `from` to `to` and keeps one node per position.
std::vector<node> orderAlong(std::vector<std::pair<Vector, node>> points, const Vector &from,
                             const Vector &to) {
  const AlongSegment along{from, to};
  std::stable_sort(points.begin(), points.end(),
                   [&](const auto &a, const auto &b) { return along(a.first, b.first); });
  std::vector<node> nodes;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (i == 0 || points[i].first.x != points[i - 1].first.x ||
        points[i].first.y != points[i - 1].first.y)
      nodes.push_back(points[i].second);
  return nodes;
}

// A bend at the position of its neighbour along the chain is no bend: it goes, and its
// two segments become one. Left in place, the two would drift apart at the first move,
// and the piece between them would cross whatever met the chain at that point.
void dropRepeatedBends(OrvaneData &data) {
  grv::Graph *graph = data.segmentedGraph;
  for (const auto &[e, o] : data.oEdgeData) {
    auto segment = o->segments.begin();
    for (auto dummy = o->dummyNodes.begin(); dummy != o->dummyNodes.end();) {
      const node d = *dummy;
      const auto following = std::next(segment);
      const node a = graph->source(*segment), b = graph->target(*following);
      const Position here = positionOf(data, d);
      if (here != positionOf(data, a) && here != positionOf(data, b)) {
        segment = following;
        ++dummy;
        continue;
      }
      const edge merged = graph->addEdge(a, b);
      data.sEdgeData[merged] = new SEdgeData(merged, o);
      for (edge old : {*segment, *following}) {
        const auto record = data.sEdgeData.find(old);
        delete record->second;
        data.sEdgeData.erase(record);
        graph->delEdge(old, false);
      }
      segment = o->segments.erase(segment, std::next(following));
      segment = o->segments.insert(segment, merged);
      dummy = o->dummyNodes.erase(dummy);
      graph->delNode(d, false);
      const auto record = data.sNodeData.find(d);
      delete record->second;
      data.sNodeData.erase(record);
    }
    o->initialDummyCount = std::min(o->initialDummyCount, o->dummyNodes.size());
  }
}

// Cuts every segment that may not be crossed where a participant lies inside it.
void cutSegmentsAtNodesOnThem(OrvaneData &data) {
  grv::Graph *graph = data.segmentedGraph;
  const grv::LayoutProperty *layout = data.segmentedLayout;
  // The participants left after merging, by x and by y, to find those in a segment's span.
  const Participants participants(data);
  // Each with its position, which the scan below reads for every node in a segment's span.
  struct Placed {
    float key;
    node n;
    Vector p;
  };
  // By key, then by node, as a pair of the two would sort.
  const auto byKeyThenNode = [](const Placed &a, const Placed &b) {
    if (a.key < b.key) return true;
    if (b.key < a.key) return false;
    return a.n < b.n;
  };
  std::vector<Placed> byX, byY;
  byX.reserve(participants.nodes.size());
  byY.reserve(participants.nodes.size());
  for (node n : participants.nodes) {
    const Vector &p = layout->getNodeValue(n);
    byX.push_back({p.x, n, p});
    byY.push_back({p.y, n, p});
  }
  std::sort(byX.begin(), byX.end(), byKeyThenNode);
  std::sort(byY.begin(), byY.end(), byKeyThenNode);
  // The entries of `sorted` whose key lies in [low, high].
  const auto span = [](const std::vector<Placed> &sorted, float low, float high) {
    const auto first = std::lower_bound(sorted.begin(), sorted.end(), low,
                                        [](const Placed &entry, float k) { return entry.key < k; });
    const auto last = std::upper_bound(first, sorted.end(), high,
                                       [](float k, const Placed &entry) { return k < entry.key; });
    return std::pair(first, last);
  };

  for (const auto &[e, o] : data.oEdgeData) {
    if (o->crossable) continue;
    // A copy: the cuts replace segments of the list.
    const std::vector<edge> segments(o->segments.begin(), o->segments.end());
    for (edge segment : segments) {
      // Named, not bound: the scan below captures the ends, which some compilers do not
      // allow of structured bindings.
      const auto ends = graph->ends(segment);
      const node u = ends.first, v = ends.second;
      const Vector pu = layout->getNodeValue(u), pv = layout->getNodeValue(v);
      const float lowX = std::min(pu.x, pv.x), highX = std::max(pu.x, pv.x);
      const float lowY = std::min(pu.y, pv.y), highY = std::max(pu.y, pv.y);
      std::vector<std::pair<Vector, node>> inside;
      const auto consider = [&](const Placed &entry) {
        const node n = entry.n;
        const Vector &p = entry.p;
        if (p.x < lowX || p.x > highX || p.y < lowY || p.y > highY) return;
        if (n == u || n == v || (p.x == pu.x && p.y == pu.y) || (p.x == pv.x && p.y == pv.y))
          return;
        if (Geom2D::isOnSegmentExactly(p, pu, pv)) inside.emplace_back(p, n);
      };
      // The shorter span is scanned; found in y order, the nodes are put back in the
      // order of x, then node, which decides which of several at one position is kept.
      // Non-finite ends, which the planarisation refuses later, keep the scan by x.
      const bool finite = std::isfinite(lowX) && std::isfinite(highX) && std::isfinite(lowY) &&
                          std::isfinite(highY);
      const auto [firstX, lastX] = span(byX, lowX, highX);
      const auto [firstY, lastY] = span(byY, lowY, highY);
      if (finite && lastY - firstY < lastX - firstX) {
        std::for_each(firstY, lastY, consider);
        std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
          if (a.first.x < b.first.x) return true;
          if (b.first.x < a.first.x) return false;
          return a.second < b.second;
        });
      } else {
        for (auto it = firstX; it != byX.end() && it->key <= highX; ++it)
          consider(*it);
      }
      if (!inside.empty()) cutSegment(data, o, segment, orderAlong(std::move(inside), pu, pv));
    }
  }
}

} // namespace

void joinTouchingElements(OrvaneData &data) {
  dropRepeatedBends(data);
  mergeCoincidentNodes(data, Participants(data));
  cutSegmentsAtNodesOnThem(data);
}

std::vector<MultipleCrossing> findMultipleCrossings(const OrvaneData &data,
                                                    const grv::Graph &planarised,
                                                    const grv::LayoutProperty &positions,
                                                    const grv::IntegerProperty &originalElements) {
  std::vector<MultipleCrossing> crossings;
  std::vector<edge> through;
  // Segments lying on each other cross the others as one line.
  std::vector<std::pair<node, node>> lines;
  for (node n : planarised.nodes()) {
    if (originalElements.getNodeValue(n) != -1) continue;
    through.clear();
    for (edge piece : planarised.incidentEdges(n))
      through.push_back(edge(static_cast<std::uint32_t>(originalElements.getEdgeValue(piece))));
    std::sort(through.begin(), through.end());
    through.erase(std::unique(through.begin(), through.end()), through.end());
    // Each line holds a segment at least: most crossings, of two segments, end here.
    if (through.size() < 3) continue;
    lines.clear();
    for (edge segment : through) {
      const auto [a, b] = data.segmentedGraph->ends(segment);
      lines.push_back(std::minmax(a, b));
    }
    std::sort(lines.begin(), lines.end());
    if (std::unique(lines.begin(), lines.end()) - lines.begin() < 3) continue;
    crossings.push_back({positions.getNodeValue(n), through});
  }
  return crossings;
}

void joinAtCrossings(OrvaneData &data, const std::vector<MultipleCrossing> &crossings) {
  grv::Graph *graph = data.segmentedGraph;
  std::map<edge, std::vector<std::pair<Vector, node>>> cuts;
  for (const MultipleCrossing &crossing : crossings) {
    const node k = graph->addNode();
    data.segmentedLayout->setNodeValue(k, Vector(crossing.at.x, crossing.at.y, 0.f));
    const OEdgeData *o = data.sEdgeData.at(crossing.segments.front())->oEdge;
    const double strength =
        (data.sNodeData.at(o->source)->strength + data.sNodeData.at(o->target)->strength) / 2;
    data.sNodeData[k] = new SNodeData(k, false, strength, data.maxMovement);
    for (edge segment : crossing.segments)
      cuts[segment].emplace_back(crossing.at, k);
  }
  for (auto &[segment, points] : cuts) {
    const auto [u, v] = graph->ends(segment);
    const grv::LayoutProperty *layout = data.segmentedLayout;
    cutSegment(data, data.sEdgeData.at(segment)->oEdge, segment,
               orderAlong(std::move(points), layout->getNodeValue(u), layout->getNodeValue(v)));
  }
}
