/*
 * Checks the plane geometry helpers, from the tolerance test and angle sectors through
 * projections, intersections and polygons to the gaps between sized nodes and edges. Most tests
 * run a table of inputs against worked results. Others compare two routes to the same answer on
 * random input from fixed seeds: a fast form against the plain one, or a function against an
 * independent formula written here. Graph-based forms get their input from a small drawing that
 * owns a graph, its layout and its node sizes. Many helpers ignore z, and several tests pass odd z
 * values to show it.
 */
#include <orvane/Geometry.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
// The gap functions give this largest double when there is nothing to measure, so it loses against
// any real gap in a minimum.
constexpr double noDistance = std::numeric_limits<double>::max();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A graph drawn in a layout, with node sizes.
struct Drawing {
  // Declared first, since the two pointers below are initialised from it.
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::SizeProperty *sizes = graph->getProperty<grv::SizeProperty>("viewSize");

  // Places a node at z 0 with depth 1. Tests that do not care about sizes get a 1 by 1 node, whose
  // half side of 0.5 still counts where sizes are passed on.
  node add(float x, float y, float width = 1.f, float height = 1.f) {
    const node n = graph->addNode();
    layout->setNodeValue(n, {x, y, 0.f});
    sizes->setNodeValue(n, {width, height, 1.f});
    return n;
  }
  // The bends are the points between the two ends; the ends themselves are not part of the list.
  edge join(node a, node b, std::vector<Vector> bends = {}) {
    const edge e = graph->addEdge(a, b);
    layout->setEdgeValue(e, bends);
    return e;
  }
};

// The tolerance is absolute and applies to each coordinate alone, so large coordinates need a
// larger one.
void expectVector(const Vector &actual, const Vector &expected, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

} // namespace

// --- Tolerance and angle units -------------------------------------------------------

TEST(GeomXDTest, AreEqualIsStrictWithinEpsilon) {
  struct Case {
    double a, b;
    bool equal;
  };
  // Equal means less than 0.01 apart: 1.0 and 1.0099 are, 0 and -0.011 are not. A comparison with
  // NaN is false, so NaN is not equal even to itself.
  const Case cases[] = {
      {1.0, 1.0, true},         {1.0, 1.0099, true},
      {1.0, 1.01, false},       {1.0, 0.9901, true},
      {1.0, 0.98, false},       {0.0, 0.0099, true},
      {0.0, -0.011, false},     {notANumber, notANumber, false},
      {notANumber, 1.0, false}, {1.0, notANumber, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GeomXD::areEqual(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(GeomXDTest, ConvertsBetweenRadiansAndDegrees) {
  EXPECT_DOUBLE_EQ(GeomXD::toDegree(pi), 180.0);
  EXPECT_DOUBLE_EQ(GeomXD::toDegree(pi / 4), 45.0);
  EXPECT_DOUBLE_EQ(GeomXD::toRadiants(180.0), pi);
  EXPECT_DOUBLE_EQ(GeomXD::toRadiants(-90.0), -pi / 2);
}

// --- Vectors -------------------------------------------------------------------------

TEST(Geom2DVectorTest, ModuleIsPlanarAndWidenedBeforeSquaring) {
  // Only x and y count: the root of 9 + 16 is 5, and the z of 12 plays no part.
  EXPECT_EQ(Geom2D::module({3.f, 4.f, 12.f}), 5.0);
  EXPECT_EQ(Geom2D::module({0.f, 0.f, 7.f}), 0.0);
  // Squared in float, 1e20 would overflow to infinity.
  EXPECT_DOUBLE_EQ(Geom2D::module({1e20f, 0.f, 0.f}), static_cast<double>(1e20f));
}

TEST(Geom2DVectorTest, DotProductIsPlanarAndRoundedInFloat) {
  // 1 * 4 + 2 * 5 = 14; the z product of 18 is left out.
  EXPECT_EQ(Geom2D::dotProduct({1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}), 14.0);
  // 1e8 + 1 is not a float: the float sum drops the 1, a double one would keep it.
  EXPECT_EQ(Geom2D::dotProduct({1e8f, 1.f, 0.f}, {1.f, 1.f, 0.f}), 1e8);
}

TEST(Geom2DVectorTest, EdgeLengthFollowsTheBends) {
  struct Case {
    Vector source, target;
    std::vector<Vector> bends;
    double length;
  };
  // The length is summed from bend to bend: 3 along the axis and then 4 up make 7, where the
  // straight line is 5. Source and target may coincide, as in the third case, and the detour still
  // counts.
  const Case cases[] = {
      {{0, 0}, {3, 4}, {}, 5.0},
      {{0, 0}, {3, 4}, {{3, 0}}, 7.0},
      {{0, 0}, {0, 0}, {{0, 2}, {2, 2}}, 2.0 + 2.0 + std::sqrt(8.0)},
      // The difference is taken in float: 1e8 - (-1) rounds to 1e8.
      {{-1, 0}, {1e8f, 0}, {}, 1e8},
  };
  for (const Case &c : cases) {
    Drawing d;
    const node s = d.add(c.source.x, c.source.y);
    const node t = d.add(c.target.x, c.target.y);
    const edge e = d.join(s, t, c.bends);
    EXPECT_EQ(Geom2D::edgeLength(e, d.graph.get(), d.layout), c.length);
  }
}

// --- Angles and sectors --------------------------------------------------------------

TEST(Geom2DAngleTest, CalculateAngleCoversTheFullTurn) {
  struct Case {
    Vector v;
    double angle;
  };
  // Angles run counter-clockwise from the positive x axis, from 0 up to a full turn. A vector
  // without any planar extent has no direction and gives -1, also when its z is not zero.
  const Case cases[] = {
      {{1, 0}, 0.0},  {{1, 1}, pi / 4},       {{0, 1}, pi / 2},      {{-1, 1}, 3 * pi / 4},
      {{-1, 0}, pi},  {{-1, -1}, 5 * pi / 4}, {{0, -1}, 3 * pi / 2}, {{1, -1}, 7 * pi / 4},
      {{0, 0}, -1.0}, {{0, 0, 5}, -1.0},      {{2, 0, -3}, 0.0},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(Geom2D::calculateAngle(c.v), c.angle, 1e-12) << c.v;
}

TEST(Geom2DAngleTest, DirectionJustBelowThePositiveAxisGivesExactlyTwoPi) {
  // The angle is about -1e-17, and adding it to a full turn changes nothing in double, so the
  // result is the full turn itself and not a value below it. With 1e-6 the difference survives.
  EXPECT_EQ(Geom2D::calculateAngle({1.f, -1e-17f}), twoPi);
  EXPECT_LT(Geom2D::calculateAngle({1.f, -1e-6f}), twoPi);
}

// Both angles are `calculateAngle`'s own, to the bit: of the vector, and of its reverse.
TEST(Geom2DAngleTest, AnglesOfAVectorAndItsReverseAreCalculateAnglesBits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fixed vectors bring in the axes with both signs of zero, near-axis directions, infinities
  // and NaN, where an arctangent shortcut would most easily go astray.
  std::vector<Vector> cases = {
      {1, 0},         {-1, 0},        {0, 1},           {0, -1},          {1, 1},      {-1, -1},
      {1, -1},        {-1, 1},        {0.f, 0.f},       {-0.f, 0.f},      {0.f, -0.f}, {-0.f, -0.f},
      {3, 0.f},       {3, -0.f},      {-3, 0.f},        {-3, -0.f},       {0.f, 2},    {-0.f, -2},
      {1.f, -1e-17f}, {-1.f, 1e-17f}, {1e-30f, -1e30f}, {-1e30f, 1e-30f}, {inf, 1},    {-inf, 1},
      {1, inf},       {inf, inf},     {-inf, -inf},     {nan, 1},         {1, nan},    {nan, nan},
      {0.f, nan},     {nan, -0.f},
  };
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (int k = 0; k < 2000; ++k)
    cases.push_back({coordinate(random), coordinate(random)});
  // A NaN's sign is the one thing that may differ.
  const auto same = [](double a, double b) {
    // Comparing bits tells 0 from -0, which == would not. Any two NaNs pass, but a NaN against a
    // number fails.
    return std::isnan(a) ? std::isnan(b)
                         : std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (const Vector &v : cases) {
    const auto [forward, backward] = Geom2D::calculateAngles(v);
    EXPECT_PRED2(same, forward, Geom2D::calculateAngle(v)) << v;
    EXPECT_PRED2(same, backward, Geom2D::calculateAngle(-v)) << v;
  }
}

TEST(Geom2DAngleTest, SectorsOfEightDirectionsIncludingBorders) {
  struct Case {
    Vector v;
    int sector;
  };
  // Each sector is an eighth of a turn and owns its lower border, so (1, 1) is in 1, not 0. Two
  // results lie outside 0 to 7: the zero vector gives -2, from its angle of -1, and a direction
  // just below the positive axis gives 8, from an angle of a full turn.
  const Case cases[] = {
      {{1, 0}, 0},   {{1, 1}, 1},  {{0, 1}, 2},  {{-1, 1}, 3},  {{-1, 0}, 4},
      {{-1, -1}, 5}, {{0, -1}, 6}, {{1, -1}, 7}, {{0, 0}, -2},  {{1, -1e-17f}, 8},
      {{2, 1}, 0},   {{1, 2}, 1},  {{-1, 2}, 2}, {{-2, -1}, 4}, {{1, -2}, 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Geom2D::getSector(c.v, 8), c.sector) << c.v;
}

// Where comparisons name a sector it is the one the angle gives, modulo 8, for the vector
// and for its reverse (the angles of both as the limit step takes them, from one
// arctangent); on the borders, the axes with either sign of zero, and for coordinates that
// are not finite, they name none.
TEST(Geom2DAngleTest, ClearSectorsAreTheAnglesSectors) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    Vector v;
    int clear;
  };
  // Here -1 means that the comparisons leave the decision to the angle. The margin at a border is
  // relative: 0.9999 beside 1 is clearly in sector 0, while 0.99999994 is too near the diagonal.
  // Even the smallest floats are decided when their ratio is clear, as with three times tiny
  // beside tiny.
  const Case cases[] = {
      {{1, 0.f}, -1},          {{1, -0.f}, -1},        {{-1, 0.f}, -1},
      {{-1, -0.f}, -1},        {{0.f, 1}, -1},         {{-0.f, -1}, -1},
      {{0.f, 0.f}, -1},        {{-0.f, -0.f}, -1},     {{1, 1}, -1},
      {{-1, 1}, -1},           {{-1, -1}, -1},         {{1, -1}, -1},
      {{1, 0.99999994f}, -1},  {{1, 1.0000001f}, -1},  {{1, 1e-7f}, -1},
      {{1e-7f, -1}, -1},       {{1, 1e-17f}, -1},      {{1, -1e-17f}, -1},
      {{1, 0.9999f}, 0},       {{1, 1.0001f}, 1},      {{-1e-5f, 1}, 2},
      {{-1, 1e-5f}, 3},        {{-1, -1e-5f}, 4},      {{-0.9999f, -1}, 5},
      {{1e-5f, -1}, 6},        {{1, -1e-5f}, 7},       {{3 * tiny, tiny}, 0},
      {{-tiny, 2 * tiny}, 2},  {{big, big / 2}, 0},    {{-big / 3, -big}, 5},
      {{inf, 1}, -1},          {{1, -inf}, -1},        {{inf, inf}, -1},
      {{nan, 1}, -1},          {{1, nan}, -1},         {{tiny, big}, -1},
  };
  const auto check = [](const Vector &v) {
    const int clear = Geom2D::getClearSectorOfEight(v);
    // An undecided direction makes no claim, so there is nothing to compare it with.
    if (clear < 0) return clear;
    const auto [forward, backward] = Geom2D::calculateAngles(v);
    // The mask folds sector 8, which an angle of a full turn gives, back to 0.
    EXPECT_EQ(clear, Geom2D::getSector(forward, 8) & 7) << v;
    // The reverse lies half a turn away, four sectors on: from 5 it is (5 + 4) & 7 = 1.
    EXPECT_EQ((clear + 4) & 7, Geom2D::getSector(backward, 8) & 7) << v;
    EXPECT_EQ(Geom2D::getClearSectorOfEight(-v), (clear + 4) & 7) << v;
    return clear;
  };
  for (const Case &c : cases)
    EXPECT_EQ(check(c.v), c.clear) << c.v;

  // Directions a little to either side of every border, from a thousandth of a radian to
  // a billionth, at lengths from tiny to huge; and directions at random. Those clear of the
  // borders by far more than the comparisons' margin all get a sector.
  int clearOfBorders = 0, named = 0;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> turn(0, twoPi);
  // The lengths go from 1e-40, below the smallest normal float, to 1e37, close to the largest, so
  // a product of two coordinates taken in float would underflow or overflow.
  for (double length : {1e-40, 1e-20, 1.0, 1e5, 1e20, 1e37}) {
    for (int border = 0; border < 8; ++border)
      for (double off = 1e-3; off > 1e-9; off /= 3)
        for (double side : {-1.0, 1.0}) {
          // Border k lies at k eighths of a turn. The offset starts at 1e-3 and is divided by 3
          // while it stays above 1e-9, on both sides of the border. Only the agreement inside
          // `check` matters here; the sector returned is not used.
          const double angle = border * pi / 4 + side * off;
          check({static_cast<float>(length * std::cos(angle)),
                 static_cast<float>(length * std::sin(angle)), 0.f});
        }
    for (int k = 0; k < 2000; ++k) {
      const double angle = turn(random);
      const int clear = check({static_cast<float>(length * std::cos(angle)),
                               static_cast<float>(length * std::sin(angle)), 0.f});
      // The remainder is the signed distance to the nearest multiple of an eighth turn, so its
      // absolute value is the distance to the nearest border.
      const double fromBorder = std::abs(std::remainder(angle, pi / 4));
      if (fromBorder > 1e-5) {
        // Counts the directions that must be decided and those that were. Without this a function
        // that answers -1 each time would pass, since `check` lets undecided directions through.
        ++clearOfBorders;
        named += clear >= 0;
      }
    }
  }
  EXPECT_EQ(named, clearOfBorders);
}

TEST(Geom2DAngleTest, SectorOfAnAngleFloorsTheQuotient) {
  struct Case {
    double angle;
    unsigned n;
    int sector;
  };
  // The sector is the angle divided by the sector's width, rounded down. For -1 with 8 sectors
  // that is -1.27, so -2, and with 4 it is -0.64, so -1. A full turn gives n itself, one past the
  // last sector, and NaN gives -2.
  const Case cases[] = {
      {0.0, 8, 0},           {pi / 4, 8, 1}, {pi / 4 - 1e-12, 8, 0}, {twoPi, 8, 8},
      {twoPi - 1e-12, 8, 7}, {-1.0, 8, -2},  {-1.0, 4, -1},          {pi, 4, 2},
      {notANumber, 8, -2},   {pi / 2, 1, 0}, {3 * pi / 2, 2, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Geom2D::getSector(c.angle, c.n), c.sector) << c.angle << " / " << c.n;
}

TEST(Geom2DAngleTest, TangentIsPerpendicularToTheBisector) {
  struct Case {
    Vector a, v, b, tangent;
  };
  const float h = std::sqrt(0.5f);
  // For the ends (1, 0) and (0, 1) the bisector runs along (1, 1), and the tangent is (h, -h), of
  // length 1. Opposite ends have no bisector of their own, and the result points to the first end.
  // The last case is the third one moved to (5, 5) with mixed z values, which must not matter.
  const Case cases[] = {
      {{1, 0}, {0, 0}, {-1, 0}, {1, 0, 0}},
      {{-1, 0}, {0, 0}, {1, 0}, {-1, 0, 0}},
      {{1, 0}, {0, 0}, {0, 1}, {h, -h, 0}},
      {{6, 5, 3}, {5, 5, 9}, {5, 6, 1}, {h, -h, 0}},
  };
  for (const Case &c : cases)
    expectVector(Geom2D::getTangent(c.a, c.v, c.b), c.tangent);
}

TEST(Geom2DAngleTest, TangentOfEdgesUsesTheFarEnds) {
  Drawing d;
  const node v = d.add(0, 0);
  const node a = d.add(1, 0);
  const node b = d.add(0, 1);
  // e1 points to v and e2 away from it, so the far end is once the source and once the target.
  const edge e1 = d.join(a, v);
  const edge e2 = d.join(v, b);
  const float h = std::sqrt(0.5f);
  expectVector(Geom2D::getTangent(e1, v, e2, d.graph.get(), d.layout), {h, -h, 0});
  // Swapping the two edges turns the tangent round, so the order of the arguments carries meaning.
  expectVector(Geom2D::getTangent(e2, v, e1, d.graph.get(), d.layout), {-h, h, 0});
}

// --- Projection and distance from a line ---------------------------------------------

TEST(Geom2DLineTest, ProjectionOnALine) {
  struct Case {
    Vector p, a, b, foot;
  };
  // The foot is not held to the stretch between the ends: for (-5, 5) it is (-5, 0), before the
  // first end. On the diagonal, (0, 10) lands halfway, at (5, 5).
  const Case cases[] = {
      {{5, 5}, {0, 0}, {10, 0}, {5, 0, 0}},
      {{-5, 5}, {0, 0}, {10, 0}, {-5, 0, 0}},
      {{0, 10}, {0, 0}, {10, 10}, {5, 5, 0}},
      // Coinciding ends: the first one, z included.
      {{4, 7, 9}, {1, 1, 2}, {1, 1, 2.0001f}, {1, 1, 2}},
      // The foot's z follows the line, not the point.
      {{5, 5, 99}, {0, 0, 0}, {10, 0, 10}, {5, 0, 5}},
      // Ends that differ only in z span no line: the first end, not NaN.
      {{4, 7, 0}, {1, 1, 0}, {1, 1, 5}, {1, 1, 0}},
  };
  for (const Case &c : cases)
    expectVector(Geom2D::getPointOnLineProjection(c.p, c.a, c.b), c.foot);
}

TEST(Geom2DLineTest, DistanceFromALine) {
  struct Case {
    Vector p, a, b;
    double distance;
  };
  // The line runs on past its ends, so (15, -2) is 2 away from it. When the ends coincide the
  // distance is to that point: from (4, 5) to (1, 1) the steps are 3 and 4, giving 5.
  const Case cases[] = {
      {{5, 5}, {0, 0}, {10, 0}, 5.0},
      {{15, -2}, {0, 0}, {10, 0}, 2.0},
      {{4, 5}, {1, 1}, {1, 1}, 5.0},
      {{5, 0, 7}, {0, 0, 0}, {10, 0, 0}, 0.0},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(Geom2D::getPointToLineDistance(c.p, c.a, c.b), c.distance, 1e-6);
}

TEST(Geom2DLineTest, EdgeAndNodeFormsUseTheEndsOnly) {
  Drawing d;
  const node s = d.add(0, 0);
  const node t = d.add(10, 0);
  const node n = d.add(5, 5);
  // Bends never count here: the edge stands for the straight segment of its ends.
  const edge e = d.join(s, t, {{5, 100}});
  grv::Graph *g = d.graph.get();
  expectVector(Geom2D::getPointOnLineProjection(n, e, g, d.layout), {5, 0, 0});
  expectVector(Geom2D::getPointOnLineProjection(Vector(3, 3), e, g, d.layout), {3, 0, 0});
  EXPECT_NEAR(Geom2D::getPointToLineDistance(n, e, g, d.layout), 5.0, 1e-9);
  EXPECT_NEAR(Geom2D::getPointToLineDistance(Vector(3, -4), e, g, d.layout), 4.0, 1e-9);
  EXPECT_FALSE(Geom2D::isPointInLine(n, e, g, d.layout));
  // The line test ignores where the edge ends and allows an offset below 0.01, so x = 30 passes
  // for an edge that stops at 10. The segment test after it rejects the same place.
  EXPECT_TRUE(Geom2D::isPointInLine(Vector(30, 0.005f), e, g, d.layout));
  EXPECT_FALSE(Geom2D::isPointInSegment(Vector(30, 0), e, g, d.layout));
  // An end of the edge belongs to its segment.
  EXPECT_TRUE(Geom2D::isPointInSegment(s, e, g, d.layout));
  EXPECT_FALSE(Geom2D::isPointInSegment(n, e, g, d.layout));
}

TEST(Geom2DLineTest, PointInLineWithoutLayoutReadsViewLayout) {
  Drawing d;
  const edge e = d.join(d.add(0, 0), d.add(10, 0));
  // A null layout makes the function look up "viewLayout" on the graph, which is where the drawing
  // keeps its positions.
  EXPECT_TRUE(Geom2D::isPointInLine(Vector(5, 0.005f), e, d.graph.get(), nullptr));
  EXPECT_FALSE(Geom2D::isPointInLine(Vector(5, 1), e, d.graph.get(), nullptr));

  // Without a "viewLayout", one is created: every node at the origin.
  auto bare = grv::newGraph();
  // Both ends will lie at the origin, so the line shrinks to a point and the query at 0.005 passes
  // by its distance from that point.
  const edge f = bare->addEdge(bare->addNode(), bare->addNode());
  EXPECT_TRUE(Geom2D::isPointInLine(Vector(0, 0.005f), f, bare.get(), nullptr));
  // Asking with a null layout changes the graph: the property created for the answer stays on it.
  EXPECT_TRUE(bare->existLocalProperty("viewLayout"));
}

// --- Intersections -------------------------------------------------------------------

TEST(Geom2DIntersectionTest, LineIntersectionAndItsParallelThreshold) {
  struct Case {
    std::string name;
    Vector a1, a2, b1, b2;
    bool found;
    Vector point;
  };
  // det is, up to its sign, the cross product of the two directions, so it grows with both lengths
  // as well as with the angle. That is why 1000 * 0.001 = 1 counts as crossing and 0.1 * 0.05 =
  // 0.005 as parallel. Two pieces of the same line also give no point.
  const Case cases[] = {
      {"diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},
      {"beyond the segments", {0, 0}, {1, 1}, {0, 10}, {1, 9}, true, {5, 5}},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, {}},
      {"same line", {0, 0}, {10, 0}, {2, 0}, {5, 0}, false, {}},
      // det = 0.009, 0.011 and -0.009: the threshold is on det itself.
      {"det below", {0, 0}, {1, 0}, {0, 0}, {1, 0.009f}, false, {}},
      {"det above", {0, 0}, {1, 0}, {0, 0}, {1, 0.011f}, true, {0, 0}},
      {"det below negative", {0, 0}, {1, 0}, {0, 0}, {1, -0.009f}, false, {}},
      // det = 0.01 rounded to float lies just below 0.01: still parallel.
      {"det at float 0.01", {0, 0}, {1, 0}, {0, 0}, {1, 0.01f}, false, {}},
      // An angle of 1e-6 between long lines is not parallel (det 1) ...
      {"long, nearly parallel", {0, 0}, {1000, 0}, {0, 0}, {1000, 0.001f}, true, {0, 0}},
      // ... while short lines 26 degrees apart are (det 0.005).
      {"short, far from parallel", {0, 0}, {0.1f, 0}, {0, 0}, {0.1f, 0.05f}, false, {}},
  };
  for (const Case &c : cases) {
    // The starting values match no expected point, so any coordinate that was written shows.
    Vector out(-7, -7, 42);
    EXPECT_EQ(Geom2D::getLineLineIntersection(out, c.a1, c.a2, c.b1, c.b2), c.found) << c.name;
    // z is never written; x and y only on success.
    expectVector(out, c.found ? Vector(c.point.x, c.point.y, 42) : Vector(-7, -7, 42), 1e-5f);
  }
}

TEST(Geom2DIntersectionTest, SegmentIntersectionIsStrictAtTheEnds) {
  struct Case {
    std::string name;
    Vector a1, a2, b1, b2;
    bool crossing;
    // Kept apart from `crossing`, because the point is written whenever the two lines meet, even
    // if the segments do not reach it. A caller must look at the return value, not at the point.
    bool written;
    Vector point;
  };
  // A segment from (0, 0) to (4, 4) stops short of the meeting point, so the answer is false
  // although (5, 5) is written. Touching at an end is no crossing either, and neither is a point
  // within the tolerance of one: 9.9999 on a segment ending at 10 fails, 9.999 passes.
  const Case cases[] = {
      {"X", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true, true, {5, 5}},
      {"vertical", {0, 0}, {10, 10}, {5, 0}, {5, 10}, true, true, {5, 5}},
      {"horizontal and vertical", {0, 3}, {10, 3}, {4, -1}, {4, 8}, true, true, {4, 3}},
      {"short of the crossing", {0, 0}, {4, 4}, {0, 10}, {10, 0}, false, true, {5, 5}},
      {"shared end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, false, true, {10, 0}},
      {"T at the first's end", {5, 0}, {5, 5}, {0, 5}, {10, 5}, false, true, {5, 5}},
      {"T at the second's end", {0, 5}, {10, 5}, {5, 0}, {5, 5}, false, true, {5, 5}},
      {"within the tolerance of the end",
       {0, 0},
       {10, 0},
       {9.9999f, -5},
       {9.9999f, 5},
       false,
       true,
       {9.9999f, 0}},
      {"just inside the end", {0, 0}, {10, 0}, {9.999f, -5}, {9.999f, 5}, true, true, {9.999f, 0}},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false, false, {}},
  };
  for (const Case &c : cases) {
    Vector out(-7, -7, 42);
    EXPECT_EQ(Geom2D::getSegmSegmIntersection(out, c.a1, c.a2, c.b1, c.b2), c.crossing) << c.name;
    expectVector(out, c.written ? Vector(c.point.x, c.point.y, 42) : Vector(-7, -7, 42), 1e-4f);
  }
}

TEST(Geom2DIntersectionTest, EdgeFormsUseTheEnds) {
  Drawing d;
  const edge e1 = d.join(d.add(0, 0), d.add(10, 10));
  const edge e2 = d.join(d.add(0, 10), d.add(10, 0));
  const edge e3 = d.join(d.add(20, 0), d.add(20, 10));
  Vector out;
  EXPECT_TRUE(Geom2D::getLineLineIntersection(out, e1, e2, d.graph.get(), d.layout));
  expectVector(out, {5, 5, 0});
  EXPECT_TRUE(Geom2D::getSegmSegmIntersection(out, e1, e2, d.graph.get(), d.layout));
  // The diagonal meets x = 20 at (20, 20), beyond both edges, so the lines intersect and the
  // segments do not.
  EXPECT_TRUE(Geom2D::getLineLineIntersection(out, e1, e3, d.graph.get(), d.layout));
  expectVector(out, {20, 20, 0});
  EXPECT_FALSE(Geom2D::getSegmSegmIntersection(out, e1, e3, d.graph.get(), d.layout));
}

namespace {

// Twice the signed area of the triangle a, b, c, exactly enough in double for floats.
double orientation(const Vector &a, const Vector &b, const Vector &c) {
  // Positive when c lies to the left of the way from a to b: for (0, 0), (10, 0) and (0, 5) it is
  // 10 * 5 = 50. Each coordinate is widened before the subtraction, so nothing is rounded to float
  // on the way.
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

Vector randomPoint(std::mt19937 &random, float extent) {
  std::uniform_real_distribution<float> coordinate(0.f, extent);
  // x is drawn in a statement of its own, ahead of y, so a seed leads to the same points in the
  // same order.
  const float x = coordinate(random);
  return {x, coordinate(random), 0.f};
}

} // namespace

TEST(Geom2DIntersectionTest, SegmentCrossingsAgreeWithOrientationsOnRandomSegments) {
  // The fixed seed makes a failing pair come back on the next run.
  std::mt19937 random(20261222);
  int crossings = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vector a1 = randomPoint(random, 100), a2 = randomPoint(random, 100);
    const Vector b1 = randomPoint(random, 100), b2 = randomPoint(random, 100);
    const double o1 = orientation(a1, a2, b1), o2 = orientation(a1, a2, b2);
    const double o3 = orientation(b1, b2, a1), o4 = orientation(b1, b2, a2);
    // Leave out near-touching and near-parallel pairs, whose answer rounding decides.
    if (std::fabs(o1) < 1 || std::fabs(o2) < 1 || std::fabs(o3) < 1 || std::fabs(o4) < 1) continue;
    // Measured from the origin, the orientation of the two directions is their cross product,
    // which is small for nearly parallel segments.
    if (std::fabs(orientation({0, 0}, a2 - a1, b2 - b1)) < 1) continue;
    // Two segments cross when the ends of each lie on opposite sides of the other. For the
    // diagonals of a square of side 10 the four values are 100, -100, -100 and 100, so both
    // conditions hold.
    const bool expected = (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
    Vector out;
    EXPECT_EQ(Geom2D::getSegmSegmIntersection(out, a1, a2, b1, b2), expected)
        << a1 << a2 << " and " << b1 << b2;
    crossings += expected ? 1 : 0;
  }
  // Makes sure that the random pairs include enough real crossings; with none, always answering
  // false would pass.
  EXPECT_GT(crossings, 100);
}

TEST(Geom2DPolygonTest, PointInPolygonAgreesWithWindingOnRandomStarPolygons) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> radius(5, 50);
  std::uniform_int_distribution<int> corners(3, 30);
  int inside = 0;
  for (int polygonIndex = 0; polygonIndex < 40; ++polygonIndex) {
    // Star-shaped around (60, 60): corners at increasing angles, random distances.
    std::vector<Vector> polygon;
    const int n = corners(random);
    for (int k = 0; k < n; ++k) {
      // Corners at growing angles around one centre cannot make the outline cross itself, and with
      // that winding and counting crossings agree on what is inside.
      const double angle = 2 * pi * k / n;
      const double r = radius(random);
      polygon.emplace_back(static_cast<float>(60 + r * std::cos(angle)),
                           static_cast<float>(60 + r * std::sin(angle)), 0.f);
    }
    for (int pointIndex = 0; pointIndex < 100; ++pointIndex) {
      // The radii keep the polygon between 10 and 110, so points from 0 to 120 fall both inside
      // and all around it.
      const Vector p = randomPoint(random, 120);
      int winding = 0;
      bool nearBorder = false;
      for (int k = 0; k < n; ++k) {
        const Vector &a = polygon[k];
        const Vector &b = polygon[(k + 1) % n];
        // Points on the border are set aside: they do not count as inside for isPointInPolygon,
        // while the winding sum may take them either way.
        if (Geom2D::getPointToLineDistance(p, a, b) < 0.05 && Geom2D::isPointInSegment(p, a, b))
          nearBorder = true;
        const double o = orientation(a, b, p);
        // An edge going up past the point on its right adds one, and an edge going down takes one
        // away. Each edge includes its lower end but not its upper, so a corner level with the
        // point is not counted twice.
        if (a.y <= p.y && b.y > p.y && o > 0) ++winding;
        if (a.y > p.y && b.y <= p.y && o < 0) --winding;
      }
      if (nearBorder) continue;
      EXPECT_EQ(Geom2D::isPointInPolygon(p, polygon), winding != 0)
          << p << " in polygon " << polygonIndex;
      inside += winding != 0 ? 1 : 0;
    }
  }
  EXPECT_GT(inside, 200);
}

// --- Points on lines and segments ----------------------------------------------------

TEST(Geom2DOnLineTest, PointInLineAndInSegment) {
  struct Case {
    Vector p, a, b;
    bool inLine, inSegment;
  };
  // Points less than 0.01 off the line are on it: 0.005 passes, 0.02 does not. Beyond an end, as
  // at (11, 0), only the line test holds. Where both ends coincide, a point 0.005 away is still on
  // the line, but only the very same point is in the segment.
  const Case cases[] = {
      {{5, 0.005f}, {0, 0}, {10, 0}, true, true},   {{5, 0.02f}, {0, 0}, {10, 0}, false, false},
      {{5, -0.0099f}, {0, 0}, {10, 0}, true, true}, {{10, 0}, {0, 0}, {10, 0}, true, true},
      {{0, 0}, {0, 0}, {10, 0}, true, true},        {{11, 0}, {0, 0}, {10, 0}, true, false},
      {{-1, 0}, {0, 0}, {10, 0}, true, false},      {{3, 7}, {3, 0}, {3, 7}, true, true},
      {{3, 7.5f}, {3, 0}, {3, 7}, true, false},     {{2, 2, 50}, {0, 0}, {4, 4}, true, true},
      {{1, 1}, {1, 1}, {1, 1}, true, true},         {{1.005f, 1}, {1, 1}, {1, 1}, true, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Geom2D::isPointInLine(c.p, c.a, c.b), c.inLine) << c.p << " on " << c.a << c.b;
    EXPECT_EQ(Geom2D::isPointInSegment(c.p, c.a, c.b), c.inSegment) << c.p << " on " << c.a << c.b;
  }
}

// The foot and the decision of `projectOnSegment` are those of the projection followed by
// `isPointInSegment`, to the bit, where the shortcuts of its comparisons matter most: feet a
// rounding away from an end (squares that differ where their roots do not), coordinates large
// enough that the foot's own distance from the line nears epsilon, and degenerate segments.
TEST(Geom2DOnLineTest, ProjectOnSegmentIsTheProjectionAndItsTest) {
  const auto expectSame = [](const Vector &p, const Vector &a, const Vector &b) {
    // The two-step result is the reference here, right or wrong; the one-step function has to
    // repeat it.
    const Vector expectedFoot = Geom2D::getPointOnLineProjection(p, a, b);
    const bool expectedIn = Geom2D::isPointInSegment(expectedFoot, a, b);
    Vector foot;
    const bool in = Geom2D::projectOnSegment(p, a, b, foot);
    EXPECT_EQ(in, expectedIn) << p << " on " << a << b;
    // The foot is compared by its bits, so NaN coordinates can match and a zero of the wrong sign
    // is noticed.
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(foot[k]), std::bit_cast<std::uint32_t>(expectedFoot[k]))
          << p << " on " << a << b;
    // Hands back the decision so that the random part can count both outcomes.
    return expectedIn;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Vector cases[][3] = {
      {{5, 5}, {0, 0}, {10, 0}},          {{15, 5}, {0, 0}, {10, 0}},
      {{0, 3}, {0, 0}, {10, 0}},          {{10, -3}, {0, 0}, {10, 0}},
      {{4, 7, 9}, {1, 1, 2}, {1, 1, 2.0001f}}, {{4, 7}, {1, 1}, {1, 1, 5}},
      {{4, 7}, {1, 1}, {1, 1}},           {{5, 5, 99}, {0, 0, 0}, {10, 0, 10}},
      {{nan, 0}, {0, 0}, {10, 0}},        {{5, 5}, {0, nan}, {10, 0}},
      {{inf, 0}, {0, 0}, {10, 0}},        {{5, 5}, {-inf, 0}, {10, 0}},
      {{5, 5}, {0, 0}, {inf, inf}},       {{3e7f, 1e7f}, {1e7f, 1e7f}, {2e7f, 2.5e7f}},
      {{1e-40f, 1e-40f}, {0, 0}, {1e-41f, 3e-41f}},
      // Feet whose own distance from the line rounds to 0.00998 (on it) and to 0.01013 and
      // 0.01025 (off it): the roots decide there.
      {{-0x1.30091ep+19f, 0x1.293b82p+9f}, {-0x1.2fee58p+19f, 0x1.227358p+9f},
       {-0x1.301376p+19f, 0x1.c5a16p+8f}},
      {{0x1.021b84p+19f, 0x1.47801cp+7f}, {0x1.02838ap+19f, 0x1.3cc99ep+8f},
       {0x1.02145ap+19f, -0x1.3b54d4p+7f}},
      {{0x1.76c1ecp+19f, 0x1.79654ap+10f}, {0x1.76e53p+19f, 0x1.1d9f6p+10f},
       {0x1.76a748p+19f, 0x1.93761p+10f}},
      {{-0x1.324d68p+19f, -0x1.4425b2p+12f}, {-0x1.324498p+19f, -0x1.47713ep+12f},
       {-0x1.3251acp+19f, -0x1.3c3aep+12f}},
  };
  for (const auto &c : cases)
    expectSame(c[0], c[1], c[2]);

  std::mt19937 random(20261226);
  std::uniform_real_distribution<float> unit(-1.f, 1.f);
  std::uniform_int_distribution<int> place(0, 4);
  int inSegment = 0, missed = 0;
  // Larger scales mean coarser floats: near 1e7 neighbouring values can be a whole unit apart, far
  // more than the tolerance of 0.01, so the rounded foot itself may miss the line.
  for (const float scale : {1.f, 1e3f, 3e4f, 1e5f, 3e5f, 1e6f, 1e7f}) {
    for (int k = 0; k < 4000; ++k) {
      const Vector centre(scale * unit(random), scale * unit(random));
      // Both ends stay within a hundredth of the scale around the centre, so the segment is short
      // compared with its coordinates and rounding weighs more.
      const Vector a = centre + Vector(unit(random), unit(random)) * (scale * 0.01f);
      const Vector b = centre + Vector(unit(random), unit(random)) * (scale * 0.01f);
      // Along the segment: either end, a float step beyond or before it, or anywhere.
      const float along[] = {0.f, 1.f, -1e-7f * unit(random), 1.f + 1e-7f * unit(random),
                             1.2f * unit(random)};
      const Vector d = b - a;
      // The direction turned by a quarter, with the same length as the segment.
      const Vector normal(-d.y, d.x);
      // Moving along the normal leaves the foot where it was, apart from rounding, so `along`
      // decides whether it falls inside. The offset is at most half the segment's length, to
      // either side.
      const Vector p = a + d * along[place(random)] + normal * (0.5f * unit(random));
      (expectSame(p, a, b) ? inSegment : missed) += 1;
    }
  }
  // Of the 28000 random points, both kinds must turn up often, or one branch of the decision would
  // hardly be exercised.
  EXPECT_GT(inSegment, 5000);
  EXPECT_GT(missed, 5000);
}

// --- Polygons ------------------------------------------------------------------------

TEST(Geom2DPolygonTest, PointInPolygonByCrossings) {
  const std::vector<Vector> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Vector> reversed{{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  // Entirely below 0: the far point stays at the origin.
  const std::vector<Vector> negative{{-30, -30}, {-20, -30}, {-25, -20}};
  // An L shape, whose notch is outside.
  const std::vector<Vector> ell{{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  struct Case {
    std::string name;
    Vector p;
    const std::vector<Vector> *polygon;
    bool inside;
  };
  // The direction in which the corners are listed makes no difference, as the reversed square
  // shows. The notch cases tell the real outline from its bounding box: (7, 7) is within the box
  // of the L but outside the L.
  const Case cases[] = {
      {"below the diagonal", {5, 3}, &square, true},
      {"above the diagonal", {3, 5}, &square, true},
      {"right of it", {15, 5}, &square, false},
      {"left of it", {-5, 5}, &square, false},
      // Level with a vertex, or on the diagonal through one: still inside.
      {"on the diagonal", {5, 5}, &square, true},
      {"on the diagonal, reversed", {5, 5}, &reversed, true},
      {"level with the notch's corner", {2, 4}, &ell, true},
      {"level with a corner, outside", {-5, 10}, &square, false},
      // A point of the border is not inside.
      {"at a vertex", {10, 10}, &square, false},
      {"on an edge", {10, 5}, &square, false},
      {"reversed order", {5, 3}, &reversed, true},
      {"negative polygon", {-25, -26}, &negative, true},
      {"outside negative polygon", {-10, -26}, &negative, false},
      {"in the L", {2, 8}, &ell, true},
      {"in the notch", {7, 7}, &ell, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Geom2D::isPointInPolygon(c.p, *c.polygon), c.inside) << c.name;
  // A polygon without corners contains nothing, not even the origin.
  EXPECT_FALSE(Geom2D::isPointInPolygon(Vector(0, 0), std::vector<Vector>{}));
}

TEST(Geom2DPolygonTest, LocateInPolygonTellsTheBorderApart) {
  using Geom2D::PolygonSide;
  const std::vector<Vector> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // A walk that goes out along a tree and back: the doubled edge counts twice.
  const std::vector<Vector> withTree{{0, 0},    {100, 0},  {100, 100}, {50, 100},
                                     {50, 150}, {50, 100}, {0, 100}};
  struct Case {
    Vector p;
    const std::vector<Vector> *polygon;
    PolygonSide side;
  };
  // The border is exact here, without the 0.01 tolerance used elsewhere: (100.0001, 50) is
  // outside. The tree from (50, 100) to (50, 150) is walked twice, so points on it are border,
  // while (40, 120) beside it stays outside because the two crossings cancel out.
  const Case cases[] = {
      {{40, 40}, &square, PolygonSide::Inside},
      {{100, 100}, &square, PolygonSide::Border},
      {{100, 50}, &square, PolygonSide::Border},
      {{0, 0}, &square, PolygonSide::Border},
      {{100.0001f, 50}, &square, PolygonSide::Outside},
      {{99.9999f, 100}, &square, PolygonSide::Border},
      {{40, 100}, &withTree, PolygonSide::Border},
      {{50, 120}, &withTree, PolygonSide::Border},
      {{40, 120}, &withTree, PolygonSide::Outside},
      {{40, 99}, &withTree, PolygonSide::Inside},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Geom2D::locateInPolygon(c.p, *c.polygon), c.side) << c.p;
}

TEST(Geom2DExactTest, OrientationIsExactWhereDoubleRoundingFails) {
  // Points on one line far from the origin, and the smallest steps off it.
  const Vector a(1e6f, 1e6f), b(3e6f, 3e6f + 2.f);
  // Exactly halfway between a and b: half of the step (2000000, 2000002) is (1000000, 1000001).
  // Floats of this size are 0.125 apart, so the points above and below it are that close to the
  // line.
  const Vector on(2e6f, 2e6f + 1.f);
  const Vector above(2e6f, std::nextafter(2e6f + 1.f, 3e7f));
  const Vector below(2e6f, std::nextafter(2e6f + 1.f, 0.f));
  EXPECT_EQ(Geom2D::orientation(a, b, on), 0);
  EXPECT_EQ(Geom2D::orientation(a, b, above), 1);
  EXPECT_EQ(Geom2D::orientation(a, b, below), -1);
  // Tiny coordinates beside huge ones, where float differences are inexact in double.
  const Vector tiny(1e-30f, 0.f), far(1e20f, 0.f), offLine(5e19f, 1e-30f);
  // 1 stands for a point to the left of the direction from the first to the second, here only
  // 1e-30 above a line of length 1e20.
  EXPECT_EQ(Geom2D::orientation(tiny, far, offLine), 1);
  EXPECT_EQ(Geom2D::orientation(tiny, far, Vector(5e19f, 0.f)), 0);
  // With both ends equal there is no direction, and the result is 0 for any third point of this
  // kind.
  EXPECT_EQ(Geom2D::orientation(a, a, on), 0);
  EXPECT_TRUE(Geom2D::isOnSegmentExactly(on, a, b));
  EXPECT_TRUE(Geom2D::isOnSegmentExactly(a, a, b));
  EXPECT_FALSE(Geom2D::isOnSegmentExactly(above, a, b));
  // One and a half times the step from a to b gives this point, so it is on the line but past b,
  // and the segment test must reject it.
  EXPECT_FALSE(Geom2D::isOnSegmentExactly(Vector(4e6f, 4e6f + 3.f), a, b));
}

TEST(Geom2DPolygonTest, NodeFormsUseTheLayout) {
  Drawing d;
  // A braced list is evaluated from left to right, so the nodes are created and listed in order
  // around the square.
  const std::vector<node> square{d.add(0, 0), d.add(10, 0), d.add(10, 10), d.add(0, 10)};
  const node in = d.add(5, 3);
  const node out = d.add(15, 5);
  EXPECT_TRUE(Geom2D::isPointInPolygon(in, square, d.layout));
  EXPECT_FALSE(Geom2D::isPointInPolygon(out, square, d.layout));
  EXPECT_TRUE(Geom2D::isPointInPolygon(Vector(3, 5), square, d.layout));
  EXPECT_FALSE(Geom2D::isPointInPolygon(in, std::vector<node>{}, d.layout));
  EXPECT_EQ(Geom2D::getPolygonArea(square, d.layout), 100.0);
}

TEST(Geom2DPolygonTest, AreaIsUnsigned) {
  struct Case {
    std::vector<Vector> polygon;
    double area;
  };
  // The order of the corners does not change the sign, so both squares give 100. The right
  // triangle gives 4 * 3 / 2 = 6, and fewer than three corners give 0.
  const Case cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 100.0},
      {{{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 100.0},
      {{{0, 0}, {4, 0}, {0, 3}}, 6.0},
      {{{1, 1}, {5, 5}}, 0.0},
      {{{3, 3}}, 0.0},
      {{}, 0.0},
      // A walk out along a path and back encloses nothing.
      {{{0, 0}, {5, 0}, {5, 5}, {5, 0}}, 0.0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Geom2D::getPolygonArea(c.polygon), c.area);
  // The node form takes the same rounded products in the same order, also where they are
  // inexact.
  const std::vector<Vector> awkward{{0.1f, 3e7f}, {1e-3f, 0.3f}, {7e6f, 1.7f}, {2.5e7f, 9.9e6f}};
  // The square, the single point and a polygon with uneven coordinates go through both forms. The
  // comparison is exact, so a different order of the sums could already show on the last one.
  for (const std::vector<Vector> &polygon : {cases[0].polygon, cases[4].polygon, awkward}) {
    Drawing d;
    std::vector<node> nodes;
    for (const Vector &p : polygon)
      nodes.push_back(d.add(p.x, p.y));
    EXPECT_EQ(Geom2D::getPolygonArea(nodes, d.layout), Geom2D::getPolygonArea(polygon));
  }
}

// --- Gaps between sized nodes and segments -------------------------------------------

TEST(Geom2DGapTest, NodeNodeGapSubtractsHalfTheLargerSides) {
  Drawing d;
  const node a = d.add(0, 0, 4, 2);
  const node b = d.add(10, 0, 2, 6);
  const node c = d.add(3, 4, 8, 8);
  // The larger side of a is 4 and that of b is 6, so the gap is 10 - 2 - 3 = 5. Without sizes,
  // below, it is the plain distance between the centres.
  EXPECT_EQ(Geom2D::getNodeNodeDist(a, b, d.layout, d.sizes), 5.0);
  EXPECT_EQ(Geom2D::getNodeNodeDist(a, b, d.layout, nullptr), 10.0);
  // The centres are 5 apart and the halves are 2 and 4, so the gap is -1. It is not cut off at 0,
  // and a negative value means overlap.
  EXPECT_EQ(Geom2D::getNodeNodeDist(a, c, d.layout, d.sizes), 5.0 - 2.0 - 4.0);
}

TEST(Geom2DGapTest, NodeEdgeGapMeasuresOnlyFeetOnTheSegment) {
  Drawing d;
  const node s = d.add(0, 0);
  const node t = d.add(10, 0);
  const edge e = d.join(s, t);
  struct Case {
    std::string name;
    Vector position;
    bool sized;
    double gap;
  };
  // A 2 by 2 node takes 1 off its distance, so 3 becomes 2, and 0.5 becomes -0.5. If the foot lies
  // beyond an end there is no gap to report, even with the end close by; a foot exactly on the end
  // still counts.
  const Case cases[] = {
      {"above the middle", {5, 3}, true, 2.0},
      {"without sizes", {5, 3}, false, 3.0},
      {"below", {5, -3}, true, 2.0},
      {"foot beyond the target", {15, 3}, true, noDistance},
      {"foot before the source", {-0.5f, 3}, false, noDistance},
      {"foot on the target", {10, 3}, true, 2.0},
      {"overlapping", {5, 0.5f}, true, -0.5},
  };
  for (const Case &c : cases) {
    const node n = d.add(c.position.x, c.position.y, 2, 2);
    EXPECT_EQ(Geom2D::getNodeEdgeDist(d.graph.get(), n, e, d.layout, c.sized ? d.sizes : nullptr),
              c.gap)
        << c.name;
  }
  // An end of the edge has gap 0 by rule. Subtracting its half side from a distance of 0 would
  // give -0.5 with these sizes.
  EXPECT_EQ(Geom2D::getNodeEdgeDist(d.graph.get(), s, e, d.layout, d.sizes), 0.0);
  EXPECT_EQ(Geom2D::getNodeEdgeDist(d.graph.get(), t, e, d.layout, nullptr), 0.0);
}

TEST(Geom2DGapTest, SmallestGaps) {
  Drawing single;
  single.add(0, 0);
  // One node makes no pair, so the minimum keeps its starting value.
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(single.graph.get(), single.layout, single.sizes),
            noDistance);
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(single.graph.get(), single.layout, single.sizes),
            noDistance);

  Drawing d;
  const node s = d.add(0, 0, 2, 2);
  const node t = d.add(10, 0, 2, 2);
  d.join(s, t);
  // 10 between the centres, less 1 for each node.
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(d.graph.get(), d.layout, d.sizes), 8.0);
  // The only node is an end of the only edge.
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(d.graph.get(), d.layout, d.sizes), noDistance);
  d.add(4, 5, 2, 2);
  d.add(6, -3, 4, 4);
  d.add(30, 1, 2, 2);
  // The node at (4, 5) gives 5 - 1 = 4 and the one at (6, -3) gives 3 - 2 = 1. The foot of the one
  // at (30, 1) is off the edge, so it does not take part. Without sizes the smallest is 3.
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(d.graph.get(), d.layout, d.sizes), 1.0);
  EXPECT_EQ(Geom2D::getMinNodeEdgeDist(d.graph.get(), d.layout, nullptr), 3.0);
  // The closest centres are (6, -3) and (10, 0), with steps of 4 and 3. With sizes the same pair
  // wins with 5 - 2 - 1 = 2.
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(d.graph.get(), d.layout, nullptr), 5.0);
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(d.graph.get(), d.layout, d.sizes), 2.0);
}

TEST(Geom2DGapTest, NaNGapsNeverBecomeTheMinimum) {
  Drawing d;
  d.add(0, 0);
  d.add(std::numeric_limits<float>::quiet_NaN(), 0);
  d.add(3, 4);
  // Two of the three pairs involve the NaN node; the remaining one, with steps of 3 and 4, gives
  // 5. A NaN kept as the smallest gap so far would make each later comparison false and hide it.
  EXPECT_EQ(Geom2D::getMinNodeNodeDist(d.graph.get(), d.layout, nullptr), 5.0);
}
