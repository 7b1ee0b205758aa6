/*
 * Checks that node-link JSON becomes a Graph and goes back to JSON with its values and JSON types
 * intact. Text goes in through readText, the tests look at the resulting properties or pass the
 * graph to writeText, and that output is parsed with nlohmann::json so that types can be checked
 * as well as values. The first two tests take their expected values from node-link.json, so a
 * change to that data means changing both. The others use small inline texts or start from a
 * GraphML graph.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace grv::io::test {
namespace {

using nlohmann::json;

TEST(JsonRead, NodeLinkDataWithTypesIdsAndBends) {
  auto g = readText(dataFile("node-link.json"), FileFormat::Json);
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 3u);
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  // Ids are held as strings, so the integer id 0 of the file reads as "0"; the writer has to turn
  // it back into a number.
  EXPECT_EQ(ids->getNodeValue(node(0)), "0");
  EXPECT_EQ(ids->getNodeValue(node(1)), "b");
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(10.25f, -4, 2.5f));
  EXPECT_EQ(sizes->getNodeValue(node(1)), Size(3, 2, 1));
  // Node 0 has no width in the file, so it gets the default size of 1 in each direction.
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(1, 1, 1));
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{1, 2}, {3.5f, 4.25f}}));
  EXPECT_EQ(g->source(edge(2)), node(1));

  // Integers and reals in one attribute make a real-valued one.
  auto *weight = dynamic_cast<DoubleProperty *>(g->propertyByName("weight"));
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->getNodeValue(node(1)), 2.5);
  EXPECT_NE(dynamic_cast<BooleanProperty *>(g->propertyByName("crossable")), nullptr);
  EXPECT_NE(dynamic_cast<IntegerProperty *>(g->propertyByName("key")), nullptr);
  // One stamp is 12345678901234, beyond the range of a 32-bit int, so the attribute is held as
  // text.
  EXPECT_NE(dynamic_cast<StringProperty *>(g->propertyByName("stamp")), nullptr);
  EXPECT_EQ(g->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(0)), "start");
  std::int64_t big = 0;
  EXPECT_TRUE(g->getAttribute("big", big));
  // This is 2^53 + 1, which a double cannot hold: going through one would give 9007199254740992.
  EXPECT_EQ(big, 9007199254740993);
  double scale = 0;
  EXPECT_TRUE(g->getAttribute("scale", scale));
  EXPECT_EQ(scale, 1.5);
}

TEST(JsonWrite, RoundTripKeepsEveryValueWithItsJsonType) {
  auto first = readText(dataFile("node-link.json"), FileFormat::Json);
  std::string written = writeText(*first, FileFormat::Json);
  auto second = readText(written, FileFormat::Json);
  EXPECT_EQ(describe(*second), describe(*first));
  // Writing what was read back gives the same text, so repeated saving does not make a file drift.
  EXPECT_EQ(writeText(*second, FileFormat::Json), written);

  json original = json::parse(dataFile("node-link.json"));
  json out = json::parse(written);
  EXPECT_EQ(out["directed"], false);
  EXPECT_EQ(out["multigraph"], true);
  EXPECT_EQ(out["graph"], original["graph"]);
  ASSERT_EQ(out["nodes"].size(), 3u);
  ASSERT_EQ(out["links"].size(), 3u);
  // Each node and link comes back with the same members and values (numbers compare by
  // value, 0 == 0.0), and integers stay integers where they were.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out["nodes"][i], original["nodes"][i]) << i;
    EXPECT_EQ(out["links"][i], original["links"][i]) << i;
  }
  // The comparisons above take 1 and 1.0 as equal, so the number types need checks of their own.
  EXPECT_TRUE(out["nodes"][0]["id"].is_number_integer());
  EXPECT_TRUE(out["nodes"][1]["id"].is_string());
  EXPECT_TRUE(out["nodes"][0]["weight"].is_number_integer());
  EXPECT_TRUE(out["nodes"][1]["weight"].is_number_float());
  EXPECT_TRUE(out["nodes"][2]["stamp"].is_number_integer());
  EXPECT_TRUE(out["nodes"][1]["extra"].is_null());
  // Absence is tested with contains because operator[] on a non-const json inserts a null for a
  // missing key.
  EXPECT_FALSE(out["nodes"][0].contains("z")) << "no z where the file had none";
  EXPECT_FALSE(out["nodes"][0].contains("width"));
}

// An integer too large for an int among reals is held as text; written back it keeps its
// digits and stays an integer.
TEST(JsonWrite, LargeIntegerAmongRealsKeepsItsDigits) {
  // The value exceeds 2147483647, the largest 32-bit int, while 2.5 rules out an integer
  // attribute.
  auto g = readText(R"({"nodes": [{"id": 0, "x": 0, "y": 0, "weight": 1000000000000000},
                                 {"id": 1, "x": 1, "y": 0, "weight": 2.5}]})",
                    FileFormat::Json);
  json out = json::parse(writeText(*g, FileFormat::Json));
  EXPECT_TRUE(out["nodes"][0]["weight"].is_number_integer()) << out["nodes"][0];
  EXPECT_EQ(out["nodes"][0]["weight"], 1000000000000000);
  EXPECT_EQ(out["nodes"][1]["weight"], 2.5);
}

TEST(JsonRead, AcceptsEdgesUnderEitherName) {
  std::string text = R"({"directed": true, "nodes": [{"id": "a", "x": 0, "y": 0},
    {"id": "b", "x": 1, "y": 1}], "edges": [{"source": "a", "target": "b"}]})";
  auto g = readText(text, FileFormat::Json);
  EXPECT_EQ(g->edgeCount(), 1u);
  json out = json::parse(writeText(*g, FileFormat::Json));
  EXPECT_TRUE(out.contains("edges")) << "written back under the name it had";
  EXPECT_EQ(out["directed"], true);
  // The input has no multigraph member; with a single edge the writer settles on false.
  EXPECT_EQ(out["multigraph"], false);
}

TEST(JsonWrite, ParallelEdgesMakeAMultigraph) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  // GraphML brings no multigraph flag, so the writer has to find the parallel edge itself. This
  // relies on the data already joining these two nodes.
  g->addEdge(node(0), node(1));
  json out = json::parse(writeText(*g, FileFormat::Json));
  EXPECT_EQ(out["multigraph"], true);
  EXPECT_EQ(out["directed"], false);
  EXPECT_EQ(out["links"].size(), 4u);
}

} // namespace
} // namespace grv::io::test
