#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <cmath>

namespace grv::io::test {
namespace {

TEST(DotRead, PositionsSizesAndSplineBends) {
  auto g = readText(dataFile("spline-bends.dot"), FileFormat::Dot);
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 4u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(10, 10));
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(190, 90)) << "a pinned position";
  EXPECT_EQ(layout->getNodeValue(node(2)), Coord(100, 50, 3));
  // Sizes come in inches and are kept in points, like positions.
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(36, 18, 1));
  EXPECT_EQ(sizes->getNodeValue(node(1)), Size(72, 36, 1));
  EXPECT_EQ(sizes->getNodeValue(node(2)), Size(1, 1, 1));
  // Interior on-curve points of the spline; arrow tips and the ends are not bends.
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{40, 40}}));
  EXPECT_TRUE(layout->getEdgeValue(edge(1)).empty());
  EXPECT_TRUE(layout->getEdgeValue(edge(2)).empty()) << "only the first spline counts";
  EXPECT_TRUE(layout->getEdgeValue(edge(3)).empty());

  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  EXPECT_EQ(ids->getNodeValue(node(1)), "b");
  EXPECT_EQ(ids->getEdgeValue(edge(3)), "back");
  EXPECT_EQ(ids->getEdgeValue(edge(0)), "");
  auto *labels = g->getProperty<StringProperty>(labelPropertyName);
  EXPECT_EQ(labels->getNodeValue(node(0)), "a") << "\\N is the node's name";
  EXPECT_EQ(labels->getNodeValue(node(1)), "<i>B</i>");
  EXPECT_EQ(labels->getEdgeValue(edge(1)), "straight");
  // Attribute texts that read back unchanged get their type.
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  ASSERT_NE(crossable, nullptr);
  EXPECT_TRUE(crossable->getEdgeValue(edge(2)));
  EXPECT_FALSE(crossable->getEdgeValue(edge(0)));
  auto *weight = dynamic_cast<IntegerProperty *>(g->propertyByName("weight"));
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->getEdgeValue(edge(2)), 2);
  auto *shape = dynamic_cast<StringProperty *>(g->propertyByName("shape"));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->getNodeValue(node(2)), "box") << "the declared default";
  std::string bb;
  EXPECT_TRUE(g->getAttribute("bb", bb));
}

TEST(DotWrite, RoundTripKeepsAttributesIdsAndForm) {
  auto first = readText(dataFile("spline-bends.dot"), FileFormat::Dot);
  std::string written = writeText(*first, FileFormat::Dot);
  auto second = readText(written, FileFormat::Dot);
  EXPECT_EQ(writeText(*second, FileFormat::Dot), written);
  // The bounding box follows the drawing: node boxes and bends.
  std::string bb;
  EXPECT_TRUE(second->getAttribute("bb", bb));
  EXPECT_EQ(bb, "-8,1,226,108");
  first->getAttributes().remove("bb");
  second->getAttributes().remove("bb");
  EXPECT_EQ(describe(*second), describe(*first));

  EXPECT_EQ(written.rfind("digraph \"laid out\" {", 0), 0u) << written;
  EXPECT_NE(written.find(R"(node [label="\N", shape=box];)"), std::string::npos);
  EXPECT_NE(written.find(R"(pos="190,90!")"), std::string::npos);
  EXPECT_NE(written.find(R"(pos="100,50,3")"), std::string::npos);
  EXPECT_NE(written.find("label=<<i>B</i>>"), std::string::npos);
  EXPECT_NE(written.find("c -> a [key=back]"), std::string::npos);
  EXPECT_EQ(written.find("label=a"), std::string::npos) << "a label that is the name stays \\N";
  EXPECT_NE(written.find("width=0.5, height=0.25"), std::string::npos);
}

TEST(DotWrite, BendsBecomeStraightSplinePieces) {
  auto g = newGraph();
  node a = g->addNode(), b = g->addNode();
  edge ab = g->addEdge(a, b);
  auto *layout = g->getLocalProperty<LayoutProperty>(layoutPropertyName);
  layout->setNodeValue(a, Coord(0, 0));
  layout->setNodeValue(b, Coord(90, 0));
  layout->setEdgeValue(ab, {Coord(30, 30), Coord(60, -30)});
  std::string written = writeText(*g, FileFormat::Dot);
  EXPECT_NE(written.find(
                R"(n0 -> n1 [pos="0,0 10,10 20,20 30,30 40,10 50,-10 60,-30 70,-20 80,-10 90,0"])"),
            std::string::npos)
      << written;
  auto back = readText(written, FileFormat::Dot);
  EXPECT_EQ(back->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(0)),
            layout->getEdgeValue(ab));
}

TEST(DotWrite, IdsThatNeedQuotingComeBackAsTheyWere) {
  const std::vector<std::string> names = {"plain_1", "node", "two words", "1.5", "-3",
                                          "1e5",     "a\"b", "x:y",       "é"};
  auto g = newGraph();
  auto *ids = g->getLocalProperty<StringProperty>(idPropertyName);
  auto *layout = g->getLocalProperty<LayoutProperty>(layoutPropertyName);
  g->getLocalProperty<SizeProperty>(sizePropertyName)->setAllNodeValue(Size(1, 1, 1));
  for (const std::string &name : names) {
    node n = g->addNode();
    ids->setNodeValue(n, name);
    layout->setNodeValue(n, Coord(static_cast<float>(n.id), 0));
    if (n.id > 0) ids->setEdgeValue(g->addEdge(node(n.id - 1), n), "key " + name);
  }
  std::string written = writeText(*g, FileFormat::Dot);
  auto back = readText(written, FileFormat::Dot);
  EXPECT_EQ(describe(*back), describe(*g)) << written;
}

// The sub-graphs of `graph`, nested, with their attributes, nodes and edges by id.
std::string describeSubGraphs(const Graph &graph, const std::string &indent = "") {
  std::string out;
  for (Graph *sub : graph.subGraphs()) {
    out += indent + "sub \"" + sub->getName() + "\"";
    for (const std::string &key : sub->getAttributes().names()) {
      std::string value;
      if (key != "name" && sub->getAttribute(key, value)) out += " " + key + "=" + value;
    }
    out += " nodes";
    for (node n : sub->nodes())
      out.append(" ").append(std::to_string(n.id));
    out += " edges";
    for (edge e : sub->edges())
      out.append(" ").append(std::to_string(e.id));
    out.append("\n").append(describeSubGraphs(*sub, indent + "  "));
  }
  return out;
}

TEST(DotSubgraphs, BecomeSubGraphsAndComeBack) {
  auto g = readText(dataFile("clusters.dot"), FileFormat::Dot);
  ASSERT_EQ(g->edgeCount(), 4u);
  EXPECT_EQ(g->source(edge(2)), node(1)) << "edges keep the file's order";
  EXPECT_EQ(describeSubGraphs(*g),
            "sub \"cluster_left\" color=blue label=Left side nodes 0 1 edges 0 2\n"
            "  sub \"inner\" rank=same nodes 1 edges\n"
            "sub \"\" rank=same nodes 2 3 edges\n");
  std::string written = writeText(*g, FileFormat::Dot);
  auto back = readText(written, FileFormat::Dot);
  EXPECT_EQ(describe(*back), describe(*g));
  EXPECT_EQ(describeSubGraphs(*back),
            describeSubGraphs(*g).replace(describeSubGraphs(*g).find("sub \"\""), 6,
                                          "sub \"subgraph_0\""))
      << written;
  EXPECT_EQ(writeText(*back, FileFormat::Dot), written);
  EXPECT_EQ(runCommand("dot -n2 -Tsvg", written).exitCode, 0);
}

// Graphviz's own reading of our file: it accepts it and draws each edge through its bends.
TEST(DotPeer, NeatoDrawsOurEdgesAsTheirPolylines) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  layout->setEdgeValue(edge(2), {Coord(-20, 30), Coord(-10, 40)});
  std::string ours = writeText(*g, FileFormat::Dot);

  CommandResult svg = runCommand("neato -n2 -Tsvg", ours);
  ASSERT_EQ(svg.exitCode, 0);
  EXPECT_NE(svg.output.find("<svg"), std::string::npos);

  CommandResult redrawn = runCommand("neato -n2 -Tdot", ours);
  ASSERT_EQ(redrawn.exitCode, 0);
  auto back = readText(redrawn.output, FileFormat::Dot, "neato output");
  ASSERT_EQ(back->edgeCount(), g->edgeCount());
  auto *after = back->getProperty<LayoutProperty>(layoutPropertyName);
  // neato moves the whole drawing to its own origin; bends keep their place relative to the
  // edge's source (within the 2 decimals that neato writes).
  for (edge e : g->edges()) {
    std::vector<Coord> before = layout->getEdgeValue(e), now = after->getEdgeValue(e);
    ASSERT_EQ(now.size(), before.size()) << "edge " << e.id;
    Coord s0 = layout->getNodeValue(g->source(e)), s1 = after->getNodeValue(back->source(e));
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(now[i].x - s1.x, before[i].x - s0.x, 0.01);
      EXPECT_NEAR(now[i].y - s1.y, before[i].y - s0.y, 0.01);
    }
  }
}

TEST(DotPeer, ReadsWhatNeatoWrites) {
  CommandResult laid = runCommand("neato -Tdot", dataFile("neato-input.dot"));
  ASSERT_EQ(laid.exitCode, 0);
  auto g = readText(laid.output, FileFormat::Dot, "neato output");
  EXPECT_EQ(g->nodeCount(), 6u);
  EXPECT_EQ(g->edgeCount(), 8u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  for (node n : g->nodes()) {
    EXPECT_TRUE(std::isfinite(layout->getNodeValue(n).x));
    EXPECT_EQ(sizes->getNodeValue(n), Size(54, 36, 1)) << ids->getNodeValue(n);
  }
  // Polyline splines give their corners as bends.
  bool anyBends = false;
  for (edge e : g->edges())
    anyBends = anyBends || !layout->getEdgeValue(e).empty();
  EXPECT_TRUE(anyBends);
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  ASSERT_NE(crossable, nullptr);
  EXPECT_TRUE(crossable->getEdgeValue(edge(0)));
  // And what we write of it, Graphviz reads again.
  EXPECT_EQ(runCommand("neato -n2 -Tsvg", writeText(*g, FileFormat::Dot)).exitCode, 0);
}

} // namespace
} // namespace grv::io::test
