// Boundary edges: which original edges each node, and each bendable edge, must respect,
// taken from the faces of the planarised drawing without its crossable edges.
#include "RunDataFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using grv::Coord;
using grv::edge;
using grv::node;
using rundata_test::Drawing;

namespace {

std::set<edge> idsOf(const OEdgeSet &set) {
  std::set<edge> ids;
  for (const OEdgeData *o : set)
    ids.insert(o->edge);
  return ids;
}

std::set<edge> boundaryOf(const OrvaneData &data, node n) {
  return idsOf(data.sNodeData.at(n)->boundaryEdges);
}

std::set<edge> boundaryOf(const OrvaneData &data, edge e) {
  return idsOf(data.oEdgeData.at(e)->boundaryEdges);
}

// Three unit squares in a row, A | B | C, split by the vertical edges v1 and v2.
struct Strip {
  Drawing d;
  std::vector<node> n =
      d.polygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {20, 10}, {10, 10}, {0, 10}});
  std::vector<edge> e{edge(0), edge(1), edge(2), edge(3), edge(4), edge(5), edge(6), edge(7)};
  edge v1 = d.link(n[1], n[6], {Coord(12, 5, 0)});
  edge v2 = d.link(n[2], n[5]);
};

TEST(BoundaryEdges, FacesWithoutCrossings) {
  Strip s;
  grv::BooleanProperty bendable(s.d.graph.get());
  bendable.setEdgeValue(s.v1, true);
  bendable.setEdgeValue(s.e[0], true);
  auto data = s.d.run(nullptr, &bendable);
  const std::set<edge> all{s.e[0], s.e[1], s.e[2], s.e[3], s.e[4],
                           s.e[5], s.e[6], s.e[7], s.v1,   s.v2};
  std::set<edge> outerAndA = all, outerAndC = all, aAndB = all;
  outerAndA.erase(s.v2);
  outerAndC.erase(s.v1);
  for (edge gone : {s.e[2], s.e[3], s.e[4]})
    aAndB.erase(gone);

  // Nothing was planarised away: the segmented graph holds the originals and one dummy.
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 9u);
  EXPECT_EQ(boundaryOf(*data, s.n[0]), outerAndA);
  EXPECT_EQ(boundaryOf(*data, s.n[1]), all);
  EXPECT_EQ(boundaryOf(*data, s.n[3]), outerAndC);
  const node dummy = data->oEdgeData.at(s.v1)->dummyNodes.front();
  EXPECT_EQ(boundaryOf(*data, dummy), aAndB);
  // A bendable edge collects the faces on both its sides, with or without bends; the
  // others keep an empty set.
  EXPECT_EQ(boundaryOf(*data, s.v1), aAndB);
  EXPECT_EQ(boundaryOf(*data, s.e[0]), outerAndA);
  EXPECT_TRUE(boundaryOf(*data, s.v2).empty());
  EXPECT_TRUE(boundaryOf(*data, s.e[3]).empty());
}

// A triangle cut by a long edge x that crosses two of its sides: the triangle's inside is
// split into a top and a bottom face, each holding an isolated node.
struct CutTriangle {
  Drawing d;
  std::vector<node> t = d.polygon({{0, 0}, {10, 0}, {5, 10}});
  edge t0{0}, t1{1}, t2{2};
  node left = d.add(-5, 4), right = d.add(15, 4);
  edge x = d.link(left, right);
  node top = d.add(5, 7), bottom = d.add(5, 2);
};

TEST(BoundaryEdges, TwoCrossingsSplitAFace) {
  CutTriangle c;
  auto data = c.d.run();
  // The two crossing nodes are gone again, and in no set.
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 7u);
  EXPECT_EQ(boundaryOf(*data, c.top), (std::set<edge>{c.t1, c.t2, c.x}));
  EXPECT_EQ(boundaryOf(*data, c.bottom), (std::set<edge>{c.t0, c.t1, c.t2, c.x}));
  EXPECT_EQ(boundaryOf(*data, c.left), (std::set<edge>{c.t0, c.t1, c.t2, c.x}));
  EXPECT_EQ(boundaryOf(*data, c.t[2]), (std::set<edge>{c.t0, c.t1, c.t2, c.x}));
}

// A square with both diagonals, which cross once at its centre; a node sits in the lower
// of the four triangles.
TEST(BoundaryEdges, TwoEdgesCrossingOnce) {
  Drawing d;
  const std::vector<node> square = d.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const edge diagonal1 = d.link(square[0], square[2]), diagonal2 = d.link(square[1], square[3]);
  const node lower = d.add(5, 2);
  auto data = d.run();
  EXPECT_EQ(data->segmentedGraph->nodeCount(), 5u);
  EXPECT_EQ(boundaryOf(*data, lower), (std::set<edge>{edge(0), diagonal1, diagonal2}));
  EXPECT_EQ(boundaryOf(*data, square[0]).size(), 6u);
}

TEST(BoundaryEdges, CrossableEdgeBoundsNothing) {
  CutTriangle c;
  grv::BooleanProperty crossable(c.d.graph.get());
  crossable.setEdgeValue(c.x, true);
  grv::BooleanProperty bendable(c.d.graph.get());
  bendable.setAllEdgeValue(true);
  auto data = c.d.run(&crossable, &bendable);
  const std::set<edge> triangle{c.t0, c.t1, c.t2};
  // The faces on both sides of x are one face; its ends behave as isolated nodes of the
  // face around the triangle.
  EXPECT_EQ(boundaryOf(*data, c.top), triangle);
  EXPECT_EQ(boundaryOf(*data, c.bottom), triangle);
  EXPECT_EQ(boundaryOf(*data, c.left), triangle);
  EXPECT_EQ(boundaryOf(*data, c.right), triangle);
  for (const auto &[e, o] : data->oEdgeData)
    EXPECT_EQ(o->boundaryEdges.count(data->oEdgeData.at(c.x)), 0u);
  EXPECT_TRUE(boundaryOf(*data, c.x).empty());
  EXPECT_TRUE(data->segmentedGraph->contains(c.x));
}

TEST(BoundaryEdges, ComponentNestedInAFace) {
  Drawing d;
  const std::vector<node> square = d.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  // Off the square's diagonal: the containment test casts its ray towards the far corner,
  // and a ray through a corner counts no crossing there.
  const std::vector<node> triangle = d.polygon({{40, 30}, {65, 35}, {50, 60}});
  const node between = d.add(10, 20), inside = d.add(52, 40), outside = d.add(200, 170);
  auto data = d.run();
  const std::set<edge> squareEdges{edge(0), edge(1), edge(2), edge(3)};
  const std::set<edge> triangleEdges{edge(4), edge(5), edge(6)};
  std::set<edge> both = squareEdges;
  both.insert(triangleEdges.begin(), triangleEdges.end());
  EXPECT_EQ(boundaryOf(*data, between), both);
  EXPECT_EQ(boundaryOf(*data, triangle[0]), both);
  EXPECT_EQ(boundaryOf(*data, square[0]), both);
  EXPECT_EQ(boundaryOf(*data, inside), triangleEdges);
  EXPECT_EQ(boundaryOf(*data, outside), squareEdges);
}

// Every node's set holds the non-crossable edges at it, on generated drawings too.
TEST(BoundaryEdges, IncidentEdgesAlwaysBound) {
  Drawing d;
  rundata_test::addTriangulation(d, 200, 7);
  grv::BooleanProperty crossable(d.graph.get());
  for (edge e : d.graph->edges())
    if (e.id % 5 == 0) crossable.setEdgeValue(e, true);
  auto data = d.run(&crossable);
  for (node n : d.graph->nodes())
    for (edge e : d.graph->incidentEdges(n))
      EXPECT_EQ(data->sNodeData.at(n)->boundaryEdges.contains(data->oEdgeData.at(e)),
                !crossable.getEdgeValue(e))
          << "node " << n.id << " edge " << e.id;
}

} // namespace
