/*
 * Reduces a drawing to what can be compared between two layouts: how often two edges cross, how
 * often an edge crosses itself, and which nodes border or lie inside a face. topologyOf turns
 * edges into polylines, builds one exact CGAL arrangement from them and reads faces and meetings
 * of edges off it, while self-crossings come from the polyline alone. The pieces of the
 * arrangement keep the ids of the edges drawn over them, which lets the helpers follow two edges
 * through a shared stretch. topologyChanges compares two such results and puts the differences
 * into text.
 */
#include "Topology.h"

// The optimiser's null-pointer analysis sees through CGAL's containers and flags paths
// that CGAL's own invariants rule out.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <CGAL/Arr_consolidated_curve_data_traits_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <sstream>

namespace drawings {

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using SegmentTraits = CGAL::Arr_segment_traits_2<Kernel>;
// Every piece of the arrangement carries the ids of the edges drawn along it.
using Traits = CGAL::Arr_consolidated_curve_data_traits_2<SegmentTraits, std::uint32_t>;
using Arrangement = CGAL::Arrangement_2<Traits>;
using Point = Kernel::Point_2;
using Segment = Kernel::Segment_2;
using Vertex = Arrangement::Vertex_const_handle;
using Halfedge = Arrangement::Halfedge_const_handle;
using EdgeId = std::uint32_t;

// Orders points by x, then y, with exact comparison, so a point serves as a map or set key without
// any tolerance.
struct PointLess {
  bool operator()(const Point &a, const Point &b) const {
    return CGAL::compare_xy(a, b) == CGAL::SMALLER;
  }
};

// Drops z; the float coordinates enter the exact kernel without rounding.
Point pointOf(const grv::Coord &c) { return Point(c.x, c.y); }

// The drawn polyline of an edge: its points from the source to the target.
std::vector<Point> polylineOf(const grv::Graph &graph, const grv::LayoutProperty &layout,
                              grv::edge e) {
  std::vector<Point> points{pointOf(layout.getNodeValue(graph.source(e)))};
  for (const grv::Coord &bend : layout.getEdgeValue(e))
    points.push_back(pointOf(bend));
  points.push_back(pointOf(layout.getNodeValue(graph.target(e))));
  return points;
}

bool carries(Halfedge h, EdgeId id) {
  const auto &ids = h->curve().data();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The half-edges leaving `v` along `a` or `b`, counter-clockwise.
std::vector<Halfedge> dartsAround(Vertex v, EdgeId a, EdgeId b) {
  std::vector<Halfedge> darts;
  if (v->is_isolated() || v->degree() == 0) return darts;
  // The circulator visits the half-edges entering v clockwise.
  auto entering = v->incident_halfedges();
  const auto first = entering;
  do {
    if (carries(entering, a) || carries(entering, b)) darts.push_back(entering->twin());
  } while (++entering != first);
  // Reversing the clockwise visit gives the counter-clockwise order that following() steps
  // through.
  std::reverse(darts.begin(), darts.end());
  return darts;
}

// The dart after `d` in counter-clockwise order, wrapping from last to first. `d` must be in
// `darts`, which must not be empty.
Halfedge following(const std::vector<Halfedge> &darts, Halfedge d) {
  const auto at = std::find(darts.begin(), darts.end(), d);
  const std::size_t i = static_cast<std::size_t>(at - darts.begin());
  return darts[(i + 1) % darts.size()];
}

// Whether `a` crosses `b` at the place made of `vertices` (joined by pieces that carry
// both): the walk around the place, with the place shrunk to a point, meets the pieces
// that leave it along one edge only; the edges cross there when those of `a` and those of
// `b` alternate, a pair of alternations standing for one crossing.
unsigned crossingsAt(const std::vector<Vertex> &vertices, EdgeId a, EdgeId b) {
  const Vertex start = vertices.front();
  const std::vector<Halfedge> startDarts = dartsAround(start, a, b);
  if (startDarts.empty()) return 0;
  std::vector<char> sides;
  Halfedge dart = startDarts.front();
  const Halfedge first = dart;
  // A walk around a place passes each piece at most twice.
  std::size_t steps = 0;
  const std::size_t mostSteps = 4 * (vertices.size() + 1) * (startDarts.size() + 4) + 64;
  do {
    const bool alongA = carries(dart, a), alongB = carries(dart, b);
    if (alongA && alongB) {
      // A piece drawn along both edges belongs to the place itself: step to its far end and go on
      // from the dart pointing back. This splices the darts of the far vertex into the cyclic
      // order, as if the piece had length zero.
      dart = following(dartsAround(dart->target(), a, b), dart->twin());
    } else {
      // A piece along one edge only leaves the place, so record its edge and turn to the next dart
      // at the same vertex.
      sides.push_back(alongA ? 'a' : 'b');
      dart = following(dartsAround(dart->source(), a, b), dart);
    }
  } while (dart != first && ++steps < mostSteps);
  // Counts the cyclic changes from b to a; index 0 is compared with the last entry. A plain
  // crossing reads a b a b, giving 2 runs and so 1 crossing; a touch reads a a b b, giving 1 run
  // and so 0.
  unsigned runs = 0;
  for (std::size_t i = 0; i < sides.size(); ++i)
    if (sides[i] == 'a' && sides[(i + sides.size() - 1) % sides.size()] == 'b') ++runs;
  return runs > 1 ? runs - 1 : 0;
}

// Union-find on the vertices of one pair's places.
struct Places {
  // Maps a vertex's address to its parent's; a root is its own parent. Both arguments of join()
  // must have been entered first, since at() throws on an unknown key.
  std::map<const void *, const void *> parent;
  const void *root(const void *v) {
    // Path halving: each step links v to its grandparent, which keeps later lookups short.
    while (parent.at(v) != v)
      v = parent[v] = parent.at(parent.at(v));
    return v;
  }
  void join(const void *u, const void *v) { parent[root(u)] = root(v); }
};

// Counts the distinct points where two non-adjacent segments of one polyline cross inside both.
// For (0,0), (2,2), (2,0), (0,2) the first and third segments meet at (1,1), giving 1. The set
// makes several passes through the same point count once.
unsigned selfCrossingsOf(const std::vector<Point> &points) {
  std::vector<Segment> segments;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    segments.emplace_back(points[i], points[i + 1]);
  std::set<Point, PointLess> crossings;
  // j starts at i + 2 because neighbouring segments always share their common bend.
  for (std::size_t i = 0; i < segments.size(); ++i)
    for (std::size_t j = i + 2; j < segments.size(); ++j) {
      const Segment &s = segments[i], &t = segments[j];
      if (s.is_degenerate() || t.is_degenerate() || !CGAL::do_intersect(s, t)) continue;
      const auto meet = CGAL::intersection(s, t);
      if (!meet) continue;
      const Point *p = boost::get<Point>(&*meet);
      if (p == nullptr) continue; // an overlap of collinear pieces
      if (*p == s.source() || *p == s.target() || *p == t.source() || *p == t.target()) continue;
      crossings.insert(*p);
    }
  return static_cast<unsigned>(crossings.size());
}

} // namespace

// Edges marked in `crossable` are left out entirely, so they neither count as crossing nor divide
// faces. Their end nodes are still inserted.
Topology topologyOf(const grv::Graph &graph, const grv::LayoutProperty &layout,
                    const grv::BooleanProperty *crossable) {
  Topology topology;
  std::map<EdgeId, std::vector<Point>> polylines;
  std::vector<Traits::Curve_2> curves;
  for (grv::edge e : graph.edges()) {
    if (crossable != nullptr && crossable->getEdgeValue(e)) continue;
    std::vector<Point> points = polylineOf(graph, layout, e);
    // Repeated points would give zero-length segments, which the segment traits do not accept as
    // curves.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      if (points[i] != points[i + 1])
        curves.emplace_back(SegmentTraits::Curve_2(points[i], points[i + 1]), e.id);
    if (const unsigned self = selfCrossingsOf(points); self > 0) topology.selfCrossings[e.id] = self;
    polylines.emplace(e.id, std::move(points));
  }

  Arrangement arrangement;
  CGAL::insert(arrangement, curves.begin(), curves.end());
  // Several nodes may share one position, so a point maps to a list of ids. Inserting the points
  // after the curves makes a node without drawn edges an isolated vertex, and splits a piece that
  // a node lies on.
  std::map<Point, std::vector<EdgeId>, PointLess> nodesAt;
  for (grv::node n : graph.nodes()) {
    const Point p = pointOf(layout.getNodeValue(n));
    nodesAt[p].push_back(n.id);
    CGAL::insert_point(arrangement, p);
  }

  // Faces, by the nodes on their borders and inside them.
  for (auto face = arrangement.faces_begin(); face != arrangement.faces_end(); ++face) {
    std::set<EdgeId> nodes;
    const auto addVertex = [&](Vertex v) {
      if (const auto it = nodesAt.find(v->point()); it != nodesAt.end())
        nodes.insert(it->second.begin(), it->second.end());
    };
    const auto addBoundary = [&](Arrangement::Ccb_halfedge_const_circulator ccb) {
      const auto first = ccb;
      do
        addVertex(ccb->target());
      while (++ccb != first);
    };
    // The unbounded face has no outer boundary; its borders appear as inner ones.
    if (face->has_outer_ccb()) addBoundary(face->outer_ccb());
    for (auto hole = face->inner_ccbs_begin(); hole != face->inner_ccbs_end(); ++hole)
      addBoundary(*hole);
    for (auto v = face->isolated_vertices_begin(); v != face->isolated_vertices_end(); ++v)
      addVertex(v);
    // Equal node sets are kept as separate entries: a lone triangle on nodes 0, 1, 2 yields {0, 1,
    // 2} twice, for its inside and its outside.
    topology.faces.insert(std::vector<EdgeId>(nodes.begin(), nodes.end()));
  }

  // The vertices where each pair of edges meets.
  std::map<std::pair<EdgeId, EdgeId>, std::vector<Vertex>> meetings;
  for (auto v = arrangement.vertices_begin(); v != arrangement.vertices_end(); ++v) {
    if (v->is_isolated()) continue;
    std::set<EdgeId> through;
    auto entering = v->incident_halfedges();
    const auto first = entering;
    do
      through.insert(entering->curve().data().begin(), entering->curve().data().end());
    while (++entering != first);
    // The set is sorted, so a pair has the smaller id first and each meeting vertex is listed once
    // per pair.
    for (auto a = through.begin(); a != through.end(); ++a)
      for (auto b = std::next(a); b != through.end(); ++b)
        meetings[{*a, *b}].push_back(v);
  }

  for (const auto &[pair, vertices] : meetings) {
    const auto [a, b] = pair;
    // The places where the two meet: vertices joined by pieces drawn along both.
    Places places;
    // Each vertex starts as its own place. Addresses can serve as keys because the arrangement is
    // no longer modified.
    for (Vertex v : vertices)
      places.parent[&*v] = &*v;
    // The far end of a piece carrying both edges is itself a meeting vertex of the pair, so join()
    // finds it registered.
    for (Vertex v : vertices) {
      auto entering = v->incident_halfedges();
      const auto first = entering;
      do
        if (carries(entering, a) && carries(entering, b))
          places.join(&*v, &*entering->source());
      while (++entering != first);
    }
    std::map<const void *, std::vector<Vertex>> byPlace;
    for (Vertex v : vertices)
      byPlace[places.root(&*v)].push_back(v);

    const std::vector<Point> &lineA = polylines.at(a), &lineB = polylines.at(b);
    // If any vertex of a place is an end of either polyline, the whole place is dropped. Edges
    // that share a node and run together for a while before parting therefore do not count as
    // crossing there.
    const auto endsAt = [&](const std::vector<Vertex> &place) {
      for (Vertex v : place)
        for (const Point *end : {&lineA.front(), &lineA.back(), &lineB.front(), &lineB.back()})
          if (v->point() == *end) return true;
      return false;
    };
    unsigned count = 0;
    for (const auto &[root, place] : byPlace)
      if (!endsAt(place)) count += crossingsAt(place, a, b);
    // Zero counts are not stored; topologyChanges reads an absent key as 0.
    if (count > 0) topology.crossings[pair] = count;
  }
  return topology;
}

// Returns an empty string when both topologies agree. Pairs and edges are gathered from both sides
// first, so a crossing that exists in only one of them is reported too.
std::string topologyChanges(const Topology &before, const Topology &after) {
  std::ostringstream text;
  std::set<std::pair<EdgeId, EdgeId>> pairs;
  for (const auto &[pair, count] : before.crossings)
    pairs.insert(pair);
  for (const auto &[pair, count] : after.crossings)
    pairs.insert(pair);
  const auto countIn = [](const auto &map, const auto &key) -> unsigned {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  };
  for (const auto &pair : pairs)
    if (countIn(before.crossings, pair) != countIn(after.crossings, pair))
      text << "edges " << pair.first << " and " << pair.second << " cross "
           << countIn(before.crossings, pair) << " times before, "
           << countIn(after.crossings, pair) << " after\n";
  std::set<EdgeId> edges;
  for (const auto &[e, count] : before.selfCrossings)
    edges.insert(e);
  for (const auto &[e, count] : after.selfCrossings)
    edges.insert(e);
  for (EdgeId e : edges)
    if (countIn(before.selfCrossings, e) != countIn(after.selfCrossings, e))
      text << "edge " << e << " crosses itself " << countIn(before.selfCrossings, e)
           << " times before, " << countIn(after.selfCrossings, e) << " after\n";
  const auto describe = [&](const char *what, const std::multiset<std::vector<EdgeId>> &from,
                            const std::multiset<std::vector<EdgeId>> &without) {
    std::vector<std::vector<EdgeId>> only;
    // The difference respects multiplicity: a face set present twice before and once after is
    // reported as lost once. Both ranges must be sorted, which the multisets ensure.
    std::set_difference(from.begin(), from.end(), without.begin(), without.end(),
                        std::back_inserter(only));
    for (const auto &face : only) {
      text << what << " face with nodes {";
      for (std::size_t i = 0; i < face.size(); ++i)
        text << (i ? " " : "") << face[i];
      text << "}\n";
    }
  };
  describe("lost", before.faces, after.faces);
  describe("new", after.faces, before.faces);
  return text.str();
}

} // namespace drawings
