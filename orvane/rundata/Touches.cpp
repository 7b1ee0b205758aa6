#include <orvane/Touches.h>

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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
  // Grouped by position, in the order of positions, each group in the participants'
  // order. A position that is not finite is refused by the planarisation that follows;
  // such nodes are left alone.
  std::vector<std::pair<Position, node>> byPosition;
  byPosition.reserve(participants.nodes.size());
  for (node n : participants.nodes) {
    const Position p = positionOf(data, n);
    if (std::isfinite(p.first) && std::isfinite(p.second)) byPosition.emplace_back(p, n);
  }
  std::stable_sort(byPosition.begin(), byPosition.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::vector<node> group;
  for (std::size_t first = 0, last = 0; first < byPosition.size(); first = last) {
    while (last < byPosition.size() && byPosition[last].first == byPosition[first].first)
      ++last;
    if (last - first < 2) continue;
    group.clear();
    for (std::size_t i = first; i < last; ++i)
      group.push_back(byPosition[i].second);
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

// A participant with its position, which the scan of a segment's box reads for every
// node it meets.
struct Placed {
  node n;
  Vector p;
};

// The participants with finite positions in a uniform grid over their box, about two to a
// cell: a segment's box reads only the cells it covers, where a scan by x or by y would
// read a whole strip of the drawing.
class ParticipantGrid {
public:
  explicit ParticipantGrid(const std::vector<Placed> &placed) {
    if (placed.empty()) return;
    lowX_ = highX_ = placed.front().p.x;
    lowY_ = highY_ = placed.front().p.y;
    for (const Placed &entry : placed) {
      lowX_ = std::min<double>(lowX_, entry.p.x);
      highX_ = std::max<double>(highX_, entry.p.x);
      lowY_ = std::min<double>(lowY_, entry.p.y);
      highY_ = std::max<double>(highY_, entry.p.y);
    }
    const double width = highX_ - lowX_, height = highY_ - lowY_;
    const double cells = std::max<double>(1, static_cast<double>(placed.size()) / 2);
    double side = std::sqrt(width * height / cells);
    // All on one line, or at one point: the cells cut the line alone.
    if (!(side > 0)) side = std::max(width, height) / cells;
    if (side > 0) {
      columns_ = cellsAlong(width, side, cells);
      rows_ = cellsAlong(height, side, cells);
      perUnit_ = 1 / side;
    }
    std::vector<std::uint32_t> cellOf(placed.size());
    begin_.assign(static_cast<std::size_t>(columns_) * rows_ + 1, 0);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      cellOf[i] = static_cast<std::uint32_t>(row(placed[i].p.y) * columns_ + column(placed[i].p.x));
      ++begin_[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < begin_.size(); ++c)
      begin_[c] += begin_[c - 1];
    entries_.resize(placed.size());
    std::vector<std::uint32_t> next(begin_.begin(), begin_.end() - 1);
    for (std::size_t i = 0; i < placed.size(); ++i)
      entries_[next[cellOf[i]]++] = placed[i];
  }

  // Every participant in the cells that the box [lowX, highX] x [lowY, highY] (finite)
  // meets, in no particular order: all those inside the box, and some beside it.
  template <typename Visit>
  void forEachNear(float lowX, float highX, float lowY, float highY, const Visit &visit) const {
    if (entries_.empty() || highX < lowX_ || lowX > highX_ || highY < lowY_ || lowY > highY_)
      return;
    const std::size_t lastColumn = column(highX);
    for (std::size_t r = row(lowY), lastRow = row(highY); r <= lastRow; ++r)
      for (std::size_t c = column(lowX); c <= lastColumn; ++c) {
        const std::size_t cell = r * columns_ + c;
        for (std::uint32_t k = begin_[cell]; k < begin_[cell + 1]; ++k)
          visit(entries_[k]);
      }
  }

private:
  // Bounded, so that a box far wider than high asks for no more cells than points.
  static std::uint32_t cellsAlong(double length, double side, double cells) {
    return static_cast<std::uint32_t>(std::clamp(std::ceil(length / side), 1.0, 2 * cells + 1));
  }
  // Cells of a coordinate, clamped to the grid; both grow with the coordinate, so a point
  // in a box lies in a cell between those of the box's corners.
  std::size_t column(float x) const { return cellOf(x, lowX_, columns_); }
  std::size_t row(float y) const { return cellOf(y, lowY_, rows_); }
  std::size_t cellOf(float v, double low, std::uint32_t count) const {
    const double at = std::floor((static_cast<double>(v) - low) * perUnit_);
    if (!(at > 0)) return 0;
    return at >= count - 1 ? count - 1 : static_cast<std::size_t>(at);
  }

  double lowX_ = 0, highX_ = 0, lowY_ = 0, highY_ = 0;
  double perUnit_ = 0;
  std::uint32_t columns_ = 1, rows_ = 1;
  std::vector<std::uint32_t> begin_;
  std::vector<Placed> entries_;
};

// Cuts every segment that may not be crossed where a participant lies inside it.
void cutSegmentsAtNodesOnThem(OrvaneData &data) {
  grv::Graph *graph = data.segmentedGraph;
  const grv::LayoutProperty *layout = data.segmentedLayout;
  const Participants participants(data);
  // A drawing with a position that is not finite is refused by the planarisation that
  // follows, whatever is cut here: such nodes and segments are left out.
  const auto finite = [](const Vector &p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  std::vector<Placed> placed;
  placed.reserve(participants.nodes.size());
  for (node n : participants.nodes) {
    const Vector &p = layout->getNodeValue(n);
    if (finite(p)) placed.push_back({n, p});
  }
  const ParticipantGrid grid(placed);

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
      if (!finite(pu) || !finite(pv)) continue;
      const float lowX = std::min(pu.x, pv.x), highX = std::max(pu.x, pv.x);
      const float lowY = std::min(pu.y, pv.y), highY = std::max(pu.y, pv.y);
      std::vector<std::pair<Vector, node>> inside;
      grid.forEachNear(lowX, highX, lowY, highY, [&](const Placed &entry) {
        const node n = entry.n;
        const Vector &p = entry.p;
        if (p.x < lowX || p.x > highX || p.y < lowY || p.y > highY) return;
        if (n == u || n == v || (p.x == pu.x && p.y == pu.y) || (p.x == pv.x && p.y == pv.y))
          return;
        if (Geom2D::isOnSegmentExactly(p, pu, pv)) inside.emplace_back(p, n);
      });
      if (inside.empty()) continue;
      // In the order of x, then node, which decides which of several at one position is
      // kept.
      std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) {
        if (a.first.x < b.first.x) return true;
        if (b.first.x < a.first.x) return false;
        return a.second < b.second;
      });
      cutSegment(data, o, segment, orderAlong(std::move(inside), pu, pv));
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
