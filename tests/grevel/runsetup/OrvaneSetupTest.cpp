// What a caller settles before an Orvane run: refused values, strengths completed with 1,
// and the choice of delta, with its trials replaced by a model of the layout.
#include <grevel/runsetup/OrvaneSetup.h>

#include <grevel/io/GraphFile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace grv::setup {
namespace {

using ::testing::HasSubstr;

std::unique_ptr<Graph> readGraphML(const std::string &body, const std::string &keys = "") {
  std::istringstream in(
      "<?xml version=\"1.0\"?><graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">"
      "<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>"
      "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>"
      "<key id=\"w\" for=\"node\" attr.name=\"width\" attr.type=\"double\"/>"
      "<key id=\"h\" for=\"node\" attr.name=\"height\" attr.type=\"double\"/>" +
      keys + "<graph edgedefault=\"undirected\">" + body + "</graph></graphml>");
  return io::readGraph(in, io::FileFormat::GraphML, "test.graphml");
}

std::string nodeXml(const std::string &id, double x, double y, double side,
                    const std::string &extra = "") {
  std::ostringstream out;
  out << "<node id=\"" << id << "\"><data key=\"x\">" << x << "</data><data key=\"y\">" << y
      << "</data><data key=\"w\">" << side << "</data><data key=\"h\">" << side << "</data>"
      << extra << "</node>";
  return out.str();
}

// A path of `count` nodes of side `side`, `spacing` apart.
std::unique_ptr<Graph> path(int count, double spacing, double side) {
  std::string body;
  for (int i = 0; i < count; ++i)
    body += nodeXml("n" + std::to_string(i), i * spacing, 0, side);
  for (int i = 1; i < count; ++i)
    body += "<edge source=\"n" + std::to_string(i - 1) + "\" target=\"n" + std::to_string(i) +
            "\"/>";
  return readGraphML(body);
}

LayoutProperty &layoutOf(Graph &g) { return *g.getProperty<LayoutProperty>(io::layoutPropertyName); }
SizeProperty &sizesOf(Graph &g) { return *g.getProperty<SizeProperty>(io::sizePropertyName); }

TEST(OrvaneSetup, RefusesNumbersUnderWhichTheLayoutDoesNothingOrBreaks) {
  struct Case {
    const char *name;
    double value;
    const char *range;
  };
  const Case refused[] = {{"delta", 0, "greater than 0"},
                          {"delta", -5, "greater than 0"},
                          {"gamma", -5, "0 or more"},
                          {"gamma", -1e-9, "0 or more"}};
  for (const Case &c : refused) {
    DataSet parameters;
    parameters.set<double>(c.name, c.value);
    try {
      checkOrvaneParameters(parameters);
      ADD_FAILURE() << c.name << " = " << c.value << " was accepted";
    } catch (const SetupError &e) {
      EXPECT_THAT(e.what(), HasSubstr(std::string("\"") + c.name + "\"")) << c.value;
      EXPECT_THAT(e.what(), HasSubstr(c.range)) << c.value;
    }
  }
  DataSet noIterations;
  noIterations.set<unsigned int>("nb iterations", 0);
  EXPECT_THROW(checkOrvaneParameters(noIterations), SetupError);

  DataSet fine;
  fine.set<double>("delta", 1e-3);
  fine.set<double>("gamma", 0);
  fine.set<unsigned int>("nb iterations", 1);
  EXPECT_NO_THROW(checkOrvaneParameters(fine));
  EXPECT_NO_THROW(checkOrvaneParameters(DataSet()));
}

TEST(OrvaneSetup, MissingStrengthsAreOne) {
  // "weight" declared for edges only, as networkx writes it: no node has a value, and one
  // edge lacks it too. "rank" has a declared default, which covers every element.
  auto g = readGraphML(nodeXml("a", 0, 0, 4) + nodeXml("b", 10, 0, 4) + nodeXml("c", 0, 10, 4) +
                           "<edge source=\"a\" target=\"b\"><data key=\"wt\">3</data></edge>"
                           "<edge source=\"b\" target=\"c\"/>"
                           "<edge source=\"c\" target=\"a\"><data key=\"wt\">0</data></edge>",
                       "<key id=\"wt\" for=\"edge\" attr.name=\"weight\" attr.type=\"double\"/>"
                       "<key id=\"r\" for=\"all\" attr.name=\"rank\" attr.type=\"double\">"
                       "<default>2</default></key>");
  const io::MissingValues missing = io::missingAttributeValues(*g, "weight");
  EXPECT_EQ(missing.nodes.size(), 3u);
  ASSERT_EQ(missing.edges.size(), 1u);
  EXPECT_TRUE(io::missingAttributeValues(*g, "rank").nodes.empty());
  EXPECT_TRUE(io::missingAttributeValues(*g, "rank").edges.empty());

  const auto *weight = g->getProperty<DoubleProperty>("weight");
  ASSERT_NE(weight, nullptr);
  const CompletedStrengths done = completeStrengths(*g, *weight, missing.nodes, missing.edges);
  EXPECT_EQ(done.defaultedNodes, 3u);
  EXPECT_EQ(done.defaultedEdges, 1u);
  for (node n : g->nodes())
    EXPECT_EQ(done.property->getNodeValue(n), 1.0);
  std::vector<double> edgeValues;
  for (edge e : g->edges())
    edgeValues.push_back(done.property->getEdgeValue(e));
  EXPECT_EQ(edgeValues, (std::vector<double>{3, 1, 0}));
  // The file's own property is left as it was.
  EXPECT_EQ(weight->getNodeValue(g->nodes().toVector()[0]), 0.0);
}

TEST(OrvaneSetup, RefusesNegativeStrengthsAndRunsWhereNoNodeCanMove) {
  auto g = readGraphML(nodeXml("a", 0, 0, 4, "<data key=\"s\">0</data>") +
                           nodeXml("b", 10, 0, 4, "<data key=\"s\">0</data>") +
                           "<edge source=\"a\" target=\"b\"><data key=\"s\">-2</data></edge>",
                       "<key id=\"s\" for=\"all\" attr.name=\"strength\" attr.type=\"double\"/>");
  const auto *strength = g->getProperty<DoubleProperty>("strength");
  try {
    completeStrengths(*g, *strength, {}, {});
    ADD_FAILURE() << "a negative strength was accepted";
  } catch (const SetupError &e) {
    EXPECT_THAT(e.what(), HasSubstr("from node \"a\" to node \"b\""));
    EXPECT_THAT(e.what(), HasSubstr("0 or more"));
  }
  try {
    checkSomeNodeCanMove(*g, sizesOf(*g), strength);
    ADD_FAILURE() << "a run without a node that can move was accepted";
  } catch (const SetupError &e) {
    EXPECT_THAT(e.what(), HasSubstr("no node can move"));
  }
  // Without the attribute the sizes alone give the strengths.
  EXPECT_NO_THROW(checkSomeNodeCanMove(*g, sizesOf(*g), nullptr));
  auto tiny = path(2, 10, 0);
  EXPECT_THROW(checkSomeNodeCanMove(*tiny, sizesOf(*tiny), nullptr), SetupError);
}

TEST(OrvaneSetup, RestLengthSpreadOfTheStrengths) {
  // A path of nodes of side 4 whose first five edges have strength 1, the other five 50.
  std::string body;
  for (int i = 0; i <= 10; ++i)
    body += nodeXml("n" + std::to_string(i), i * 10, 0, 4);
  for (int i = 0; i < 10; ++i)
    body += "<edge source=\"n" + std::to_string(i) + "\" target=\"n" + std::to_string(i + 1) +
            "\"><data key=\"s\">" + (i < 5 ? "1" : "50") + "</data></edge>";
  auto g = readGraphML(body, "<key id=\"s\" for=\"all\" attr.name=\"strength\" "
                             "attr.type=\"double\"><default>1</default></key>");
  const auto *strength = g->getProperty<DoubleProperty>("strength");
  EXPECT_DOUBLE_EQ(restLengthSpread(*g, sizesOf(*g), strength), 50);
  EXPECT_DOUBLE_EQ(restLengthSpread(*g, sizesOf(*g), nullptr), 1);
}

TEST(OrvaneSetup, TargetLengthIsTheInputsUnlessTheNodesNeedMore) {
  auto small = path(5, 40, 4);
  EXPECT_DOUBLE_EQ(*targetEdgeLength(*small, layoutOf(*small), sizesOf(*small)), 40);
  // Nodes of side 30, 10 apart: their ends stand apart at 30 and a tenth more.
  auto crowded = path(5, 10, 30);
  EXPECT_NEAR(*targetEdgeLength(*crowded, layoutOf(*crowded), sizesOf(*crowded)), 33, 1e-9);
  auto lone = readGraphML(nodeXml("a", 0, 0, 1));
  EXPECT_FALSE(targetEdgeLength(*lone, layoutOf(*lone), sizesOf(*lone)));
  EXPECT_FALSE(medianEdgeLength(*lone, layoutOf(*lone)));
}

// The trials aim delta at the target whatever the layout's response, within the bounds.
TEST(OrvaneSetup, TrialsBringTheScaleToTheTarget) {
  auto g = path(6, 50, 10);
  const double target = 50;
  struct Response {
    const char *what;
    std::function<double(double)> length;
  };
  const Response responses[] = {
      {"proportional", [](double d) { return 3.3 * d; }},
      {"twice as long as the model", [](double d) { return 6.6 * d; }},
      {"a power of delta", [](double d) { return 20 * std::pow(d, 0.5); }},
      {"sizes and delta", [](double d) { return 10 + 2 * d; }},
  };
  for (const Response &r : responses) {
    int calls = 0;
    const TrialRun trial = [&](double delta, double) -> std::optional<double> {
      ++calls;
      return r.length(delta);
    };
    const DeltaChoice choice = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, {}, trial, 6);
    EXPECT_EQ(choice.trials, calls) << r.what;
    EXPECT_NEAR(r.length(choice.delta) / target, 1, 0.1) << r.what << ", delta " << choice.delta;
    // The chosen gamma: a clearance of 0.15 target lengths at the median strength √10.
    EXPECT_NEAR(choice.gamma, 0.15 * target / std::sqrt(10.0), 1e-4) << r.what;
  }
  // A layout that no delta brings to the target: delta stops at its bounds.
  const TrialRun neverLongEnough = [](double, double) -> std::optional<double> { return 1.0; };
  EXPECT_DOUBLE_EQ(
      chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, 4.0, neverLongEnough, 5).delta, target);
  const TrialRun alwaysTooLong = [](double, double) -> std::optional<double> { return 1e6; };
  const DeltaChoice low = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, 4.0, alwaysTooLong, 5);
  // The floor here: half a side (10) per node strength (√10).
  EXPECT_NEAR(low.delta, 0.5 * 10 / std::sqrt(10.0), 1e-6);
  EXPECT_EQ(low.gamma, 4.0);
  // A trial that cannot run leaves the model's delta.
  const TrialRun failing = [](double, double) -> std::optional<double> { return std::nullopt; };
  const DeltaChoice model = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, {}, failing);
  EXPECT_EQ(model.trials, 1);
  EXPECT_GT(model.delta, 0);

  auto lone = readGraphML(nodeXml("a", 0, 0, 1));
  const DeltaChoice fallback = chooseDelta(*lone, layoutOf(*lone), sizesOf(*lone), nullptr, {},
                                           failing);
  EXPECT_EQ(fallback.delta, 10);
  EXPECT_EQ(fallback.gamma, 10);
  EXPECT_EQ(fallback.trials, 0);
}

} // namespace
} // namespace grv::setup
