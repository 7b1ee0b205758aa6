// What a caller settles before an Orvane run: refused values, strengths completed with 1,
// and the choice of delta, with its trials replaced by a model of the layout.
#include <grevel/runsetup/OrvaneSetup.h>

#include <grevel/io/GraphFile.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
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
    body +=
        "<edge source=\"n" + std::to_string(i - 1) + "\" target=\"n" + std::to_string(i) + "\"/>";
  return readGraphML(body);
}

LayoutProperty &layoutOf(Graph &g) {
  return *g.getProperty<LayoutProperty>(io::layoutPropertyName);
}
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

TEST(OrvaneSetup, CrowdingCountsTheBoxesOverlappingEachNode) {
  struct Case {
    const char *what;
    std::vector<std::array<double, 4>> boxes; // x, y, width, height
    double crowding;
  };
  std::vector<std::array<double, 4>> pile(12, {0, 0, 4, 4});
  const Case cases[] = {
      {"apart", {{0, 0, 4, 4}, {10, 0, 4, 4}}, 0},
      {"touching sides do not overlap", {{0, 0, 4, 4}, {4, 0, 4, 4}}, 0},
      {"one pair", {{0, 0, 4, 4}, {3, 0, 4, 4}, {20, 0, 4, 4}}, 2.0 / 3},
      // Wide boxes one above the other: apart as boxes, though not as squares of their
      // larger side.
      {"wide boxes stacked", {{0, 0, 40, 4}, {0, 5, 40, 4}}, 0},
      {"a pile counts eight partners a node", pile, 8},
      // A box far larger than the others meets them away from its centre too.
      {"a large box over small ones",
       {{0, 0, 400, 400}, {150, 150, 4, 4}, {-150, 0, 4, 4}},
       4.0 / 3},
  };
  for (const Case &c : cases) {
    std::string body;
    for (std::size_t i = 0; i < c.boxes.size(); ++i) {
      const auto &[x, y, w, h] = c.boxes[i];
      std::ostringstream node;
      node << "<node id=\"n" << i << "\"><data key=\"x\">" << x << "</data><data key=\"y\">" << y
           << "</data><data key=\"w\">" << w << "</data><data key=\"h\">" << h << "</data></node>";
      body += node.str();
    }
    auto g = readGraphML(body);
    EXPECT_DOUBLE_EQ(crowding(*g, layoutOf(*g), sizesOf(*g)), c.crowding) << c.what;
  }
}

// A trial that runs the full run's response, with the overshoot of a short run.
TrialRun trialOf(std::function<double(double)> fullRun, int &calls, std::vector<double> &gammas) {
  return [fullRun, &calls, &gammas](double delta, double gamma) -> std::optional<TrialOutcome> {
    ++calls;
    gammas.push_back(gamma / delta);
    return TrialOutcome{trialOvershoot * fullRun(delta), 40};
  };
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
      {"as the model", [](double d) { return 10 + std::sqrt(10.0) * d; }},
      {"proportional", [](double d) { return 3.3 * d; }},
      {"twice as long as the model", [](double d) { return 20 + 6.3 * d; }},
      {"a power of delta", [](double d) { return 20 * std::pow(d, 0.5); }},
  };
  for (const Response &r : responses) {
    int calls = 0;
    std::vector<double> gammas;
    const DeltaChoice choice = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, {},
                                           trialOf(r.length, calls, gammas), 6);
    EXPECT_EQ(choice.trials, calls) << r.what;
    EXPECT_EQ(choice.trialIterationsMade, 40u * calls) << r.what;
    EXPECT_NEAR(r.length(choice.delta) / target, 1, 0.1) << r.what << ", delta " << choice.delta;
    // Gamma goes with delta, in the trials as in the choice.
    EXPECT_DOUBLE_EQ(choice.gamma, 0.3 * choice.delta) << r.what;
    for (double share : gammas)
      EXPECT_DOUBLE_EQ(share, 0.3) << r.what;
  }
  int calls = 0;
  std::vector<double> gammas;
  // The model is right: one trial confirms it.
  chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, {},
              trialOf(responses[0].length, calls, gammas));
  EXPECT_EQ(calls, 1);

  // A layout that no delta brings to the target: delta stops at its bounds, 1 target
  // length and, for nodes apart, a fiftieth of it.
  const auto never = trialOf([](double) { return 1.0; }, calls, gammas);
  EXPECT_DOUBLE_EQ(chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, 4.0, never, 5).delta,
                   target);
  const auto tooLong = trialOf([](double) { return 1e6; }, calls, gammas);
  const DeltaChoice low = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, 4.0, tooLong, 5);
  EXPECT_DOUBLE_EQ(low.delta, 0.02 * target);
  EXPECT_EQ(low.gamma, 4.0);

  // Nodes of side 10 piled 1 apart: they must escape each other, so delta keeps half a
  // side per node strength (√10), and as the model asks for less, the sizes set the scale
  // and no trial is run.
  auto pile = path(6, 1, 10);
  calls = 0;
  const DeltaChoice piled = chooseDelta(*pile, layoutOf(*pile), sizesOf(*pile), nullptr, {},
                                        trialOf(responses[0].length, calls, gammas));
  EXPECT_NEAR(piled.delta, 0.5 * 10 / std::sqrt(10.0), 1e-6);
  EXPECT_EQ(piled.trials, 0);
  EXPECT_EQ(calls, 0);

  // A trial that cannot run leaves the model's delta.
  const TrialRun failing = [](double, double) -> std::optional<TrialOutcome> {
    return std::nullopt;
  };
  const DeltaChoice model = chooseDelta(*g, layoutOf(*g), sizesOf(*g), nullptr, {}, failing);
  EXPECT_EQ(model.trials, 1);
  EXPECT_NEAR(10 + std::sqrt(10.0) * model.delta, target, 1e-6);

  auto lone = readGraphML(nodeXml("a", 0, 0, 1));
  const DeltaChoice fallback =
      chooseDelta(*lone, layoutOf(*lone), sizesOf(*lone), nullptr, {}, failing);
  EXPECT_EQ(fallback.delta, 10);
  EXPECT_EQ(fallback.gamma, 10);
  EXPECT_EQ(fallback.trials, 0);
}

} // namespace
} // namespace grv::setup
