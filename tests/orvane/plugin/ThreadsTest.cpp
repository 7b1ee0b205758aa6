// The layout on several threads: the same result, bit for bit, as on one.
#include "Drawings.h"
#include "PluginTestSupport.h"

#include <grevel/Plugin.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using orvane_test::loadErrors;
using orvane_test::orvaneLoaded;

// Every coordinate of every node and bend, as bits: -0 and 0 differ, as in the output file.
std::vector<std::uint32_t> bitsOf(const grv::Graph &graph, const grv::LayoutProperty &layout) {
  std::vector<std::uint32_t> bits;
  const auto add = [&bits](const grv::Coord &c) {
    for (float v : {c.x, c.y, c.z})
      bits.push_back(std::bit_cast<std::uint32_t>(v));
  };
  for (grv::node n : graph.nodes())
    add(layout.getNodeValue(n));
  for (grv::edge e : graph.edges())
    for (const grv::Coord &bend : layout.getEdgeValue(e))
      add(bend);
  return bits;
}

// The layout "Orvane" makes of `graph` on `threads` threads, with `parameters`.
std::vector<std::uint32_t> layOut(grv::Graph &graph, const grv::DataSet &parameters,
                                  unsigned threads) {
  grv::DataSet set = parameters;
  grv::LayoutProperty result(&graph);
  grv::SimplePluginProgress progress;
  grv::PluginContext context{&graph, &set, &progress, &result, threads};
  auto plugin = grv::PluginLister::instance().createPlugin("Orvane", &context);
  auto *algorithm = dynamic_cast<grv::LayoutAlgorithm *>(plugin.get());
  EXPECT_NE(algorithm, nullptr);
  if (algorithm == nullptr) return {};
  EXPECT_TRUE(algorithm->run()) << progress.getError();
  return bitsOf(graph, result);
}

struct Case {
  std::string name;
  std::function<std::unique_ptr<grv::Graph>()> make;
  unsigned iterations;
};
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class OrvaneThreads : public ::testing::TestWithParam<Case> {};

// Drawings just large enough to run on threads, with what takes different paths through
// the steps: bends and bendable edges (dummy nodes), sizes, and a tree, whose one face
// makes every node search for its boundary segments and whose block of ten iterations
// ends in growth and a roll-back.
TEST_P(OrvaneThreads, GiveTheLayoutOfOneThread) {
  ASSERT_TRUE(orvaneLoaded()) << loadErrors();
  std::unique_ptr<grv::Graph> graph = GetParam().make();
  grv::DataSet parameters;
  parameters.set("nb iterations", GetParam().iterations);
  if (auto *bendable = graph->getProperty<grv::BooleanProperty>("bendable");
      graph->existProperty("bendable"))
    parameters.set("bendable edges", bendable);
  const std::vector<std::uint32_t> one = layOut(*graph, parameters, 1);
  ASSERT_FALSE(one.empty());
  for (unsigned threads : {2u, 4u})
    EXPECT_TRUE(layOut(*graph, parameters, threads) == one) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(
    Orvane, OrvaneThreads,
    ::testing::Values(Case{"TriangulationWithBendsAndSizes",
                           [] {
                             auto graph = drawings::triangulation(1100, 5, 330);
                             drawings::addBends(*graph, 0.2, 2, 6);
                             drawings::selectEdges(*graph, "bendable", 0.1, 7);
                             drawings::randomSizes(*graph, 0.5, 4, 8);
                             return graph;
                           },
                           10},
                      Case{"SpringTree", [] { return drawings::springTree(1100, 3); }, 12}),
    [](const ::testing::TestParamInfo<Case> &param) { return param.param.name; });

} // namespace
