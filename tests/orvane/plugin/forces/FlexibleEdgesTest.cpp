#include "RunState.h"

#include <orvane/Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using forces_test::chainNodes;
using forces_test::Drawing;
using forces_test::expectConsistentChain;
using forces_test::RunState;
using grv::Coord;
using grv::edge;
using grv::node;

namespace {

std::vector<float> dummyXs(const RunState &run, const OEdgeData &o) {
  std::vector<float> xs;
  for (node d : o.dummyNodes)
    xs.push_back(run.position(d).x);
  return xs;
}

} // namespace

// With side-1 ends, delta 10 and strength 1, a dummy node goes when its neighbours are
// closer than 20, and a segment is split when longer than 30.
TEST(RefreshFlexibleEdges, MergesBelowTwiceAndSplitsAboveThriceDeltaTimesStrength) {
  struct Case {
    const char *what;
    float targetX;
    std::vector<Coord> bends;
    std::vector<float> expectedDummyXs;
  };
  const Case cases[] = {
      {"straight, exactly 30 long: kept whole", 30, {}, {}},
      {"straight, just over 30: split at its midpoint", 30.01f, {}, {15.005f}},
      {"neighbours exactly 20 apart: the bend stays", 20, {{10, 5, 0}}, {10}},
      {"neighbours just under 20 apart: the bend goes", 19.99f, {{10, 5, 0}}, {}},
      {"between the thresholds: nothing changes", 25, {{12, 5, 0}}, {12}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(c.targetX, 0);
    const edge e = d.addEdge(s, t, c.bends);
    d.makeBendable(e);
    RunState run(d);
    run.orvane.refreshFlexibleEdges(*run.data);
    const OEdgeData &o = run.record(e);
    expectConsistentChain(*run.data, o);
    const std::vector<float> xs = dummyXs(run, o);
    ASSERT_EQ(xs.size(), c.expectedDummyXs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
      EXPECT_NEAR(xs[i], c.expectedDummyXs[i], 1e-4);
  }
}

// Chain s, d1, d2, t with d1 and d2 at (5, 2) and (8, 6): d1 goes first, then d2 is
// tested against s and t, the neighbours of the chain as it then stands. The removed d1,
// still in the index, lies in the triangle s, t, d2 and must not keep d2.
TEST(ContractFlexibleEdge, WalksFromTheSourceWithTheChainAsItStands) {
  struct Case {
    const char *what;
    float targetX;
    bool secondStays;
  };
  const Case cases[] = {
      {"s and t 21 apart: d2 stays", 21, true},
      {"s and t 15 apart: the last dummy node goes too", 15, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(c.targetX, 0);
    const edge e = d.addEdge(s, t, {{5, 2, 0}, {8, 6, 0}});
    d.makeBendable(e);
    RunState run(d);
    OEdgeData &o = run.record(e);
    const std::vector<node> dummies(o.dummyNodes.begin(), o.dummyNodes.end());
    const std::vector<edge> oldSegments(o.segments.begin(), o.segments.end());
    ASSERT_EQ(dummies.size(), 2u);
    run.data->reset();
    run.orvane.contractFlexibleEdge(*run.data, &o);
    expectConsistentChain(*run.data, o);
    EXPECT_FALSE(run.data->segmentedGraph->contains(dummies[0]));
    EXPECT_EQ(run.data->sNodeData.count(dummies[0]), 0u);
    EXPECT_EQ(run.data->sEdgeData.count(oldSegments[0]), 0u);
    EXPECT_EQ(run.data->sEdgeData.count(oldSegments[1]), 0u);
    if (c.secondStays) {
      EXPECT_EQ(chainNodes(o), (std::vector<node>{s, dummies[1], t}));
      EXPECT_EQ(o.segments.back(), oldSegments[2]);
      continue;
    }
    EXPECT_EQ(run.data->sEdgeData.count(oldSegments[2]), 0u);
    // The chain's one segment is the edge of the last merge: the original edge stays out
    // of the working graph.
    ASSERT_TRUE(o.dummyNodes.empty());
    ASSERT_EQ(o.segments.size(), 1u);
    EXPECT_NE(o.segments.front(), e);
    EXPECT_FALSE(run.data->segmentedGraph->contains(e));
    EXPECT_EQ(run.data->sEdgeData.at(o.segments.front())->oEdge, &o);
  }
}

TEST(ContractFlexibleEdge, KeepsABendAroundAnotherNode) {
  struct Case {
    const char *what;
    std::optional<Coord> other;
    bool bendStays;
  };
  const Case cases[] = {
      {"a node inside the bend's triangle", Coord{5, 2, 0}, true},
      {"a node outside the triangle", Coord{5, -2, 0}, false},
      {"no other node", std::nullopt, false},
      // Exactly on the border counts: straightening would pass through the node.
      {"a node on the triangle's base", Coord{5, 0, 0}, true},
      {"another node at a corner's position", Coord{0, 0, 0}, true},
      // The bend becomes the node, which the chain then passes and never drops.
      {"a node at the bend", Coord{5, 5, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(10, 0);
    const edge e = d.addEdge(s, t, {{5, 5, 0}});
    if (c.other) d.addNode(c.other->x, c.other->y);
    d.makeBendable(e);
    RunState run(d);
    run.orvane.refreshFlexibleEdges(*run.data);
    expectConsistentChain(*run.data, run.record(e));
    EXPECT_EQ(run.record(e).dummyNodes.size(), c.bendStays ? 1u : 0u);
  }
}

// An edge that passes through the bend's triangle, crossing both of its segments, would
// no longer cross the chain once the bend is straightened.
TEST(ContractFlexibleEdge, KeepsABendThatAnotherEdgePassesThrough) {
  for (bool crossable : {false, true}) {
    SCOPED_TRACE(crossable ? "a crossable edge" : "an edge that may not be crossed");
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(10, 0);
    const edge e = d.addEdge(s, t, {{5, 5, 0}});
    const edge through = d.addEdge(d.addNode(2, 4), d.addNode(8, 4));
    if (crossable) d.makeCrossable(through);
    d.makeBendable(e);
    RunState run(d);
    run.orvane.refreshFlexibleEdges(*run.data);
    expectConsistentChain(*run.data, run.record(e));
    EXPECT_EQ(run.record(e).dummyNodes.size(), crossable ? 0u : 1u);
  }
}

// A small drawing: an edge from the chain's target crosses the chain's first piece at a
// shallow angle, so the two lines are nearly parallel by any fixed tolerance. Removing
// the bend would leave the two edges meeting only at their shared end.
TEST(ContractFlexibleEdge, KeepsABendCrossedAtAShallowAngle) {
  Drawing d;
  const node s = d.addNode(0, 0);
  const node t = d.addNode(0.1f, 0);
  const edge e = d.addEdge(s, t, {{0.05f, 0.03f, 0}});
  d.addEdge(t, d.addNode(-0.01f, 0.005f));
  d.makeBendable(e);
  RunState run(d);
  run.orvane.refreshFlexibleEdges(*run.data);
  expectConsistentChain(*run.data, run.record(e));
  EXPECT_EQ(run.record(e).dummyNodes.size(), 1u);
}

// A needle out and back, crossed once: its two long segments lie on each other. Halving
// each would give two dummy nodes at one point that drift apart, and the edge crossing the
// needle once would cross the opened loop twice.
TEST(ExpandFlexibleEdge, NeverSplitsSegmentsLyingOnEachOther) {
  Drawing d;
  const node a = d.addNode(0, 0);
  const edge needle = d.addEdge(a, a, {{71, 0, 0}});
  d.addEdge(d.addNode(23, -23), d.addNode(33, 28));
  d.makeBendable(needle);
  RunState run(d);
  run.orvane.refreshFlexibleEdges(*run.data);
  expectConsistentChain(*run.data, run.record(needle));
  EXPECT_EQ(run.record(needle).dummyNodes.size(), 1u);
}

// Ends of sides 4 and 1 have strengths 2 and 1, so the edge has strength sqrt(2) and is
// split above 3 * 10 * sqrt(2), about 42.4: 100 becomes 2 x 50, then 4 x 25, which stay.
TEST(ExpandFlexibleEdge, HalvesALongStraightEdgeOnceABlock) {
  Drawing d;
  const node s = d.addNode(0, 0, 4);
  const node t = d.addNode(100, 0);
  const edge e = d.addEdge(s, t);
  d.makeBendable(e);
  RunState run(d);
  OrvaneData &data = *run.data;
  OEdgeData &o = run.record(e);

  data.reset();
  run.orvane.expandFlexibleEdge(data, &o);
  expectConsistentChain(data, o);
  ASSERT_EQ(o.dummyNodes.size(), 1u);
  const node middle = o.dummyNodes.front();
  EXPECT_EQ(run.position(middle), Coord(50, 0, 0));
  const SNodeData &record = run.record(middle);
  EXPECT_FALSE(record.original);
  EXPECT_DOUBLE_EQ(record.strength, 1.5);
  EXPECT_EQ(record.force, Coord());
  for (double limit : record.maxMovements)
    EXPECT_EQ(limit, data.maxMovement);
  EXPECT_EQ(record.boundaryEdges, o.boundaryEdges);
  EXPECT_FALSE(o.boundaryEdges.empty());
  // Later edges of the same block find the new node in the index.
  std::vector<node> indexed;
  data.nodeQuadTree->getElements(data.getSNodeBox(middle), indexed);
  EXPECT_NE(std::find(indexed.begin(), indexed.end(), middle), indexed.end());

  run.orvane.refreshFlexibleEdges(data);
  expectConsistentChain(data, o);
  EXPECT_EQ(dummyXs(run, o), (std::vector<float>{25, 50, 75}));
  run.orvane.refreshFlexibleEdges(data);
  EXPECT_EQ(dummyXs(run, o), (std::vector<float>{25, 50, 75}));
}

TEST(RefreshFlexibleEdges, LeavesEdgesOutsideTheSelectionAlone) {
  Drawing d;
  const node a = d.addNode(0, 0);
  const node b = d.addNode(10, 0);
  const node c = d.addNode(0, 20);
  const node f = d.addNode(15, 20);
  // Both bends have their neighbours closer than 20: only the selected one goes.
  const edge fixed = d.addEdge(a, b, {{5, 1, 0}});
  const edge flexible = d.addEdge(c, f, {{7, 22, 0}});
  d.makeBendable(flexible);
  RunState run(d);
  const OEdgeData &o = run.record(fixed);
  const std::vector<node> dummies(o.dummyNodes.begin(), o.dummyNodes.end());
  const std::vector<edge> segments(o.segments.begin(), o.segments.end());
  run.orvane.refreshFlexibleEdges(*run.data);
  EXPECT_EQ(std::vector<node>(o.dummyNodes.begin(), o.dummyNodes.end()), dummies);
  EXPECT_EQ(std::vector<edge>(o.segments.begin(), o.segments.end()), segments);
  EXPECT_TRUE(run.record(flexible).dummyNodes.empty());
}

// Thresholds of 0, or far below the spacing at which the new dummy nodes repel each other,
// would split every piece again at every block. A straight edge 100 long shows where the
// splitting stops when nothing moves.
TEST(RefreshFlexibleEdges, StopsSplittingWhereTheThresholdCannotHold) {
  struct Case {
    const char *what;
    double strength;
    double delta;
    std::size_t segments;
  };
  const Case cases[] = {
      {"strength 0: the chain is kept", 0, 10, 1},
      {"delta 0: the chain is kept", 1, 0, 1},
      // Threshold 0.3, but new dummy nodes repel each other at about 0.1 plus the 2 they
      // still have to grow: no piece of 1.5 * 2.1 or less is split, 100 / 32 is the last.
      {"tiny delta", 1, 0.1, 32},
      // Threshold 6, but the new dummy nodes repel each other at about 10 + 2: no piece
      // of 1.5 * 12 or less is split, so 12.5 is the last.
      {"weak edge", 0.2, 10, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(100, 0);
    const edge e = d.addEdge(s, t);
    d.makeBendable(e);
    d.setStrength(e, c.strength);
    RunState run(d, c.delta);
    const OEdgeData &o = run.record(e);
    for (int block = 1; block <= 12; ++block)
      run.orvane.refreshFlexibleEdges(*run.data);
    expectConsistentChain(*run.data, o);
    EXPECT_EQ(o.segments.size(), c.segments);
  }
}

// However long the pieces, a chain stops splitting at 64 dummy nodes, or at as many as it
// was drawn with when that is more.
TEST(ExpandFlexibleEdge, StopsAtSixtyFourDummyNodesOrTheDrawnBends) {
  for (const std::size_t drawn : {std::size_t(0), std::size_t(80)}) {
    SCOPED_TRACE(drawn);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(1000, 0);
    std::vector<grv::Coord> bends;
    for (std::size_t k = 1; k <= drawn; ++k)
      bends.push_back({static_cast<float>(1000.0 * k / (drawn + 1)), 0, 0});
    const edge e = d.addEdge(s, t, bends);
    d.makeBendable(e);
    // Threshold 0.03 and floor about 3: without the bound the chain would reach 256 pieces.
    RunState run(d, 0.01);
    for (int block = 1; block <= 12; ++block)
      run.orvane.refreshFlexibleEdges(*run.data);
    expectConsistentChain(*run.data, run.record(e));
    EXPECT_EQ(run.record(e).dummyNodes.size(), std::max<std::size_t>(64, drawn));
  }
}

// Over a whole run the dummy nodes of a weak chain push each other apart, which the
// edge's pull cannot hold: the chain must still stay short.
TEST(RefreshFlexibleEdges, KeepsWeakChainsShortOverAWholeRun) {
  struct Case {
    double strength;
    double delta;
    std::size_t most;
  };
  // With a small delta the growth of the new dummy nodes is what stretches the pieces.
  for (const Case weakCase :
       {Case{0.0, 10, 32}, Case{0.05, 10, 32}, Case{0.2, 10, 32}, Case{0.2, 2.5, 48}}) {
    const double strength = weakCase.strength;
    SCOPED_TRACE(testing::Message() << "strength " << strength << ", delta " << weakCase.delta);
    Drawing d;
    const node a = d.addNode(0, 0);
    const node b = d.addNode(40, 0);
    const node c = d.addNode(20, 30);
    const node f = d.addNode(20, 10);
    const edge weak = d.addEdge(a, b);
    d.addEdge(b, c);
    d.addEdge(c, a);
    d.addEdge(f, c);
    d.makeBendable(weak);
    d.setStrength(weak, strength);
    RunState run(d, weakCase.delta);
    forces_test::runCycle(run, 300, [](unsigned) {});
    expectConsistentChain(*run.data, run.record(weak));
    EXPECT_LE(run.record(weak).segments.size(), weakCase.most);
  }
}
