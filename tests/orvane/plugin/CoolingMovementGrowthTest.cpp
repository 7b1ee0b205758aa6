// The steps of the main cycle that turn forces into motion and change the run over time:
// cooling, the move step, the write-back of bends, the centre of gravity, node growth,
// and the re-segmenting pass over the bendable edges.
#include "Orvane.h"

#include <orvane/OrvaneData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A small drawing and the run state built on it, with the result property as its layout.
class RunState : public ::testing::Test {
protected:
  // Places the node in the result layout, which build then hands to the run state. The tests add
  // their nodes and edges before calling build.
  grv::node addNode(float x, float y, float z = 0) {
    grv::node n = graph->addNode();
    layout->setNodeValue(n, grv::Coord(x, y, z));
    return n;
  }
  // Replaces the run state of an earlier call, which ends the life of references taken from it.
  // The fixture keeps ownership of the object returned.
  OrvaneData &build(double delta = 10, double gamma = 10,
                    grv::BooleanProperty *bendable = nullptr) {
    data = std::make_unique<OrvaneData>(graph.get(), layout, sizes, delta, gamma, nullptr, bendable,
                                        nullptr);
    return *data;
  }
  // Needs a preceding build, as data is null until then.
  SNodeData &record(grv::node n) { return *data->sNodeData.at(n); }

  // The order of these members matters. The two properties are fetched from the graph, so it must
  // be initialised first, and data, which works on the graph, is destroyed before it because
  // members are destroyed in reverse order.
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("result");
  grv::SizeProperty *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  std::unique_ptr<OrvaneData> data;
  // Holds no run of its own here: the tests call single steps on it and pass the run state in.
  Orvane orvane{nullptr};
};

TEST_F(RunState, CoolingFollowsTheTemperatureAndClearsEveryNode) {
  sizes->setAllNodeValue(grv::Size(1, 1, 1));
  grv::node a = addNode(0, 0), b = addNode(30, 0);
  graph->addEdge(a, b);
  build(10);
  // With delta 10 the rows fit a movement limit of 50 times the temperature, an attraction
  // exponent of 0.4 + 0.6 times it and a repulsion exponent of 5 − 3 times it. Step 270 of 300
  // leaves 0.1 and so gives 5, 0.46 and 4.7.
  struct Row {
    int i;
    double temperature, maxMovement, attraction, repulsion;
  };
  for (const Row &row :
       {Row{0, 1, 50, 1.0, 2.0}, Row{150, 0.5, 25, 0.7, 3.5}, Row{270, 0.1, 5, 0.46, 4.7}}) {
    SCOPED_TRACE(row.i);
    // A force on one node and a changed limit on the other are put back before each cooling, so
    // that a row cannot pass on values reset by the row before.
    record(a).force = grv::Vector(1, 2, 3);
    record(b).maxMovements[3] = 0.5;
    data->setTemperature(row.i, 300);
    EXPECT_DOUBLE_EQ(data->temperature, row.temperature);
    EXPECT_NEAR(data->maxMovement, row.maxMovement, 1e-12);
    EXPECT_NEAR(data->attractionExponent, row.attraction, 1e-12);
    EXPECT_NEAR(data->repulsionExponent, row.repulsion, 1e-12);
    for (grv::node n : {a, b}) {
      EXPECT_EQ(record(n).force, grv::Vector(0, 0, 0));
      for (double limit : record(n).maxMovements)
        EXPECT_DOUBLE_EQ(limit, data->maxMovement);
    }
  }
}

struct MoveCase {
  const char *name;
  grv::Vector force;
  int sector;        // the sector whose limit is set to `limit`
  double limit;      // the other sectors keep 100
  grv::Vector moved; // the expected displacement
};

// Names the case in test listings, rather than dumping its bytes.
void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }

// Adds parameters to the existing fixture by way of WithParamInterface, since RunState already
// derives from the plain Test class.
class MoveStep : public RunState, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveStep, CutsTheForceToItsSectorLimit) {
  const MoveCase &c = GetParam();
  // Starts away from the origin with three different coordinates, so that a position overwritten
  // by the displacement, or a lost z, would show.
  grv::node n = addNode(5, 6, 2);
  build();
  SNodeData &r = record(n);
  // The other sectors get a wide limit, so a force assigned to the wrong sector would go uncut and
  // miss the expected displacement.
  for (double &limit : r.maxMovements)
    limit = 100;
  r.maxMovements[c.sector] = c.limit;
  r.force = c.force;
  orvane.moveNodes(*data);
  // The move is read from the result layout without a call to returnCurrentLayout, so moveNodes
  // has to update the graph's own nodes there directly.
  const grv::Coord p = layout->getNodeValue(n);
  EXPECT_FLOAT_EQ(p.x, 5 + c.moved.x);
  EXPECT_FLOAT_EQ(p.y, 6 + c.moved.y);
  EXPECT_FLOAT_EQ(p.z, 2 + c.moved.z);
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The sectors fit steps of 45 degrees from the positive x axis: (3, 4) at about 53 degrees is in
// sector 1, (−2, 0) in sector 4. Cutting keeps the direction, so length 5 with limit 2.5 halves
// the force to (1.5, 2). Length is measured in the plane: (6, 0, 8) with limit 3 moves by 3, where
// a spatial length of 10 would give 1.8. An angle just below a full turn must not select a ninth
// sector.
INSTANTIATE_TEST_SUITE_P(
    Orvane, MoveStep,
    ::testing::Values(MoveCase{"CutToTheLimit", {3, 4, 0}, 1, 2.5, {1.5, 2, 0}},
                      MoveCase{"WithinTheLimit", {3, 4, 0}, 1, 10, {3, 4, 0}},
                      MoveCase{"ZeroWithinTolerance", {0.0003f, 0, 0}, 0, 100, {0, 0, 0}},
                      MoveCase{"TooShortToMove", {0.0009f, 0, 0}, 0, 100, {0, 0, 0}},
                      MoveCase{"FullTurnIsSectorZero", {1, -1e-17f, 0}, 0, 0.5, {0.5, 0, 0}},
                      MoveCase{"ZStaysPut", {6, 0, 8}, 0, 3, {3, 0, 0}},
                      MoveCase{"ZeroLimitHolds", {-2, 0, 0}, 4, 0, {0, 0, 0}},
                      MoveCase{"NegativeLimitHolds", {-2, 0, 0}, 4, -1, {0, 0, 0}},
                      MoveCase{"InfiniteForceHolds", {inf, 1, 0}, 0, 5, {0, 0, 0}},
                      MoveCase{"NaNForceHolds", {nan, 1, 0}, 0, 5, {0, 0, 0}}),
    [](const auto &param) { return std::string(param.param.name); });

struct GrowthCase {
  const char *name;
  double delta; // at temperature 0.5 the room is 2.5 * delta
  float expected;
  bool grown;
};

// Names the case in test listings, rather than dumping its bytes.
void PrintTo(const GrowthCase &c, std::ostream *os) { *os << c.name; }

class NodeGrowth : public RunState, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(NodeGrowth, GrowsAsASquareWithinScheduleAndRoom) {
  const GrowthCase &c = GetParam();
  grv::node n = addNode(0, 0);
  // Width and height differ on purpose: the node still has to grow with equal sides, while its z
  // stays as it was.
  sizes->setNodeValue(n, grv::Size(10, 4, 1));
  build(c.delta);
  // Has to come before expandNodes, because it sets both the temperature for the schedule and the
  // movement limits that make up the room.
  data->setTemperature(150, 300);
  // The current sizes belong to the segmented graph, whose nodes include the dummy nodes of bent
  // edges as well as the graph's own.
  grv::SizeProperty current(data->segmentedGraph, "");
  current.setAllNodeValue(grv::Size(2, 2, 1));
  EXPECT_EQ(orvane.expandNodes(*data, &current), c.grown);
  const grv::Size s = current.getNodeValue(n);
  EXPECT_NEAR(s.x, c.expected, 1e-5);
  EXPECT_NEAR(s.y, c.expected, 1e-5);
  EXPECT_EQ(s.z, 1.f);
}

INSTANTIATE_TEST_SUITE_P(Orvane, NodeGrowth,
                         ::testing::Values(GrowthCase{"ScheduleBinds", 1.2, 7, true},
                                           GrowthCase{"RoomBinds", 0.4, 3.9f, false},
                                           GrowthCase{"LittleRoomHoldsBack", 0.04, 2.19f, false},
                                           // Without any room a node cannot grow however
                                           // often iterations are repeated.
                                           GrowthCase{"NoRoomHoldsNothingBack", 0, 2, true}),
                         [](const auto &param) { return std::string(param.param.name); });

TEST_F(RunState, DummyNodeGrowsToItsFullSizeWhenCool) {
  grv::node a = addNode(0, 0), b = addNode(100, 0);
  grv::edge e = graph->addEdge(a, b);
  // The single bend is what gives the edge a dummy node when the run state is built.
  layout->setEdgeValue(e, {grv::Coord(50, 40, 0)});
  // With delta 100 and temperature 0.1 the movement limit is 50, so room does not restrict the
  // dummy's growth.
  build(100);
  data->setTemperature(270, 300);
  grv::SizeProperty current(data->segmentedGraph, "");
  current.setAllNodeValue(initialSize);
  orvane.expandNodes(*data, &current);
  const grv::node dummy = data->oEdgeData.at(e)->dummyNodes.front();
  EXPECT_EQ(current.getNodeValue(dummy), grv::Size(1, 1, 1));
}

TEST_F(RunState, WritesDummyPositionsBackAsFlatBends) {
  grv::node a = addNode(0, 0), b = addNode(10, 0);
  grv::edge bent = graph->addEdge(a, b);
  grv::edge straight = graph->addEdge(b, a);
  layout->setEdgeValue(bent, {grv::Coord(2, 5, 0), grv::Coord(8, 5, 0)});
  build();
  const auto &dummies = data->oEdgeData.at(bent)->dummyNodes;
  ASSERT_EQ(dummies.size(), 2u);
  // The z of 7 must not reach the bends, which are written back with z 0.
  data->segmentedLayout->setNodeValue(dummies.front(), grv::Coord(1, 2, 7));
  data->segmentedLayout->setNodeValue(dummies.back(), grv::Coord(3, 4, 7));
  // Set after the build, so the run state has no dummy node for this bend. Writing back has to
  // clear it, because an edge without dummies is drawn straight.
  layout->setEdgeValue(straight, {grv::Coord(9, 9, 9)});
  orvane.returnCurrentLayout(*data);
  const std::vector<grv::Coord> bends = layout->getEdgeValue(bent);
  ASSERT_EQ(bends.size(), 2u);
  EXPECT_EQ(bends[0].x, 1.f);
  EXPECT_EQ(bends[0].y, 2.f);
  EXPECT_EQ(bends[0].z, 0.f);
  EXPECT_EQ(bends[1].x, 3.f);
  EXPECT_EQ(bends[1].y, 4.f);
  EXPECT_EQ(bends[1].z, 0.f);
  EXPECT_TRUE(layout->getEdgeValue(straight).empty());
}

// Each coordinate sums to 3 over three nodes, which gives exactly 1. The z coordinate takes part
// here, unlike in the move step.
TEST_F(RunState, GravityCentreIsTheMeanOfAllPositions) {
  addNode(0, 0, 0);
  addNode(3, 0, 0);
  addNode(0, 3, 3);
  build();
  orvane.refreshGravCentre(*data);
  EXPECT_EQ(data->gravCentre, grv::Vector(1, 1, 1));
}

// With no nodes a plain mean would divide zero by zero and give NaN, so this case needs a finite
// result of its own.
TEST_F(RunState, GravityCentreOfAnEmptyGraphIsFinite) {
  build();
  orvane.refreshGravCentre(*data);
  EXPECT_TRUE(std::isfinite(data->gravCentre.x));
  EXPECT_TRUE(std::isfinite(data->gravCentre.y));
}

// Only bendable chains are re-segmented: both chains below have a dummy node whose
// neighbours are close, but only the bendable one loses it.
TEST_F(RunState, ResegmentsOnlyBendableEdges) {
  sizes->setAllNodeValue(grv::Size(1, 1, 1));
  // The two chains have the same shape, one shifted by 20 in y, so the bendable flag is the
  // difference that decides the outcome.
  grv::node a = addNode(0, 0), b = addNode(4, 0), c = addNode(0, 20), d = addNode(4, 20);
  grv::edge flexible = graph->addEdge(a, b);
  grv::edge rigid = graph->addEdge(c, d);
  layout->setEdgeValue(flexible, {grv::Coord(2, 1, 0)});
  layout->setEdgeValue(rigid, {grv::Coord(2, 21, 0)});
  auto *bendable = graph->getProperty<grv::BooleanProperty>("bendable");
  bendable->setEdgeValue(flexible, true);
  build(10, 10, bendable);
  data->setTemperature(0, 300);
  // Copied into a vector before the pass, so that later changes to the chain cannot alter the
  // reference.
  const std::vector<grv::node> rigidDummies(data->oEdgeData.at(rigid)->dummyNodes.begin(),
                                            data->oEdgeData.at(rigid)->dummyNodes.end());
  orvane.refreshFlexibleEdges(*data);
  EXPECT_TRUE(data->oEdgeData.at(flexible)->dummyNodes.empty());
  // Once the dummy is gone, a single segment joins the two end nodes directly.
  EXPECT_EQ(data->oEdgeData.at(flexible)->segments.size(), 1u);
  const std::vector<grv::node> after(data->oEdgeData.at(rigid)->dummyNodes.begin(),
                                     data->oEdgeData.at(rigid)->dummyNodes.end());
  EXPECT_EQ(after, rigidDummies);
}

} // namespace
