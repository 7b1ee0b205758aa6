/*
 * Checks how buildParameters turns pairs of name and text into the DataSet an algorithm reads:
 * texts are parsed by the declared type, attribute names become properties of the graph, and
 * unusable input is refused with a message. The fixture supplies the declarations and a graph of
 * two nodes and one edge. Tests go through build when they want the values and through refusal
 * when they want the message. The last test covers splitAssignment, which makes such a pair from a
 * "name=value" text.
 */
#include "Parameters.h"

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

namespace grv::cli {
namespace {

// The parameters of a layout algorithm like the one the command mostly runs, and a graph
// with attributes of every kind.
class BuildParameters : public ::testing::Test {
protected:
  BuildParameters() : graph(newGraph()) {
    declared.add<LayoutProperty *>("initial layout", "", "viewLayout");
    declared.add<SizeProperty *>("size", "", "viewSize");
    declared.add<double>("delta", "", "10");
    declared.add<unsigned int>("nb iterations", "", "300");
    // These three have an empty default that cannot be read as their type, yet building without
    // any assignment must still succeed.
    declared.add<float>("ratio", "", "");
    declared.add<int>("offset", "", "");
    declared.add<bool>("flag", "", "");
    // The final false makes a parameter optional.
    declared.add<BooleanProperty *>("crossable edges", "", "", false);
    declared.add<DoubleProperty *>("strength", "", "", false);
    declared.add<double>("result", "", "", false, ParameterDirection::Out);
    a = graph->addNode();
    b = graph->addNode();
    e = graph->addEdge(a, b);
    // getProperty creates a property that does not exist yet, so these calls matter even where the
    // result is dropped.
    graph->getProperty<LayoutProperty>("viewLayout");
    graph->getProperty<SizeProperty>("viewSize");
    graph->getProperty<BooleanProperty>("crossable")->setEdgeValue(e, true);
    graph->getProperty<BooleanProperty>("bendable");
    auto *weight = graph->getProperty<IntegerProperty>("weight");
    // Edge e gets 4, node b gets 7 and node a keeps the default 0, so a mix-up of nodes and edges
    // shows in the values.
    weight->setAllEdgeValue(4);
    weight->setNodeValue(b, 7);
    graph->getProperty<DoubleProperty>("mass");
    // A string attribute suits none of the declared parameters, which makes "kind" the wrong
    // choice in the refusal cases.
    graph->getProperty<StringProperty>("kind");
  }

  RunParameters build(const std::vector<ParameterAssignment> &given) {
    return buildParameters("Orvane", declared.items(), given, *graph);
  }
  // Gives the refusal's message, or "accepted" if nothing was thrown, so a case that wrongly
  // passes fails its text search and shows why. Other exceptions are not caught here.
  std::string refusal(const std::vector<ParameterAssignment> &given) {
    try {
      build(given);
    } catch (const ParameterError &error) {
      return error.what();
    }
    return "accepted";
  }

  ParameterDescriptionList declared;
  // Must outlive the DataSet's use, since attributes of the right type are handed over as pointers
  // to this graph's own properties.
  std::unique_ptr<Graph> graph;
  node a, b;
  edge e;
};

TEST_F(BuildParameters, GivenValuesAndReadableDefaultsAreSet) {
  // Covers lenient spellings too: a leading plus on an unsigned number and a boolean in capitals.
  RunParameters run = build({{"delta", "2.5"},
                             {"nb iterations", "+40"},
                             {"ratio", "-0.5"},
                             {"offset", "-3"},
                             {"flag", "TRUE"},
                             {"crossable edges", "crossable"}});
  const DataSet &data = run.dataSet();
  // The starting values differ from the expected ones, so a get that leaves its target alone is
  // noticed.
  double delta = 0;
  unsigned iterations = 0;
  float ratio = 0;
  int offset = 0;
  bool flag = false;
  BooleanProperty *crossable = nullptr;
  LayoutProperty *layout = nullptr;
  SizeProperty *size = nullptr;
  EXPECT_TRUE(data.get("delta", delta));
  EXPECT_EQ(delta, 2.5);
  EXPECT_TRUE(data.get("nb iterations", iterations));
  EXPECT_EQ(iterations, 40u);
  EXPECT_TRUE(data.get("ratio", ratio));
  EXPECT_EQ(ratio, -0.5f);
  EXPECT_TRUE(data.get("offset", offset));
  EXPECT_EQ(offset, -3);
  EXPECT_TRUE(data.get("flag", flag));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(data.get("crossable edges", crossable));
  // Comparing pointers shows that the algorithm gets the graph's own property, not a copy.
  EXPECT_EQ(crossable, graph->propertyByName("crossable"));
  // Defaults naming properties of the graph are given as those properties.
  ASSERT_TRUE(data.get("initial layout", layout));
  EXPECT_EQ(layout, graph->propertyByName("viewLayout"));
  ASSERT_TRUE(data.get("size", size));
  EXPECT_EQ(size, graph->propertyByName("viewSize"));
  // Optional parameters without a default stay unset, and so do results.
  EXPECT_FALSE(data.exists("strength"));
  EXPECT_FALSE(data.exists("result"));
}

TEST_F(BuildParameters, DefaultsThatCannotBeReadAreLeftToTheAlgorithm) {
  // The default "viewSize" now names nothing. The parameter is left unset without an error, and
  // the other defaults are still filled in.
  graph->delLocalProperty("viewSize");
  RunParameters run = build({});
  EXPECT_FALSE(run.dataSet().exists("size"));
  double delta = 0;
  EXPECT_TRUE(run.dataSet().get("delta", delta));
  EXPECT_EQ(delta, 10.0);
}

TEST_F(BuildParameters, AnIntegerAttributeServesAsANumberPerElement) {
  // The parameter wants a DoubleProperty but "weight" holds integers, so the values have to arrive
  // converted: 0 for a, 7 for b and 4 for e.
  RunParameters run = build({{"strength", "weight"}});
  DoubleProperty *strength = nullptr;
  ASSERT_TRUE(run.dataSet().get("strength", strength));
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->getNodeValue(a), 0.0);
  EXPECT_EQ(strength->getNodeValue(b), 7.0);
  EXPECT_EQ(strength->getEdgeValue(e), 4.0);
  // A double attribute is used as it is.
  RunParameters direct = build({{"strength", "mass"}});
  ASSERT_TRUE(direct.dataSet().get("strength", strength));
  EXPECT_EQ(strength, graph->propertyByName("mass"));
}

TEST_F(BuildParameters, RefusalsSayWhatWouldBeAccepted) {
  struct Case {
    ParameterAssignment given;
    std::vector<std::string> mentions;
  };
  // The numbers probe the limits of each type: 1e999 overflows a double, 1e40 fits a double but
  // not a float, and 3000000000 would fit an unsigned int but exceeds the int maximum of
  // 2147483647. "10 " shows that the whole text must be a number. Suggested attributes are
  // expected in alphabetical order: "mass" comes before "weight" although it was created later.
  const std::vector<Case> cases = {
      {{"iterations", "5"},
       {"no parameter \"iterations\"", "\"initial layout\", \"size\", \"delta\", \"nb iterations\"",
        "\"strength\""}},
      {{"delta", "abc"}, {"\"delta\"", "finite number", "\"abc\""}},
      {{"delta", "inf"}, {"finite number"}},
      {{"delta", "nan"}, {"finite number"}},
      {{"delta", "1e999"}, {"finite number"}},
      {{"delta", "10 "}, {"finite number"}},
      {{"delta", ""}, {"finite number"}},
      {{"ratio", "1e40"}, {"float"}},
      {{"nb iterations", "-1"}, {"whole number from 0 to 4294967295"}},
      {{"nb iterations", "2.5"}, {"whole number"}},
      {{"nb iterations", "99999999999"}, {"whole number"}},
      {{"offset", "3000000000"}, {"whole number"}},
      {{"flag", "yes"}, {"true or false"}},
      {{"crossable edges", "kind"},
       {"boolean attribute", "\"kind\" is none", "\"bendable\", \"crossable\""}},
      {{"crossable edges", "nothing"}, {"\"nothing\" is none"}},
      {{"strength", "kind"}, {"numeric attribute", "\"mass\", \"weight\""}},
      {{"initial layout", "crossable"}, {"layout attribute", "\"viewLayout\""}},
      {{"result", "1"}, {"\"result\" is a result"}},
  };
  for (const Case &c : cases) {
    const std::string message = refusal({c.given});
    for (const std::string &part : c.mentions)
      EXPECT_NE(message.find(part), std::string::npos)
          << c.given.name << "=" << c.given.value << ": " << message;
  }
  // The list of parameters leaves out the result.
  EXPECT_EQ(refusal({{"x", "1"}}).find("\"result\""), std::string::npos);
  // Either value would be accepted alone; it is the repeated name that is refused.
  EXPECT_NE(refusal({{"delta", "1"}, {"delta", "2"}}).find("more than once"), std::string::npos);
}

TEST_F(BuildParameters, ARefusalWithoutMatchingAttributesSaysSo) {
  // Both boolean attributes have to go, because with one left the message would have something to
  // suggest.
  graph->delLocalProperty("crossable");
  graph->delLocalProperty("bendable");
  EXPECT_NE(refusal({{"crossable edges", "crossable"}}).find("the graph has no boolean attribute"),
            std::string::npos);
}

TEST(SplitAssignment, SplitsAtTheFirstEqualsSign) {
  const ParameterAssignment a = splitAssignment("nb iterations=500");
  EXPECT_EQ(a.name, "nb iterations");
  EXPECT_EQ(a.value, "500");
  // Only the first sign separates, so "label=a=b" gives the name "label" and the value "a=b".
  const ParameterAssignment b = splitAssignment("label=a=b");
  EXPECT_EQ(b.name, "label");
  EXPECT_EQ(b.value, "a=b");
  // An empty value is allowed at this stage and left to the check by type, which refuses it for
  // delta. A missing sign or an empty name throws here.
  EXPECT_EQ(splitAssignment("delta=").value, "");
  EXPECT_THROW(splitAssignment("delta"), ParameterError);
  EXPECT_THROW(splitAssignment("=5"), ParameterError);
}

} // namespace
} // namespace grv::cli
