/*
 * Feeds damaged or odd texts to the readers and writers through three tables of cases. The first
 * holds texts that reading must reject with a given line and reason, the second texts whose graph
 * must survive being written and read again, and the third graphs that can be read but that the
 * target format must reject. Each table has the same parts: a struct for one case, an output
 * operator, an empty fixture class, one test body and the list of cases. Two single tests cover
 * what the tables do not look at: state left over between DOT files, and the exact spelling of
 * JSON ids.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>

// Unusual and hostile files: each is refused with one message, or read and written so that it
// reads back the same; none crashes or loses part of the drawing.
namespace grv::io::test {
namespace {

// Joins `times` copies of `piece`; zero or a negative count gives an empty text. It builds nesting
// too deep to spell out, such as 70000 opening brackets followed by as many closing ones.
std::string repeated(const std::string &piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

struct Refused {
  // Also becomes part of the test's name in GoogleTest, so it has to be unique within its table
  // and made of letters, digits and underscores.
  const char *name;
  FileFormat format;
  // Owns its characters, since some cases are joined at run time from the temporary strings of
  // repeated(), which a bare pointer would outlive.
  std::string text;
  // Counted from 1. The cases with two DOT graphs and with a "directed" that is not a boolean
  // expect 0, as their errors carry no line.
  int line;
  // Part of the expected reason; it is searched for, so the wording around it may change without
  // breaking the case.
  const char *reason;
};

// GoogleTest prints the parameter of a failing case with this operator. Without it, the bytes of
// the struct would be dumped. It has to stay in the namespace of the struct to be found.
std::ostream &operator<<(std::ostream &out, const Refused &c) { return out << c.name; }

// Has no members of its own; it ties the test body to the list of cases and provides GetParam().
class RefusedFiles : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedFiles, AreBadFilesWithTheirLine) {
  const Refused &c = GetParam();
  // EXPECT_THROW would check just the type of the error, while the line and the reason matter here
  // too. An exception of another type is not caught and fails the test.
  try {
    readText(c.text, c.format, "hostile");
    FAIL() << "read without an error";
  } catch (const FormatError &error) {
    EXPECT_EQ(error.line, c.line) << error.what();
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFiles,
    ::testing::Values(
        // Deep enough to overflow the stack when the document is copied.
        Refused{"JsonNestedDeep", FileFormat::Json,
                R"({"nodes":[{"id":"a","x":0,"y":0,"d":)" + repeated("[", 70000) +
                    repeated("]", 70000) + "}]}",
                1, "nested deeper than 256 levels"},
        // The parser runs out of stack, reports it and still returns what it has.
        Refused{"DotNestedDeep", FileFormat::Dot,
                "digraph {\n a [pos=\"0,0\"];\n" + repeated("subgraph { ", 4000) +
                    "b [pos=\"1,1\"];" + repeated("}", 4000) + "}",
                3, "memory exhausted"},
        Refused{"DotTwoGraphs", FileFormat::Dot,
                "graph A { a [pos=\"0,0\"] }\ngraph B { b [pos=\"0,0\"] }\n", 0,
                "more than one graph"},
        Refused{"DotOpenStringAfterTheGraph", FileFormat::Dot,
                "graph A { a [pos=\"0,0\"] }\n// done\n<<b>", 3, "text after the graph"},
        Refused{"DotGarbageAfterTheGraph", FileFormat::Dot,
                "graph A { a [pos=\"0,0\"] }\n\ngarbage", 3, "syntax error"},
        Refused{"DotNotUtf8", FileFormat::Dot, "graph {\n a [pos=\"0,0\", label=\"\xff\"] }\n", 2,
                "not UTF-8"},
        Refused{"JsonNumberOutOfRange", FileFormat::Json,
                "{\"nodes\": [\n{\"id\": \"a\", \"x\": 0, \"y\": 0, \"w\": 1e400}]}", 2,
                "number overflow parsing '1e400'"},
        Refused{"JsonDirectedNotABoolean", FileFormat::Json,
                R"({"directed": "yes", "nodes": [{"id": "a", "x": 0, "y": 0}]})", 0,
                "\"directed\" is \"yes\", not true or false"},
        Refused{"GraphMLNotUtf8", FileFormat::GraphML,
                "<graphml>\n<graph>\n<node id=\"a\xc3\x28\"/>\n</graph>\n</graphml>\n", 3,
                "is not valid UTF-8"},
        Refused{"GraphMLTwoValuesOfOneName", FileFormat::GraphML,
                R"(<graphml>
                   <key id="x" for="node" attr.name="x" attr.type="double"/>
                   <key id="y" for="node" attr.name="y" attr.type="double"/>
                   <key id="n" for="node" attr.name="label" attr.type="long"/>
                   <key id="s" for="node" attr.name="label" attr.type="string"/>
                   <graph><node id="a"><data key="x">0</data><data key="y">0</data>
                   <data key="n">7</data><data key="s">Alpha</data></node></graph></graphml>)",
                7, "a second value for the attribute \"label\" (key \"s\")"},
        Refused{"GraphMLOneKeyTwice", FileFormat::GraphML,
                R"(<graphml>
                   <key id="x" for="node" attr.name="x" attr.type="double"/>
                   <key id="y" for="node" attr.name="y" attr.type="double"/>
                   <graph><node id="a"><data key="x">0</data><data key="y">0</data>
                   <data key="x">1</data></node></graph></graphml>)",
                5, "a second value for the key \"x\""},
        Refused{"GraphMLControlCharacter", FileFormat::GraphML,
                "<graphml>\n<graph>\n<node id=\"a&#2;\"/>\n</graph>\n</graphml>\n", 3,
                "control character"}),
    [](const auto &param) { return std::string(param.param.name); });

// The order matters: the broken texts come first, so that whatever a failed read might leave
// behind, such as a half-read string, an open comment or unread text, would show in the good file
// read after them.
TEST(DotRead, NothingOfOneFileReachesTheNext) {
  // A graph, then a second one, or a string, HTML string or comment left open at the end.
  for (const char *text : {"graph A { a [pos=\"0,0\"] } graph B { b [pos=\"0,0\"] } garbage",
                           "graph C { c [pos=\"0,0\"", "graph { a [pos=\"0,0\"] } <<b>",
                           "graph { a [pos=\"0,0\"] } \"open", "graph { a [pos=\"0,0\"] } /* open",
                           "graph { a [pos=\"0,0\", label=<<b>", "graph { a [pos=\"0,0\"] } <<<<x"})
    EXPECT_THROW(readText(text, FileFormat::Dot), FormatError) << text;
  auto g = readText("graph D {\n d [pos=\"0,0\"]\n}\n", FileFormat::Dot);
  // A node left over from the broken texts, whose nodes are called a, b and c, would raise the
  // count or take the place of "d".
  ASSERT_EQ(g->nodeCount(), 1u);
  EXPECT_EQ(g->getProperty<StringProperty>(idPropertyName)->getNodeValue(node(0)), "d");
  try {
    readText("graph E {\n\n e -> }", FileFormat::Dot);
    FAIL();
  } catch (const FormatError &error) {
    EXPECT_EQ(error.line, 3) << "lines are counted from the start of each file";
  }
}

// Written in the target format and read back, the graph is the same.
struct RoundTrip {
  const char *name;
  // Format of `text`; `to` is the format tested by writing and reading back, and the two may be
  // the same.
  FileFormat from;
  std::string text;
  FileFormat to;
};

// Prints the case by name, so that a failure does not dump the struct.
std::ostream &operator<<(std::ostream &out, const RoundTrip &c) { return out << c.name; }

// Ties the test body to its cases, as RefusedFiles does for the first table.
class RoundTrips : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, ReadBackTheSame) {
  const RoundTrip &c = GetParam();
  // The graph from this first reading is the reference. The source text itself is not compared, so
  // the case tests the target format and not how the source was spelled.
  auto first = readText(c.text, c.from);
  const std::string written = writeText(*first, c.to);
  auto second = readText(written, c.to);
  // Types follow the values in JSON, so only the values are compared.
  EXPECT_EQ(describe(*second, false), describe(*first, false)) << written;
}

// Each text holds something the target format could lose. In DotBackslashes the JSON escapes leave
// two backslashes before the quote, the line break and the end; a single one there is refused, as
// the table of unwritable graphs shows. XML parsers turn a carriage return into a line feed and
// blanks in attribute values into spaces, so these have to be written as character references.
// GraphMLFromGexfKeyIds uses the id "k" for a node and an edge attribute, while GraphML key ids
// share one space and have to differ.
INSTANTIATE_TEST_SUITE_P(
    Files, RoundTrips,
    ::testing::Values(
        // Backslashes in pairs before a quote, a line break and the end.
        RoundTrip{"DotBackslashes", FileFormat::Json,
                  R"({"nodes": [{"id": "a\\\\\"b", "x": 0, "y": 0,
                      "v": "x\\\\\ny\\\\", "w": "\\n\\t\\\\"}]})",
                  FileFormat::Dot},
        RoundTrip{"GraphMLCarriageReturn", FileFormat::Json,
                  R"({"nodes": [{"id": "a", "x": 0, "y": 0, "v": "cr\r\nlf\r"}]})",
                  FileFormat::GraphML},
        // Blanks other than spaces in attribute values (ids and key names) as well.
        RoundTrip{"GraphMLBlanksInAttributeValues", FileFormat::Json,
                  R"({"nodes": [{"id": "a\tb\nc\r", "x": 0, "y": 0, "\r": "v"}]})",
                  FileFormat::GraphML},
        // An attribute declared without a value anywhere.
        RoundTrip{"DotAttributeWithoutValues", FileFormat::Dot,
                  R"(graph { node [unused=""]; a [pos="0,0"]; {b [pos="1,1"]} [other=""] })",
                  FileFormat::Dot},
        RoundTrip{"DotControlCharacters", FileFormat::Json,
                  R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "a\u0002", "x": 1, "y": 0}],
                      "links": [{"source": "a", "target": "a\u0002"}]})",
                  FileFormat::Dot},
        // An attribute named like a position key.
        RoundTrip{"GraphMLAttributeNamedY", FileFormat::Dot,
                  "graph { a [pos=\"0,0\", y=hello]; b [pos=\"1,1\", y=2, bends=x] ; a -- b "
                  "[bends=\"1,2\"] }",
                  FileFormat::GraphML},
        // Two keys of one name and two types.
        RoundTrip{"GraphMLOneNameTwoTypes", FileFormat::GraphML,
                  R"(<graphml>
                    <key id="x" for="node" attr.name="x" attr.type="double"/>
                    <key id="y" for="node" attr.name="y" attr.type="double"/>
                    <key id="s" for="node" attr.name="w" attr.type="string"/>
                    <key id="w" for="node" attr.name="w" attr.type="double"/>
                    <graph>
                      <node id="a"><data key="x">0</data><data key="y">0</data>
                        <data key="s">hello</data></node>
                      <node id="b"><data key="x">1</data><data key="y">1</data>
                        <data key="w">2.5</data></node>
                      <node id="c"><data key="x">1</data><data key="y">1</data></node>
                    </graph></graphml>)",
                  FileFormat::GraphML},
        // Two graph keys of one name, one of them with the graph's value.
        RoundTrip{"GraphMLGraphKeysOfOneName", FileFormat::GraphML,
                  R"(<graphml>
                    <key id="x" for="node" attr.name="x" attr.type="double"/>
                    <key id="y" for="node" attr.name="y" attr.type="double"/>
                    <key id="t" for="graph" attr.name="title" attr.type="string"/>
                    <key id="u" for="graph" attr.name="title" attr.type="string"/>
                    <graph><data key="t">Demo</data>
                      <node id="a"><data key="x">0</data><data key="y">0</data></node>
                    </graph></graphml>)",
                  FileFormat::GraphML},
        // Two keys of node graphics (a group node among them): the geometry is read from the first
        // and written there.
        RoundTrip{"GraphMLTwoNodeGraphicsKeys", FileFormat::GraphML,
                  R"(<graphml xmlns:y="http://www.yworks.com/xml/graphml">
                    <key id="g" for="node" yfiles.type="nodegraphics"/>
                    <key id="h" for="all" yfiles.type="nodegraphics"/>
                    <graph><node id="n0" yfiles.foldertype="group"><data key="g">
                      <y:ProxyAutoBoundsNode><y:Realizers active="0"><y:GroupNode>
                      <y:Geometry height="120" width="200" x="0" y="0"/></y:GroupNode>
                      </y:Realizers></y:ProxyAutoBoundsNode></data>
                      <graph id="n0:"><node id="n0::n0"><data key="g"><y:ShapeNode>
                      <y:Geometry height="30" width="40" x="20" y="40"/></y:ShapeNode></data>
                    </node></graph></node></graph></graphml>)",
                  FileFormat::GraphML},
        // One attribute id for nodes and for edges.
        RoundTrip{"GraphMLFromGexfKeyIds", FileFormat::Gexf,
                  R"(<gexf xmlns="http://www.gexf.net/1.2draft"
                           xmlns:viz="http://www.gexf.net/1.2draft/viz" version="1.2">
                    <graph defaultedgetype="directed">
                    <attributes class="node"><attribute id="k" title="kind" type="string"/>
                    </attributes>
                    <attributes class="edge"><attribute id="k" title="weight" type="double"/>
                    </attributes>
                    <nodes><node id="a"><attvalues><attvalue for="k" value="hub"/></attvalues>
                      <viz:position x="0" y="0"/></node>
                    <node id="b"><viz:position x="1" y="1"/></node></nodes>
                    <edges><edge id="ab" source="a" target="b"><attvalues>
                      <attvalue for="k" value="2.5"/></attvalues></edge></edges>
                    </graph></gexf>)",
                  FileFormat::GraphML},
        // Found by fuzzing: GEXF dropped them from attribute values.
        RoundTrip{"GexfBlanksInAttributeValues", FileFormat::Gexf,
                  R"(<gexf xmlns:viz="v"><graph><attributes class="node">
                    <attribute id="0" title="a&#13;b" type="string"/></attributes>
                    <nodes><node id="n&#9;1" label="x&#10;y&#13;"><viz:position x="0" y="0"/>
                    <attvalues><attvalue for="0" value="&#9;v&#13;"/></attvalues></node>
                    </nodes></graph></gexf>)",
                  FileFormat::Gexf},
        // Ids 1 and "1" are two ids.
        RoundTrip{"JsonIdsOfTwoTypes", FileFormat::Json,
                  R"({"nodes": [{"id": 1, "x": 0, "y": 0}, {"id": "1", "x": 1, "y": 0}],
                      "links": [{"source": 1, "target": "1"}]})",
                  FileFormat::Json}),
    [](const auto &param) { return std::string(param.param.name); });

// Uses the same graph as the case JsonIdsOfTwoTypes, but looks at the text, where a number and a
// string differ by their quotes.
TEST(JsonWrite, IdsKeepTheirTypes) {
  auto g = readText(R"({"nodes": [{"id": 1, "x": 0, "y": 0}, {"id": "1", "x": 1, "y": 0}],
                        "links": [{"source": 1, "target": "1"}]})",
                    FileFormat::Json);
  const std::string written = writeText(*g, FileFormat::Json);
  // The comma closes the number, so 1 is matched and not the start of a longer one. It also means
  // that another field follows the source on the link.
  EXPECT_NE(written.find("\"source\": 1,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"target\": \"1\""), std::string::npos) << written;
}

// What a format cannot hold is refused, naming the element and the text, and nothing is
// written.
struct Unwritable {
  const char *name;
  // Reading in this format has to succeed; the refusal is expected from the writer for `to`.
  FileFormat from;
  std::string text;
  FileFormat to;
  // Part of the expected message. Where it holds \x02, it means those four visible characters,
  // because the message spells out a control character and the literal is a raw string.
  const char *message;
};

// Prints the case by name, as for the other two tables.
std::ostream &operator<<(std::ostream &out, const Unwritable &c) { return out << c.name; }

// Ties the test body to the graphs listed below it.
class UnwritableGraphs : public ::testing::TestWithParam<Unwritable> {};

TEST_P(UnwritableGraphs, AreRefusedNamingTheElement) {
  const Unwritable &c = GetParam();
  // Stands outside the try block, so a text that cannot be read fails the test and is not mistaken
  // for a refusal by the writer.
  auto g = readText(c.text, c.from);
  // The stream belongs to the test so that its content can still be examined after writeGraph has
  // thrown.
  std::ostringstream out;
  try {
    writeGraph(out, *g, c.to);
    FAIL() << "written: " << out.str();
  } catch (const WriteError &error) {
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    // A writer therefore has to find the problem before it sends its first character; one that
    // checked while writing would leave the beginning of a file behind.
    EXPECT_TRUE(out.str().empty());
  }
}

// Builds the JSON text of one node "a" at (0, 0) by joining adjacent string literals, so the
// argument must itself be a literal and not a variable. It follows a comma and therefore needs at
// least one member, without a leading comma: "v": 1 gives a node with x, y and v. Commas inside
// the literal do not split the macro's argument.
#define JSON_NODE_WITH(attributes) R"({"nodes": [{"id": "a", "x": 0, "y": 0, )" attributes "}]}"

// Several cases turn on what is left after JSON escapes are resolved. In DotBackslashBeforeQuote
// three backslashes and a quote become one backslash and a quote, which DOT would read back as a
// bare quote. Others give an attribute a name that the target uses itself, such as "pos" in DOT,
// "x" and "source" in JSON or "id" in GML, where the value would be taken for the element's own
// data. GexfBends has a single bend at (1, 1), so the message must count 1 and name the edge by
// its id; the JSON link without an id is named by its two ends.
INSTANTIATE_TEST_SUITE_P(
    Graphs, UnwritableGraphs,
    ::testing::Values(
        Unwritable{"DotBackslashBeforeQuote", FileFormat::Json,
                   JSON_NODE_WITH(R"("v": "say \\\"hi\\\"")"), FileFormat::Dot,
                   R"(node "a": the text "say \"hi\"" has a single backslash before a quote)"},
        Unwritable{"DotFinalBackslash", FileFormat::Json, JSON_NODE_WITH(R"("v": "end\\")"),
                   FileFormat::Dot, "ends with a single backslash"},
        Unwritable{"DotBackslashBeforeLineBreak", FileFormat::Json,
                   JSON_NODE_WITH(R"("v": "a\\\nb")"), FileFormat::Dot,
                   "single backslash before a line break"},
        Unwritable{"DotNul", FileFormat::Json, JSON_NODE_WITH(R"("v": "a\u0000b")"),
                   FileFormat::Dot, "NUL"},
        Unwritable{"DotPercentName", FileFormat::Json,
                   R"({"nodes": [{"id": "%", "x": 0, "y": 0}]})", FileFormat::Dot,
                   "the name \"%\" starts with %"},
        Unwritable{"DotPosAttribute", FileFormat::Json, JSON_NODE_WITH(R"("pos": "1,2")"),
                   FileFormat::Dot, "the attribute \"pos\" has the name of a field"},
        Unwritable{"GraphMLControlCharacter", FileFormat::Json,
                   R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "a\u0002", "x": 1, "y": 0}]})",
                   FileFormat::GraphML,
                   R"(node "a\x02": the text "a\x02" holds a control character)"},
        Unwritable{"JsonXAttribute", FileFormat::Dot, "graph { a [pos=\"0,0\", x=left] }",
                   FileFormat::Json, "node \"a\": the attribute \"x\" has the name of a field"},
        Unwritable{"GexfBends", FileFormat::Json,
                   R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "b", "x": 2, "y": 0}],
                       "links": [{"id": "ab", "source": "a", "target": "b", "bends": [[1, 1]]}]})",
                   FileFormat::Gexf, "edge \"ab\" has 1 bend, which GEXF cannot hold"},
        Unwritable{"GexfControlCharacter", FileFormat::Json,
                   R"({"nodes": [{"id": "a", "x": 0, "y": 0}, {"id": "a\u0002", "x": 1, "y": 0}]})",
                   FileFormat::Gexf, R"(node "a\x02": the text "a\x02" is not UTF-8 or holds)"},
        Unwritable{"GmlNoKey", FileFormat::Json, JSON_NODE_WITH(R"("a.b": 1)"), FileFormat::Gml,
                   "the attribute \"a.b\" cannot be a GML key"},
        Unwritable{"GmlIdAttribute", FileFormat::Dot, "graph { a [pos=\"0,0\", id=x] }",
                   FileFormat::Gml, "the attribute \"id\" has the name of a key GML keeps"},
        Unwritable{"JsonSourceAttribute", FileFormat::Dot,
                   "graph { a [pos=\"0,0\"]; a -- a [source=s] }", FileFormat::Json,
                   "link from \"a\" to \"a\": the attribute \"source\""}),
    [](const auto &param) { return std::string(param.param.name); });

} // namespace
} // namespace grv::io::test
