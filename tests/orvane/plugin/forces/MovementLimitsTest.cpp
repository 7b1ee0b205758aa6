#include "Drawings.h"
#include "RunState.h"

#include <orvane/Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using forces_test::Drawing;
using forces_test::RunState;
using grv::edge;
using grv::node;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double unbounded = std::numeric_limits<double>::max();
const double sec22 = 1 / std::cos(pi / 8);     // about 1.0824
const double sec67 = 1 / std::cos(3 * pi / 8); // about 2.6131

using Limits = std::array<double, 8>;

void expectLimits(const SNodeData &record, const Limits &expected) {
  for (int k = 0; k < 8; ++k)
    EXPECT_NEAR(record.maxMovements[k], expected[k], 1e-4 * expected[k]) << "sector " << k;
}

} // namespace

TEST(GetMinSecant, StretchesTheDistanceToTheSectorsNearestBorder) {
  struct Case {
    double angle;
    int offset;
    int sector;
    double expected;
  };
  const Case cases[] = {
      {0, 1, 1, std::sqrt(2.0)},
      // The upper border of sector 7 is the direction itself.
      {0, -1, 7, 1},
      {0, 0, 5, 1},
      {2, 0, 0, 1},
      // cos(-135 degrees) is negative: that sector is not bounded.
      {0, 3, 3, unbounded},
      {pi / 8, 1, 1, sec22},
      {pi / 8, 2, 2, sec67},
      {pi / 8, -1, 7, sec22},
      {pi / 8, -2, 6, sec67},
      // Across the full turn: sector 0 lies one step counter-clockwise of sector 7.
      {15 * pi / 8, 1, 0, sec22},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(Orvane::getMinSecant(c.angle, c.offset, c.sector), c.expected, 1e-12)
        << "angle " << c.angle << ", offset " << c.offset << ", sector " << c.sector;
}

// The node faces the segment in the middle of sector 0 at distance 10; grown to side 1,
// its gap is 9.5 and each side may close 9.5 / 2.5 = 3.8 of it.
TEST(CalculateMaxMovements, BoundsASingleNodeFacingASingleSegment) {
  const double c = std::cos(pi / 8), s = std::sin(pi / 8);
  const float footX = static_cast<float>(10 * c), footY = static_cast<float>(10 * s);
  Drawing d;
  const node n = d.addNode(0, 0);
  const node a = d.addNode(footX + static_cast<float>(20 * s), footY - static_cast<float>(20 * c));
  const node b = d.addNode(footX - static_cast<float>(20 * s), footY + static_cast<float>(20 * c));
  d.addEdge(a, b);
  RunState run(d);
  run.data->setTemperature(0, 300);
  run.growAll();
  run.orvane.calculateMaxMovements(*run.data, run.currentSizes.get());

  const double room = 3.8, free = 50;
  expectLimits(run.record(n),
               {room, room * sec22, room * sec67, free, free, free, room * sec67, room * sec22});
  const Limits ends{free, free, room * sec67, room * sec22, room, room * sec22, room * sec67, free};
  expectLimits(run.record(a), ends);
  expectLimits(run.record(b), ends);
}

TEST(UpdateInstanceMaxMovements, BoundsTowardsEachEndWhenTheFootMissesTheSegment) {
  Drawing d;
  const node n = d.addNode(15, 6);
  const node s = d.addNode(0, 0);
  const node t = d.addNode(10, 0);
  const edge e = d.addEdge(s, t);
  RunState run(d);
  run.data->setTemperature(0, 300);
  run.growAll();
  run.orvane.updateInstanceMaxMovements(*run.data, n, e, run.currentSizes.get());

  // Towards s: about 202 degrees (sector 4); towards t: about 230 degrees (sector 5).
  const double toSource = (std::sqrt(261.0) - 1) / 2.5;
  const double toTarget = (std::sqrt(61.0) - 1) / 2.5;
  const double targetAngle = pi + std::atan(6.0 / 5);
  const SNodeData &nr = run.record(n);
  EXPECT_NEAR(nr.maxMovements[5], toTarget, 1e-5);
  // Sector 4 is the centre of the bound towards s, but the one towards t, measured along
  // sector 4's upper border, is tighter.
  EXPECT_NEAR(nr.maxMovements[4], toTarget / std::cos(targetAngle - 5 * pi / 4), 1e-5);
  EXPECT_EQ(nr.maxMovements[0], 50);
  EXPECT_EQ(nr.maxMovements[1], 50);
  // Each end is bounded from its own side with its own gap; the far end s also towards
  // the node as seen from the near end t (about 50 degrees, sector 1), with t's gap, so
  // that the segment cannot swing over the node. Its sector 0 takes the tighter bound.
  const double nearAngle = std::atan(6.0 / 5);
  EXPECT_NEAR(run.record(s).maxMovements[1], toTarget, 1e-5);
  EXPECT_NEAR(run.record(s).maxMovements[0], toTarget / std::cos(nearAngle - pi / 4), 1e-5);
  EXPECT_LT(run.record(s).maxMovements[0], toSource);
  EXPECT_NEAR(run.record(t).maxMovements[1], toTarget, 1e-5);
  EXPECT_EQ(run.record(s).maxMovements[4], 50);
  EXPECT_EQ(run.record(t).maxMovements[5], 50);
}

TEST(UpdateInstanceMaxMovements, StopsAnOverlappingNodeAndSegmentFromClosingIn) {
  Drawing d;
  const node n = d.addNode(5, 0.2f);
  const node s = d.addNode(0, 0);
  const node t = d.addNode(10, 0);
  const edge e = d.addEdge(s, t);
  RunState run(d);
  run.data->setTemperature(0, 300);
  run.growAll();
  run.orvane.updateInstanceMaxMovements(*run.data, n, e, run.currentSizes.get());

  // The segment lies straight below (sector 6): sectors 4 to 0 close, 1 to 3 stay.
  expectLimits(run.record(n), {0, 50, 50, 50, 0, 0, 0, 0});
  // The ends face the node from sector 2: sectors 0 to 4 close.
  expectLimits(run.record(s), {0, 0, 0, 0, 0, 50, 50, 50});
  expectLimits(run.record(t), {0, 0, 0, 0, 0, 50, 50, 50});
}

// A node that a move has put exactly on a segment (touches drawn so are joined before the
// run) cannot tell which side it belongs to: it and the segment's ends stay where they are.
TEST(UpdateInstanceMaxMovements, HoldsANodeExactlyOnTheSegmentAndTheSegment) {
  Drawing d;
  const node n = d.addNode(5, 3);
  const node s = d.addNode(0, 0);
  const node t = d.addNode(10, 0);
  const edge e = d.addEdge(s, t);
  RunState run(d);
  run.data->setTemperature(0, 300);
  run.data->segmentedLayout->setNodeValue(n, grv::Coord(5, 0, 0));
  run.orvane.updateInstanceMaxMovements(*run.data, n, e, run.currentSizes.get());
  for (node held : {n, s, t})
    expectLimits(run.record(held), {0, 0, 0, 0, 0, 0, 0, 0});
  // A float step off the line, the node has its side again.
  Drawing off;
  const node m = off.addNode(5, 3);
  const edge f = off.addEdge(off.addNode(0, 0), off.addNode(10, 0));
  RunState offRun(off);
  offRun.data->setTemperature(0, 300);
  offRun.data->segmentedLayout->setNodeValue(m, grv::Coord(5, std::nextafter(0.f, 1.f), 0));
  offRun.orvane.updateInstanceMaxMovements(*offRun.data, m, f, offRun.currentSizes.get());
  EXPECT_EQ(offRun.record(m).maxMovements[2], 50);
}

// Three edges crossing close together can flip the triangle they enclose, after which a
// node faces an edge that bounded none of its faces at the start. Every segment that may
// not be crossed and that the node's move could reach bounds it; a crossable one, or one
// out of reach, bounds nothing.
TEST(CalculateMaxMovements, BoundsByEveryReachableSegmentThatMayNotBeCrossed) {
  struct Case {
    const char *what;
    bool crossable;
    grv::Vector force;
    double expected;
  };
  // The segment lies 5 below the node, gap 4.5: each side may close 1.8 of it.
  const Case cases[] = {
      {"within reach", false, {0, -6, 0}, 1.8},
      {"crossable", true, {0, -6, 0}, 50},
      {"out of reach of the node's move", false, {0, 4, 0}, 50},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node n = d.addNode(5, 5);
    const node s = d.addNode(0, 0);
    const node t = d.addNode(10, 0);
    const edge e = d.addEdge(s, t);
    if (c.crossable) d.makeCrossable(e);
    RunState run(d);
    run.data->setTemperature(0, 300);
    run.record(n).boundaryEdges.clear();
    run.record(n).force = c.force;
    run.growAll();
    run.orvane.calculateMaxMovements(*run.data, run.currentSizes.get());
    EXPECT_NEAR(run.record(n).maxMovements[6], c.expected, 1e-5);
    EXPECT_NEAR(run.record(s).maxMovements[2], c.expected, 1e-5);
  }
}

TEST(CalculateMaxMovements, LeavesNodesWithoutBoundarySegmentsFree) {
  Drawing d;
  d.addNode(0, 0);
  d.addNode(3, 0);
  RunState run(d);
  run.data->setTemperature(150, 300);
  run.orvane.calculateMaxMovements(*run.data, run.currentSizes.get());
  for (const auto &[n, record] : run.data->sNodeData)
    for (double limit : record->maxMovements)
      EXPECT_EQ(limit, 25);
}

// Drawings whose crossings lie close together: three edges may flip the little triangle
// they enclose, after which a bend faces an edge that bounded none of its faces at the
// start. No node may cross it all the same.
TEST(CalculateMaxMovements, KeepsTheCrossingsWhereCrossingsLieClose) {
  for (std::uint32_t seed : {5u, 36u}) {
    SCOPED_TRACE(seed);
    std::unique_ptr<grv::Graph> graph = drawings::randomGraph(15, 22, seed, 70);
    drawings::addBends(*graph, 0.3, 3, 42);
    auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
    auto *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
    auto *result = graph->getProperty<grv::LayoutProperty>("result");
    *result = *view;
    const auto before = drawings::crossingPairs(*graph, *view, nullptr);
    RunState run(graph.get(), result, sizes);
    forces_test::runCycle(run, 40, [](unsigned) {});
    run.orvane.returnCurrentLayout(*run.data);
    EXPECT_EQ(drawings::crossingPairs(*graph, *result, nullptr), before);
  }
}

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// True when `p` lies on the segment from `a` to `b` at some moment while each of the three
// points moves along a straight line by its own step, all at the same pace. The side of
// `p` is a quadratic in the share of the move; at each of its roots the point must lie
// within the segment's span for the node to be on the segment.
bool sweepsOver(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b,
                const grv::Vector &stepP, const grv::Vector &stepA, const grv::Vector &stepB) {
  // b - a = B0 + f B1 and p - a = P0 + f P1.
  const double b0x = double(b.x) - a.x, b0y = double(b.y) - a.y;
  const double b1x = double(stepB.x) - stepA.x, b1y = double(stepB.y) - stepA.y;
  const double p0x = double(p.x) - a.x, p0y = double(p.y) - a.y;
  const double p1x = double(stepP.x) - stepA.x, p1y = double(stepP.y) - stepA.y;
  const double c0 = cross(b0x, b0y, p0x, p0y);
  const double c1 = cross(b0x, b0y, p1x, p1y) + cross(b1x, b1y, p0x, p0y);
  const double c2 = cross(b1x, b1y, p1x, p1y);
  std::vector<double> roots;
  if (std::abs(c2) < 1e-12) {
    if (std::abs(c1) > 1e-12) roots.push_back(-c0 / c1);
  } else {
    const double disc = c1 * c1 - 4 * c2 * c0;
    // The form without cancellation: c2 may be tiny next to c1.
    if (disc >= 0) {
      const double q = -0.5 * (c1 + std::copysign(std::sqrt(disc), c1));
      roots.push_back(q / c2);
      if (q != 0) roots.push_back(c0 / q);
    }
  }
  for (double f : roots) {
    if (f < 0 || f > 1) continue;
    const double dx = b0x + f * b1x, dy = b0y + f * b1y;
    const double qx = p0x + f * p1x, qy = p0y + f * p1y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared < 1e-12) continue;
    const double along = (qx * dx + qy * dy) / lengthSquared;
    if (along >= 0 && along <= 1) return true;
  }
  return false;
}

// A move of `record`'s node in direction `angle`, as long as its sector's limit allows
// (and at most `cap`).
grv::Vector largestMoveTowards(const SNodeData &record, double angle, double cap) {
  const int sector = static_cast<int>(std::floor(angle / (pi / 4))) % 8;
  const double length = std::min(record.maxMovements[sector], cap) * 0.999;
  return {static_cast<float>(length * std::cos(angle)),
          static_cast<float>(length * std::sin(angle)), 0.f};
}

} // namespace

// The limits set by one node and one segment hold against any moves the three nodes make
// together: the node facing the middle of the segment, and the node beyond one end (where
// the far end may swing sideways while the near end slides back along the segment).
TEST(UpdateInstanceMaxMovements, NoMovesWithinTheLimitsCarryTheNodeOverTheSegment) {
  struct Case {
    const char *what;
    grv::Vector n, s, t;
    double delta = 35.5;
    double cap = 40;
  };
  // Far from the origin a float foot of the perpendicular lies off the line by more than
  // the geometry's tolerance; a node a few float steps from a segment has a float vector
  // to its foot whose direction is a few steps' worth of angle. Both from whole runs.
  std::vector<Case> cases = {
      {"beyond the source, segment rising away",
       {-1.14f, 367.51f, 0},
       {-6.23f, 376.26f, 0},
       {26.89f, 397.40f, 0}},
      {"beyond the target", {12, 1, 0}, {0, 0, 0}, {10, 0, 0}},
      {"facing the middle", {5, 3, 0}, {0, 0, 0}, {10, 0, 0}},
      {"far from the origin",
       {-64915.3789f, -85799.625f, 0},
       {-139125.953f, -3040.09717f, 0},
       {-44045.5f, -110919.016f, 0},
       1091.5,
       4100},
      {"a few float steps from the segment",
       {2772.90137f, 3116.24146f, 0},
       {1069.49451f, 1619.59424f, 0},
       {2791.15259f, 3132.27393f, 0},
       3840.9,
       50},
  };
  std::uint32_t state = 7;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 30.f;
  };
  for (int k = 0; k < 40; ++k)
    cases.push_back({"random", {next(), next(), 0}, {next(), next(), 0}, {next(), next(), 0}});

  // Directions in the middle and close to both borders of every sector.
  std::vector<double> angles;
  for (int sector = 0; sector < 8; ++sector)
    for (double share : {0.02, 0.5, 0.98})
      angles.push_back((sector + share) * pi / 4);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d;
    const node n = d.addNode(c.n.x, c.n.y);
    const node s = d.addNode(c.s.x, c.s.y);
    const node t = d.addNode(c.t.x, c.t.y);
    const edge e = d.addEdge(s, t);
    RunState run(d, c.delta);
    run.data->setTemperature(0, 300);
    run.growAll();
    run.orvane.updateInstanceMaxMovements(*run.data, n, e, run.currentSizes.get());
    int sweeps = 0;
    for (double an : angles)
      for (double as : angles)
        for (double at : angles)
          sweeps += sweepsOver(c.n, c.s, c.t, largestMoveTowards(run.record(n), an, c.cap),
                               largestMoveTowards(run.record(s), as, c.cap),
                               largestMoveTowards(run.record(t), at, c.cap));
    EXPECT_EQ(sweeps, 0);
  }
}

namespace {

// The sector limits one pair sets, taken the plain way: every direction measured on its
// own, each of the five facing sectors bounded by its secant, the least bound kept.
void plainLimitTowards(Limits &limits, const grv::Vector &sectorOf, int shift,
                       const grv::Vector &towards, double distance) {
  const int centre = Geom2D::getSector(Geom2D::calculateAngle(sectorOf), 8) + shift;
  for (int offset = -2; offset <= 2; ++offset) {
    const int sector = (((centre + offset) % 8) + 8) % 8;
    const double bound =
        distance * Orvane::getMinSecant(Geom2D::calculateAngle(towards), offset, sector);
    if (bound < limits[sector]) limits[sector] = bound;
  }
}

double plainNodeGap(const grv::Vector &a, const grv::Vector &b, float ha, float hb) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return std::sqrt(double(dx) * dx + double(dy) * dy) - double(ha) - double(hb);
}

void plainLimitPair(const grv::Vector &pn, const grv::Vector &ps, const grv::Vector &pt, float hn,
                    float hs, float ht, Limits &n, Limits &s, Limits &t) {
  const double dx = double(pt.x) - ps.x, dy = double(pt.y) - ps.y;
  const double wx = double(pn.x) - ps.x, wy = double(pn.y) - ps.y;
  const double lengthSquared = dx * dx + dy * dy;
  const double along = lengthSquared > 0 ? (wx * dx + wy * dy) / lengthSquared : -1;
  if (along >= 0 && along <= 1) {
    const double length = std::sqrt(lengthSquared);
    const double side = dx * wy - dy * wx;
    if (std::abs(side) <= 1e-12 * (std::abs(dx * wy) + std::abs(dy * wx)) &&
        Geom2D::orientation(ps, pt, pn) == 0) {
      n.fill(0), s.fill(0), t.fill(0);
      return;
    }
    const double turn = side >= 0 ? 1 : -1;
    const grv::Vector normal(static_cast<float>(turn * dy / length),
                             static_cast<float>(-turn * dx / length), 0.f);
    const double room = std::max(0.0, std::abs(side) / length + double(-hn)) / 2.5;
    plainLimitTowards(n, normal, 0, normal, room);
    plainLimitTowards(s, normal, 4, normal * -1.f, room);
    plainLimitTowards(t, normal, 4, normal * -1.f, room);
    return;
  }
  const double sourceRoom = std::max(0.0, plainNodeGap(pn, ps, hn, hs)) / 2.5;
  const double targetRoom = std::max(0.0, plainNodeGap(pn, pt, hn, ht)) / 2.5;
  plainLimitTowards(n, ps - pn, 0, ps - pn, sourceRoom);
  plainLimitTowards(n, pt - pn, 0, pt - pn, targetRoom);
  plainLimitTowards(s, ps - pn, 4, pn - ps, sourceRoom);
  plainLimitTowards(t, pt - pn, 4, pn - pt, targetRoom);
  if (along < 0)
    plainLimitTowards(t, ps - pn, 4, pn - ps, sourceRoom);
  else
    plainLimitTowards(s, pt - pn, 4, pn - pt, targetRoom);
}

} // namespace

// The limit step measures each angle, sector and secant once for all the nodes bounded
// the same way, shares one arctangent between a direction and its reverse, and passes
// over sectors whose limits the bounds cannot lower: the limits are those of the plain
// computation all the same, to the last bit. The limits start anywhere from below the
// pair's rooms to far above, so that every shortcut meets sectors on both sides of it;
// the pairs include normals and differences along the axes and the diagonals, where a
// difference or a normal has a zero or a border direction.
TEST(UpdateInstanceMaxMovements, EqualsThePlainBoundsToTheBit) {
  struct Case {
    grv::Vector n, s, t;
  };
  std::vector<Case> cases = {
      {{5, 3, 0}, {0, 0, 0}, {10, 0, 0}},    {{5, -3, 0}, {0, 0, 0}, {10, 0, 0}},
      {{3, 5, 0}, {0, 0, 0}, {0, 10, 0}},    {{-3, 5, 0}, {0, 10, 0}, {0, 0, 0}},
      {{0, 4, 0}, {-3, 1, 0}, {3, 7, 0}},    {{12, 0, 0}, {0, 0, 0}, {10, 0, 0}},
      {{-2, 0, 0}, {0, 0, 0}, {10, 0, 0}},   {{0, 12, 0}, {0, 0, 0}, {0, 10, 0}},
      {{12, 1, 0}, {0, 0, 0}, {10, 0, 0}},   {{11, 11, 0}, {0, 0, 0}, {10, 10, 0}},
      {{-1, -3, 0}, {0, 0, 0}, {10, 10, 0}}, {{10, -4, 0}, {0, 0, 0}, {10, 10, 0}},
      {{4, 0, 0}, {0, 0, 0}, {10, 10, 0}},   {{5, 5, 0}, {0, 0, 0}, {10, 10, 0}},
  };
  std::uint32_t state = 3;
  auto next = [&state](float range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * range;
  };
  for (int k = 0; k < 150; ++k)
    cases.push_back({{next(30), next(30), 0}, {next(30), next(30), 0}, {next(30), next(30), 0}});
  // Coordinates on a coarse lattice: many differences along an axis or a diagonal.
  for (int k = 0; k < 150; ++k)
    cases.push_back({{std::floor(next(6)), std::floor(next(6)), 0},
                     {std::floor(next(6)), std::floor(next(6)), 0},
                     {std::floor(next(6)), std::floor(next(6)), 0}});

  const auto bits = [](const Limits &limits) {
    std::array<std::uint64_t, 8> out{};
    for (int k = 0; k < 8; ++k)
      out[k] = std::bit_cast<std::uint64_t>(limits[k]);
    return out;
  };
  for (const Case &c : cases) {
    if (c.n.x == c.s.x && c.n.y == c.s.y) continue;
    if (c.n.x == c.t.x && c.n.y == c.t.y) continue;
    SCOPED_TRACE(testing::Message() << c.n << " " << c.s << " " << c.t);
    Drawing d;
    const node n = d.addNode(c.n.x, c.n.y, 0.6f);
    const node s = d.addNode(c.s.x, c.s.y, 0.2f);
    const node t = d.addNode(c.t.x, c.t.y, 1.f);
    const edge e = d.addEdge(s, t);
    RunState run(d);
    // A node on the segment is joined to it before the run: no such pair is left.
    if (!run.data->segmentedGraph->contains(e)) continue;
    run.data->setTemperature(0, 300);
    run.growAll();
    const node ends[3] = {n, s, t};
    const auto plain = [&](Limits (&limits)[3]) {
      plainLimitPair(run.position(n), run.position(s), run.position(t), 0.3f, 0.1f, 0.5f,
                     limits[0], limits[1], limits[2]);
    };
    // The pair's own bounds, and limits a double either side of each: the shortcuts that
    // pass over a bound without its cosine must not pass over one a rounding below.
    Limits bounds[3];
    for (Limits &limits : bounds)
      limits.fill(unbounded);
    plain(bounds);
    for (const bool tight : {false, true}) {
      SCOPED_TRACE(tight ? "limits a double either side of the bounds" : "random limits");
      Limits expected[3];
      for (int k = 0; k < 3; ++k) {
        for (int sector = 0; sector < 8; ++sector) {
          const double bound = bounds[k][sector];
          double &limit = run.record(ends[k]).maxMovements[sector];
          if (!tight || bound == unbounded)
            limit = next(8);
          else
            limit = std::nextafter(bound, (sector + k) % 2 ? unbounded : 0.0);
        }
        expected[k] = run.record(ends[k]).maxMovements;
      }
      plain(expected);
      run.orvane.updateInstanceMaxMovements(*run.data, n, e, run.currentSizes.get());
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(bits(run.record(ends[k]).maxMovements), bits(expected[k])) << "node " << k;
    }
  }
}

// The limits are the least bound of every pair of a node and one of its boundary segments
// that the index finds near it, whatever shortcuts the computation takes: the same, to the
// last bit, as taking every such pair in turn. Forces are zero, so no other segment is
// within reach and the boundary pairs alone set the limits.
TEST(CalculateMaxMovements, EqualsTheLeastBoundOverEveryBoundaryPair) {
  struct Case {
    const char *what;
    std::unique_ptr<grv::Graph> (*make)(std::uint32_t);
    unsigned iteration;
  };
  const Case cases[] = {
      {"triangulation, hot",
       [](std::uint32_t seed) { return drawings::triangulation(150, seed, 120); }, 0},
      {"triangulation, cool",
       [](std::uint32_t seed) { return drawings::triangulation(150, seed, 120); }, 250},
      {"tree with bends, hot",
       [](std::uint32_t seed) {
         auto graph = drawings::randomTree(80, seed, 100);
         drawings::addBends(*graph, 0.5, 3, seed);
         return graph;
       },
       0},
      // A tree: every node lies on the one face, and many search for their segments.
      {"spring tree, hot", [](std::uint32_t seed) { return drawings::springTree(150, seed); }, 0},
      {"crossings and big nodes, warm",
       [](std::uint32_t seed) {
         auto graph = drawings::randomGraph(60, 90, seed, 100);
         drawings::randomSizes(*graph, 0.5f, 6.f, seed);
         return graph;
       },
       100},
  };
  for (const Case &c : cases) {
    for (std::uint32_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.what << ", seed " << seed);
      auto graphA = c.make(seed), graphB = c.make(seed);
      auto layoutOf = [](grv::Graph &g) {
        return g.getProperty<grv::LayoutProperty>("viewLayout");
      };
      auto sizesOf = [](grv::Graph &g) { return g.getProperty<grv::SizeProperty>("viewSize"); };
      RunState fast(graphA.get(), layoutOf(*graphA), sizesOf(*graphA));
      RunState plain(graphB.get(), layoutOf(*graphB), sizesOf(*graphB));
      for (RunState *run : {&fast, &plain}) {
        run->data->setTemperature(static_cast<int>(c.iteration), 300);
        run->growAll();
      }
      fast.orvane.calculateMaxMovements(*fast.data, fast.currentSizes.get());

      OrvaneData &data = *plain.data;
      std::vector<edge> nearby;
      for (node n : data.segmentedGraph->nodes()) {
        nearby.clear();
        data.getNearbySEdges(n, 2.1 * data.maxMovement, nearby, true);
        for (edge e : nearby) {
          const auto [s, t] = data.segmentedGraph->ends(e);
          if (n != s && n != t)
            plain.orvane.updateInstanceMaxMovements(data, n, e, plain.currentSizes.get());
        }
      }

      ASSERT_EQ(fast.data->segmentedGraph->nodeCount(), data.segmentedGraph->nodeCount());
      int differing = 0;
      for (node n : data.segmentedGraph->nodes())
        differing += fast.record(n).maxMovements != plain.record(n).maxMovements;
      EXPECT_EQ(differing, 0);
    }
  }
}
