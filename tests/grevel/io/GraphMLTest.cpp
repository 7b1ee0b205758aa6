/*
 * Runs GraphML through readText and writeText and checks the graph in between, the written text,
 * or both. Most tests read a text, compare properties, write the graph and then read that result
 * again, with describe() giving a form in which two graphs can be compared. Plain attribute keys
 * come first, then a graph built in memory, then yEd drawings, where positions sit in markup with
 * y pointing down. Nodes and edges are addressed by bare numbers, so the expectations depend on
 * elements being numbered from 0 in the order in which the file gives them.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

namespace grv::io::test {
namespace {

// The text of the element that starts with `start`, up to its end tag.
std::string elementText(const std::string &xml, const std::string &start, const char *end) {
  // The first match counts, and the end tag itself is left out. If the end tag is missing, `to` is
  // npos and the length is so large that substr returns the rest of the text.
  auto from = xml.find(start);
  if (from == std::string::npos) return "";
  auto to = xml.find(end, from);
  return xml.substr(from, to - from);
}

TEST(GraphMLRead, EveryAttributeTypeWithItsValues) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 3u);
  node alpha(0), beta(1), seven(2);
  edge e1(0), e2(1), e3(2);

  // These values tie the bare handles to the file: node 2 must be the one called "7". An edge may
  // be without an id, and its value is then empty, not a made-up name.
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  EXPECT_EQ(ids->getNodeValue(seven), "7");
  EXPECT_EQ(ids->getEdgeValue(e1), "e1");
  EXPECT_EQ(ids->getEdgeValue(e2), "");

  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  // These decimals have exact binary forms, so the comparison can be exact.
  EXPECT_EQ(layout->getNodeValue(beta), Coord(10.5f, -3.25f, 2.f));
  EXPECT_EQ(sizes->getNodeValue(alpha), Size(1, 1, 1));
  EXPECT_EQ(sizes->getNodeValue(beta), Size(4, 2, 1));
  EXPECT_EQ(sizes->getNodeValue(seven), Size(0, 0.5f, 1));
  EXPECT_EQ(layout->getEdgeValue(e1), (std::vector<Coord>{{1, 2}, {3.5f, 4}}));
  EXPECT_TRUE(layout->getEdgeValue(e3).empty());

  // propertyByName takes no type, so the cast shows which type the reader chose. A null pointer
  // means a missing property or one of another type, and the assertion ends the test before it is
  // used.
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  ASSERT_NE(crossable, nullptr);
  EXPECT_TRUE(crossable->getEdgeValue(e1));
  EXPECT_TRUE(crossable->getEdgeValue(e2));
  EXPECT_FALSE(crossable->getEdgeValue(e3));

  auto *count = dynamic_cast<IntegerProperty *>(g->propertyByName("count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->getNodeValue(alpha), 3);
  auto *small = dynamic_cast<IntegerProperty *>(g->propertyByName("small"));
  ASSERT_NE(small, nullptr);
  // A long beyond 32 bits is kept exactly, as text.
  auto *big = dynamic_cast<StringProperty *>(g->propertyByName("big"));
  ASSERT_NE(big, nullptr);
  // A property has one type for its elements, so a single value beyond 2147483647 turns the whole
  // attribute into text, and the small -5 becomes text with it.
  EXPECT_EQ(big->getNodeValue(alpha), "12345678901234");
  EXPECT_EQ(big->getNodeValue(beta), "-5");

  auto *weight = dynamic_cast<DoubleProperty *>(g->propertyByName("weight"));
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->getNodeValue(alpha), 2.5); // the key's default
  EXPECT_EQ(weight->getNodeValue(beta), 7);
  EXPECT_EQ(weight->getEdgeValue(e2), 0.5);
  // The default of 2.5 reaches edges without a value as well as nodes.
  EXPECT_EQ(weight->getEdgeValue(e3), 2.5);
  auto *ratio = dynamic_cast<DoubleProperty *>(g->propertyByName("ratio"));
  ASSERT_NE(ratio, nullptr);
  // Exact equality is intended: 0.1 that had passed through a float would come back as about
  // 0.1000000015 and fail here.
  EXPECT_EQ(ratio->getNodeValue(alpha), 0.1);

  auto *labels = dynamic_cast<StringProperty *>(g->propertyByName(labelPropertyName));
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->getNodeValue(alpha), "Alpha");
  // A text attribute called "label" goes into the drawing's label property, so no second property
  // may remain under the file's name.
  EXPECT_EQ(g->propertyByName("label"), nullptr);
  auto *note = dynamic_cast<StringProperty *>(g->propertyByName("note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->getEdgeValue(e1), "  spaced  ");

  std::string title;
  EXPECT_TRUE(g->getAttribute("title", title));
  EXPECT_EQ(title, "Demo & test");
  int rounds = 0;
  EXPECT_TRUE(g->getAttribute("rounds", rounds));
  EXPECT_EQ(rounds, 12);
  std::int64_t seed = 0;
  EXPECT_TRUE(g->getAttribute("seed", seed));
  // This is 2^53 + 1, which a double cannot hold: read through one, it would end in 992.
  EXPECT_EQ(seed, 9007199254740993);
  // Starts as true so that the false expected below can only come from the file.
  bool checked = true;
  EXPECT_TRUE(g->getAttribute("checked", checked));
  EXPECT_FALSE(checked);

  EXPECT_EQ(
      attributePropertyNames(*g),
      (std::vector<std::string>{"big", "count", "crossable", "note", "ratio", "small", "weight"}));
}

TEST(GraphMLWrite, RoundTripKeepsAttributesTypesDefaultsAndIds) {
  auto first = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  std::string written = writeText(*first, FileFormat::GraphML);
  auto second = readText(written, FileFormat::GraphML);
  EXPECT_EQ(describe(*second), describe(*first));
  // Writing is deterministic and a second round changes nothing.
  EXPECT_EQ(writeText(*second, FileFormat::GraphML), written);
  // The first graph has been written once already, so this also shows that writing leaves nothing
  // behind in it that would alter a later result.
  EXPECT_EQ(writeText(*first, FileFormat::GraphML), written);

  // Keys keep their ids, types and defaults; the graph its id and edge default.
  EXPECT_NE(written.find(R"(<key id="big" for="node" attr.name="big" attr.type="long")"),
            std::string::npos);
  EXPECT_NE(written.find(R"(<key id="gscale" for="graph" attr.name="scale" attr.type="float")"),
            std::string::npos);
  EXPECT_NE(written.find("<default>2.5</default>"), std::string::npos);
  EXPECT_NE(written.find(R"(<graph id="demo" edgedefault="undirected">)"), std::string::npos);
  // The key is declared as float, and 0.3 widened from float to double would print as 0.30000001
  // and more digits; the short form has to come back.
  EXPECT_NE(written.find(R"(<data key="gscale">0.3</data>)"), std::string::npos);
  EXPECT_NE(written.find(R"(<data key="gseed">9007199254740993</data>)"), std::string::npos);

  // An element that had no value and no default still has none; an explicit zero stays.
  std::string seven = elementText(written, R"(<node id="7">)", "</node>");
  // Needed before the checks for absent keys: elementText gives an empty text for a node it cannot
  // find, and in that text those checks would pass.
  ASSERT_FALSE(seven.empty());
  EXPECT_EQ(seven.find(R"(key="count")"), std::string::npos);
  EXPECT_EQ(seven.find(R"(key="label")"), std::string::npos);
  EXPECT_EQ(seven.find(R"(key="kz")"), std::string::npos)
      << "z is written only where the file had it";
  std::string beta = elementText(written, R"(<node id="beta">)", "</node>");
  EXPECT_NE(beta.find(R"(<data key="count">0</data>)"), std::string::npos);
  // An empty text is a value and gets an empty data element, unlike the node "7" above, which has
  // no label and gets no element.
  EXPECT_NE(beta.find(R"(<data key="label"></data>)"), std::string::npos);
  std::string alpha = elementText(written, R"(<node id="alpha">)", "</node>");
  EXPECT_EQ(alpha.find(R"(key="weight")"), std::string::npos) << "the default is not repeated";
  EXPECT_NE(alpha.find(R"(<data key="ratio">0.1</data>)"), std::string::npos);
  // The tag closes right after the target, so an edge without an id is written without one.
  EXPECT_NE(written.find(R"(<edge source="beta" target="7">)"), std::string::npos);
}

TEST(GraphMLWrite, ChangedDrawingIsWrittenAsItNowIs) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  layout->setNodeValue(node(0), Coord(-1.5f, 100.25f, 0));
  // Edge 2 has no bends in the file, so the writer has to add data for it and not merely replace
  // numbers.
  layout->setEdgeValue(edge(2), {Coord(5, 6), Coord(7, 8.5f)});
  auto again = readText(writeText(*g, FileFormat::GraphML), FileFormat::GraphML);
  auto *read = again->getProperty<LayoutProperty>(layoutPropertyName);
  EXPECT_EQ(read->getNodeValue(node(0)), Coord(-1.5f, 100.25f, 0));
  EXPECT_EQ(read->getEdgeValue(edge(2)), (std::vector<Coord>{{5, 6}, {7, 8.5f}}));
}

TEST(GraphMLWrite, GraphMadeByAProgram) {
  auto g = newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge ab = g->addEdge(a, b);
  g->addEdge(b, c);
  auto *layout = g->getLocalProperty<LayoutProperty>(layoutPropertyName);
  layout->setNodeValue(a, Coord(1, 2));
  layout->setNodeValue(b, Coord(3, 4, 5));
  layout->setEdgeValue(ab, {Coord(2, 2)});
  // The common size is set first, because setting it for all nodes later would overwrite the size
  // of c.
  g->getLocalProperty<SizeProperty>(sizePropertyName)->setAllNodeValue(Size(1, 1, 1));
  g->getLocalProperty<SizeProperty>(sizePropertyName)->setNodeValue(c, Size(2, 3, 1));
  g->getLocalProperty<DoubleProperty>("strength")->setNodeValue(a, 0.25);
  // Only ab gets a value; the other edge has to read back as false.
  g->getLocalProperty<BooleanProperty>("bendable")->setEdgeValue(ab, true);
  g->getLocalProperty<StringProperty>(labelPropertyName)->setNodeValue(b, "B");
  g->setAttribute<std::string>("title", "made");

  auto back = readText(writeText(*g, FileFormat::GraphML), FileFormat::GraphML);
  auto *ids = back->getProperty<StringProperty>(idPropertyName);
  // The program gave no ids, so the writer makes them from the node's number: node 2 becomes "n2".
  EXPECT_EQ(ids->getNodeValue(node(2)), "n2");
  EXPECT_EQ(back->getProperty<LayoutProperty>(layoutPropertyName)->getNodeValue(node(1)),
            Coord(3, 4, 5));
  EXPECT_EQ(back->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(0)),
            (std::vector<Coord>{{2, 2}}));
  EXPECT_EQ(back->getProperty<SizeProperty>(sizePropertyName)->getNodeValue(node(2)),
            Size(2, 3, 1));
  auto *strength = dynamic_cast<DoubleProperty *>(back->propertyByName("strength"));
  ASSERT_NE(strength, nullptr);
  EXPECT_EQ(strength->getNodeValue(node(0)), 0.25);
  auto *bendable = dynamic_cast<BooleanProperty *>(back->propertyByName("bendable"));
  ASSERT_NE(bendable, nullptr);
  EXPECT_TRUE(bendable->getEdgeValue(edge(0)));
  EXPECT_FALSE(bendable->getEdgeValue(edge(1)));
  EXPECT_EQ(back->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(1)), "B");
  std::string title;
  EXPECT_TRUE(back->getAttribute("title", title));
  EXPECT_EQ(title, "made");
}

// Attributes whose names the drawing's properties use, or labels that are not text, are kept
// under names of their own and written back as they were.
TEST(GraphMLRead, AttributesNamedLikeTheDrawingKeepTheirOwnPlace) {
  const std::string text = R"(<graphml>
<key id="x" for="node" attr.name="x" attr.type="double"/>
<key id="y" for="node" attr.name="y" attr.type="double"/>
<key id="i" for="node" attr.name="fileId" attr.type="string"/>
<key id="l" for="node" attr.name="label" attr.type="int"/>
<key id="v" for="edge" attr.name="viewLayout" attr.type="boolean"/>
<graph edgedefault="directed">
<node id="a"><data key="x">0</data><data key="y">0</data><data key="i">other</data><data key="l">4</data></node>
<node id="b"><data key="x">1</data><data key="y">1</data><data key="l">5</data></node>
<edge source="a" target="b"><data key="v">true</data></edge>
</graph></graphml>)";
  auto g = readText(text, FileFormat::GraphML);
  // The node's own id stays "a" although it has an attribute called fileId with the value "other";
  // that one moves to "file.fileId".
  EXPECT_EQ(g->getProperty<StringProperty>(idPropertyName)->getNodeValue(node(0)), "a");
  EXPECT_EQ(g->getProperty<LayoutProperty>(layoutPropertyName)->getNodeValue(node(1)), Coord(1, 1));
  auto *fileId = dynamic_cast<StringProperty *>(g->propertyByName("file.fileId"));
  ASSERT_NE(fileId, nullptr);
  EXPECT_EQ(fileId->getNodeValue(node(0)), "other");
  // An integer cannot go into the label property, which holds text, so this attribute keeps its
  // plain name and type.
  auto *label = dynamic_cast<IntegerProperty *>(g->propertyByName("label"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->getNodeValue(node(1)), 5);
  EXPECT_NE(dynamic_cast<BooleanProperty *>(g->propertyByName("file.viewLayout")), nullptr);

  std::string written = writeText(*g, FileFormat::GraphML);
  // Values go back under the key ids i, l and v, so the "file." prefix used in memory does not
  // decide where they are written.
  EXPECT_NE(written.find(R"(<data key="i">other</data>)"), std::string::npos) << written;
  EXPECT_NE(written.find(R"(<data key="l">5</data>)"), std::string::npos);
  EXPECT_NE(written.find(R"(<data key="v">true</data>)"), std::string::npos);
  EXPECT_EQ(describe(*readText(written, FileFormat::GraphML)), describe(*g));
}

TEST(GraphMLYed, GeometryPathsAndLabels) {
  auto g = readText(dataFile("yed-drawing.graphml"), FileFormat::GraphML);
  ASSERT_EQ(g->nodeCount(), 3u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  // y:Geometry gives the top-left corner with y downwards; the drawing keeps the centre with
  // y upwards.
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(115, -45, 0));
  // With a width and height of 30, the centre (115, -45) belongs to a corner at x = 115 - 15 = 100
  // and y = 45 - 15 = 30 in the file.
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(30, 30, 1));
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(300, -25, 0));
  EXPECT_EQ(sizes->getNodeValue(node(1)), Size(80, 40, 1));
  // Bends are points without a size, so just the sign of y changes.
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{200, -45}, {200, -25}}));
  EXPECT_TRUE(layout->getEdgeValue(edge(1)).empty());
  auto *labels = g->getProperty<StringProperty>(labelPropertyName);
  EXPECT_EQ(labels->getNodeValue(node(0)), "Start");
  EXPECT_EQ(labels->getEdgeValue(edge(0)), "go");
  auto *description = dynamic_cast<StringProperty *>(g->propertyByName("description"));
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(description->getNodeValue(node(1)), "the middle one");

  layout->setNodeValue(node(0), Coord(10, -20));
  layout->setEdgeValue(edge(0), {Coord(50, -60)});
  // This edge came without bends, so its path points are new; the comparison of both graphs at the
  // end covers them.
  layout->setEdgeValue(edge(1), {Coord(1, 2), Coord(3, 4)});
  std::string written = writeText(*g, FileFormat::GraphML);
  // The centre (10, -20) with a size of 30 by 30 gives x = 10 - 15 = -5 and, with y turned over,
  // 20 - 15 = 5.
  EXPECT_NE(written.find(R"(<y:Geometry height="30" width="30" x="-5" y="5")"), std::string::npos)
      << written;
  EXPECT_NE(written.find(R"(<y:Point x="50" y="60")"), std::string::npos);
  // The old path had two points at x = 200, and both must be gone once the edge has a single bend.
  EXPECT_EQ(written.find(R"(<y:Point x="200")"), std::string::npos);
  // Everything else of the yEd markup is kept: styles, resources and the namespace.
  EXPECT_NE(written.find(R"(<y:Fill color="#FFCC00" transparent="false")"), std::string::npos);
  EXPECT_NE(written.find(R"(<y:Shape type="ellipse")"), std::string::npos);
  EXPECT_NE(written.find(R"(<y:Arrows source="none" target="standard")"), std::string::npos);
  EXPECT_NE(written.find("<y:Resources"), std::string::npos);
  EXPECT_NE(written.find(R"(xmlns:y="http://www.yworks.com/xml/graphml")"), std::string::npos);
  EXPECT_NE(written.find(R"(yfiles.type="nodegraphics")"), std::string::npos);
  EXPECT_EQ(written.find(R"(attr.name="x")"), std::string::npos) << "no plain keys are added";

  auto back = readText(written, FileFormat::GraphML);
  EXPECT_EQ(describe(*back), describe(*g));
}

// A group node holds a nested graph: its nodes and edges form a sub-graph that is written
// back inside the group node; the group's geometry is that of its active realizer.
TEST(GraphMLYed, GroupNodesAndTheirGraphs) {
  auto g = readText(dataFile("yed-groups.graphml"), FileFormat::GraphML);
  ASSERT_EQ(g->nodeCount(), 4u);
  ASSERT_EQ(g->edgeCount(), 2u);
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  // Numbers follow the document: the group is node 0, its children are 1 and 2, and the node after
  // the group is 3.
  EXPECT_EQ(ids->getNodeValue(node(1)), "n0::n0");
  EXPECT_EQ(ids->getNodeValue(node(3)), "n1");
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(100, -60));
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(200, 120, 1));
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{100, -100}}));
  ASSERT_EQ(g->numberOfSubGraphs(), 1u);
  Graph *group = g->subGraphs().next();
  EXPECT_EQ(group->getName(), "n0:");
  // The sub-graph holds the children and the edge between them, but not the group node itself;
  // edge 1 belongs to the outer graph alone.
  EXPECT_EQ(group->nodes().toVector(), (std::vector<node>{node(1), node(2)}));
  EXPECT_EQ(group->edges().toVector(), (std::vector<edge>{edge(0)}));
  auto *labels = g->getProperty<StringProperty>(labelPropertyName);
  EXPECT_EQ(labels->getNodeValue(node(0)), "Team");
  EXPECT_EQ(labels->getNodeValue(node(2)), "Bob");

  // The group is drawn around its children, wherever the run put the group node: as it was
  // while they stay, and keeping its margins around them (20 on either side) when one moves.
  layout->setNodeValue(node(0), Coord(110, -70));
  // The geometry keeps even its spelling, "120.0" and not "120", which shows that the numbers were
  // left alone and not computed again.
  EXPECT_NE(writeText(*g, FileFormat::GraphML)
                .find(R"(<y:Geometry height="120.0" width="200.0" x="0.0" y="0.0"/>)"),
            std::string::npos);
  // The child moves 50 to the right and, with y upwards, 10 down. The group's left edge follows
  // from 0 to 50 while its right edge stays at 200, so the width is 150. Its bottom goes from 120
  // to 130 while the top stays at 0, so the height is 130.
  layout->setNodeValue(node(1), layout->getNodeValue(node(1)) + Coord(50, -10));
  std::string written = writeText(*g, FileFormat::GraphML);
  EXPECT_NE(written.find(R"(<y:Geometry height="130" width="150" x="50" y="0"/>)"),
            std::string::npos)
      << written;
  // The group keeps its closed realizer and its nested graph, with the inner nodes inside.
  EXPECT_NE(written.find(R"(<y:Geometry height="50.0" width="50.0" x="0.0" y="0.0"/>)"),
            std::string::npos);
  auto nested = written.find(R"(<graph edgedefault="directed" id="n0:">)");
  auto inner = written.find(R"(<node id="n0::n1">)");
  auto innerEdge = written.find(R"(<edge id="n0::e0")");
  auto outer = written.find(R"(<node id="n1">)");
  // Nesting is checked by order in the text: the inner graph opens, then come its node and its
  // edge, and the outer node n1 follows.
  ASSERT_NE(nested, std::string::npos);
  EXPECT_LT(nested, inner);
  EXPECT_LT(inner, innerEdge);
  EXPECT_LT(innerEdge, outer);
  auto back = readText(written, FileFormat::GraphML);
  EXPECT_EQ(back->subGraphs().next()->nodes().toVector(), group->nodes().toVector());
  // Texts are compared here, not graphs: in memory the group node still sits at (110, -70), while
  // the written geometry has its centre at (125, -65).
  EXPECT_EQ(writeText(*back, FileFormat::GraphML), written);
}

} // namespace
} // namespace grv::io::test
