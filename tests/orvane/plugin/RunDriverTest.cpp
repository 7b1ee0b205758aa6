// The run driver seen from the host: parameters and their fallbacks, the copy into the
// result, progress reports and comments, roll-backs, stop and cancel, timing values.
#include "Drawings.h"
#include "PluginTestSupport.h"

#include <grevel/Plugin.h>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using orvane_test::loadErrors;
using orvane_test::orvaneLoaded;
using orvane_test::runOrvane;
using orvane_test::ScriptedProgress;

// Exact comparison of all three components; `Vector`'s own == has a tolerance.
bool same(const grv::Coord &a, const grv::Coord &b) {
  // With plain float comparison a NaN component makes a point differ even from itself, so a layout
  // with NaN in it cannot pass as equal to anything, its own copy included.
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool same(const std::vector<grv::Coord> &a, const std::vector<grv::Coord> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

class OrvaneRun : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(orvaneLoaded()) << loadErrors();
    auto drawing = drawings::triangulation(8, 7, 30);
    drawings::addBends(*drawing, 0.5, 2, 8);
    use(std::move(drawing));
  }

  // Takes `drawing` as the graph of the test; its bends get a z of their own, to see
  // which bends the result holds.
  void use(std::unique_ptr<grv::Graph> drawing) {
    graph = std::move(drawing);
    auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
    for (grv::edge e : graph->edges()) {
      std::vector<grv::Coord> bends = view->getEdgeValue(e);
      // The plug-in writes bends at z 0, so 3 marks a bend as one of the initial drawing.
      // `bendsEqual` with `initial` can then tell an untouched bend from a written one even if x
      // and y agree.
      for (auto &b : bends)
        b.z = 3;
      view->setEdgeValue(e, bends);
    }
    // A separate property, so the snapshot stays as it is when a run writes into "viewLayout"
    // itself. It and `result` are tied to one graph and have to be renewed whenever that graph is
    // replaced.
    initial = std::make_unique<grv::LayoutProperty>(graph.get());
    *initial = *view;
    result = graph->getProperty<grv::LayoutProperty>("result");
  }

  bool positionsEqual(const grv::LayoutProperty &a, const grv::LayoutProperty &b) {
    for (grv::node n : graph->nodes())
      if (!same(a.getNodeValue(n), b.getNodeValue(n))) return false;
    return true;
  }
  bool bendsEqual(const grv::LayoutProperty &a, const grv::LayoutProperty &b) {
    for (grv::edge e : graph->edges())
      if (!same(a.getEdgeValue(e), b.getEdgeValue(e))) return false;
    return true;
  }

  // Members are destroyed in reverse order, so `initial`, which was built on the graph, goes
  // before the graph does.
  std::unique_ptr<grv::Graph> graph;
  std::unique_ptr<grv::LayoutProperty> initial;
  grv::LayoutProperty *result = nullptr;
  std::string error;
};

TEST_F(OrvaneRun, WithoutDataSetLaysOutViewLayoutWithTheDefaults) {
  // A drawing whose nodes keep up with their growth, so that the 300 iterations stay few.
  use(drawings::triangulation(8, 13, 25));
  ScriptedProgress progress;
  ASSERT_TRUE(runOrvane(*graph, *result, nullptr, &progress, error)) << error;
  EXPECT_EQ(progress.comments.back(), "Orvane: layout calculated. (300 iterations)");
  // Iterations count from 0, so the last one is number 299; the report of 300 is the closing one,
  // made after the cycle.
  EXPECT_EQ(progress.steps.back(), 300u);
  for (unsigned maxStep : progress.maxSteps)
    EXPECT_EQ(maxStep, 300u);
  EXPECT_FALSE(positionsEqual(*result, *initial));
  // The initial layout is only read.
  EXPECT_TRUE(positionsEqual(*graph->getProperty<grv::LayoutProperty>("viewLayout"), *initial));
  EXPECT_TRUE(bendsEqual(*graph->getProperty<grv::LayoutProperty>("viewLayout"), *initial));
}

TEST_F(OrvaneRun, GivesNodesTheUsualSizeWhenTheGraphHasNoSizes) {
  auto bare = grv::newGraph();
  auto *view = bare->getProperty<grv::LayoutProperty>("viewLayout");
  std::vector<grv::node> nodes;
  for (int i = 0; i < 4; ++i) {
    nodes.push_back(bare->addNode());
    // Remainder and integer quotient place the four nodes on a square of side 0.5: 0 to 3 give (0,
    // 0), (0.5, 0), (0, 0.5) and (0.5, 0.5).
    view->setNodeValue(nodes.back(), grv::Coord(0.5f * static_cast<float>(i % 2),
                                                0.5f * static_cast<float>(i / 2), 0));
  }
  bare->addEdge(nodes[0], nodes[1]);
  bare->addEdge(nodes[1], nodes[3]);
  grv::LayoutProperty start(bare.get());
  start = *view;
  auto *laidOut = bare->getProperty<grv::LayoutProperty>("result");
  grv::DataSet parameters;
  parameters.set("nb iterations", 20u);
  ASSERT_TRUE(runOrvane(*bare, *laidOut, &parameters, nullptr, error)) << error;
  // The test itself sets no sizes, so the property is looked up after the run. The size 1 found
  // here is also what the overlap is measured with, for the start and for the result.
  auto *sizes = dynamic_cast<grv::SizeProperty *>(bare->propertyByName("viewSize"));
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->getNodeValue(nodes[0]), grv::Size(1, 1, 1));
  // Nodes of size 1 half a unit apart overlap, and repel each other.
  EXPECT_GT(drawings::boxOverlap(*bare, start, *sizes), 0);
  EXPECT_EQ(drawings::boxOverlap(*bare, *laidOut, *sizes), 0);
}

// Nodes move in the plane only. A bend lifted off it (a bend "x,y,z" of a file) once drove
// its dummy node and the nodes near it apart in z ever faster: to 1e34 here, to infinity in
// drawings much like it.
TEST_F(OrvaneRun, NodesAndBendsOffThePlaneMoveInThePlaneAndStayFinite) {
  auto drawing = grv::newGraph();
  auto *view = drawing->getProperty<grv::LayoutProperty>("viewLayout");
  // Seven nodes lie at z 0 and the last at z 2. Nodes are numbered from 0 in the order they are
  // added, so the edge below joins the third place, (-90.6, 2.6), to the fourth, (-81, -47.2).
  const float places[][3] = {{79.1f, 41.6f, 0}, {-81.4f, 41.7f, 0}, {-90.6f, 2.6f, 0},
                             {-81, -47.2f, 0},  {-37.1f, -12.8f, 0}, {-8.5f, -42.5f, 0},
                             {25.8f, -29.5f, 0}, {0, 0, 2}};
  for (const auto &p : places)
    view->setNodeValue(drawing->addNode(), grv::Coord(p[0], p[1], p[2]));
  const grv::edge bent = drawing->addEdge(grv::node(2), grv::node(3));
  use(std::move(drawing));
  // Set after `use`, which would have put the bend at z 3, and followed by a new snapshot, as the
  // one `use` took lacks this bend. `view` is still valid: moving the pointer hands over ownership
  // without moving the graph.
  view->setEdgeValue(bent, {grv::Coord(-96.6f, -25, 9)});
  *initial = *view;
  ASSERT_TRUE(runOrvane(*graph, *result, nullptr, nullptr, error)) << error;
  EXPECT_TRUE(drawings::allFinite(*graph, *result));
  EXPECT_FALSE(positionsEqual(*result, *initial));
  // Each node keeps its own height, 2 for the last one, whereas the bend comes down from 9 to 0.
  // `at(0)` throws if the bend is gone, instead of reading past the end.
  for (grv::node n : graph->nodes())
    EXPECT_EQ(result->getNodeValue(n).z, initial->getNodeValue(n).z);
  EXPECT_EQ(result->getEdgeValue(bent).at(0).z, 0.f);
}

TEST_F(OrvaneRun, ReportsCommentsInOrderAndStoresThreeTimingValues) {
  grv::DataSet parameters;
  parameters.set("nb iterations", 40u);
  ScriptedProgress progress;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;

  ASSERT_GE(progress.comments.size(), 3u);
  EXPECT_EQ(progress.comments[0], "Orvane: preprocessing.");
  EXPECT_EQ(progress.comments[1], "Orvane: starting main cycle.");
  EXPECT_EQ(progress.comments.back(), "Orvane: layout calculated. (40 iterations)");
  const std::regex iteration("Orvane: iteration ([0-9]+) of 40");
  // Covers the comments between the first two and the last. Writing `i + 1 < size()` avoids
  // subtracting from an unsigned size. `regex_match` needs the whole comment to fit, and the
  // number must be a multiple of ten.
  for (std::size_t i = 2; i + 1 < progress.comments.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(progress.comments[i], match, iteration)) << progress.comments[i];
    EXPECT_EQ(std::stoi(match[1]) % 10, 0);
  }
  EXPECT_EQ(progress.steps.back(), 40u);

  double preproc = -1, cycle = -1, total = -1;
  ASSERT_TRUE(parameters.get("PreprocTime", preproc));
  ASSERT_TRUE(parameters.get("MainCycleTime", cycle));
  ASSERT_TRUE(parameters.get("TotalTime", total));
  EXPECT_GE(preproc, 0);
  EXPECT_GE(cycle, 0);
  EXPECT_NEAR(total, preproc + cycle, 1e-9);
}

TEST_F(OrvaneRun, ZeroIterationsCopiesTheLayoutWithFlatBends) {
  grv::DataSet parameters;
  parameters.set("nb iterations", 0u);
  ScriptedProgress progress;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  // No iteration is made, so the single report is the closing one, with 0 as both step and
  // maximum. The run still counts as complete: it stores its timings and copies the bends with z 3
  // turned to 0.
  EXPECT_EQ(progress.steps, std::vector<unsigned>{0u});
  EXPECT_EQ(progress.maxSteps, std::vector<unsigned>{0u});
  EXPECT_EQ(progress.comments.back(), "Orvane: layout calculated. (0 iterations)");
  EXPECT_TRUE(parameters.exists("PreprocTime"));
  EXPECT_TRUE(parameters.exists("MainCycleTime"));
  EXPECT_TRUE(parameters.exists("TotalTime"));
  EXPECT_TRUE(positionsEqual(*result, *initial));
  for (grv::edge e : graph->edges()) {
    std::vector<grv::Coord> flat = initial->getEdgeValue(e);
    for (auto &b : flat)
      b.z = 0;
    EXPECT_TRUE(same(result->getEdgeValue(e), flat));
  }
}

TEST_F(OrvaneRun, ReadsLayoutAndSizesFromTheDataSetAndNeverChangesThem) {
  auto *start = graph->getProperty<grv::LayoutProperty>("start");
  *start = *initial;
  for (grv::node n : graph->nodes()) {
    grv::Coord p = start->getNodeValue(n);
    // Moves the nodes 1000 to the right of "viewLayout" and leaves the bends alone. The mean x
    // checked at the end tells the two sources apart, since a start from "viewLayout" would put it
    // about 1000 lower.
    start->setNodeValue(n, grv::Coord(p.x + 1000, p.y, p.z));
  }
  grv::LayoutProperty startCopy(graph.get());
  startCopy = *start;
  grv::SizeProperty sizes(graph.get());
  sizes.setAllNodeValue(grv::Size(2, 2, 1));
  grv::DataSet parameters;
  parameters.set("initial layout", start);
  parameters.set("size", &sizes);
  parameters.set("nb iterations", 20u);
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, nullptr, error)) << error;
  EXPECT_TRUE(positionsEqual(*start, startCopy));
  EXPECT_TRUE(bendsEqual(*start, startCopy));
  // The run started from "start", far from "viewLayout".
  double meanX = 0;
  for (grv::node n : graph->nodes())
    meanX += result->getNodeValue(n).x;
  EXPECT_GT(meanX / graph->nodeCount(), 500);
}

TEST_F(OrvaneRun, WorksDirectlyOnTheResultWhenItIsTheInitialLayout) {
  auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::DataSet parameters;
  parameters.set("initial layout", view);
  parameters.set("nb iterations", 30u);
  // Source and target are one property here, so the comparisons below need `initial` as the record
  // of the drawing before the run.
  ASSERT_TRUE(runOrvane(*graph, *view, &parameters, nullptr, error)) << error;
  EXPECT_FALSE(positionsEqual(*view, *initial));
  EXPECT_TRUE(drawings::allFinite(*graph, *view));
  EXPECT_EQ(drawings::crossingPairs(*graph, *view, nullptr),
            drawings::crossingPairs(*graph, *initial, nullptr));
}

// With "delta" 0 no node has room to grow, so every tenth-iteration block finds the
// nodes behind their schedule: each block rolls back ten times and is passed the
// eleventh time.
TEST_F(OrvaneRun, RollsBackTenTimesAtTheFirstBlockWhileNodesCannotGrow) {
  grv::DataSet parameters;
  // So little room that no node keeps up with its growth.
  parameters.set("delta", 1e-4);
  ScriptedProgress progress;
  progress.stopStep = 11;
  progress.answer = grv::ProgressState::Stop;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  // Steps 0 to 9 are reported once, then ten more times after roll-backs, then 10 and 11 follow:
  // 10 + 100 + 2 = 112 reports. Step 11 lies beyond the block, so the stop cannot come before the
  // roll-backs are over.
  ASSERT_EQ(progress.steps.size(), 10u + 10u * 10u + 2u);
  const std::vector<unsigned> firstSteps(progress.steps.begin(), progress.steps.begin() + 12);
  EXPECT_EQ(firstSteps, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
  for (unsigned maxStep : progress.maxSteps)
    EXPECT_EQ(maxStep, 300u);
  for (std::size_t i = 2; i < 12; ++i)
    EXPECT_EQ(progress.comments.at(i), "Orvane: iteration 0 of 300");
  // The eleventh arrival at iteration 10 moves on.
  EXPECT_EQ(progress.steps.at(110), 10u);
  // Comments 0 and 1 belong to the start. Step 0 is reported eleven times but only ten comments
  // name iteration 0, at indices 2 to 11, so the opening pass adds none; iteration 10 comes next,
  // at index 12.
  EXPECT_EQ(progress.comments.at(12), "Orvane: iteration 10 of 300");
}

TEST_F(OrvaneRun, EveryBlockRollsBackTenTimesAndTheCycleStillEnds) {
  grv::DataSet parameters;
  parameters.set("delta", 1e-4);
  parameters.set("nb iterations", 30u);
  ScriptedProgress progress;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  // 30 iterations, the blocks at 10 and 20 with ten roll-backs of ten iterations each,
  // and the final report; the data set tells them all.
  EXPECT_EQ(progress.steps.size(), 30u + 2u * 10u * 10u + 1u);
  // The end itself is no block. The reports come to 30 + 200 + 1 = 231 but "iterations made" to
  // 230, as the closing report is not an iteration.
  EXPECT_EQ(progress.steps.back(), 30u);
  unsigned made = 0;
  EXPECT_TRUE(parameters.get("iterations made", made));
  EXPECT_EQ(made, 30u + 2u * 10u * 10u);
  EXPECT_TRUE(drawings::allFinite(*graph, *result));
}

TEST_F(OrvaneRun, StopAtIterationFiveKeepsThatLayoutWithTheInitialBends) {
  grv::DataSet parameters;
  ScriptedProgress progress;
  progress.stopStep = 5;
  progress.answer = grv::ProgressState::Stop;
  grv::LayoutProperty atFive(graph.get());
  // `onReport` runs before the answer is given, so the copy holds the layout as it was when the
  // stop was asked for; the comparison below shows that no node moves afterwards.
  progress.onReport = [&](unsigned step) {
    if (step == 5) atFive = *result;
  };
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  EXPECT_EQ(progress.steps.back(), 5u);
  EXPECT_TRUE(parameters.empty()) << "no timing value after a stop";
  EXPECT_TRUE(positionsEqual(*result, atFive));
  EXPECT_FALSE(positionsEqual(*result, *initial));
  // The first block is at iteration 10, so at 5 the nodes have moved while the bends still have
  // their z of 3.
  EXPECT_TRUE(bendsEqual(*result, *initial));
  EXPECT_NE(progress.comments.back(), "Orvane: layout calculated. (300 iterations)");
}

TEST_F(OrvaneRun, CancelAtIterationFiveFails) {
  grv::DataSet parameters;
  ScriptedProgress progress;
  progress.stopStep = 5;
  progress.answer = grv::ProgressState::Cancel;
  // Cancel differs from Stop in what the caller gets, false instead of true; in both cases no
  // timings are stored and the bends stay as they were.
  EXPECT_FALSE(runOrvane(*graph, *result, &parameters, &progress, error));
  EXPECT_EQ(progress.steps.back(), 5u);
  EXPECT_TRUE(parameters.empty());
  EXPECT_TRUE(bendsEqual(*result, *initial));
}

TEST_F(OrvaneRun, StopAfterABlockKeepsTheBendsWrittenThere) {
  grv::DataSet parameters;
  ScriptedProgress progress;
  // Step 15 falls between the blocks at 10 and 20, so bends have been written by the time the stop
  // comes. Their z is then 0 instead of 3, and their number per edge is unchanged, as no edge is
  // given as bendable.
  progress.stopStep = 15;
  progress.answer = grv::ProgressState::Stop;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  bool someBend = false;
  for (grv::edge e : graph->edges()) {
    const auto &bends = result->getEdgeValue(e);
    EXPECT_EQ(bends.size(), initial->getEdgeValue(e).size());
    for (const auto &b : bends) {
      EXPECT_EQ(b.z, 0.f);
      someBend = true;
    }
  }
  EXPECT_TRUE(someBend);
}

TEST_F(OrvaneRun, RunsWithASilentReporterWhenGivenNone) {
  grv::DataSet parameters;
  parameters.set("nb iterations", 20u);
  // The context is filled in by hand, so the null reporter goes to the factory without
  // `applyPropertyAlgorithm` in between.
  grv::PluginContext context{graph.get(), &parameters, nullptr, result};
  auto plugin = grv::PluginLister::instance().createPlugin("Orvane", &context);
  auto *algorithm = dynamic_cast<grv::Algorithm *>(plugin.get());
  ASSERT_NE(algorithm, nullptr);
  EXPECT_TRUE(algorithm->run());
  EXPECT_TRUE(parameters.exists("TotalTime"));
  EXPECT_FALSE(positionsEqual(*result, *initial));
}

// Without a planar drawing the faces, and so the edges each node must respect, are
// unknown: the run ends at once with the reason, and lays nothing out.
TEST_F(OrvaneRun, EndsWithTheReasonWhenTheDrawingCannotBeMadePlanar) {
  auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  view->setNodeValue(graph->oneNode(), grv::Coord(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  grv::DataSet parameters;
  ScriptedProgress progress;
  EXPECT_FALSE(runOrvane(*graph, *result, &parameters, &progress, error));
  // `rfind` with position 0 can match at the very start only, which makes this a test for the
  // prefix.
  EXPECT_EQ(error.rfind("Orvane: ", 0), 0u) << error;
  EXPECT_NE(error.find("non-finite"), std::string::npos) << error;
  EXPECT_TRUE(progress.steps.empty());
  EXPECT_TRUE(parameters.empty());
}

TEST_F(OrvaneRun, FailsWithAReasonWhenGivenNoResultProperty) {
  EXPECT_FALSE(graph->applyAlgorithm("Orvane", error));
  EXPECT_FALSE(error.empty());
}

// Parameters are used as given; whatever they are, every coordinate stays finite and the
// crossings stay as they were.
struct UnusualParameters {
  const char *name;
  double delta;
  double gamma;
  unsigned iterations;
};

// Names the case in test listings, rather than dumping its bytes.
void PrintTo(const UnusualParameters &c, std::ostream *os) { *os << c.name; }

// Adds `GetParam` to the `OrvaneRun` fixture through the interface class, since `TestWithParam`
// would bring in a second `Test` base. `SetUp` therefore still builds the bent triangulation for
// each row.
class OrvaneUnusualParameters : public OrvaneRun,
                                public ::testing::WithParamInterface<UnusualParameters> {};

TEST_P(OrvaneUnusualParameters, KeepEveryCoordinateFiniteAndTheCrossings) {
  grv::DataSet parameters;
  parameters.set("delta", GetParam().delta);
  parameters.set("gamma", GetParam().gamma);
  parameters.set("nb iterations", GetParam().iterations);
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, nullptr, error)) << error;
  EXPECT_TRUE(drawings::allFinite(*graph, *result));
  EXPECT_EQ(drawings::crossingPairs(*graph, *result, nullptr),
            drawings::crossingPairs(*graph, *initial, nullptr));
}

// With 20 iterations a run passes one block, at 10; with 0 or 1 it ends before any block. The last
// argument makes each row's name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Orvane, OrvaneUnusualParameters,
                         ::testing::Values(UnusualParameters{"ZeroDelta", 0, 10, 20},
                                           UnusualParameters{"NegativeGamma", 10, -10, 20},
                                           UnusualParameters{"ZeroDeltaNegativeGamma", 0, -5, 20},
                                           UnusualParameters{"NegativeDelta", -10, 10, 20},
                                           UnusualParameters{"ZeroIterations", 10, 10, 0},
                                           UnusualParameters{"OneIteration", 10, 10, 1},
                                           UnusualParameters{"ZeroGamma", 10, 0, 20}),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
