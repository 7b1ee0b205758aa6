/*
 * Checks how a straight-line drawing is cut into faces and how its connected components are nested
 * in one another. Apart from the first test, which looks at the order of edges around a node, a
 * test draws a small graph, builds a PlaneMap from it and reads the components with their external
 * and internal faces. The nesting in innerComps can be read right after construction, while
 * extendedFaces is read after a call to getExtendedFaces. Coordinates are numbers that a float
 * holds exactly, so areas are compared without a tolerance. Where a starting point or order is not
 * fixed, the results are compared as sets or up to rotation.
 */
#include "Drawing.h"

#include <orvane/PlaneMap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string>

namespace {

using grv::edge;
using grv::node;
using planemap_test::Drawing;
using planemap_test::facesListing;
using planemap_test::isRotationOf;
using PlMap::ConnComp;
using PlMap::Face;
using PlMap::PlaneMap;

// Searches the components one after another and gives null for a node in none of them. The tests
// dereference the result directly, so they pass nodes that belong to the mapped graph.
const ConnComp *componentOf(const PlaneMap &map, node n) {
  for (const ConnComp *comp : map.connComps)
    if (std::find(comp->nodes.begin(), comp->nodes.end(), n) != comp->nodes.end()) return comp;
  return nullptr;
}

// Merges the groups into one set, so a node named in several groups counts once and the order of a
// border does not matter in a comparison.
std::set<node> nodeSet(std::initializer_list<std::vector<node>> groups) {
  std::set<node> out;
  for (const auto &group : groups)
    out.insert(group.begin(), group.end());
  return out;
}

// An extended face's border lists, as sets to compare with.
template <typename T> std::set<T> asSet(const std::vector<T> &items) {
  return std::set<T>(items.begin(), items.end());
}

// Keeps an edge when both its ends are in the set. With the corners of one polygon that gives the
// polygon's own sides, and an edge leading out to another component is dropped.
std::set<edge> edgesAmong(const grv::Graph &graph, const std::set<node> &nodes) {
  std::set<edge> out;
  for (edge e : graph.edges())
    if (nodes.count(graph.source(e)) != 0 && nodes.count(graph.target(e)) != 0) out.insert(e);
  return out;
}

// How often each edge is walked from its source to its target and back, over all faces.
std::map<edge, std::pair<int, int>> walkCounts(const grv::Graph &graph, const PlaneMap &map) {
  // Relies on nodes[k] being the node from which a walk enters edges[k]. A self-loop has its
  // source at both ends, so it lands in the first counter whichever way it is walked, and tests
  // with loops must count those separately. The face of an isolated node has no edges and adds
  // nothing.
  std::map<edge, std::pair<int, int>> counts;
  for (const Face *face : planemap_test::allFaces(map)) {
    for (std::size_t k = 0; k < face->edges.size(); ++k) {
      const edge e = face->edges[k];
      if (face->nodes[k] == graph.source(e))
        ++counts[e].first;
      else
        ++counts[e].second;
    }
  }
  return counts;
}

// The edges are linked in the order up, right, downLeft, left, zeroLength, which is not the
// expected one, so the list cannot pass by keeping the order of insertion. Seen from the centre
// the directions are 90, 0, 225 and 180 degrees.
TEST(PlaneMapRotation, OrdersEdgesByAngleAndRepeatsTheFirstAtTheEnd) {
  Drawing d;
  const node centre = d.add(0, 0);
  const edge up = d.link(centre, d.add(0, 5));
  // Runs into the centre, unlike its neighbours, so the angle has to be measured from the node
  // whose list is built and not from the edge's source. Measured from the source it would be 180
  // degrees and not 0.
  const edge right = d.link(d.add(3, 0), centre);
  const edge downLeft = d.link(centre, d.add(-2, -2));
  const edge left = d.link(centre, d.add(-4, 0));
  const node twin = d.add(0, 0);
  const edge zeroLength = d.link(twin, centre);

  PlMap::Rotation rotation;
  PlaneMap::getEdgeOrdering(d.graph.get(), d.layout, rotation);

  // The zero-length edge has the angle −1, before every direction.
  EXPECT_EQ(rotation.at(centre),
            (std::vector<edge>{zeroLength, right, up, left, downLeft, zeroLength}));
  // Both ends of the zero-length edge see it so.
  EXPECT_EQ(rotation.at(twin), (std::vector<edge>{zeroLength, zeroLength}));
  // Every node of the graph has a list; the leaves have their single edge twice.
  EXPECT_EQ(rotation.size(), d.graph->nodeCount());
}

TEST(PlaneMapFaces, IsolatedNodeHasOnlyAnExternalFace) {
  Drawing d;
  const node n = d.add(3, 4);
  PlaneMap map(d.graph.get(), d.layout);

  ASSERT_EQ(map.connComps.size(), 1u);
  const ConnComp *comp = map.connComps[0];
  // The walk of an isolated node is the node alone with no edge, the case where a face has one
  // node more than it has edges.
  EXPECT_EQ(comp->externalFace->nodes, std::vector<node>{n});
  EXPECT_TRUE(comp->externalFace->edges.empty());
  EXPECT_EQ(comp->externalFace->area, 0.0);
  EXPECT_TRUE(comp->internalFaces.empty());
  // A component that lies in no other one is listed in the unbounded face, even when it is a
  // single point without area.
  EXPECT_EQ(map.outerFace->innerComps, std::vector<ConnComp *>{map.connComps[0]});
}

TEST(PlaneMapFaces, TreeHasOneExternalFaceWalkingEveryEdgeOnBothSides) {
  Drawing d;
  const node root = d.add(0, 0);
  const node a = d.add(4, 1);
  d.link(root, a);
  d.link(a, d.add(6, 5));
  d.link(d.add(-3, 2), root);
  d.link(root, d.add(1, -4));
  PlaneMap map(d.graph.get(), d.layout);

  ASSERT_EQ(map.connComps.size(), 1u);
  const ConnComp *comp = map.connComps[0];
  EXPECT_TRUE(comp->internalFaces.empty());
  // A tree encloses nothing, so one walk goes along each edge out and back: four edges give eight
  // entries.
  EXPECT_EQ(comp->externalFace->edges.size(), 2 * d.graph->edgeCount());
  // The way out and the way back contribute opposite amounts to the area, which cancel to exactly
  // zero.
  EXPECT_EQ(comp->externalFace->area, 0.0);
  for (const auto &[e, count] : walkCounts(*d.graph, map))
    EXPECT_EQ(count, std::make_pair(1, 1)) << "edge " << e.id;
}

// Legs of 10 and 10 give an area of 50. Both walks report it as a positive number although they
// run in opposite directions, so the sign of a face's area does not tell inside from outside.
TEST(PlaneMapFaces, TriangleHasTwoOppositeWalksOfEqualArea) {
  Drawing d;
  const std::vector<node> t = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  PlaneMap map(d.graph.get(), d.layout);

  ASSERT_EQ(map.connComps.size(), 1u);
  const ConnComp *comp = map.connComps[0];
  ASSERT_EQ(comp->internalFaces.size(), 1u);
  const Face *outside = comp->externalFace;
  const Face *inside = comp->internalFaces[0];
  EXPECT_EQ(outside->area, 50.0);
  EXPECT_EQ(inside->area, 50.0);
  // One walk read backwards must match the other. The node at which a walk starts is not fixed,
  // hence the comparison up to rotation.
  const std::vector<node> reversed(inside->nodes.rbegin(), inside->nodes.rend());
  EXPECT_TRUE(isRotationOf(outside->nodes, reversed));
  EXPECT_EQ(std::set<node>(inside->nodes.begin(), inside->nodes.end()), nodeSet({t}));
}

// A triangle with one edge hanging from a corner: the walk on the side of the hanging
// edge has five entries, and the face walked around the plain triangle on the other side
// tells which of the two equal-area walks is external. The triangle's edges run either
// way round, so that either walk is found first.
struct HangingEdgeCase {
  const char *name;
  float x, y;        // the hanging edge's free end
  bool hangsOutside; // whether that end lies outside the triangle
  bool clockwise;    // the direction of the triangle's edges
};

class PlaneMapHangingEdge : public testing::TestWithParam<HangingEdgeCase> {};

// The edge to the free end is walked there and back and encloses nothing, so both walks keep the
// area 50 and size cannot decide which one is external. The expected choice follows from where the
// free end lies.
TEST_P(PlaneMapHangingEdge, PicksTheWalkThatSurroundsTheOther) {
  const HangingEdgeCase &c = GetParam();
  Drawing d;
  std::vector<node> t{d.add(0, 0), d.add(10, 0), d.add(0, 10)};
  // Reversing also changes the corner that carries the hanging edge: t[0] is then (0, 10) and no
  // longer (0, 0). The free ends of the clockwise cases are chosen for that corner, for example
  // (1, 7) inside and (3, 14) outside.
  if (c.clockwise) std::reverse(t.begin(), t.end());
  for (std::size_t i = 0; i < 3; ++i)
    d.link(t[i], t[(i + 1) % 3]);
  const node extra = d.add(c.x, c.y);
  d.link(t[0], extra);
  PlaneMap map(d.graph.get(), d.layout);

  ASSERT_EQ(map.connComps.size(), 1u);
  const ConnComp *comp = map.connComps[0];
  ASSERT_EQ(comp->internalFaces.size(), 1u);
  // The walk on the side of the free end is the external one when that end lies outside the
  // triangle, and the internal one otherwise.
  const Face *withExtra = c.hangsOutside ? comp->externalFace : comp->internalFaces[0];
  const Face *plain = c.hangsOutside ? comp->internalFaces[0] : comp->externalFace;
  // The five entries are the three corners, the free end once, and the corner carrying the edge a
  // second time on the way back.
  EXPECT_EQ(withExtra->nodes.size(), 5u);
  EXPECT_EQ(std::count(withExtra->nodes.begin(), withExtra->nodes.end(), extra), 1);
  EXPECT_EQ(plain->nodes.size(), 3u);
  EXPECT_EQ(comp->externalFace->area, 50.0);
  EXPECT_EQ(comp->internalFaces[0]->area, 50.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaneMapHangingEdge,
    testing::Values(HangingEdgeCase{"OutsideCounterClockwise", -5, -3, true, false},
                    HangingEdgeCase{"OutsideClockwise", 3, 14, true, true},
                    HangingEdgeCase{"InsideCounterClockwise", 2, 2, false, false},
                    HangingEdgeCase{"InsideClockwise", 1, 7, false, true}),
    [](const auto &test) { return std::string(test.param.name); });

TEST(PlaneMapFaces, NullLayoutCreatesAndUsesViewLayout) {
  auto graph = grv::newGraph();
  const node a = graph->addNode(), b = graph->addNode(), c = graph->addNode();
  graph->addEdge(a, b);
  graph->addEdge(b, c);
  graph->addEdge(c, a);
  // Makes sure the property is not there beforehand; without this the later check could not show
  // that building the map created it.
  ASSERT_FALSE(graph->existProperty("viewLayout"));

  PlaneMap map(graph.get(), nullptr);

  ASSERT_TRUE(graph->existProperty("viewLayout"));
  // The map must keep the very property that the graph holds under this name, not a private copy
  // of it.
  EXPECT_EQ(map.layout, graph->getProperty<grv::LayoutProperty>("viewLayout"));
  // Every position is the default, so every angle is −1; the walks still cover every
  // edge once each way.
  for (const auto &[e, count] : walkCounts(*graph, map))
    EXPECT_EQ(count, std::make_pair(1, 1)) << "edge " << e.id;
}

// Two components are drawn so that the map has to separate them. A subgraph left over from that
// work would raise the count above one, and the subgraph made beforehand must come through with
// its single node.
TEST(PlaneMapFaces, LeavesTheGraphWithTheSubGraphsItHadBefore) {
  Drawing d;
  const std::vector<node> t = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  d.polygon({{20, 0}, {26, 0}, {20, 6}});
  grv::Graph *kept = d.graph->addSubGraph("kept");
  kept->addNode(t[0]);

  PlaneMap map(d.graph.get(), d.layout);

  EXPECT_EQ(map.connComps.size(), 2u);
  ASSERT_EQ(d.graph->numberOfSubGraphs(), 1u);
  EXPECT_EQ(d.graph->subGraphs().next(), kept);
  EXPECT_EQ(kept->nodeCount(), 1u);
}

TEST(PlaneMapFaces, MapsASubGraphByItsOwnElementsOnly) {
  Drawing d;
  const std::vector<node> inside = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  const std::vector<node> outside = d.polygon({{20, 0}, {26, 0}, {20, 6}});
  const node lone = d.add(2, 3);
  // This edge exists in the parent graph but not in the mapped subgraph, since its other end is
  // left out there. If the map looked at the parent's edges, the lone node would not form a
  // component of its own.
  d.link(lone, outside[0]);
  grv::Graph *sub = d.graph->addSubGraph("drawn");
  for (node n : inside)
    sub->addNode(n);
  // Adding nodes to a subgraph does not bring their edges along, so the triangle's sides are added
  // here by checking both ends.
  for (edge e : d.graph->edges())
    if (sub->contains(d.graph->source(e)) && sub->contains(d.graph->target(e))) sub->addEdge(e);
  sub->addNode(lone);

  PlaneMap map(sub, d.layout);
  map.getExtendedFaces();

  ASSERT_EQ(map.connComps.size(), 2u);
  // The triangle with area 50 comes before the lone node with area 0, which makes index 1 the lone
  // node.
  EXPECT_EQ(map.connComps[1]->nodes, std::vector<node>{lone});
  EXPECT_TRUE(map.connComps[1]->edges.empty());
  // The point (2, 3) lies inside the triangle because 2 + 3 is less than 10, so the triangle's
  // internal face has to list it.
  EXPECT_EQ(facesListing(map, map.connComps[1]),
            std::vector<const Face *>{map.connComps[0]->internalFaces[0]});
  EXPECT_EQ(sub->numberOfSubGraphs(), 0u);
  EXPECT_EQ(d.graph->numberOfSubGraphs(), 1u);
}

// A self-loop is listed once around its node, and the walk passes along it once, which
// covers both its sides: it occurs in exactly one face, and the other edges are walked
// as if it were not there.
TEST(PlaneMapSelfLoops, EveryLoopIsWalkedOnceAndTheWalksEnd) {
  // The loops cover different surroundings: a corner of a polygon, two on one node that also has
  // an ordinary edge, and one on a node with nothing else.
  Drawing d;
  const std::vector<node> t = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  const edge onCorner = d.link(t[0], t[0]);
  const node hub = d.add(30, 0);
  const edge first = d.link(hub, hub);
  const edge second = d.link(hub, hub);
  d.link(hub, d.add(35, 2));
  const node alone = d.add(50, 50);
  const edge onAlone = d.link(alone, alone);
  const std::set<edge> loops{onCorner, first, second, onAlone};

  PlaneMap map(d.graph.get(), d.layout);

  // Reading a loop that was never walked creates a zero entry, so a missed loop fails the
  // comparison with 1 below instead of being skipped.
  std::map<edge, int> loopWalks;
  for (const Face *face : planemap_test::allFaces(map))
    for (std::size_t k = 0; k < face->edges.size(); ++k)
      if (loops.count(face->edges[k]) != 0) {
        ++loopWalks[face->edges[k]];
        EXPECT_EQ(face->nodes[k], d.graph->source(face->edges[k]));
      }
  for (edge loop : loops)
    EXPECT_EQ(loopWalks[loop], 1) << "loop " << loop.id;
  // Loops are left out because they are walked once and would show the counts 1 and 0, while an
  // ordinary edge must show 1 and 1.
  for (const auto &[e, count] : walkCounts(*d.graph, map))
    if (loops.count(e) == 0) {
      EXPECT_EQ(count, std::make_pair(1, 1)) << "edge " << e.id;
    }

  const ConnComp *triangle = componentOf(map, t[0]);
  ASSERT_EQ(triangle->internalFaces.size(), 1u);
  EXPECT_EQ(triangle->externalFace->area, 50.0);
  EXPECT_EQ(triangle->internalFaces[0]->area, 50.0);
  const ConnComp *lone = componentOf(map, alone);
  // Differs from a plain isolated node in that the walk holds the loop as its one edge. The loop
  // still gives the component no internal face.
  EXPECT_EQ(lone->externalFace->nodes, std::vector<node>{alone});
  EXPECT_EQ(lone->externalFace->edges, std::vector<edge>{onAlone});
  EXPECT_TRUE(lone->internalFaces.empty());
}

TEST(PlaneMapNesting, EmptyGraphHasOnlyTheEmptyUnboundedRegion) {
  Drawing d;
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  EXPECT_TRUE(map.connComps.empty());
  // The unbounded region is present even without components, so index 0 can be read for an empty
  // graph as well.
  ASSERT_EQ(map.extendedFaces.size(), 1u);
  EXPECT_TRUE(map.extendedFaces[0]->nodes.empty());
  EXPECT_TRUE(map.extendedFaces[0]->edges.empty());
  EXPECT_EQ(map.extendedFaces[0]->area, 0.0);
}

TEST(PlaneMapNesting, OneComponentGivesTheUnboundedRegionThenItsFacesLargestFirst) {
  Drawing d;
  // A square split by a path into a larger and a smaller part.
  const std::vector<node> sq = d.polygon({{0, 0}, {12, 0}, {12, 10}, {0, 10}});
  const node mid = d.add(8, 5);
  d.link(sq[0], mid);
  d.link(mid, sq[2]);
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  ASSERT_EQ(map.connComps.size(), 1u);
  ASSERT_EQ(map.extendedFaces.size(), 3u);
  EXPECT_EQ(asSet(map.extendedFaces[0]->nodes), nodeSet({sq}));
  // The unbounded region carries the negated external area of the components in it: the square is
  // 12 by 10, which gives −120.
  EXPECT_EQ(map.extendedFaces[0]->area, -120.0);
  // The part with corners (0, 0), (12, 0), (12, 10) and (8, 5) has the area (120 − 20) / 2 = 50,
  // which leaves 120 − 50 = 70 for the other part.
  EXPECT_EQ(map.extendedFaces[1]->area, 70.0);
  EXPECT_EQ(map.extendedFaces[2]->area, 50.0);
  EXPECT_EQ(asSet(map.extendedFaces[1]->nodes), nodeSet({{sq[0], mid, sq[2], sq[3]}}));
  EXPECT_EQ(asSet(map.extendedFaces[2]->nodes), nodeSet({{sq[0], sq[1], sq[2], mid}}));
}

TEST(PlaneMapNesting, TrianglesSideBySideAreBothTopLevelLargerFirst) {
  Drawing d;
  const std::vector<node> big = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  const std::vector<node> small = d.polygon({{20, 0}, {26, 0}, {20, 6}});
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  ASSERT_EQ(map.connComps.size(), 2u);
  EXPECT_EQ(map.connComps[0], componentOf(map, big[0]));
  EXPECT_EQ(map.outerFace->innerComps, map.connComps);
  ASSERT_EQ(map.extendedFaces.size(), 3u);
  EXPECT_EQ(asSet(map.extendedFaces[0]->nodes), nodeSet({big, small}));
  EXPECT_EQ(map.extendedFaces[0]->edges.size(), 6u);
  // The two external areas are summed before the sign is turned: 10 · 10 / 2 = 50 and 6 · 6 / 2 =
  // 18 give −68.
  EXPECT_EQ(map.extendedFaces[0]->area, -68.0);
  EXPECT_EQ(asSet(map.extendedFaces[1]->nodes), nodeSet({big}));
  EXPECT_EQ(map.extendedFaces[1]->area, 50.0);
  EXPECT_EQ(asSet(map.extendedFaces[2]->nodes), nodeSet({small}));
  EXPECT_EQ(map.extendedFaces[2]->area, 18.0);
}

TEST(PlaneMapNesting, TriangleInsideSquareBelongsToTheSquaresInside) {
  Drawing d;
  // Drawn before the square although it is smaller, so that finding the square at index 0 shows an
  // order by size and not by insertion.
  const std::vector<node> tri = d.polygon({{3, 2}, {6, 2}, {3, 5}});
  const std::vector<node> sq = d.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  const ConnComp *square = componentOf(map, sq[0]);
  const ConnComp *triangle = componentOf(map, tri[0]);
  // The triangle must not appear here as well: a component nested in a face is not listed again in
  // the unbounded one.
  EXPECT_EQ(map.outerFace->innerComps, std::vector<ConnComp *>{map.connComps[0]});
  EXPECT_EQ(map.connComps[0], square);
  EXPECT_EQ(square->internalFaces[0]->innerComps, std::vector<ConnComp *>{map.connComps[1]});
  EXPECT_EQ(map.connComps[1], triangle);

  ASSERT_EQ(map.extendedFaces.size(), 3u);
  EXPECT_EQ(asSet(map.extendedFaces[0]->nodes), nodeSet({sq}));
  EXPECT_EQ(asSet(map.extendedFaces[0]->edges), edgesAmong(*d.graph, nodeSet({sq})));
  EXPECT_EQ(asSet(map.extendedFaces[1]->nodes), nodeSet({sq, tri}));
  // The region between the two borders takes the square's four edges and the triangle's three.
  EXPECT_EQ(map.extendedFaces[1]->edges.size(), 7u);
  // The triangle's 3 · 3 / 2 = 4.5 is taken off the square's 100, as that part belongs to the
  // triangle's own region.
  EXPECT_EQ(map.extendedFaces[1]->area, 100.0 - 4.5);
  EXPECT_EQ(asSet(map.extendedFaces[2]->nodes), nodeSet({tri}));
  EXPECT_EQ(map.extendedFaces[2]->area, 4.5);
}

TEST(PlaneMapNesting, IsolatedNodeInsideTriangleJoinsItsInside) {
  Drawing d;
  const std::vector<node> tri = d.polygon({{0, 0}, {10, 0}, {0, 10}});
  const node lone = d.add(2, 3);
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  ASSERT_EQ(map.connComps.size(), 2u);
  const ConnComp *triangle = componentOf(map, tri[0]);
  EXPECT_EQ(facesListing(map, componentOf(map, lone)),
            std::vector<const Face *>{triangle->internalFaces[0]});
  // A lone node has no internal face and so brings no region of its own. It joins the border of
  // the region around it and takes nothing off the area of 50.
  ASSERT_EQ(map.extendedFaces.size(), 2u);
  EXPECT_EQ(asSet(map.extendedFaces[1]->nodes), nodeSet({tri, {lone}}));
  EXPECT_EQ(map.extendedFaces[1]->area, 50.0);
}

TEST(PlaneMapNesting, ThreeLevelsNestEachInTheNextLarger) {
  Drawing d;
  // Drawn first, though it belongs innermost, so the nesting cannot follow from the order of
  // insertion.
  const std::vector<node> tri = d.polygon({{15, 13}, {22, 13}, {15, 20}});
  const std::vector<node> outer = d.polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  const std::vector<node> inner = d.polygon({{10, 12}, {30, 12}, {30, 30}, {10, 30}});
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();

  const ConnComp *big = componentOf(map, outer[0]);
  const ConnComp *mid = componentOf(map, inner[0]);
  const ConnComp *small = componentOf(map, tri[0]);
  EXPECT_EQ(facesListing(map, big), std::vector<const Face *>{map.outerFace});
  EXPECT_EQ(facesListing(map, mid), std::vector<const Face *>{big->internalFaces[0]});
  // The small triangle also lies within the outer square, yet it must be listed by the smallest
  // enclosing face alone.
  EXPECT_EQ(facesListing(map, small), std::vector<const Face *>{mid->internalFaces[0]});

  ASSERT_EQ(map.extendedFaces.size(), 4u);
  EXPECT_EQ(asSet(map.extendedFaces[0]->nodes), nodeSet({outer}));
  EXPECT_EQ(asSet(map.extendedFaces[1]->nodes), nodeSet({outer, inner}));
  // Just the component directly inside is subtracted. The triangle's 24.5 is already part of the
  // 360 and comes off one level further down.
  EXPECT_EQ(map.extendedFaces[1]->area, 1600.0 - 360.0);
  EXPECT_EQ(asSet(map.extendedFaces[2]->nodes), nodeSet({inner, tri}));
  EXPECT_EQ(map.extendedFaces[2]->area, 360.0 - 24.5);
  EXPECT_EQ(asSet(map.extendedFaces[3]->nodes), nodeSet({tri}));
}

TEST(PlaneMapNesting, EqualExternalAreasAreNeverNested) {
  // Congruent triangles, the second and third overlapping the first: each one's first
  // node lies inside another's walk, yet no face is larger than the component itself.
  Drawing d;
  d.polygon({{0, 0}, {10, 0}, {0, 10}});
  d.polygon({{1, 1}, {11, 1}, {1, 11}});
  // The halves are exact in binary, so the third triangle's area equals the others' 50 without
  // rounding and the case stays one of true equality.
  d.polygon({{2, 1.5f}, {12, 1.5f}, {2, 11.5f}});
  PlaneMap map(d.graph.get(), d.layout);

  ASSERT_EQ(map.connComps.size(), 3u);
  EXPECT_EQ(map.outerFace->innerComps, map.connComps);
  for (const ConnComp *comp : map.connComps)
    EXPECT_TRUE(comp->internalFaces[0]->innerComps.empty());
}

TEST(PlaneMapNesting, ComponentsAreNestedWhenRaysPassThroughCornersOrNodesTouchABorder) {
  // The triangle's first node (40, 40) lies on the square's diagonal; the lone node's
  // container climbs a hanging edge from the corner its diagonal runs to; the path's first
  // node lies on the square's edge, its second inside.
  struct Case {
    const char *name;
    std::vector<std::pair<float, float>> inner;
    bool closed;
  };
  const Case cases[] = {
      {"triangle on the diagonal", {{40, 40}, {60, 40}, {50, 60}}, true},
      {"lone node on the diagonal", {{50, 50}}, false},
      {"path from the border inwards", {{100, 50}, {50, 50}}, false},
  };
  for (const Case &c : cases) {
    Drawing d;
    const std::vector<node> sq = d.polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    // The hanging edge goes straight up from the corner (100, 100) where the diagonal ends. It is
    // part of the square's walks without changing the enclosed area.
    d.link(sq[2], d.add(100, 300));
    std::vector<node> inner;
    if (c.closed) {
      inner = d.polygon(c.inner);
    } else {
      for (const auto &[x, y] : c.inner)
        inner.push_back(d.add(x, y));
      // Writing the bound as i + 1 < size leaves the single lone node without a link and avoids
      // subtracting from an unsigned size.
      for (std::size_t i = 0; i + 1 < inner.size(); ++i)
        d.link(inner[i], inner[i + 1]);
    }
    PlaneMap map(d.graph.get(), d.layout);
    map.getExtendedFaces();

    const ConnComp *square = componentOf(map, sq[0]);
    EXPECT_EQ(map.outerFace->innerComps, std::vector<ConnComp *>{map.connComps[0]}) << c.name;
    EXPECT_EQ(facesListing(map, componentOf(map, inner[0])),
              std::vector<const Face *>{square->internalFaces[0]})
        << c.name;
    // A node that was nested properly must not also turn up on the border of the unbounded region.
    EXPECT_EQ(asSet(map.extendedFaces[0]->nodes).count(inner[0]), 0u) << c.name;
  }
}

TEST(PlaneMapNesting, ExtendedFacesAreRebuiltOnEveryCall) {
  Drawing d;
  d.polygon({{3, 2}, {6, 2}, {3, 5}});
  d.polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();
  // Nodes and areas are copied, because the regions themselves are rebuilt by the second call and
  // cannot serve as the reference.
  std::vector<std::pair<std::vector<node>, double>> first;
  for (const PlMap::ExtendedFace *region : map.extendedFaces)
    first.emplace_back(region->nodes, region->area);
  // Damages the region between square and triangle on purpose. If the second call kept the old
  // region, its node list would still be empty.
  map.extendedFaces[1]->nodes.clear();

  map.getExtendedFaces();

  ASSERT_EQ(map.extendedFaces.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(map.extendedFaces[i]->nodes, first[i].first);
    EXPECT_EQ(map.extendedFaces[i]->area, first[i].second);
  }
}

} // namespace

namespace {

TEST(PlaneMapNesting, RefusedFacesWithoutComponentsAreLeftOutOfTheVisit) {
  // Three levels; the unbounded face and the two faces holding a component are visited
  // whatever `wanted` says, so a filter refusing all leaves the triangle's inside alone out.
  Drawing d;
  const std::vector<node> tri = d.polygon({{15, 13}, {22, 13}, {15, 20}});
  d.polygon({{0, 0}, {40, 0}, {40, 40}, {0, 40}});
  d.polygon({{10, 12}, {30, 12}, {30, 30}, {10, 30}});
  PlaneMap map(d.graph.get(), d.layout);
  map.getExtendedFaces();
  // The regions from getExtendedFaces serve as the reference for both the content and the order of
  // the visits below.
  std::vector<std::vector<node>> all;
  for (const PlMap::ExtendedFace *region : map.extendedFaces)
    all.push_back(region->nodes);
  ASSERT_EQ(all.size(), 4u);

  std::vector<std::vector<node>> visited;
  std::vector<const Face *> asked;
  map.visitExtendedFaces([&](PlMap::ExtendedFace &region) { visited.push_back(region.nodes); },
                         [&](const Face &face) {
                           asked.push_back(&face);
                           return false;
                         });
  // The regions visited are the unbounded one, the outer square's inside and the inner square's
  // inside. What is missing is all[3], the inside of the triangle.
  EXPECT_EQ(visited, (std::vector<std::vector<node>>{all[0], all[1], all[2]}));
  // Only the face without a component inside is asked about.
  EXPECT_EQ(asked, std::vector<const Face *>{componentOf(map, tri[0])->internalFaces[0]});

  // With a filter that accepts everything, the visit must give the same regions in the same order
  // as getExtendedFaces.
  std::vector<std::vector<node>> wantedAll;
  map.visitExtendedFaces([&](PlMap::ExtendedFace &region) { wantedAll.push_back(region.nodes); },
                         [](const Face &) { return true; });
  EXPECT_EQ(wantedAll, all);
}

} // namespace
