#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace grv::io::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// One drawing in every format, with numbers that a float cannot hold: map coordinates in
// the millions and sizes with seventeen digits. `texts` are the numbers as each file writes
// them, which must come back to the last digit.
struct PreciseFile {
  const char *name;
  FileFormat format;
  std::string text;
  std::vector<std::string> texts;
};

std::vector<PreciseFile> preciseFiles() {
  return {
      {"plain GraphML",
       FileFormat::GraphML,
       R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns">
  <key id="x" for="node" attr.name="x" attr.type="double"/>
  <key id="y" for="node" attr.name="y" attr.type="double"/>
  <key id="w" for="node" attr.name="width" attr.type="double"/>
  <key id="b" for="edge" attr.name="bends" attr.type="string"/>
  <graph edgedefault="undirected">
    <node id="a"><data key="x">5412345.678</data><data key="y">-4987654.321</data>
      <data key="w">2.8497758327403964</data></node>
    <node id="b"><data key="x">5412398.125</data><data key="y">-4987601.5</data></node>
    <edge source="a" target="b"><data key="b">5412370.0625,-4987630.0001</data></edge>
  </graph>
</graphml>
)",
       {"5412345.678", "-4987654.321", "2.8497758327403964", "5412370.0625,-4987630.0001"}},
      {"yEd GraphML",
       FileFormat::GraphML,
       R"(<?xml version="1.0" encoding="UTF-8"?>
<graphml xmlns="http://graphml.graphdrawing.org/xmlns" xmlns:y="http://www.yworks.com/xml/graphml">
  <key id="d0" for="node" yfiles.type="nodegraphics"/>
  <key id="d1" for="edge" yfiles.type="edgegraphics"/>
  <graph edgedefault="directed">
    <node id="a"><data key="d0"><y:ShapeNode><y:Geometry height="30.1" width="2.8497758327403964" x="5412345.678" y="4987654.321"/></y:ShapeNode></data></node>
    <node id="b"><data key="d0"><y:ShapeNode><y:Geometry height="30" width="30" x="5412398.125" y="4987601.5"/></y:ShapeNode></data></node>
    <edge source="a" target="b"><data key="d1"><y:PolyLineEdge><y:Path sx="0" sy="0" tx="0" ty="0"><y:Point x="5412370.0625" y="4987630.0001"/></y:Path></y:PolyLineEdge></data></edge>
  </graph>
</graphml>
)",
       {R"(height="30.1" width="2.8497758327403964" x="5412345.678" y="4987654.321")",
        R"(<y:Point x="5412370.0625" y="4987630.0001"/>)"}},
      {"DOT",
       FileFormat::Dot,
       R"(graph {
  a [pos="5412345.678,-4987654.321", width=2.8497758327403964, height=0.41666];
  b [pos="5412398.125,-4987601.5"];
  a -- b [pos="5412345.678,-4987654.321 5412370.0625,-4987630.0001 5412370.0625,-4987630.0001 5412370.0625,-4987630.0001 5412398.125,-4987601.5 5412398.125,-4987601.5 5412398.125,-4987601.5"];
}
)",
       {"5412345.678,-4987654.321", "width=2.8497758327403964", "height=0.41666",
        "5412370.0625,-4987630.0001"}},
      {"JSON",
       FileFormat::Json,
       R"({"directed": false, "multigraph": false, "graph": {},
 "nodes": [{"id": "a", "x": 5412345.678, "y": -4987654.321, "width": 2.8497758327403964},
           {"id": "b", "x": 5412398.125, "y": -4987601.5}],
 "links": [{"source": "a", "target": "b", "bends": [[5412370.0625, -4987630.0001]]}]}
)",
       {"5412345.678", "-4987654.321", "2.8497758327403964", "5412370.0625", "-4987630.0001"}},
  };
}

// What no run changed comes back as it was read, also once the float layout has been moved
// to lie around the drawing's centre.
TEST(Precision, NumbersNoRunChangedComeBackExactly) {
  for (const PreciseFile &file : preciseFiles()) {
    SCOPED_TRACE(file.name);
    auto graph = readText(file.text, file.format);
    for (bool centred : {false, true}) {
      if (centred) setLayoutOrigin(*graph, drawingCentre(*graph));
      const std::string written = writeText(*graph, file.format);
      for (const std::string &text : file.texts)
        EXPECT_THAT(written, HasSubstr(text)) << (centred ? "centred" : "as read");
    }
  }
}

// A layout that moves one node leaves every other number as it was, and the node moved by a
// small step far from the origin lands where the step took it, not on the float grid there.
TEST(Precision, AMovedNodeKeepsThePrecisionOfTheDrawingsExtent) {
  for (const PreciseFile &file : preciseFiles()) {
    SCOPED_TRACE(file.name);
    auto graph = readText(file.text, file.format);
    const Point centre = drawingCentre(*graph);
    setLayoutOrigin(*graph, centre);
    EXPECT_EQ(layoutOrigin(*graph), centre);
    auto *layout = graph->getProperty<LayoutProperty>(layoutPropertyName);
    const node b(1);
    Coord c = layout->getNodeValue(b);
    EXPECT_LT(std::fabs(c.x), 100.f) << "the float layout lies around the centre";
    c.x += 0.125f;
    c.y -= 0.0625f;
    layout->setNodeValue(b, c);
    const std::string written = writeText(*graph, file.format);
    // yEd gives the corner of b's 30 x 30 box, with y down.
    const bool yed = std::string(file.name) == "yEd GraphML";
    const double bx = yed ? 5412398.125 + 15 : 5412398.125;
    const double by = yed ? -(4987601.5 + 15) : -4987601.5;
    // Read back, the numbers are kept exactly beside the floats; JSON shows them.
    auto back = readText(written, file.format);
    const auto parsed = nlohmann::json::parse(writeText(*back, FileFormat::Json));
    // A float around the centre of a drawing 70 units wide holds about 1e-5 (at 5e6 from
    // the origin it would hold 0.5).
    EXPECT_NEAR(parsed["nodes"][1]["x"].get<double>(), bx + 0.125, 1e-5);
    EXPECT_NEAR(parsed["nodes"][1]["y"].get<double>(), by - 0.0625, 1e-5);
    for (const std::string &text : file.texts)
      if (text.find("5412398.125") == std::string::npos) {
        EXPECT_THAT(written, HasSubstr(text)) << "a number of what did not move";
      }
    EXPECT_THAT(written, Not(HasSubstr("5412398.125,"))) << "the moved node";
  }
}

} // namespace
} // namespace grv::io::test
