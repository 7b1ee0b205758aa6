// "Bend Reduction": the bends that go and those that stay, and, over random drawings, the
// crossings of every pair of edges counted by an exact arrangement of their own.
#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>
#include <grevel/Property.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using grv::Coord;
using grv::edge;
using grv::node;

// Drawings are written as plain lists of nodes and edges, which reduceBends() turns into a graph,
// runs through the plug-in and reads back as bends per edge. Two tests check hand-made drawings
// whose outcome is known bend by bend, and one checks that bad input is refused. The random test
// instead passes the bends from before and after to crossingCounts() and expects equal counts for
// each pair of edges. List positions identify nodes and edges throughout, so the order of the
// lists must be kept.
struct Point {
  float x, y;
};

// Source and target are positions in the node list given along with the edge. The bends run from
// source to target and leave out both ends.
struct EdgeSpec {
  unsigned source, target;
  std::vector<Point> bends;
  bool reducible = true;
};

// The position is the centre: a node at (50, -1) of size 4 by 4 reaches from y = -3 to y = 1 and
// so covers a straight edge along y = 0.
struct NodeSpec {
  Point at;
  float width = 1, height = 1;
};

// The bends are in the order of the edge list passed in, whatever the outcome of the run.
struct Reduced {
  bool ok = false;
  std::string error;
  unsigned removed = 0;
  std::vector<std::vector<Coord>> bends;
};

// Builds the drawing, runs "Bend Reduction" by name into a new layout property and returns
// every edge's bends after it.
Reduced reduceBends(const std::vector<NodeSpec> &nodes, const std::vector<EdgeSpec> &edges,
               double gamma) {
  auto graph = grv::newGraph();
  auto *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  auto *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  auto *reducible = graph->getProperty<grv::BooleanProperty>("reducible");
  std::vector<node> ns;
  for (const NodeSpec &n : nodes) {
    ns.push_back(graph->addNode());
    layout->setNodeValue(ns.back(), Coord(n.at.x, n.at.y, 0));
    sizes->setNodeValue(ns.back(), grv::Size(n.width, n.height, 1));
  }
  std::vector<edge> es;
  for (const EdgeSpec &e : edges) {
    es.push_back(graph->addEdge(ns[e.source], ns[e.target]));
    std::vector<Coord> bends;
    for (const Point &b : e.bends)
      bends.emplace_back(b.x, b.y, 0);
    layout->setEdgeValue(es.back(), bends);
    reducible->setEdgeValue(es.back(), e.reducible);
  }
  // Separate from "viewLayout", so that the input can still be compared with its specification
  // after the run.
  grv::LayoutProperty result(graph.get());
  grv::DataSet parameters;
  parameters.set<grv::LayoutProperty *>("layout", layout);
  parameters.set<grv::SizeProperty *>("size", sizes);
  parameters.set<grv::BooleanProperty *>("edges", reducible);
  parameters.set<double>("gamma", gamma);
  grv::SimplePluginProgress progress;
  // The context holds plain addresses of these locals. They are declared before the plug-in and so
  // outlive it.
  grv::PluginContext context{graph.get(), &parameters, &progress, &result};
  auto plugin = grv::PluginLister::instance().createPlugin("Bend Reduction", &context);
  Reduced out;
  // The cast to a reference throws if the plug-in found under this name is not a layout algorithm,
  // which fails the test.
  out.ok = dynamic_cast<grv::LayoutAlgorithm &>(*plugin).run();
  out.error = progress.getError();
  // The plug-in hands its count back through the same data set that carried its parameters.
  parameters.get<unsigned int>("removed bends", out.removed);
  for (edge e : es)
    out.bends.push_back(result.getEdgeValue(e));
  // The input drawing is left as it was.
  for (std::size_t i = 0; i < es.size(); ++i)
    EXPECT_EQ(layout->getEdgeValue(es[i]).size(), edges[i].bends.size());
  return out;
}

TEST(BendReduction, RemovesTheBendsThatAreNotNeeded) {
  // The edge a (0, 0) - b (100, 0) bent at d (50, 40), beside what the cases add.
  const std::vector<NodeSpec> ends{{{0, 0}}, {{100, 0}}};
  const EdgeSpec bent{0, 1, {{50, 40}}};
  struct Case {
    const char *what;
    std::vector<NodeSpec> extraNodes;
    std::vector<EdgeSpec> extraEdges; // node numbers from 2 for the extra nodes
    double gamma;
    bool goes;
  };
  // The bend may go only if the crossings stay the same and the straight edge keeps clear of
  // nodes. The edge (20, 30) - (80, 30) meets the bent sides at x = 37.5 and 62.5 but the straight
  // edge nowhere, so 2 crossings would become 0 and the bend stays. The edge at x = 30 meets one
  // bent side at y = 24 and the straight edge at y = 0, one crossing either way, so the bend goes.
  // In the gamma cases the node's top side is 3 below the straight edge: too near for 5, far
  // enough for 1.
  const std::vector<Case> cases = {
      {"in the open", {}, {}, 0, true},
      {"around a node", {{{50, 10}}}, {}, 0, false},
      {"around a node far from the straight edge", {{{50, 30}}}, {}, 0, false},
      {"crossed through both bent sides", {{{20, 30}}, {{80, 30}}}, {{2, 3, {}}}, 0, false},
      {"crossed through one bent side and the straight one",
       {{{30, -10}}, {{30, 40}}}, {{2, 3, {}}}, 0, true},
      {"another edge ends on the bend", {{{50, 40}}, {{50, 90}}}, {{2, 3, {}}}, 0, false},
      {"another edge ends inside", {{{50, 60}}, {{50, 10}}}, {{2, 3, {}}}, 0, false},
      {"an edge from a leaves away from the bend", {{{-50, 30}}}, {{0, 2, {}}}, 0, true},
      {"an edge from a runs into the bend's triangle", {{{80, 10}}}, {{0, 2, {}}}, 0, false},
      {"a node within gamma of the straight edge", {{{50, -4}, 2, 2}}, {}, 5, false},
      {"the same node beyond gamma", {{{50, -4}, 2, 2}}, {}, 1, true},
      {"a node the straight edge would overlap", {{{50, -1}, 4, 4}}, {}, 0, false},
      {"a parallel edge between the same ends", {}, {{0, 1, {}}}, 0, false},
  };
  for (const Case &c : cases) {
    std::vector<NodeSpec> nodes = ends;
    nodes.insert(nodes.end(), c.extraNodes.begin(), c.extraNodes.end());
    std::vector<EdgeSpec> edges{bent};
    // Taken by copy to switch the flag off, so that edge 0 is the only one the reduction may
    // change and the removed count speaks for it alone.
    for (EdgeSpec e : c.extraEdges) {
      e.reducible = false;
      edges.push_back(e);
    }
    const Reduced r = reduceBends(nodes, edges, c.gamma);
    ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
    EXPECT_EQ(r.bends[0].empty(), c.goes) << c.what;
    EXPECT_EQ(r.removed, c.goes ? 1u : 0u) << c.what;
  }
}

TEST(BendReduction, StraightensZigzagsAndKeepsNeedlesAndOtherEdges) {
  const std::vector<NodeSpec> nodes{{{0, 0}}, {{100, 0}}, {{0, 50}}, {{100, 50}}};
  std::vector<EdgeSpec> edges{
      {0, 1, {{20, 8}, {40, -8}, {60, 8}, {80, -8}}},         // a zigzag: every bend goes
      {2, 3, {{30, 50}, {150, 50}}, true},                     // on the line; then a needle
      {2, 3, {{50, 70}}, false},                               // not reducible
  };
  const Reduced r = reduceBends(nodes, edges, 0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.bends[0].empty());
  ASSERT_EQ(r.bends[1].size(), 1u);
  // The edge ends at x = 100, so this bend makes it overshoot to 150 and come back over itself.
  EXPECT_EQ(r.bends[1][0].x, 150.f);
  EXPECT_EQ(r.bends[2].size(), 1u);
  // Four bends of the zigzag and the one at (30, 50).
  EXPECT_EQ(r.removed, 5u);
}

TEST(BendReduction, RefusesWhatItCannotMeasure) {
  const std::vector<NodeSpec> nodes{{{0, 0}}, {{std::numeric_limits<float>::infinity(), 0}}};
  // The bend itself is ordinary here and in the next call, so the refusal is due to the infinite
  // coordinate and then to the negative gamma.
  EXPECT_FALSE(reduceBends(nodes, {{0, 1, {{5, 5}}}}, 0).ok);
  EXPECT_FALSE(reduceBends({{{0, 0}}, {{1, 0}}}, {{0, 1, {{5, 5}}}}, -1).ok);
}

using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;

// For every pair of edges (an edge with itself included), how many points their
// polylines share that are not node positions, counted on exact constructions.
std::map<std::pair<std::size_t, std::size_t>, int>
crossingCounts(const std::vector<NodeSpec> &nodes, const std::vector<EdgeSpec> &edges,
               const std::vector<std::vector<Coord>> &bends) {
  using P = ExactKernel::Point_2;
  using S = ExactKernel::Segment_2;
  std::vector<std::vector<S>> polylines;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    // Source, bends, target: an edge with k bends gives k + 1 segments.
    std::vector<P> points{P(nodes[edges[e].source].at.x, nodes[edges[e].source].at.y)};
    for (const Coord &b : bends[e])
      points.emplace_back(b.x, b.y);
    points.emplace_back(nodes[edges[e].target].at.x, nodes[edges[e].target].at.y);
    std::vector<S> segments;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      segments.emplace_back(points[i], points[i + 1]);
    polylines.push_back(segments);
  }
  std::vector<P> nodePoints;
  for (const NodeSpec &n : nodes)
    nodePoints.emplace_back(n.at.x, n.at.y);
  // A pair gets an entry only at its first crossing, so pairs without crossings are absent from
  // both maps when two are compared.
  std::map<std::pair<std::size_t, std::size_t>, int> counts;
  // Starting b at a visits each pair once. Within one edge, j starts at i + 2, because
  // neighbouring segments share their bend and that is no crossing.
  for (std::size_t a = 0; a < polylines.size(); ++a)
    for (std::size_t b = a; b < polylines.size(); ++b)
      for (std::size_t i = 0; i < polylines[a].size(); ++i)
        for (std::size_t j = a == b ? i + 2 : 0; j < polylines[b].size(); ++j) {
          const auto meet = CGAL::intersection(polylines[a][i], polylines[b][j]);
          if (!meet) continue;
          // Null when the two segments share a stretch rather than a single point.
          const P *point = boost::get<P>(&*meet);
          // Random float coordinates put no two segments on one line.
          if (point == nullptr) {
            ADD_FAILURE() << "overlapping segments in a random drawing";
            continue;
          }
          // Edges with a common end meet at that node, which is not a crossing. Plain equality is
          // enough because the points are exact.
          if (std::find(nodePoints.begin(), nodePoints.end(), *point) != nodePoints.end())
            continue;
          ++counts[{a, b}];
        }
  return counts;
}

TEST(BendReduction, KeepsTheCrossingsOfEveryPairOnRandomDrawings) {
  // The fixed seed repeats the same drawings on each run with the same standard library.
  std::mt19937 random(17);
  std::uniform_real_distribution<float> coordinate(0, 100);
  std::size_t removedInAll = 0;
  for (int drawing = 0; drawing < 40; ++drawing) {
    std::vector<NodeSpec> nodes;
    for (int n = 0; n < 12; ++n)
      nodes.push_back({{coordinate(random), coordinate(random)}, 2, 2});
    std::vector<EdgeSpec> edges;
    for (int e = 0; e < 14; ++e) {
      // Braces evaluate from left to right, so the draws are made in a fixed order. About two
      // edges in three are reducible.
      EdgeSpec spec{unsigned(random() % 12), unsigned(random() % 12), {}, random() % 3 != 0};
      // Edges between the same two nodes would overlap where both are straight.
      const auto samePair = [&](const EdgeSpec &o) {
        // Ignores direction: 3 to 7 and 7 to 3 count as the same pair.
        return std::minmax(o.source, o.target) == std::minmax(spec.source, spec.target);
      };
      // A rejected edge is not drawn again, so a drawing may have fewer than 14 edges.
      if (spec.source == spec.target || std::any_of(edges.begin(), edges.end(), samePair))
        continue;
      const int bends = int(random() % 6);
      for (int b = 0; b < bends; ++b)
        spec.bends.push_back({coordinate(random), coordinate(random)});
      edges.push_back(spec);
    }
    // The same form as the bends that come back, so crossingCounts() can take either.
    std::vector<std::vector<Coord>> before;
    for (const EdgeSpec &e : edges) {
      before.emplace_back();
      for (const Point &b : e.bends)
        before.back().emplace_back(b.x, b.y, 0);
    }
    const Reduced r = reduceBends(nodes, edges, 0);
    ASSERT_TRUE(r.ok) << r.error;
    removedInAll += r.removed;
    // Compares counts pair by pair, so a crossing lost by one pair cannot be made up for by one
    // gained in another. Where the crossings lie may change.
    EXPECT_EQ(crossingCounts(nodes, edges, before), crossingCounts(nodes, edges, r.bends))
        << "drawing " << drawing;
    for (std::size_t e = 0; e < edges.size(); ++e)
      if (!edges[e].reducible) {
        EXPECT_EQ(r.bends[e].size(), edges[e].bends.size());
      }
  }
  // The family gives the reduction something to do.
  EXPECT_GT(removedInAll, 40u);
}

} // namespace
