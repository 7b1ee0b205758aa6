/*
 * Feeds short broken texts in GraphML, DOT, JSON, GEXF and GML to readText and checks the error
 * each one raises. A table holds one row per fault with the text and the expected line, element
 * and reason; a single parameterized test runs over the rows, and each row appears as a test of
 * its own. The macros supply valid beginnings and endings, so that a row shows little more than
 * its fault. Their line breaks are part of the expectations, because the line numbers in the rows
 * are counted through them.
 */
#include "TestGraphs.h"

#include <gtest/gtest.h>

// Files that are not valid drawings: each gives one FormatError naming the file, the line
// where the format tells it, the element and the fault.
namespace grv::io::test {
namespace {

// One row of the table. Rows are filled in by position, so a field added or moved here changes the
// meaning of every row below.
struct BadInput {
  const char *name;
  FileFormat format;
  // Passed on as a C string, so a text ends at its first null byte and cannot contain one.
  const char *text;
  int line;            // 0: the format gives no line
  // Compared in full, with the quotes around ids included. It is empty where the fault belongs to
  // the file as a whole, such as malformed XML or a wrong root element.
  const char *element; // expected in FormatError::element
  // Only has to occur somewhere in the reason, so a row can quote the telling part and leave out
  // advice or parser details that surround it.
  const char *reason;  // expected in FormatError::reason
};

// Lets GoogleTest print a failing row by its name. Without it the parameter would be shown as raw
// bytes, mostly pointers. It has to stay in the namespace of BadInput to be found.
std::ostream &operator<<(std::ostream &out, const BadInput &c) { return out << c.name; }

#define GRAPHML_HEAD                                                                               \
  "<?xml version=\"1.0\"?>\n<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"           \
  "<key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"double\"/>\n"                            \
  "<key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"double\"/>\n"                            \
  "<key id=\"w\" for=\"node\" attr.name=\"width\" attr.type=\"double\"/>\n"                        \
  "<key id=\"b\" for=\"edge\" attr.name=\"bends\" attr.type=\"string\"/>\n"                        \
  "<key id=\"n\" for=\"node\" attr.name=\"count\" attr.type=\"int\"/>\n"                           \
  "<graph edgedefault=\"directed\">\n"
// Lines 1-8 are the head; the first node is on line 9.
#define NODE_A "<node id=\"a\"><data key=\"x\">0</data><data key=\"y\">0</data></node>\n"
#define NODE_B "<node id=\"b\"><data key=\"x\">1</data><data key=\"y\">1</data></node>\n"
// Closes what the head opened. Rows that end without it, such as XmlMalformed, are broken in their
// structure on purpose.
#define GRAPHML_TAIL "</graph>\n</graphml>\n"

#define JSON_NODES R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "b", "x": 1, "y": 1})"

const BadInput badInputs[] = {
    {"XmlMalformed", FileFormat::GraphML, GRAPHML_HEAD NODE_A "<node id=\"b\">\n</graph>", 11, "",
     "malformed XML"},
    {"XmlNotGraphML", FileFormat::GraphML, "<?xml version=\"1.0\"?>\n<html/>\n", 2, "",
     "not <graphml>"},
    {"XmlNoGraph", FileFormat::GraphML, "<graphml>\n</graphml>\n", 1, "", "no <graph>"},
    {"XmlUnknownTarget", FileFormat::GraphML,
     GRAPHML_HEAD NODE_A NODE_B "<edge source=\"a\" target=\"zz\"/>\n" GRAPHML_TAIL, 11,
     "edge from \"a\" to \"zz\"", "unknown node \"zz\""},
    {"XmlDuplicateNode", FileFormat::GraphML, GRAPHML_HEAD NODE_A NODE_B NODE_A GRAPHML_TAIL, 11,
     "node \"a\"", "duplicate node id"},
    {"XmlDuplicateKey", FileFormat::GraphML,
     "<graphml>\n<key id=\"k\" for=\"node\"/>\n<key id=\"k\" for=\"edge\"/>\n</graphml>\n", 3,
     "key \"k\"", "duplicate key id"},
    {"XmlNoPosition", FileFormat::GraphML, GRAPHML_HEAD NODE_A "<node id=\"c\"/>\n" GRAPHML_TAIL,
     10, "node \"c\"", "has no position"},
    {"XmlOnlyX", FileFormat::GraphML,
     GRAPHML_HEAD "<node id=\"c\"><data key=\"x\">1</data></node>\n" GRAPHML_TAIL, 9, "node \"c\"",
     "has x but no y"},
    {"XmlNanCoordinate", FileFormat::GraphML,
     GRAPHML_HEAD
     "<node id=\"c\">\n<data key=\"x\">nan</data><data key=\"y\">0</data></node>\n" GRAPHML_TAIL,
     10, "node \"c\"", "x nan is not a finite number"},
    {"XmlInfiniteCoordinate", FileFormat::GraphML,
     GRAPHML_HEAD
     "<node id=\"c\"><data key=\"x\">1</data><data key=\"y\">1e999</data></node>\n" GRAPHML_TAIL,
     9, "node \"c\"", "y 1e999 is not a finite number"},
    {"XmlFloatOverflow", FileFormat::GraphML,
     GRAPHML_HEAD
     "<node id=\"c\"><data key=\"x\">1e300</data><data key=\"y\">1</data></node>\n" GRAPHML_TAIL,
     9, "node \"c\"", "not a finite number"},
    {"XmlNotANumber", FileFormat::GraphML,
     GRAPHML_HEAD
     "<node id=\"c\"><data key=\"x\">left</data><data key=\"y\">1</data></node>\n" GRAPHML_TAIL,
     9, "node \"c\"", "x \"left\" is not a number"},
    {"XmlNegativeWidth", FileFormat::GraphML,
     GRAPHML_HEAD "<node id=\"c\"><data key=\"x\">1</data><data key=\"y\">1</data>"
                  "<data key=\"w\">-2</data></node>\n" GRAPHML_TAIL,
     9, "node \"c\"", "negative size"},
    {"XmlBadBends", FileFormat::GraphML,
     GRAPHML_HEAD NODE_A NODE_B
     "<edge source=\"a\" target=\"b\">\n<data key=\"b\">1,2 3;4</data></edge>\n" GRAPHML_TAIL,
     12, "edge from \"a\" to \"b\"", "bend \"3;4\" is not an \"x,y\" pair"},
    {"XmlInfiniteBend", FileFormat::GraphML,
     GRAPHML_HEAD NODE_A NODE_B
     "<edge source=\"a\" target=\"b\"><data key=\"b\">1,inf</data></edge>\n" GRAPHML_TAIL,
     11, "edge from \"a\" to \"b\"", "not a finite number"},
    {"XmlUndeclaredKey", FileFormat::GraphML,
     GRAPHML_HEAD "<node id=\"c\"><data key=\"zz\">1</data></node>\n" GRAPHML_TAIL, 9, "node \"c\"",
     "undeclared key \"zz\""},
    {"XmlBadInt", FileFormat::GraphML,
     GRAPHML_HEAD "<node id=\"c\"><data key=\"x\">1</data><data key=\"y\">1</data>"
                  "<data key=\"n\">2.5</data></node>\n" GRAPHML_TAIL,
     9, "node \"c\"", "value \"2.5\" of count is not of type int"},
    {"XmlUnknownType", FileFormat::GraphML,
     "<graphml>\n<key id=\"k\" for=\"node\" attr.name=\"k\" attr.type=\"complex\"/>\n</graphml>\n",
     2, "key \"k\"", "unknown attr.type \"complex\""},
    {"XmlNodeWithoutId", FileFormat::GraphML, GRAPHML_HEAD "<node/>\n" GRAPHML_TAIL, 9, "node",
     "has no id"},
    {"XmlHyperedge", FileFormat::GraphML,
     GRAPHML_HEAD NODE_A NODE_B "<hyperedge><endpoint node=\"a\"/></hyperedge>\n" GRAPHML_TAIL, 11,
     "hyperedge", "hyperedges are not supported"},
    {"YedNegativeGeometry", FileFormat::GraphML,
     "<graphml xmlns:y=\"http://www.yworks.com/xml/graphml\">\n"
     "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n<graph>\n"
     "<node id=\"c\"><data key=\"g\"><y:ShapeNode>\n"
     "<y:Geometry x=\"0\" y=\"0\" width=\"-3\" height=\"2\"/></y:ShapeNode></data></node>\n"
     "</graph></graphml>\n",
     5, "node \"c\"", "negative size"},
    {"YedNanGeometry", FileFormat::GraphML,
     "<graphml xmlns:y=\"http://www.yworks.com/xml/graphml\">\n"
     "<key id=\"g\" for=\"node\" yfiles.type=\"nodegraphics\"/>\n<graph>\n"
     "<node id=\"c\"><data key=\"g\"><y:ShapeNode>\n"
     "<y:Geometry x=\"NaN\" y=\"0\" width=\"3\" height=\"2\"/></y:ShapeNode></data></node>\n"
     "</graph></graphml>\n",
     5, "node \"c\"", "Geometry x NaN is not a finite number"},

    {"DotMalformed", FileFormat::Dot, "digraph {\n a -> b\n c [pos=\"1,2\"\n ; }\n", 4, "",
     "malformed DOT: syntax error in line 4"},
    {"DotEmpty", FileFormat::Dot, "", 0, "", "malformed DOT"},
    {"DotNoPosition", FileFormat::Dot, "graph {\n a [pos=\"1,2\"];\n b;\n}\n", 0, "node \"b\"",
     "has no position; give grevel a drawn file, for instance from `neato -Tdot in.gv > "
     "drawn.gv`"},
    {"DotNanPosition", FileFormat::Dot, "graph { a [pos=\"nan,2\"]; }\n", 0, "node \"a\"",
     "is not finite"},
    {"DotBadPosition", FileFormat::Dot, "graph { a [pos=\"1\"]; }\n", 0, "node \"a\"",
     "is not an x,y pair"},
    {"DotNegativeHeight", FileFormat::Dot, "graph { a [pos=\"1,2\", height=-1]; }\n", 0,
     "node \"a\"", "negative height"},
    {"DotInfiniteWidth", FileFormat::Dot, "graph { a [pos=\"1,2\", width=inf]; }\n", 0,
     "node \"a\"", "is not finite"},
    {"DotSplineCount", FileFormat::Dot,
     "digraph { a [pos=\"0,0\"]; b [pos=\"1,1\"]; a -> b [pos=\"0,0 1,1 2,2\"]; }\n", 0,
     "edge \"a\" -> \"b\"", "not a cubic B-spline"},
    {"DotSplineText", FileFormat::Dot,
     "digraph { a [pos=\"0,0\"]; b [pos=\"1,1\"]; a -> b [pos=\"0,0 x,1 2,2 3,3\"]; }\n", 0,
     "edge \"a\" -> \"b\"", "is not a list of numbers"},

    {"JsonMalformed", FileFormat::Json, "{\"nodes\": [\n{\"id\": 1,\n}]}\n", 3, "",
     "malformed JSON"},
    {"JsonNotAnObject", FileFormat::Json, "[1, 2]\n", 1, "", "not a JSON object"},
    {"GexfNotGexf", FileFormat::Gexf, "<graphml/>\n", 1, "", "not <gexf>"},
    {"GexfControlCharacter", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><nodes>\n<node id=\"a&#27;\"><viz:position x=\"1\" y=\"1\"/>"
     "</node></nodes></graph></gexf>\n",
     2, "", "holds a character XML cannot hold"},
    {"GexfNoPosition", FileFormat::Gexf,
     "<gexf><graph>\n<nodes>\n<node id=\"a\"/>\n</nodes></graph></gexf>\n", 3, "node \"a\"",
     "has no position (viz:position)"},
    {"GexfBadCoordinate", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><nodes>\n<node id=\"a\"><viz:position x=\"1\" y=\"nan\"/>"
     "</node></nodes></graph></gexf>\n",
     2, "node \"a\"", "viz:position y nan is not a finite number"},
    {"GexfUnknownTarget", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><nodes><node id=\"a\"><viz:position x=\"1\" y=\"1\"/></node>"
     "</nodes>\n<edges><edge id=\"e\" source=\"a\" target=\"b\"/></edges></graph></gexf>\n",
     2, "edge \"e\"", "target names the unknown node \"b\""},
    {"GexfUndeclaredValue", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><nodes><node id=\"a\"><viz:position x=\"1\" y=\"1\"/>\n"
     "<attvalues><attvalue for=\"9\" value=\"1\"/></attvalues></node></nodes></graph></gexf>\n",
     2, "node \"a\"", "undeclared attribute \"9\""},
    {"GexfBadValue", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><attributes class=\"node\"><attribute id=\"0\" "
     "title=\"n\" type=\"integer\"/></attributes><nodes><node id=\"a\">\n<viz:position x=\"1\" "
     "y=\"1\"/><attvalues><attvalue for=\"0\" value=\"x\"/></attvalues></node></nodes></graph>"
     "</gexf>\n",
     2, "node \"a\"", "value \"x\" of n is not of type int"},
    {"GexfTwoValuesOfOneAttribute", FileFormat::Gexf,
     "<gexf xmlns:viz=\"v\"><graph><attributes class=\"node\"><attribute id=\"0\" "
     "title=\"n\" type=\"long\"/></attributes><nodes><node id=\"a\"><viz:position x=\"1\" "
     "y=\"1\"/><attvalues><attvalue for=\"0\" value=\"1\"/>\n<attvalue for=\"0\" "
     "value=\"2\"/></attvalues></node></nodes></graph></gexf>\n",
     2, "node \"a\"", "a second attvalue for the attribute \"0\""},
    {"GmlUnclosedList", FileFormat::Gml, "graph [\n  node [\n    id 0\n", 2, "",
     "malformed GML: the list opened in this line has no \"]\""},
    {"GmlUnclosedString", FileFormat::Gml, "graph [\n  name \"x\n]\n", 2, "",
     "has no closing quote"},
    {"GmlNoGraph", FileFormat::Gml, "Creator \"me\"\n", 0, "", "holds no graph"},
    {"GmlBadValue", FileFormat::Gml, "graph [\n  level 1x\n]\n", 2, "",
     "the value \"1x\" of level is not a number"},
    {"GmlNodeWithoutId", FileFormat::Gml, "graph [\n  node [ x 1 y 2 ]\n]\n", 2, "node",
     "has no id"},
    {"GmlDuplicateId", FileFormat::Gml,
     "graph [\n node [ id 1 x 0 y 0 ]\n node [ id 1 x 1 y 1 ]\n]\n", 3, "node \"1\"",
     "duplicate node id"},
    {"GmlNoPosition", FileFormat::Gml, "graph [\n node [ id 1 label \"a\" ]\n]\n", 2, "node \"1\"",
     "has no position"},
    {"GmlUnknownTarget", FileFormat::Gml,
     "graph [\n node [ id 1 x 0 y 0 ]\n edge [ source 1\n target 7 ]\n]\n", 4, "edge",
     "target names the unknown node \"7\""},
    {"GmlTwoGraphs", FileFormat::Gml, "graph [\n]\ngraph [\n]\n", 3, "", "more than one graph"},
    {"GmlTwoTargets", FileFormat::Gml,
     "graph [\n node [ id 1 x 0 y 0 ]\n edge [ source 1 target 1\n target 1 ]\n]\n", 4, "edge",
     "has more than one target"},
    {"GmlNegativeSize", FileFormat::Gml, "graph [\n node [ id 1 graphics [ x 0 y 0 w -3 ] ]\n]\n",
     2, "node \"1\"", "negative size"},
    {"GmlHugeCoordinate", FileFormat::Gml, "graph [\n node [ id 1 x 1e300 y 0 ]\n]\n", 2,
     "node \"1\"", "is not a finite number"},
    {"JsonBadPos", FileFormat::Json, R"({"nodes": [{"id": "a", "pos": [1, "2"]}]})", 1,
     "node \"a\"", "pos y \"2\" is not a number"},
    {"JsonShortPos", FileFormat::Json, R"({"nodes": [{"id": "a", "pos": [1]}]})", 1, "node \"a\"",
     "pos [1] is not an [x, y] pair"},
    {"GraphmlBadPos", FileFormat::GraphML,
     "<graphml><key id=\"p\" for=\"node\" attr.name=\"pos\" attr.type=\"string\"/>\n<graph>\n"
     "<node id=\"a\"><data key=\"p\">1;2</data></node></graph></graphml>\n",
     3, "node \"a\"", "pos \"1;2\" is not an x,y pair"},
    {"JsonFromGraphviz", FileFormat::Json,
     R"({"name": "G", "directed": true, "_subgraph_cnt": 0,
 "objects": [{"_gvid": 0, "name": "a", "pos": "27,18"}]})",
     1, "", "Graphviz's JSON output (-Tjson)"},
    {"JsonNoNodes", FileFormat::Json, "{\"links\": []}\n", 0, "", "no \"nodes\""},
    {"JsonNodeWithoutId", FileFormat::Json, R"({"nodes": [{"x": 1, "y": 2}]})", 1, "node 0",
     "has no id"},
    {"JsonDuplicateId", FileFormat::Json, JSON_NODES R"(, {"id": "a", "x": 2, "y": 2}]})", 1,
     "node \"a\"", "duplicate node id"},
    {"JsonUnknownTarget", FileFormat::Json,
     JSON_NODES R"(], "links": [{"source": "a", "target": "b"}, {"source": "a", "target": 5}]})", 1,
     "link 1", "target names the unknown node 5"},
    {"JsonNoPosition", FileFormat::Json, R"({"nodes": [{"id": "a", "x": 1}]})", 1, "node \"a\"",
     "has no position"},
    {"JsonStringCoordinate", FileFormat::Json, R"({"nodes": [{"id": "a", "x": "1", "y": 2}]})", 1,
     "node \"a\"", "x \"1\" is not a number"},
    {"JsonNegativeWidth", FileFormat::Json,
     R"({"nodes": [{"id": "a", "x": 1, "y": 2, "width": -1}]})", 1, "node \"a\"", "negative width"},
    {"JsonHugeCoordinate", FileFormat::Json, R"({"nodes": [{"id": "a", "x": 1e300, "y": 2}]})", 1,
     "node \"a\"", "is not a finite number"},
    {"JsonBadBend", FileFormat::Json,
     JSON_NODES R"(], "links": [{"source": "a", "target": "b", "bends": [[1, 2], [3]]}]})", 1,
     "link 0", "bend [3] is not an [x, y] pair"},
    {"JsonLineOfTheItem", FileFormat::Json,
     "{\"graph\": {\"nodes\": [1]},\n \"nodes\": [\n  {\"id\": \"a\", \"x\": 0, \"y\": 0},\n"
     "  {\"id\": \"s[,]\", \"x\": 1, \"y\": 0, \"tags\": [1, 2]},\n  {\"id\": \"b\", \"y\": 1}\n "
     "]}\n",
     5, "node \"b\"", "has no position"},
    {"JsonBendsNotAList", FileFormat::Json,
     JSON_NODES R"(], "links": [{"source": "a", "target": "b", "bends": "1,2"}]})", 1, "link 0",
     "bends are not a list"},
};

// Needs no set-up, so the fixture only carries the row as its parameter.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

// Checks the fields of the error and then its text, since callers may use either. The expectations
// do not stop the test, so one wrong row shows all its differences in one run.
TEST_P(BadInputs, OneErrorNamingFileLineAndElement) {
  const BadInput &c = GetParam();
  // Only FormatError is caught. An exception of another type leaves the test body and is reported
  // by GoogleTest as a failure of that row.
  try {
    readText(c.text, c.format, "bad-file");
    // Reached when the text was accepted. FAIL() returns from the test, so the checks below do not
    // run.
    FAIL() << "no error for " << c.name;
  } catch (const FormatError &error) {
    EXPECT_EQ(error.file, "bad-file");
    // For DOT rows this is mostly 0, as a line is expected there only for a syntax error, as in
    // DotMalformed.
    EXPECT_EQ(error.line, c.line) << error.what();
    EXPECT_EQ(error.element, c.element) << error.what();
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.what();
    std::string expectedStart =
        c.line > 0 ? "bad-file:" + std::to_string(c.line) + ": " : "bad-file: ";
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(std::string(error.what()).rfind(expectedStart, 0), 0u) << error.what();
    // Holds for an empty element too, because an empty text is found in any string; the comparison
    // of the fields above covers that case.
    EXPECT_NE(std::string(error.what()).find(c.element), std::string::npos) << error.what();
  }
}

// The row names become part of the test names, so they have to be unique and made of letters and
// digits, without spaces or dashes. ValuesIn copies the rows, while their texts are string
// literals and last for the whole run.
INSTANTIATE_TEST_SUITE_P(Files, BadInputs, ::testing::ValuesIn(badInputs),
                         [](const auto &param) { return std::string(param.param.name); });

} // namespace
} // namespace grv::io::test
