// What a user relies on after a full run on any drawing: no node has crossed an edge (the
// crossing pairs among non-crossable edges are those of the initial drawing), every
// coordinate is finite, and the nodes, at their full size, overlap far less than before.
#include "Drawings.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using orvane_test::loadErrors;
using orvane_test::orvaneLoaded;
using orvane_test::runOrvane;

struct Case {
  std::string name;
  std::function<std::unique_ptr<grv::Graph>()> make;
  bool crossable = false;
  bool bendable = false;
  bool strengths = false;
  // Short runs keep the suite fast under the sanitizers; the cooling and growth schedules
  // follow the number of iterations, so a short run is still a complete one.
  unsigned iterations = 40;
};

// Names the case in test listings, rather than dumping its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class OrvaneLayout : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { ASSERT_TRUE(orvaneLoaded()) << loadErrors(); }
};

TEST_P(OrvaneLayout, KeepsCrossingsAndCoordinatesFiniteAndSpreadsTheNodes) {
  const Case &c = GetParam();
  std::unique_ptr<grv::Graph> graph = c.make();
  grv::DataSet parameters;
  parameters.set("nb iterations", c.iterations);
  grv::BooleanProperty *crossable = nullptr;
  if (c.crossable) {
    crossable = drawings::selectEdges(*graph, "crossable", 0.2, 31);
    parameters.set("crossable edges", crossable);
  }
  if (c.bendable)
    parameters.set("bendable edges", drawings::selectEdges(*graph, "bendable", 0.3, 32));
  if (c.strengths) parameters.set("strength", drawings::randomStrengths(*graph, 0.5, 2, 33));

  auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  auto *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  const auto crossingsBefore = drawings::crossingPairs(*graph, *view, crossable);
  const double overlapBefore = drawings::boxOverlap(*graph, *view, *sizes);

  auto *result = graph->getProperty<grv::LayoutProperty>("result");
  std::string error;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, nullptr, error)) << error;

  EXPECT_TRUE(drawings::allFinite(*graph, *result));
  EXPECT_EQ(drawings::crossingPairs(*graph, *result, crossable), crossingsBefore);
  const double overlapAfter = drawings::boxOverlap(*graph, *result, *sizes);
  if (overlapBefore > 0)
    EXPECT_LT(overlapAfter, 0.25 * overlapBefore) << overlapBefore;
  else
    EXPECT_EQ(overlapAfter, 0);
}

std::unique_ptr<grv::Graph> withSizes(std::unique_ptr<grv::Graph> graph, float low, float high) {
  drawings::randomSizes(*graph, low, high, 41);
  return graph;
}

std::unique_ptr<grv::Graph> withBends(std::unique_ptr<grv::Graph> graph) {
  drawings::addBends(*graph, 0.3, 3, 42);
  return graph;
}

const Case cases[] = {
    {"Triangulation", [] { return drawings::triangulation(30, 1, 60); }},
    {"TriangulationFullLength", [] { return drawings::triangulation(8, 13, 25); }, false, false,
     false, 300},
    {"CrowdedTriangulation", [] { return withSizes(drawings::triangulation(25, 2, 30), 3, 8); }},
    {"RandomGraphWithCrossings", [] { return drawings::randomGraph(25, 40, 3, 80); }},
    {"RandomTree", [] { return drawings::randomTree(30, 4, 60); }},
    {"CrowdedTree", [] { return withSizes(drawings::randomTree(25, 14, 30), 2, 5); }},
    {"CrowdedCrossingsWithBends",
     [] { return withSizes(withBends(drawings::randomGraph(20, 30, 15, 30)), 2, 5); }},
    {"TriangulationWithBends", [] { return withBends(drawings::triangulation(15, 5, 50)); }},
    {"CrossingsWithBends", [] { return withBends(drawings::randomGraph(15, 22, 6, 70)); }},
    {"CrossableSelection", [] { return drawings::randomGraph(25, 40, 7, 80); }, true},
    {"BendableSelection", [] { return withBends(drawings::triangulation(12, 8, 50)); }, false, true,
     false, 20},
    {"AllSelectionsSizesAndStrengths",
     [] { return withSizes(withBends(drawings::randomGraph(20, 30, 9, 40)), 2, 6); }, true, true,
     true},
    {"NestedComponents", [] { return drawings::nestedComponents(10); }},
    {"NestedComponentsWithSizes", [] { return withSizes(drawings::nestedComponents(11), 1, 5); },
     false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Orvane, OrvaneLayout, ::testing::ValuesIn(cases),
                         [](const auto &param) { return param.param.name; });

// A bendable edge of strength 0 would split every segment at every block, doubling its
// chain each time; it must stay small over a whole run of 300 iterations.
TEST(OrvaneLayoutBounds, BendableEdgeOfStrengthZeroKeepsAShortChain) {
  ASSERT_TRUE(orvaneLoaded()) << loadErrors();
  auto graph = drawings::triangulation(6, 12, 40);
  auto *bendable = graph->getProperty<grv::BooleanProperty>("bendable");
  auto *strength = graph->getProperty<grv::DoubleProperty>("strength");
  strength->setAllNodeValue(1);
  strength->setAllEdgeValue(1);
  const grv::edge weak = graph->oneEdge();
  bendable->setEdgeValue(weak, true);
  strength->setEdgeValue(weak, 0);
  grv::DataSet parameters;
  parameters.set("bendable edges", bendable);
  parameters.set("strength", strength);
  auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  const auto crossingsBefore = drawings::crossingPairs(*graph, *view, nullptr);
  auto *result = graph->getProperty<grv::LayoutProperty>("result");
  // A chain that outgrows the bound stops the run at once rather than let it explode.
  constexpr std::size_t bound = 64;
  orvane_test::ScriptedProgress progress;
  std::size_t longest = 0;
  progress.onReport = [&](unsigned) {
    longest = std::max(longest, result->getEdgeValue(weak).size());
    if (longest > bound) progress.stop();
  };
  std::string error;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, &progress, error)) << error;
  EXPECT_LE(longest, bound);
  EXPECT_EQ(progress.steps.back(), 300u);
  EXPECT_TRUE(drawings::allFinite(*graph, *result));
  EXPECT_EQ(drawings::crossingPairs(*graph, *result, nullptr), crossingsBefore);
}

} // namespace
