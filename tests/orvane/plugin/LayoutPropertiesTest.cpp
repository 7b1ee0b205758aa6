// What a user relies on after a full run on any drawing: no node has crossed an edge (the
// crossing pairs among non-crossable edges are those of the initial drawing), every
// coordinate is finite, and the nodes, at their full size, overlap far less than before.
#include "Drawings.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
};

class OrvaneLayout : public ::testing::TestWithParam<Case> {
protected:
  void SetUp() override { ASSERT_TRUE(orvaneLoaded()) << loadErrors(); }
};

TEST_P(OrvaneLayout, KeepsCrossingsAndCoordinatesFiniteAndSpreadsTheNodes) {
  const Case &c = GetParam();
  std::unique_ptr<grv::Graph> graph = c.make();
  grv::DataSet parameters;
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
    EXPECT_LT(overlapAfter, 0.2 * overlapBefore) << overlapBefore;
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
    {"Triangulation", [] { return drawings::triangulation(120, 1, 150); }},
    {"CrowdedTriangulation", [] { return withSizes(drawings::triangulation(100, 2, 60), 3, 8); }},
    {"RandomGraphWithCrossings", [] { return drawings::randomGraph(70, 110, 3, 200); }},
    {"RandomTree", [] { return drawings::randomTree(100, 4, 150); }},
    {"TriangulationWithBends", [] { return withBends(drawings::triangulation(80, 5, 150)); }},
    {"CrossingsWithBends", [] { return withBends(drawings::randomGraph(60, 90, 6, 200)); }},
    {"CrossableSelection", [] { return drawings::randomGraph(60, 90, 7, 200); }, true},
    {"BendableSelection", [] { return withBends(drawings::triangulation(80, 8, 200)); }, false,
     true},
    {"AllSelectionsSizesAndStrengths",
     [] { return withSizes(withBends(drawings::randomGraph(60, 90, 9, 150)), 1, 6); }, true, true,
     true},
    {"NestedComponents", [] { return drawings::nestedComponents(10); }},
    {"NestedComponentsWithSizes", [] { return withSizes(drawings::nestedComponents(11), 1, 5); },
     false, true, true},
};

INSTANTIATE_TEST_SUITE_P(Orvane, OrvaneLayout, ::testing::ValuesIn(cases),
                         [](const auto &param) { return param.param.name; });

// A bendable edge of strength 0 would split every segment at every block; its chain must
// stay small, and the run must stay well-behaved.
TEST(OrvaneLayoutBounds, BendableEdgeOfStrengthZeroKeepsAShortChain) {
  ASSERT_TRUE(orvaneLoaded()) << loadErrors();
  auto graph = drawings::triangulation(30, 12, 120);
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
  std::string error;
  ASSERT_TRUE(runOrvane(*graph, *result, &parameters, nullptr, error)) << error;
  EXPECT_LE(result->getEdgeValue(weak).size(), 64u);
  EXPECT_TRUE(drawings::allFinite(*graph, *result));
  EXPECT_EQ(drawings::crossingPairs(*graph, *result, nullptr), crossingsBefore);
}

} // namespace
