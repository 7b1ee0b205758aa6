#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

namespace grv::io::test {
namespace {

// As networkx writes a drawing: graphics [ x y w h ] (yEd's, with y down), attributes of
// every type, a nested list, a bend in a Line of one point.
const char *networkxGml = R"(graph [
  name "roads"
  level 2
  node [
    id 0
    label "a"
    kind "caf&#233;"
    rank 3
    graphics [
      x 1.5
      y 2.0
      w 30.0
      h 20.0
      type "rectangle"
    ]
    extra [
      deep 1
      deep 2
    ]
  ]
  node [
    id 1
    label "b"
    rank 4
    graphics [
      x 5412345.678
      y -2.0
    ]
  ]
  edge [
    source 0
    target 1
    weight 1.5
    graphics [
      Line [
        point "_networkx_list_start"
        point [
          x 5.0
          y 6.0
        ]
      ]
    ]
  ]
]
)";

TEST(Gml, ReadsTheDrawingAndEveryAttribute) {
  auto g = readText(networkxGml, FileFormat::Gml);
  ASSERT_EQ(g->nodeCount(), 2u);
  ASSERT_EQ(g->edgeCount(), 1u);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(1.5, -2)) << "y points up";
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(30, 20, 1));
  EXPECT_EQ(sizes->getNodeValue(node(1)), Size(1, 1, 1));
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{5, -6}}));
  EXPECT_EQ(g->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(1)), "b");
  EXPECT_EQ(g->getProperty<StringProperty>("kind")->getNodeValue(node(0)), "caf\xC3\xA9");
  EXPECT_EQ(g->getProperty<IntegerProperty>("rank")->getNodeValue(node(1)), 4);
  EXPECT_EQ(g->getProperty<DoubleProperty>("weight")->getEdgeValue(edge(0)), 1.5);
  std::string name;
  EXPECT_TRUE(g->getAttribute("name", name));
  EXPECT_EQ(name, "roads");

  // Unchanged, it comes back as it was; moved, only what moved changes.
  const std::string written = writeText(*g, FileFormat::Gml);
  EXPECT_EQ(written, networkxGml);
  layout->setNodeValue(node(0), layout->getNodeValue(node(0)) + Coord(1, 1));
  const std::string moved = writeText(*g, FileFormat::Gml);
  EXPECT_NE(moved.find("      x 2.5\n      y 1.0\n"), std::string::npos) << moved;
  EXPECT_NE(moved.find("      x 5412345.678\n"), std::string::npos) << moved;
}

// igraph writes the drawing as plain x and y attributes, and they go back so.
TEST(Gml, PlainXAndYAsIgraphWritesThem) {
  const char *text = "Creator \"igraph\"\ngraph [\n  directed 1\n  node [\n    id 0\n    x 1\n"
                     "    y 2\n  ]\n  node [\n    id 1\n    x 3.5\n    y 4\n  ]\n"
                     "  edge [\n    source 0\n    target 1\n  ]\n]\n";
  auto g = readText(text, FileFormat::Gml);
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(3.5, 4));
  const std::string written = writeText(*g, FileFormat::Gml);
  EXPECT_EQ(written.rfind("Creator \"igraph\"\ngraph [\n  directed 1\n", 0), 0u) << written;
  EXPECT_NE(written.find("    x 3.5\n    y 4.0\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("graphics"), std::string::npos) << written;
}

// A graph from another format gets whole-number ids, and a label per node (its id where it
// has none), by which networkx names the nodes.
TEST(Gml, WritesWhatOtherFormatsRead) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  // A bend off the plane keeps its z (a point's z).
  auto *drawing = g->getProperty<LayoutProperty>(layoutPropertyName);
  for (edge e : g->edges())
    if (std::vector<Coord> bends = drawing->getEdgeValue(e); !bends.empty()) {
      bends.front().z = 3;
      drawing->setEdgeValue(e, bends);
    }
  const std::string written = writeText(*g, FileFormat::Gml);
  EXPECT_NE(written.find("    id 0\n"), std::string::npos) << written;
  auto back = readText(written, FileFormat::Gml);
  ASSERT_EQ(back->nodeCount(), g->nodeCount());
  ASSERT_EQ(back->edgeCount(), g->edgeCount());
  auto *before = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *after = back->getProperty<LayoutProperty>(layoutPropertyName);
  for (node n : g->nodes())
    EXPECT_EQ(after->getNodeValue(n), before->getNodeValue(n));
  for (edge e : g->edges())
    EXPECT_EQ(after->getEdgeValue(e), before->getEdgeValue(e));
  auto *labels = back->getProperty<StringProperty>(labelPropertyName);
  for (node n : back->nodes())
    EXPECT_FALSE(labels->getNodeValue(n).empty());
}

// Bends from the source's centre to the target's are not taken for yEd's Line ends.
TEST(Gml, BendsOnTheEndsOfTheirEdgeStay) {
  auto g = readText(R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "b", "x": 4, "y": 0}],
                        "links": [{"source": "a", "target": "b",
                                   "bends": [[0, 0], [2, 1], [4, 0]]}]})",
                    FileFormat::Json);
  const std::string written = writeText(*g, FileFormat::Gml);
  auto back = readText(written, FileFormat::Gml);
  EXPECT_EQ(back->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(0)),
            g->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(0)))
      << written;
}

// Found by fuzzing: what a file gives twice or in an odd order comes back the same from
// every format.
TEST(Gml, KeysGivenTwiceOrOutOfOrderReadBackTheSame) {
  const char *text = "graph [\n  level 1\n  level 2.5\n  node [\n    id 0\n"
                     "    graphics [\n      x 1\n      y 2\n    ]\n    y 5\n  ]\n]\n";
  auto g = readText(text, FileFormat::Gml);
  EXPECT_EQ(g->getProperty<LayoutProperty>(layoutPropertyName)->getNodeValue(node(0)), Coord(1, -2))
      << "graphics draw the node; its own y is an attribute";
  EXPECT_EQ(g->getProperty<IntegerProperty>("y")->getNodeValue(node(0)), 5);
  double level = 0;
  EXPECT_TRUE(g->getAttribute("level", level));
  EXPECT_EQ(level, 2.5) << "the last value, with its type";
  for (FileFormat format : {FileFormat::Gml, FileFormat::GraphML}) {
    SCOPED_TRACE(formatName(format));
    auto back = readText(writeText(*g, format), format);
    EXPECT_EQ(describe(*back, false), describe(*g, false));
  }
}

// No format can give a NUL character back, so a string with one is refused.
TEST(Gml, AStringWithANulCharacterIsRefused) {
  try {
    readText(std::string("graph [\n name \"a\0b\"\n]\n", 20), FileFormat::Gml, "bad-file");
    FAIL() << "no error";
  } catch (const FormatError &error) {
    EXPECT_EQ(error.line, 2);
    EXPECT_NE(error.reason.find("holds a NUL character"), std::string::npos) << error.what();
  }
}

} // namespace
} // namespace grv::io::test
