/*
 * Checks that a DOT text becomes a graph with its layout, sizes, ids, labels and typed attributes,
 * and that writing it gives DOT that reads back the same. Many tests change something between
 * reading and writing, then compare the graph read back with the one in memory. Elements are
 * addressed by id, which follows their order in the text, so reordering an input changes what a
 * test looks at. Several tests also pass the text to Graphviz itself, so dot and neato must be
 * runnable. Positions that Graphviz computes are compared before and after a change, not with
 * fixed numbers.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace grv::io::test {
namespace {

TEST(DotRead, PositionsSizesAndSplineBends) {
  auto g = readText(dataFile("spline-bends.dot"), FileFormat::Dot);
  // The counts are asserted first because the checks below address nodes 0 to 2 and edges 0 to 3
  // directly.
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 4u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(10, 10));
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(190, 90)) << "a pinned position";
  // The third number of a position is kept as z; the other two nodes give none and compare equal
  // to a two-argument Coord.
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
  // An edge without a key has an empty id, whereas a node's id is its name in the file.
  EXPECT_EQ(ids->getEdgeValue(edge(0)), "");
  auto *labels = g->getProperty<StringProperty>(labelPropertyName);
  EXPECT_EQ(labels->getNodeValue(node(0)), "a") << "\\N is the node's name";
  // An HTML label is held without its outer angle brackets; the writer puts them back, as the
  // round trip test checks with label=<<i>B</i>>.
  EXPECT_EQ(labels->getNodeValue(node(1)), "<i>B</i>");
  EXPECT_EQ(labels->getEdgeValue(edge(1)), "straight");
  // Attribute texts that read back unchanged get their type.
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  // The cast gives null when the property is missing and also when it has another type, so this
  // one assertion covers both. The same pattern is used for weight and shape.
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
  // The second text is compared with the first one written, not with the input file, whose spacing
  // and order of attributes may differ. Writing what was just read must change nothing more.
  EXPECT_EQ(writeText(*second, FileFormat::Dot), written);
  // An unchanged drawing keeps its box; a changed one's box follows the nodes with the
  // margins it had around them (here 8 left of the node boxes, 26 short of them on the
  // right).
  std::string bb;
  EXPECT_TRUE(second->getAttribute("bb", bb));
  EXPECT_EQ(bb, "0,0,200,100");
  EXPECT_EQ(describe(*second), describe(*first));
  auto *layout = second->getProperty<LayoutProperty>(layoutPropertyName);
  layout->setNodeValue(node(1), layout->getNodeValue(node(1)) + Coord(10, 5));
  auto moved = readText(writeText(*second, FileFormat::Dot), FileFormat::Dot);
  EXPECT_TRUE(moved->getAttribute("bb", bb));
  // Node 1 is 72 by 36, so its box reached 190+36=226 and 90+18=108, which is 26 and 8 beyond the
  // drawing's 200 and 100. Moved to (200,95) it reaches 236 and 113; less the same 26 and 8, that
  // gives 210 and 105. The lower left corner depends on node 0, which did not move.
  EXPECT_EQ(bb, "0,0,210,105");

  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // test for a prefix.
  EXPECT_EQ(written.rfind("digraph \"laid out\" {", 0), 0u) << written;
  EXPECT_NE(written.find(R"(node [label="\N", shape=box];)"), std::string::npos);
  // The exclamation mark that pins the node is not part of its Coord, so the writer has to keep it
  // by other means.
  EXPECT_NE(written.find(R"(pos="190,90!")"), std::string::npos);
  EXPECT_NE(written.find(R"(pos="100,50,3")"), std::string::npos);
  EXPECT_NE(written.find("label=<<i>B</i>>"), std::string::npos);
  EXPECT_NE(written.find("c -> a [key=back]"), std::string::npos);
  EXPECT_EQ(written.find("label=a"), std::string::npos) << "a label that is the name stays \\N";
  // Sizes go back from points to inches at 72 points each: 36/72=0.5 and 18/72=0.25.
  EXPECT_NE(written.find("width=0.5, height=0.25"), std::string::npos);
}

// DOT has no polylines, only cubic splines, so each straight piece gets control points at one and
// two thirds of its way. From (30,30) to (60,-30) these are (40,10) and (50,-10). Three pieces
// share their joints, which makes 3*3+1=10 points, and every third one lies on the curve.
TEST(DotWrite, BendsBecomeStraightSplinePieces) {
  auto g = newGraph();
  // These nodes get no ids, so the writer has to name them itself: n0 and n1 in the text expected
  // below.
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
  // Reading takes points 3 and 6 of the ten, (30,30) and (60,-30), as bends and drops the two
  // ends, which gives back the list that was set.
  EXPECT_EQ(back->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(0)),
            layout->getEdgeValue(ab));
}

TEST(DotWrite, IdsThatNeedQuotingComeBackAsTheyWere) {
  // Each name tries another rule of DOT: node is a keyword, 1.5 and -3 are valid bare numerals but
  // 1e5 is not, and x:y without quotes would mean port y of node x.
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
    // The edge joins a node to the one before it, so the first node gets none and nine names make
    // eight edges. The space in the key means that each edge id needs quotes as well.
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
      // The name is skipped because it already stands in quotes at the start of the line.
      if (key != "name" && sub->getAttribute(key, value)) out += " " + key + "=" + value;
    }
    out += " nodes";
    for (node n : sub->nodes())
      out.append(" ").append(std::to_string(n.id));
    out += " edges";
    for (edge e : sub->edges())
      out.append(" ").append(std::to_string(e.id));
    // Each level is indented by two more spaces. A graph without sub-graphs returns an empty
    // string, which ends the recursion.
    out.append("\n").append(describeSubGraphs(*sub, indent + "  "));
  }
  return out;
}

// A file in Latin-1 is read into UTF-8, as every other text, and written back in Latin-1
// while it says so.
TEST(DotRead, Latin1FilesAreReadAsUtf8) {
  auto g =
      readText("graph { charset=latin1; a [pos=\"0,0\", label=\"Caf\xE9\"]; }\n", FileFormat::Dot);
  auto *labels = g->getProperty<StringProperty>(labelPropertyName);
  EXPECT_EQ(labels->getNodeValue(node(0)), "Caf\xC3\xA9");
  // The arrow is U+2192, which Latin-1 cannot hold.
  labels->setNodeValue(node(0), "Caf\xC3\xA9 \xE2\x86\x92");
  const std::string written = writeText(*g, FileFormat::Dot);
  // The é goes back to its single Latin-1 byte, while the arrow becomes a character reference with
  // its decimal code, 0x2192 = 8594.
  EXPECT_NE(written.find("label=\"Caf\xE9 &#8594;\""), std::string::npos) << written;
  // The charset belongs to the DOT text alone: GraphML written from the same graph has both
  // characters in UTF-8.
  EXPECT_NE(writeText(*g, FileFormat::GraphML).find("Caf\xC3\xA9 \xE2\x86\x92"), std::string::npos);
}

TEST(DotSubgraphs, BecomeSubGraphsAndComeBack) {
  auto g = readText(dataFile("clusters.dot"), FileFormat::Dot);
  ASSERT_EQ(g->edgeCount(), 4u);
  // The left cluster holds edges 0 and 2 but not 1, so ids are given in the order of the text and
  // not grouped by sub-graph.
  EXPECT_EQ(g->source(edge(2)), node(1)) << "edges keep the file's order";
  // A node of a nested sub-graph is listed in its parent too: node 1 appears in both cluster_left
  // and inner.
  EXPECT_EQ(describeSubGraphs(*g),
            "sub \"cluster_left\" color=blue label=Left side nodes 0 1 edges 0 2\n"
            "  sub \"inner\" rank=same nodes 1 edges\n"
            "sub \"\" rank=same nodes 2 3 edges\n");
  std::string written = writeText(*g, FileFormat::Dot);
  auto back = readText(written, FileFormat::Dot);
  EXPECT_EQ(describe(*back), describe(*g));
  // The writer names the anonymous sub-graph, so the expected text is the old one with its six
  // characters sub "" replaced. The search cannot hit the other sub-graphs, since they have a name
  // between the quotes.
  EXPECT_EQ(describeSubGraphs(*back),
            describeSubGraphs(*g).replace(describeSubGraphs(*g).find("sub \"\""), 6,
                                          "sub \"subgraph_0\""))
      << written;
  // Once the sub-graph has its name, writing again gives the same text.
  EXPECT_EQ(writeText(*back, FileFormat::Dot), written);
  EXPECT_EQ(runCommand("dot -n2 -Tsvg", written).exitCode, 0);
}

// Graphviz's own reading of our file: it accepts it and draws each edge through its bends.
TEST(DotPeer, NeatoDrawsOurEdgesAsTheirPolylines) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  layout->setEdgeValue(edge(2), {Coord(-20, 30), Coord(-10, 40)});
  std::string ours = writeText(*g, FileFormat::Dot);

  // With -n2 neato takes the node positions and the edge splines from the file instead of
  // computing a layout, so its output shows how it understood ours.
  CommandResult svg = runCommand("neato -n2 -Tsvg", ours);
  ASSERT_EQ(svg.exitCode, 0);
  EXPECT_NE(svg.output.find("<svg"), std::string::npos);

  CommandResult redrawn = runCommand("neato -n2 -Tdot", ours);
  ASSERT_EQ(redrawn.exitCode, 0);
  auto back = readText(redrawn.output, FileFormat::Dot, "neato output");
  // The loop below uses the edge ids of g to look into back, so both graphs must have the same
  // number of edges.
  ASSERT_EQ(back->edgeCount(), g->edgeCount());
  auto *after = back->getProperty<LayoutProperty>(layoutPropertyName);
  // neato moves the whole drawing to its own origin; bends keep their place relative to the
  // edge's source (within the 2 decimals that neato writes).
  for (edge e : g->edges()) {
    std::vector<Coord> before = layout->getEdgeValue(e), now = after->getEdgeValue(e);
    // This has to be an assertion that stops the test, because the loop indexes now up to the size
    // of before.
    ASSERT_EQ(now.size(), before.size()) << "edge " << e.id;
    // Subtracting the source's position in each drawing cancels the move: if neato shifts
    // everything by (50,30), bend and source both gain that much and their difference stays.
    Coord s0 = layout->getNodeValue(g->source(e)), s1 = after->getNodeValue(back->source(e));
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(now[i].x - s1.x, before[i].x - s0.x, 0.01);
      EXPECT_NEAR(now[i].y - s1.y, before[i].y - s0.y, 0.01);
    }
  }
}

// The numbers of "x,y" or "x0,y0,x1,y1".
std::vector<double> numbersIn(const std::string &text) {
  // Empty text gives an empty list. Text after a number is ignored, so 90! reads as 90, but a
  // piece that starts with no number, such as the e that marks an arrow tip, makes stod throw.
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string piece; std::getline(in, piece, ',');)
    out.push_back(std::stod(piece));
  return out;
}

// A drawing as Graphviz makes it, with a cluster, labels beside nodes and edges, a loop
// and yes/no booleans, comes back after a node moved with everything in its place, and
// Graphviz draws it so.
TEST(DotPeer, GraphvizLabelsClustersAndLoopsFollowTheDrawing) {
  // In the order of the text a, b and c become nodes 0, 1 and 2, and the edges a to b, b to c and
  // the loop become 0, 1 and 2.
  const CommandResult laid = runCommand("dot -Tdot", R"(digraph {
  subgraph cluster_c { label="Cluster"; a; b [xlabel="bx"]; }
  c [crossable=yes];
  a -> b [label="ab", headlabel="h", taillabel="t", bendable=yes];
  b -> c [bendable=no];
  c -> c;
})");
  ASSERT_EQ(laid.exitCode, 0);
  auto g = readText(laid.output, FileFormat::Dot, "dot output");
  auto *bendable = dynamic_cast<BooleanProperty *>(g->propertyByName("bendable"));
  ASSERT_NE(bendable, nullptr) << "yes and no are booleans";
  EXPECT_TRUE(bendable->getEdgeValue(edge(0)));
  EXPECT_FALSE(bendable->getEdgeValue(edge(1)));
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  ASSERT_EQ(layout->getEdgeValue(edge(2)).size(), 1u) << "the loop's far point";

  const node b(1);
  const Coord shift(40, 20);
  // Only b moves, so whatever belongs to a or c alone must stay where Graphviz put it.
  layout->setNodeValue(b, layout->getNodeValue(b) + shift);
  const std::string ours = writeText(*g, FileFormat::Dot);
  // The values were read as booleans, yet they are written as yes, the way the file spelled them,
  // and not as true.
  EXPECT_NE(ours.find("bendable=yes"), std::string::npos) << ours;
  EXPECT_NE(ours.find("crossable=yes"), std::string::npos) << ours;
  auto back = readText(ours, FileFormat::Dot);
  // Fetches a text value of a node or an edge. The branch is chosen at compile time, as the two
  // getters take different element types. An ASSERT cannot be used in a lambda that returns a
  // value, hence the EXPECT with an empty string as fallback.
  auto text = [&](const Graph &graph, const char *name, auto element) {
    auto *p = dynamic_cast<StringProperty *>(graph.propertyByName(name));
    EXPECT_NE(p, nullptr) << name;
    if constexpr (std::is_same_v<decltype(element), node>)
      return p != nullptr ? p->getNodeValue(element) : "";
    else
      return p != nullptr ? p->getEdgeValue(element) : "";
  };
  // Labels beside b and at the head of a -> b move with b; the tail label stays with a.
  for (auto [name, moved] : {std::pair{"head_lp", true}, {"tail_lp", false}}) {
    const auto before = numbersIn(text(*g, name, edge(0)));
    const auto after = numbersIn(text(*back, name, edge(0)));
    EXPECT_NEAR(after[0] - before[0], moved ? shift.x : 0, 1e-9) << name;
    EXPECT_NEAR(after[1] - before[1], moved ? shift.y : 0, 1e-9) << name;
  }
  const auto xlpBefore = numbersIn(text(*g, "xlp", b)), xlpAfter = numbersIn(text(*back, "xlp", b));
  EXPECT_NEAR(xlpAfter[0] - xlpBefore[0], shift.x, 1e-9);
  const auto lpBefore = numbersIn(text(*g, "lp", edge(0))),
             lpAfter = numbersIn(text(*back, "lp", edge(0)));
  // One end of the edge moved by 40 and the other stayed, so its middle, and the label with it,
  // moves by 20.
  EXPECT_NEAR(lpAfter[0] - lpBefore[0], shift.x / 2, 1e-9) << "halfway between the ends";
  // The cluster's box still holds its nodes, with its margins; its label stays on top.
  Graph *cluster = back->subGraphs().toVector().at(0);
  std::string bbText, lpText;
  ASSERT_TRUE(cluster->getAttribute("bb", bbText));
  ASSERT_TRUE(cluster->getAttribute("lp", lpText));
  // A box lists left, bottom, right and top, with y growing upwards, so bb[3] is the top edge.
  const auto bb = numbersIn(bbText), lp = numbersIn(lpText);
  auto *sizes = back->getProperty<SizeProperty>(sizePropertyName);
  auto *after = back->getProperty<LayoutProperty>(layoutPropertyName);
  for (node n : cluster->nodes()) {
    const Coord c = after->getNodeValue(n);
    const Size s = sizes->getNodeValue(n);
    // A position is the centre of a node, so its box reaches half the size to each side.
    EXPECT_LE(bb[0], c.x - s.x / 2);
    EXPECT_GE(bb[2], c.x + s.x / 2);
    EXPECT_LE(bb[1], c.y - s.y / 2);
    EXPECT_GE(bb[3], c.y + s.y / 2);
  }
  EXPECT_GT(lp[1], bb[3] - 20) << "near the top of the box";
  EXPECT_NEAR(lp[0], (bb[0] + bb[2]) / 2, 1e-9);

  // Graphviz keeps the loop as we wrote it: a drop, not a stub out and back.
  const CommandResult drawn = runCommand("neato -n2 -Tdot", ours);
  ASSERT_EQ(drawn.exitCode, 0);
  const std::size_t at = drawn.output.find("c -> c");
  ASSERT_NE(at, std::string::npos) << drawn.output;
  // The 5 skips pos=" itself, so the text runs from the first coordinate to the closing quote. The
  // search starts at the loop's own statement to pass over the positions of nodes and other edges.
  const std::size_t open = drawn.output.find("pos=\"", at) + 5;
  std::istringstream words(drawn.output.substr(open, drawn.output.find('"', open) - open));
  std::vector<std::vector<double>> points;
  for (std::string word; words >> word;)
    points.push_back(numbersIn(word));
  // Seven points are two cubic pieces that share one: 0 and 6 are the ends at the node, 3 is the
  // far point, and 1, 2, 4 and 5 are the control points.
  ASSERT_EQ(points.size(), 7u) << drawn.output;
  // The control points stand well off the line from the node to the far point.
  const auto &c = points[0], &far = points[3];
  const double length = std::hypot(far[0] - c[0], far[1] - c[1]);
  double off = 0;
  // The cross product divided by the length is a control point's distance from the line. With the
  // node at (0,0), the far point at (0,40) and a control point at (15,30) it is 600/40=15, more
  // than the 10 required. If they were all on the line it would be 0, a stub out and back.
  for (std::size_t i : {1, 2, 4, 5})
    off = std::max(off, std::fabs((far[0] - c[0]) * (points[i][1] - c[1]) -
                                  (far[1] - c[1]) * (points[i][0] - c[0])) /
                            length);
  EXPECT_GT(off, length / 4) << drawn.output;
}

// xdot's drawing operations draw an element where it was: they go with what the run moved
// and stay with the rest, so that Graphviz draws the moved elements anew.
TEST(DotPeer, XdotDrawingsGoWithWhatMoved) {
  const CommandResult laid = runCommand("dot -Txdot", R"(digraph {
  subgraph cluster_c { label="C"; a; b; }
  c; a -> b; b -> c;
})");
  ASSERT_EQ(laid.exitCode, 0);
  auto g = readText(laid.output, FileFormat::Dot, "xdot output");
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  // Node 2 is an end of edge 1 but lies outside the cluster, so the drawings of a, b, edge 0 and
  // the cluster remain valid.
  layout->setNodeValue(node(2), layout->getNodeValue(node(2)) + Coord(30, 0)); // c
  const std::string ours = writeText(*g, FileFormat::Dot);
  auto back = readText(ours, FileFormat::Dot);
  auto *draw = dynamic_cast<StringProperty *>(back->propertyByName("_draw_"));
  ASSERT_NE(draw, nullptr) << ours;
  EXPECT_FALSE(draw->getNodeValue(node(0)).empty()) << "a stayed";
  // An element whose drawing was dropped reads back as an empty string, as the property still
  // exists for the others.
  EXPECT_TRUE(draw->getNodeValue(node(2)).empty()) << "c moved";
  EXPECT_FALSE(draw->getEdgeValue(edge(0)).empty()) << "a -> b stayed";
  EXPECT_TRUE(draw->getEdgeValue(edge(1)).empty()) << "b -> c has a moved end";
  std::string clusterDraw;
  EXPECT_TRUE(back->subGraphs().toVector().at(0)->getAttribute("_draw_", clusterDraw))
      << "the cluster's nodes stayed";
  std::string graphDraw;
  EXPECT_FALSE(back->getAttribute("_draw_", graphDraw)) << "the graph's drawing changed";
  EXPECT_EQ(runCommand("neato -n2 -Tsvg", ours).exitCode, 0);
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
    // These are Graphviz's default node sizes, 0.75 by 0.5 inches, times 72.
    EXPECT_EQ(sizes->getNodeValue(n), Size(54, 36, 1)) << ids->getNodeValue(n);
  }
  // Polyline splines give their corners as bends.
  bool anyBends = false;
  for (edge e : g->edges())
    anyBends = anyBends || !layout->getEdgeValue(e).empty();
  // One edge with bends is enough, since a straight edge rightly has none.
  EXPECT_TRUE(anyBends);
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  ASSERT_NE(crossable, nullptr);
  EXPECT_TRUE(crossable->getEdgeValue(edge(0)));
  // And what we write of it, Graphviz reads again.
  EXPECT_EQ(runCommand("neato -n2 -Tsvg", writeText(*g, FileFormat::Dot)).exitCode, 0);
}

} // namespace
} // namespace grv::io::test
