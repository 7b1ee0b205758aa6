#include "RunState.h"

#include <orvane/Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using forces_test::Drawing;
using forces_test::RunState;
using grv::edge;
using grv::node;
using grv::Vector;

namespace {

void expectNear(const Vector &actual, const Vector &expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool isFinite(const Vector &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

TEST(Gravity, PullsWithConstantStrengthTowardsTheCentre) {
  struct Case {
    const char *what;
    Vector centre;
    Vector expected;
  };
  // A node of side 4 has strength 2: the pull is 2 * delta / 2 = 10 long.
  const Case cases[] = {
      {"far centre", {30.f, 40.f, 0.f}, {6.f, 8.f, 0.f}},
      {"near centre", {-0.0001f, 0.f, 0.f}, {-10.f, 0.f, 0.f}},
      {"centre so near that the float factor overflows", {1e-44f, 0.f, 0.f}, {10.f, 0.f, 0.f}},
      {"z is carried along", {3.f, 4.f, 5.f}, {6.f, 8.f, 10.f}},
      {"on the centre", {0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},
      {"above the centre: no planar distance", {0.f, 0.f, 5.f}, {0.f, 0.f, 0.f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node n = d.addNode(0, 0, 4);
    RunState run(d);
    run.data->gravCentre = c.centre;
    const Vector pull = run.orvane.getGravityActraction(*run.data, n);
    expectNear(pull, c.expected, 1e-4);
  }
}

TEST(Attraction, FollowsTheGapOverTheRestLengthWithTheEdgesExponent) {
  struct Case {
    const char *what;
    bool bendable;
    bool grown;
    double edgeStrength;
    double delta;
    double expectedX;
  };
  // Ends 30 apart with side 1. At iteration 150 of 300 the exponent is 0.7, and a bendable
  // segment uses 2 - 0.7 = 1.3. Grown ends have gap 29 and rest length strength * delta;
  // ends at their initial size have gap 29.999 and a growth allowance of 0.999 each.
  const Case cases[] = {
      {"ordinary edge", false, true, 1, 10, 30 * std::pow(29.0 / 10, 0.7)},
      {"bendable edge", true, true, 1, 10, 30 * std::pow(29.0 / 10, 1.3)},
      {"ends still growing", false, false, 1, 10, 30 * std::pow(29.999 / 11.998, 0.7)},
      {"rest length 0: no pull", false, true, 0, 10, 0},
      {"delta 0 once grown: no pull", false, true, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node s = d.addNode(0, 0);
    const node t = d.addNode(30, 0);
    const edge e = d.addEdge(s, t);
    if (c.bendable) d.makeBendable(e);
    d.setStrength(e, c.edgeStrength);
    RunState run(d, c.delta);
    run.data->setTemperature(150, 300);
    if (c.grown) run.growAll();
    const Vector pull = run.orvane.getAdjacentNodeActraction(*run.data, e, run.currentSizes.get());
    EXPECT_NEAR(pull.x, c.expectedX, 1e-3 * (1 + std::fabs(c.expectedX)));
    EXPECT_EQ(pull.y, 0.f);
  }
}

TEST(NodeRepulsion, PushesByTheRestLengthOverTheGap) {
  struct Case {
    const char *what;
    float otherX;
    double expectedX;
  };
  // Grown nodes of side 1 at the first iteration (exponent 2): rest length 10.
  const Case cases[] = {
      {"apart", 12, -12 * std::pow(10.0 / 11, 2)},
      // The gap -0.5 is raised to 0.001: a very strong but finite push.
      {"overlapping", 0.5f, -0.5 * std::pow(10.0 / 0.001, 2)},
      {"same position: no direction", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node a = d.addNode(0, 0);
    const node b = d.addNode(c.otherX + 100, 0);
    RunState run(d);
    run.data->setTemperature(0, 300);
    run.growAll();
    run.data->segmentedLayout->setNodeValue(b, {c.otherX, 0.f, 0.f});
    const Vector push = run.orvane.getNodeRepulsion(*run.data, a, b, run.currentSizes.get());
    EXPECT_TRUE(isFinite(push));
    EXPECT_NEAR(push.x, c.expectedX, 1e-5 * (1 + std::fabs(c.expectedX)));
    EXPECT_EQ(push.y, 0.f);
  }
  Drawing d;
  const node a = d.addNode(0, 0);
  RunState run(d);
  run.data->setTemperature(0, 300);
  EXPECT_EQ(run.orvane.getNodeRepulsion(*run.data, a, a, run.currentSizes.get()), Vector());
}

TEST(EdgeRepulsion, PushesTheNodeAndSharesTheReactionByTheFoot) {
  struct Case {
    const char *what;
    Vector node;
    Vector source;
    Vector target;
    double gamma;
    bool pushes;
    Vector push;
    double sourceShare;
  };
  // Grown nodes of side 1, first iteration (exponent 2), gamma 10: the zone is 10 wide.
  // A node 3 above the segment has gap 2.5: push (10 - 2.5)^2 / 2.5 * 3 = 67.5.
  const Case cases[] = {
      {"foot at the middle", {5, 3}, {0, 0}, {10, 0}, 10, true, {0, 67.5f}, 0.5},
      {"foot near the source", {2, 3}, {0, 0}, {10, 0}, 10, true, {0, 67.5f}, 0.8},
      {"ends coincide: half and half", {3, 0}, {0, 0}, {0, 0}, 10, true, {67.5f, 0}, 0.5},
      {"foot outside the segment", {15, 3}, {0, 0}, {10, 0}, 10, false, {}, 0},
      {"gap exactly the zone's width", {5, 10.5f}, {0, 0}, {10, 0}, 10, false, {}, 0},
      {"negative gamma", {5, 3}, {0, 0}, {10, 0}, -10, false, {}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node n = d.addNode(5, 30);
    const node s = d.addNode(0, 0);
    const node t = d.addNode(10, 0);
    const edge e = d.addEdge(s, t);
    RunState run(d, 10, c.gamma);
    run.data->setTemperature(0, 300);
    run.growAll();
    run.data->segmentedLayout->setNodeValue(n, c.node);
    run.data->segmentedLayout->setNodeValue(s, c.source);
    run.data->segmentedLayout->setNodeValue(t, c.target);
    std::vector<Vector> out;
    run.orvane.computeEdgeRepulsion(*run.data, n, e, run.currentSizes.get(), out);
    if (!c.pushes) {
      EXPECT_TRUE(out.empty());
      continue;
    }
    ASSERT_EQ(out.size(), 3u);
    expectNear(out[0], c.push, 1e-3);
    expectNear(out[1], c.push * static_cast<float>(c.sourceShare), 1e-3);
    expectNear(out[2], c.push * static_cast<float>(1 - c.sourceShare), 1e-3);
  }
}

TEST(EdgeRepulsion, NeverPushesAnEndOfTheSegment) {
  Drawing d;
  const node s = d.addNode(0, 0);
  const node t = d.addNode(10, 0);
  const edge e = d.addEdge(s, t);
  RunState run(d);
  run.data->setTemperature(0, 300);
  std::vector<Vector> out;
  run.orvane.computeEdgeRepulsion(*run.data, s, e, run.currentSizes.get(), out);
  run.orvane.computeEdgeRepulsion(*run.data, t, e, run.currentSizes.get(), out);
  EXPECT_TRUE(out.empty());
}

TEST(SizeDifference, IsWhatTheNodeStillHasToGrow) {
  Drawing d;
  const node wide = d.addNode(0, 0);
  d.sizes->setNodeValue(wide, {6.f, 2.f, 1.f});
  const node other = d.addNode(20, 0);
  d.addEdge(wide, other, {{10.f, 5.f, 0.f}});
  RunState run(d);
  const node dummy = run.record(edge(0)).dummyNodes.front();
  grv::SizeProperty *current = run.currentSizes.get();
  EXPECT_NEAR(run.orvane.sizeDifference(*run.data, wide, current), 6 - 0.001, 1e-6);
  EXPECT_NEAR(run.orvane.sizeDifference(*run.data, dummy, current), 1 - 0.001, 1e-6);
  current->setNodeValue(wide, {3.f, 7.f, 1.f});
  EXPECT_NEAR(run.orvane.sizeDifference(*run.data, wide, current), 3, 1e-6);
  current->setNodeValue(dummy, {2.f, 2.f, 1.f});
  EXPECT_EQ(run.orvane.sizeDifference(*run.data, dummy, current), 0);
}

// Each pass of the force computation must reach the right nodes with the right sign:
// original nodes joined by an edge attract and repel, a dummy node and its neighbours
// along the chain only attract, and every force between two nodes has its reaction.
TEST(CalculateForces, GathersEveryPassWithItsReaction) {
  Drawing d;
  const node a = d.addNode(0, 0);
  const node b = d.addNode(12, 0);
  // The chain lies far from a and b, and no node box straddles the centre lines of the
  // index's root, so no query of one group returns a node of the other.
  const node c = d.addNode(0, 1000);
  const node e = d.addNode(14, 1000);
  const edge ab = d.addEdge(a, b);
  const edge ce = d.addEdge(c, e, {{8.f, 1002.f, 0.f}});
  RunState run(d);
  OrvaneData &data = *run.data;
  data.setTemperature(30, 300);
  data.gravCentre = {6.f, 500.f, 0.f};
  grv::SizeProperty *current = run.currentSizes.get();
  run.orvane.calculateForces(data, current);

  Vector expectedA = run.orvane.getGravityActraction(data, a);
  expectedA += run.orvane.getAdjacentNodeActraction(data, ab, current);
  expectedA += run.orvane.getNodeRepulsion(data, a, b, current);
  expectNear(run.record(a).force, expectedA, 1e-3);

  const OEdgeData &chain = run.record(ce);
  ASSERT_EQ(chain.dummyNodes.size(), 1u);
  const node dummy = chain.dummyNodes.front();
  Vector expectedDummy = run.orvane.getGravityActraction(data, dummy);
  expectedDummy -= run.orvane.getAdjacentNodeActraction(data, chain.segments.front(), current);
  expectedDummy += run.orvane.getAdjacentNodeActraction(data, chain.segments.back(), current);
  expectNear(run.record(dummy).force, expectedDummy, 1e-3);

  // Attraction and both repulsions act in pairs, so only gravity is left in the sum.
  Vector total, gravity;
  for (node n : data.segmentedGraph->nodes()) {
    total += run.record(n).force;
    gravity += run.orvane.getGravityActraction(data, n);
  }
  expectNear(total, gravity, 1e-2);
}

// Each node's force is what the single-pair operations give it, every pair taken once with
// its reaction: gravity, the pulls of ordinary and of bendable segments (each kind with its
// own exponent), the pushes between nodes, and the pushes of segments near a node with
// their reactions on the segment's ends. The drawing is a tree, so that every node lies on
// its one face and may be pushed by every segment, and small enough that every query lists
// every element.
TEST(CalculateForces, SumsThePairOperationsOfEveryKind) {
  Drawing d;
  const node a = d.addNode(0, 0);
  const node b = d.addNode(12, 0);
  // 3 above and 2 below the segment ab, well within its zone.
  const node c = d.addNode(6, 3);
  const node f = d.addNode(9, -2);
  const node e = d.addNode(14, 12);
  d.addEdge(a, b);
  d.addEdge(a, c);
  d.addEdge(b, f);
  const edge flexible = d.addEdge(b, e, {{17.f, 6.f, 0.f}});
  d.makeBendable(flexible);
  RunState run(d);
  OrvaneData &data = *run.data;
  data.setTemperature(30, 300);
  data.gravCentre = {7.f, 4.f, 0.f};
  grv::SizeProperty *current = run.currentSizes.get();
  ASSERT_EQ(run.record(flexible).dummyNodes.size(), 1u);
  run.orvane.calculateForces(data, current);

  const grv::Graph &g = *data.segmentedGraph;
  std::vector<node> nodes;
  std::uint32_t idBound = 0;
  for (node n : g.nodes()) {
    nodes.push_back(n);
    idBound = std::max(idBound, n.id + 1);
  }
  std::vector<Vector> expected(idBound), scale(idBound);
  const auto add = [&](node n, const Vector &v) {
    expected[n.id] += v;
    scale[n.id] += Vector(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
  };
  for (node n : nodes)
    add(n, run.orvane.getGravityActraction(data, n));
  for (edge s : g.edges()) {
    const Vector pull = run.orvane.getAdjacentNodeActraction(data, s, current);
    add(g.source(s), pull);
    add(g.target(s), -pull);
  }
  for (node n : nodes)
    for (node m : nodes) {
      if (!(n.id < m.id)) continue;
      if (!(run.record(n).original && run.record(m).original) && g.findEdge(n, m).isValid())
        continue;
      const Vector push = run.orvane.getNodeRepulsion(data, n, m, current);
      add(n, push);
      add(m, -push);
    }
  unsigned segmentPushes = 0;
  for (node n : nodes)
    for (edge s : g.edges()) {
      std::vector<Vector> out;
      run.orvane.computeEdgeRepulsion(data, n, s, current, out);
      if (out.empty()) continue;
      ++segmentPushes;
      add(n, out[0]);
      add(g.source(s), -out[1]);
      add(g.target(s), -out[2]);
    }
  EXPECT_GE(segmentPushes, 2u);
  for (node n : nodes) {
    SCOPED_TRACE("node " + std::to_string(n.id));
    const Vector &force = run.record(n).force;
    EXPECT_NEAR(force.x, expected[n.id].x, 1e-5 * scale[n.id].x + 1e-5);
    EXPECT_NEAR(force.y, expected[n.id].y, 1e-5 * scale[n.id].y + 1e-5);
    EXPECT_NEAR(force.z, expected[n.id].z, 1e-5 * scale[n.id].z + 1e-5);
  }
}

// However degenerate the parameters, the forces, the limits and the positions stay finite
// through whole blocks of the main cycle, bendable chains included.
TEST(CalculateForces, StaysFiniteForDegenerateParameters) {
  struct Case {
    const char *what;
    double delta;
    double gamma;
    double strength;
    float side;
  };
  const Case cases[] = {
      {"delta 0", 0, 10, 1, 1},          {"negative gamma", 10, -10, 1, 1},
      {"delta 0, gamma 0", 0, 0, 1, 1},  {"strength 0", 10, 10, 0, 1},
      {"nodes of size 0", 10, 10, 1, 0}, {"huge delta", 1e6, 1e6, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node a = d.addNode(0, 0, c.side);
    const node b = d.addNode(10, 0, c.side);
    const node m = d.addNode(5, 0.2f, c.side);
    const node far = d.addNode(5, 40, c.side);
    const node twin = d.addNode(5, 30, c.side);
    d.addEdge(a, b, {{5.f, -3.f, 0.f}});
    const edge flexible = d.addEdge(b, far);
    d.addEdge(far, a);
    d.addEdge(twin, m);
    d.makeBendable(flexible);
    d.setStrength(flexible, c.strength);
    RunState run(d, c.delta, c.gamma);
    OrvaneData &data = *run.data;
    // Two nodes on the same spot have no direction between them.
    data.segmentedLayout->setNodeValue(twin, run.position(far));
    forces_test::runCycle(run, 40, [&](unsigned i) {
      for (const auto &[n, record] : data.sNodeData) {
        ASSERT_TRUE(isFinite(record->force)) << "node " << n.id << " at iteration " << i;
        ASSERT_TRUE(isFinite(run.position(n))) << "node " << n.id << " at iteration " << i;
        for (double limit : record->maxMovements) {
          ASSERT_FALSE(std::isnan(limit));
          ASSERT_LE(limit, data.maxMovement);
        }
      }
    });
    for (node n : data.segmentedGraph->nodes())
      EXPECT_TRUE(isFinite(run.position(n)));
    forces_test::expectConsistentChain(data, run.record(flexible));
  }
}

// On one thread the pairs of nodes are summed in packed floats, lane by lane the operations
// the ledger of several threads makes one pair at a time: the forces must be the same to
// the bit, also where the pushes leave the float range (held at the largest float) and
// where their powers are not numbers (no push). The nodes lie close together, so that each
// lists many pairs, runs of four and the few left over; a chain adds dummy nodes, and two
// nodes share a spot.
TEST(CalculateForces, GivesTheSameBitsOnOneThreadAsOnSeveral) {
  struct Case {
    const char *what;
    double delta;
    // Of one node, whose pairs then have no root of the strengths.
    double strength;
    bool overflows;
  };
  const Case cases[] = {
      {"ordinary", 10, 1, false},
      {"pushes beyond the float range", 1e30, 1, true},
      {"a negative strength, whose pairs' powers are not numbers", 10, -1, false},
  };
  const auto bitsOf = [](const Vector &v) {
    return std::vector<std::uint32_t>{std::bit_cast<std::uint32_t>(v.x),
                                      std::bit_cast<std::uint32_t>(v.y),
                                      std::bit_cast<std::uint32_t>(v.z)};
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    std::vector<node> nodes;
    for (int i = 0; i < 23; ++i)
      nodes.push_back(d.addNode(float(i % 5) * 3.f + float(i / 5) * 0.7f, float(i / 5) * 2.5f));
    nodes.push_back(d.addNode(3.f + 0.7f, 2.5f)); // on node 6
    for (int i = 0; i + 1 < 23; i += 2)
      d.addEdge(nodes[i], nodes[i + 1]);
    d.addEdge(nodes[0], nodes[22], {{-4.f, 6.f, 0.f}, {-2.f, 12.f, 0.f}});
    d.setStrength(d.addEdge(nodes[7], nodes[8]), 1);
    d.strength->setNodeValue(nodes[12], c.strength);
    const auto forcesOn = [&](unsigned threads) {
      RunState run(d, c.delta, 10);
      run.orvane.keepStepWorkspace(threads);
      run.orvane.refreshGravCentre(*run.data);
      run.data->setTemperature(3, 20);
      run.orvane.calculateForces(*run.data, run.currentSizes.get());
      std::vector<std::vector<std::uint32_t>> bits;
      for (node n : run.data->segmentedGraph->nodes())
        bits.push_back(bitsOf(run.record(n).force));
      return bits;
    };
    const std::vector<std::vector<std::uint32_t>> one = forcesOn(1);
    EXPECT_EQ(one, forcesOn(3));
    const std::uint32_t largest = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
    const bool atLargest = std::any_of(one.begin(), one.end(), [&](const auto &force) {
      return (force[0] & 0x7fffffffu) == largest || (force[1] & 0x7fffffffu) == largest;
    });
    EXPECT_EQ(atLargest, c.overflows);
  }
}
