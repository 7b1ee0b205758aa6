/*
 * Checks file exchange with networkx in both directions by running Python scripts embedded here as
 * strings. Each test puts its script in a ScratchFolder, runs it through the shell, and compares
 * either the Graph the library reads or the JSON the script prints about a file the library wrote.
 * GraphML and node-link JSON go through the shared helpers networkxView and readNetworkxFile,
 * while the pos, GML and GEXF tests carry one script each with a write and a read mode. The tests
 * need Python with networkx, and one of them also needs neato.
 */
#include "TestGraphs.h"

#include <grevel/Property.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The library's files as networkx reads them, and networkx's files as the library reads them.
namespace grv::io::test {
namespace {

using nlohmann::json;

// Debian's interpreter, where the peers are installed, before any other one on the path.
std::string python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Prints the graph as networkx sees it, every attribute value as [python type, value].
const char *describeScript = R"(
import json, sys
import networkx as nx
path, form = sys.argv[1], sys.argv[2]
if form == "graphml":
    G = nx.read_graphml(path)
else:
    with open(path) as f:
        data = json.load(f)
    try:
        G = nx.node_link_graph(data, edges="links")
    except TypeError:  # networkx before 3.4 reads "links" and knows no edges argument
        G = nx.node_link_graph(data)
def typed(d):
    return {k: [type(v).__name__, v] for k, v in sorted(d.items())}
edges = [[str(u), str(v), typed(d)] for u, v, d in G.edges(data=True)]
print(json.dumps({
    "directed": G.is_directed(), "multigraph": G.is_multigraph(),
    "graph": typed({k: v for k, v in G.graph.items() if not k.endswith("_default")}),
    "nodes": {str(n): typed(d) for n, d in G.nodes(data=True)},
    "node types": {str(n): type(n).__name__ for n in G.nodes()},
    "edges": sorted(edges, key=json.dumps)}))
)";

// Writes the graph in the given format, lets describe.py load it with networkx and returns the
// JSON it prints. The script treats every form other than "graphml" as node-link JSON, so only
// those two formats work here. It leaves out graph attributes ending in "_default", where networkx
// stores the defaults of GraphML keys, and it sorts the edges by their JSON text, so their order
// is not that of the file.
json networkxView(const Graph &graph, FileFormat format) {
  ScratchFolder scratch("networkx-reads");
  writeFile(scratch / "describe.py", describeScript);
  const std::string name = format == FileFormat::GraphML ? "graph.graphml" : "graph.json";
  writeFile(scratch / name, writeText(graph, format));
  // The paths stand in single quotes so that a folder name with spaces stays one argument.
  CommandResult result = runCommand(python() + " '" + (scratch / "describe.py").string() + "' '" +
                                    (scratch / name).string() + "' " + formatName(format));
  // An ASSERT macro returns without a value, which a function returning json cannot do, so a
  // failure is only recorded here and the caller has to check the result.
  EXPECT_EQ(result.exitCode, 0);
  // With exceptions turned off, output that is not JSON gives a discarded value instead of
  // throwing. Callers test is_discarded before they look inside.
  return json::parse(result.output, nullptr, false);
}

// Builds the same [type name, value] pair as typed() in the script. The name matters because
// nlohmann::json takes 3 and 3.0 as equal, so a value alone would not show that an int had become
// a float.
json typed(const char *type, json value) { return json::array({type, value}); }

TEST(NetworkxReadsOurs, GraphMLWithTypesPositionsAndBends) {
  auto g = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  json view = networkxView(*g, FileFormat::GraphML);
  ASSERT_FALSE(view.is_discarded());
  EXPECT_EQ(view["directed"], false);
  // The view is not const, so looking up a missing key gives null and the comparison fails with a
  // message instead of the access being undefined.
  json alpha = view["nodes"]["alpha"];
  EXPECT_EQ(alpha["x"], typed("float", 0.0));
  EXPECT_EQ(alpha["count"], typed("int", 3));
  EXPECT_EQ(alpha["big"], typed("int", 12345678901234));
  EXPECT_EQ(alpha["ratio"], typed("float", 0.1));
  EXPECT_EQ(alpha["label"], typed("str", "Alpha"));
  EXPECT_FALSE(alpha.contains("weight")) << "left to the key's default";
  json beta = view["nodes"]["beta"];
  EXPECT_EQ(beta["x"], typed("float", 10.5));
  EXPECT_EQ(beta["y"], typed("float", -3.25));
  EXPECT_EQ(beta["z"], typed("float", 2.0));
  EXPECT_EQ(beta["width"], typed("float", 4.0));
  // A count of 0 that was set must be written, while node 7 below has no count and must not gain
  // one: the writer has to tell zero from unset.
  EXPECT_EQ(beta["count"], typed("int", 0));
  EXPECT_EQ(beta["weight"], typed("float", 7.0));
  json seven = view["nodes"]["7"];
  EXPECT_FALSE(seven.contains("count"));
  EXPECT_FALSE(seven.contains("z"));
  // networkx reads GraphML node ids as strings unless told otherwise, so 7 is a str here; in the
  // JSON test below the id 0 stays an int.
  EXPECT_EQ(view["node types"]["7"], "str");

  EXPECT_EQ(view["graph"]["title"], typed("str", "Demo & test"));
  // 2^53 + 1 again, which would come out as 9007199254740992 if the writer took it through a
  // double.
  EXPECT_EQ(view["graph"]["seed"], typed("int", 9007199254740993));
  EXPECT_EQ(view["graph"]["checked"], typed("bool", false));
  EXPECT_EQ(view["graph"]["scale"], typed("float", 0.3));

  ASSERT_EQ(view["edges"].size(), 3u);
  // Bends travel in GraphML as one string, with a comma inside each point and a space between
  // points: (1, 2) and (3.5, 4) become "1,2 3.5,4". The spaces around the note are part of its
  // value and must survive.
  json expectedEdge = json::parse(R"(["alpha", "beta", {"bends": ["str", "1,2 3.5,4"],
      "crossable": ["bool", true], "id": ["str", "e1"], "note": ["str", "  spaced  "]}])");
  // The edge is searched for by value, since its place depends on how the script sorts the edges.
  EXPECT_NE(std::find(view["edges"].begin(), view["edges"].end(), expectedEdge),
            view["edges"].end())
      << view["edges"].dump();
}

TEST(NetworkxReadsOurs, JsonWithTypesIdsAndBends) {
  auto g = readText(dataFile("node-link.json"), FileFormat::Json);
  json view = networkxView(*g, FileFormat::Json);
  ASSERT_FALSE(view.is_discarded());
  EXPECT_EQ(view["multigraph"], true);
  // JSON object keys are always strings, so the script uses str(n) as the key and reports the
  // Python type of each id separately.
  EXPECT_EQ(view["node types"]["0"], "int");
  EXPECT_EQ(view["node types"]["b"], "str");
  EXPECT_EQ(view["nodes"]["b"]["x"], typed("float", 10.25));
  EXPECT_EQ(view["nodes"]["b"]["z"], typed("float", 2.5));
  // The library holds weight as a real-valued property because node b has 2.5, yet node 0 must
  // still be written as the integer 1 for networkx to see an int.
  EXPECT_EQ(view["nodes"]["0"]["weight"], typed("int", 1));
  EXPECT_EQ(view["nodes"]["b"]["weight"], typed("float", 2.5));
  EXPECT_EQ(view["nodes"]["7"]["counts"], typed("list", json::array({1, 2, 3})));
  EXPECT_EQ(view["nodes"]["7"]["stamp"], typed("int", 12345678901234));
  EXPECT_EQ(view["graph"]["tags"], typed("list", json::array({"a", "b"})));
  EXPECT_EQ(view["graph"]["big"], typed("int", 9007199254740993));
  ASSERT_EQ(view["edges"].size(), 3u);
  // The first edge in the order of the JSON texts, not necessarily the first in the file. Each
  // entry is [source, target, attributes], so index 2 holds the attributes.
  json bent = view["edges"][0];
  EXPECT_EQ(bent[2]["bends"], typed("list", json::parse("[[1.0, 2.0], [3.5, 4.25]]")))
      << view["edges"].dump();
}

// Writes a graph with networkx in the given form ("graphml", "json" or "json-links").
std::unique_ptr<Graph> readNetworkxFile(const std::string &form) {
  // Which name node_link_data gives the edge list depends on the networkx version, so "json" takes
  // the default and "json-links" asks for "links" where the default differs. The edges argument is
  // passed only then, as older versions do not know it and write "links" anyway. In the JSON forms
  // the bends text is replaced by nested lists, so that all forms describe the same drawing and
  // one test can check them.
  const char *script = R"(
import json, sys
import networkx as nx
G = nx.Graph(name="from networkx", level=2, ratio=0.5, ok=True)
G.add_node("a", x=0.0, y=1.5, label="A", rank=1, score=0.25, flag=True)
G.add_node("b", x=10.0, y=-2.0, width=4.0, height=3.0, rank=2, score=1.0, flag=False)
G.add_node("c", x=5.0, y=5.0, rank=3, score=2.5, flag=True)
G.add_edge("a", "b", crossable=True, bends="2,3 4,5", weight=1.5)
G.add_edge("b", "c", crossable=False, weight=2.0)
out = sys.argv[2]
if sys.argv[1] == "graphml":
    nx.write_graphml(G, out)
else:
    data = nx.node_link_data(G)
    if sys.argv[1] == "json-links" and "links" not in data:
        data = nx.node_link_data(G, edges="links")
    data["links" if "links" in data else "edges"][0]["bends"] = [[2, 3], [4, 5]]
    with open(out, "w") as f:
        json.dump(data, f)
)";
  ScratchFolder scratch("networkx-writes");
  writeFile(scratch / "write.py", script);
  // readGraphFile is given only this path and no format, so the extension has to match what the
  // script wrote.
  std::filesystem::path out = scratch / (form == "graphml" ? "g.graphml" : "g.json");
  CommandResult result = runCommand(python() + " '" + (scratch / "write.py").string() + "' " +
                                    form + " '" + out.string() + "'");
  EXPECT_EQ(result.exitCode, 0);
  return readGraphFile(out);
}

// The parameter is the form handed to readNetworkxFile; the values are listed at the end of the
// file.
class OursReadsNetworkx : public ::testing::TestWithParam<const char *> {};

TEST_P(OursReadsNetworkx, SameGraphAttributesAndPositions) {
  auto g = readNetworkxFile(GetParam());
  ASSERT_EQ(g->nodeCount(), 3u);
  ASSERT_EQ(g->edgeCount(), 2u);
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  // networkx writes nodes in the order they were added, so node(0), node(1) and node(2) are a, b
  // and c, and edge(0) is the one from a to b.
  EXPECT_EQ(ids->getNodeValue(node(0)), "a");
  EXPECT_EQ(ids->getNodeValue(node(2)), "c");
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  EXPECT_EQ(layout->getNodeValue(node(1)), Coord(10, -2));
  // Only b was given a width and height; its depth and the whole size of a are the default 1.
  EXPECT_EQ(sizes->getNodeValue(node(1)), Size(4, 3, 1));
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(1, 1, 1));
  EXPECT_EQ(layout->getEdgeValue(edge(0)), (std::vector<Coord>{{2, 3}, {4, 5}}));
  EXPECT_EQ(g->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(0)), "A");

  // networkx declares a Python int as "long" in GraphML, yet values that fit an int must still
  // give an IntegerProperty. The cast returns null for any other property type, and the ASSERT
  // after it stops the test before the pointer is used.
  auto *rank = dynamic_cast<IntegerProperty *>(g->propertyByName("rank"));
  ASSERT_NE(rank, nullptr);
  EXPECT_EQ(rank->getNodeValue(node(2)), 3);
  // The score 1.0 keeps its decimal point in both formats, so it does not turn the attribute into
  // an integer one.
  auto *score = dynamic_cast<DoubleProperty *>(g->propertyByName("score"));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->getNodeValue(node(0)), 0.25);
  auto *flag = dynamic_cast<BooleanProperty *>(g->propertyByName("flag"));
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(flag->getNodeValue(node(2)));
  EXPECT_FALSE(flag->getNodeValue(node(1)));
  auto *crossable = dynamic_cast<BooleanProperty *>(g->propertyByName("crossable"));
  ASSERT_NE(crossable, nullptr);
  EXPECT_TRUE(crossable->getEdgeValue(edge(0)));
  EXPECT_FALSE(crossable->getEdgeValue(edge(1)));
  auto *weight = dynamic_cast<DoubleProperty *>(g->propertyByName("weight"));
  ASSERT_NE(weight, nullptr);
  EXPECT_EQ(weight->getEdgeValue(edge(1)), 2.0);

  std::string name;
  EXPECT_TRUE(g->getAttribute("name", name));
  EXPECT_EQ(name, "from networkx");
  int level = 0;
  EXPECT_TRUE(g->getAttribute("level", level));
  EXPECT_EQ(level, 2);
  bool ok = false;
  EXPECT_TRUE(g->getAttribute("ok", ok));
  EXPECT_TRUE(ok);
}

// networkx declares integer positions as "long"; once the layout has moved them they are
// written as reals, which networkx still reads.
TEST(NetworkxReadsOurs, IntegerPositionsThatMoved) {
  ScratchFolder scratch("networkx-integers");
  writeFile(scratch / "write.py", R"(
import sys
import networkx as nx
G = nx.Graph()
G.add_node("a", x=1, y=2)
G.add_node("b", x=3, y=4)
G.add_edge("a", "b")
nx.write_graphml(G, sys.argv[1])
)");
  CommandResult wrote = runCommand(python() + " '" + (scratch / "write.py").string() + "' '" +
                                   (scratch / "in.graphml").string() + "'");
  ASSERT_EQ(wrote.exitCode, 0);
  auto g = readGraphFile(scratch / "in.graphml");
  // Only a is moved. If x were still declared "long", networkx would call int() on "1.5" and fail
  // to read the file.
  g->getProperty<LayoutProperty>(layoutPropertyName)->setNodeValue(node(0), Coord(1.5f, -2.25f));
  json view = networkxView(*g, FileFormat::GraphML);
  ASSERT_FALSE(view.is_discarded());
  EXPECT_EQ(view["nodes"]["a"]["x"], typed("float", 1.5));
  EXPECT_EQ(view["nodes"]["a"]["y"], typed("float", -2.25));
  // A GraphML key has one type for all nodes, so b, which did not move, also reads as a float: 3
  // becomes 3.0.
  EXPECT_EQ(view["nodes"]["b"]["x"], typed("float", 3.0));
}

// networkx writes a multigraph's keys as edge ids, which repeat between node pairs: the file
// is read with its ids, and written back with them, so that networkx finds the same keys.
TEST(NetworkxMultigraph, RepeatedEdgeIdsAreKeys) {
  // networkx numbers keys separately for each pair of nodes: the two edges between a and b get 0
  // and 1, while a-c and b-c each start at 0 again. The four ids in the file are therefore 0, 1,
  // 0, 0.
  ScratchFolder scratch("networkx-multigraph");
  writeFile(scratch / "write.py", R"(
import sys
import networkx as nx
M = nx.MultiGraph()
M.add_node("a", x=0.0, y=0.0)
M.add_node("b", x=10.0, y=0.0)
M.add_node("c", x=5.0, y=8.0)
M.add_edge("a", "b")
M.add_edge("a", "b", bends="5,3")
M.add_edge("a", "c")
M.add_edge("b", "c")
nx.write_graphml(M, sys.argv[1])
)");
  ASSERT_EQ(runCommand(python() + " '" + (scratch / "write.py").string() + "' '" +
                       (scratch / "multi.graphml").string() + "'")
                .exitCode,
            0);
  auto g = readGraphFile(scratch / "multi.graphml");
  ASSERT_EQ(g->edgeCount(), 4u);
  auto *ids = g->getProperty<StringProperty>(idPropertyName);
  EXPECT_EQ(ids->getEdgeValue(edge(1)), "1");
  // The edge b-c shares its id with the first edge, and the reader must neither reject nor rename
  // it.
  EXPECT_EQ(ids->getEdgeValue(edge(3)), "0");
  EXPECT_EQ(g->getProperty<LayoutProperty>(layoutPropertyName)->getEdgeValue(edge(1)),
            (std::vector<Coord>{{5, 3}}));

  json view = networkxView(*g, FileFormat::GraphML);
  ASSERT_FALSE(view.is_discarded());
  EXPECT_EQ(view["multigraph"], true);
  // The view holds no keys, but the count shows them: if both a-b edges came back with the same
  // key, networkx would merge them and three edges would be left.
  EXPECT_EQ(view["edges"].size(), 4u) << view["edges"].dump();

  // DOT keys name an edge among those between the same two nodes, where these are unique.
  std::string dot = writeText(*g, FileFormat::Dot);
  auto fromDot = readText(dot, FileFormat::Dot);
  EXPECT_EQ(fromDot->edgeCount(), 4u) << dot;
  EXPECT_EQ(describe(*fromDot), describe(*g));
  // With -n2 neato takes the positions from the input instead of computing a layout, so a zero
  // exit code means that Graphviz accepts the DOT text as written.
  EXPECT_EQ(runCommand("neato -n2 -Tsvg", dot).exitCode, 0);
}

// Two edges between the same nodes with the same id become two DOT edges with their own keys.
TEST(NetworkxMultigraph, RepeatedIdsBetweenTheSameNodesStayTwoEdgesInDot) {
  // The second edge runs from b to a, but the graph is undirected, so both join the same pair. In
  // DOT a repeated key between the same nodes names the existing edge, and writing "k" twice would
  // leave one edge.
  auto g = readText(R"(<graphml><key id="x" for="node" attr.name="x" attr.type="double"/>
<key id="y" for="node" attr.name="y" attr.type="double"/><graph edgedefault="undirected">
<node id="a"><data key="x">0</data><data key="y">0</data></node>
<node id="b"><data key="x">1</data><data key="y">0</data></node>
<edge id="k" source="a" target="b"/><edge id="k" source="b" target="a"/></graph></graphml>)",
                    FileFormat::GraphML);
  ASSERT_EQ(g->edgeCount(), 2u);
  auto back = readText(writeText(*g, FileFormat::Dot), FileFormat::Dot);
  ASSERT_EQ(back->edgeCount(), 2u);
  auto *ids = back->getProperty<StringProperty>(idPropertyName);
  EXPECT_EQ(ids->getEdgeValue(edge(0)), "k");
  // The first edge keeps its id, and the second is written under a new key, which is what comes
  // back as its id.
  EXPECT_EQ(ids->getEdgeValue(edge(1)), "e1");
}

// networkx keeps a drawing in the node attribute "pos": a list in JSON, and in GraphML (whose
// writer takes no lists) the text people make of it. It is the position, and comes back in
// its own form, with only what moved changed.
TEST(NetworkxPos, IsThePositionAndComesBackInItsForm) {
  ScratchFolder scratch("networkx-pos");
  // In write mode the path is a stem: "g" gives g.json with pos as a list, g.graphml with
  // "0.1,2.5" and g-brackets.graphml with "[0.1, 2.5]". In read mode it is a whole file name, and
  // its extension picks the networkx reader.
  writeFile(scratch / "pos.py", R"(
import json, sys
import networkx as nx
mode, path = sys.argv[1], sys.argv[2]
if mode == "write":
    G = nx.Graph()
    G.add_node("a", pos=[0.1, 2.5], kind="x")
    G.add_node("b", pos=[5412345.678, -3.0])
    G.add_edge("a", "b")
    with open(path + ".json", "w") as f:
        json.dump(nx.node_link_data(G), f)
    for n, style in (("a", "{},{}"), ("b", "{},{}")):
        G.nodes[n]["pos"] = style.format(*G.nodes[n]["pos"])
    nx.write_graphml(G, path + ".graphml")
    G.nodes["a"]["pos"] = "[0.1, 2.5]"
    G.nodes["b"]["pos"] = "[5412345.678, -3.0]"
    nx.write_graphml(G, path + "-brackets.graphml")
else:
    if path.endswith(".json"):
        with open(path) as f:
            G = nx.node_link_graph(json.load(f))
    else:
        G = nx.read_graphml(path)
    print(json.dumps({n: G.nodes[n]["pos"] for n in G.nodes}))
)");
  auto run = [&](const char *mode, const std::filesystem::path &path) {
    std::string command = python();
    command.append(" '").append((scratch / "pos.py").string()).append("' ").append(mode);
    command.append(" '").append(path.string()).append("'");
    return runCommand(command);
  };
  ASSERT_EQ(run("write", scratch / "g").exitCode, 0);
  struct Case {
    const char *file;
    json a, b;
  };
  // Node a moves by 1 in x, from 0.1 to 1.1. The GraphML cases compare text, so brackets and the
  // space after the comma count, and Python's -3.0 is expected back as -3. The JSON case compares
  // numbers, where the two are equal.
  const Case cases[] = {
      {"g.json", json::array({1.1, 2.5}), json::array({5412345.678, -3.0})},
      {"g.graphml", "1.1,2.5", "5412345.678,-3"},
      {"g-brackets.graphml", "[1.1, 2.5]", "[5412345.678, -3]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    auto g = readGraphFile(scratch / c.file);
    auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
    EXPECT_EQ(layout->getNodeValue(node(0)), Coord(0.1f, 2.5f));
    EXPECT_EQ(g->getProperty<StringProperty>("kind")->getNodeValue(node(0)), "x");
    // The sum is computed on the rounded float coordinates, yet the file must say 1.1, so the
    // writer has to print the shortest text for the float rather than its digits as a double.
    layout->setNodeValue(node(0), layout->getNodeValue(node(0)) + Coord(1, 0));
    // The prefix leaves the extension in place, which both the library and the script's read mode
    // go by. For JSON the script calls node_link_graph with its default edge name, so the library
    // must write the edge list under the name it found.
    const auto back = scratch / (std::string("back-") + c.file);
    writeGraphFile(back, *g);
    const CommandResult seen = run("read", back);
    ASSERT_EQ(seen.exitCode, 0);
    const json view = json::parse(seen.output);
    EXPECT_EQ(view["a"], c.a);
    // Near 5.4 million a float moves in steps of 0.5, so 5412345.678 would come back as 5412345.5.
    // The coordinate of an unmoved node has to come from what was read, not from the layout.
    EXPECT_EQ(view["b"], c.b) << "the node that did not move, to the last digit";
    const std::string written = readFile(back);
    // Both searches run for every case, the first meant for JSON members and the second for
    // GraphML keys. The colon matters: node a has the value "x" for kind, which must not count as
    // a match.
    EXPECT_EQ(written.find("\"x\":"), std::string::npos) << "no x and y beside pos";
    EXPECT_EQ(written.find("attr.name=\"x\""), std::string::npos) << "no x and y beside pos";
  }
}

// networkx writes GML with graphics, attributes of every type and nested lists; what we
// write of it, networkx reads as the same graph, with only a moved node changed.
TEST(NetworkxGml, RoundTripKeepsEverything) {
  ScratchFolder scratch("networkx-gml");
  writeFile(scratch / "gml.py", R"(
import json, sys
import networkx as nx
if sys.argv[1] == "write":
    G = nx.MultiDiGraph(name="roads", level=2)
    G.add_node("a", graphics={"x": 1.5, "y": 2.0, "w": 30.0, "h": 20.0, "type": "rectangle"},
               kind="caf\u00e9", rank=3, extra={"deep": [1, 2]})
    G.add_node("b", graphics={"x": 5412345.678, "y": -2.0}, rank=4)
    G.add_edge("a", "b", weight=1.5, graphics={"Line": {"point": [{"x": 5.0, "y": 6.0}]}})
    G.add_edge("a", "b", weight=2.5)
    nx.write_gml(G, sys.argv[2])
else:
    G = nx.read_gml(sys.argv[2])
    print(json.dumps({"graph": G.graph, "nodes": dict(G.nodes(data=True)),
                      "edges": [list(e) for e in G.edges(data=True)],
                      "directed": G.is_directed(), "multigraph": G.is_multigraph()},
                     sort_keys=True))
)");
  auto run = [&](const char *mode, const std::filesystem::path &path) {
    std::string command = python();
    command.append(" '").append((scratch / "gml.py").string()).append("' ").append(mode);
    command.append(" '").append(path.string()).append("'");
    return runCommand(command);
  };
  ASSERT_EQ(run("write", scratch / "theirs.gml").exitCode, 0);
  auto g = readGraphFile(scratch / "theirs.gml");
  ASSERT_EQ(g->edgeCount(), 2u);
  writeGraphFile(scratch / "ours.gml", *g);
  // Both files are read by the same networkx code, so anything its GML reader changes affects both
  // sides alike, and a difference can only come from the library's writing.
  const CommandResult theirs = run("read", scratch / "theirs.gml");
  const CommandResult ours = run("read", scratch / "ours.gml");
  ASSERT_EQ(ours.exitCode, 0);
  EXPECT_EQ(json::parse(ours.output), json::parse(theirs.output));

  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  // GML's y axis points the other way from the layout's. Node a has y 2 in the file and -2 in the
  // layout; adding 1 gives -1, which is written as 1. The x goes from 1.5 to 2.5 without a change
  // of sign.
  layout->setNodeValue(node(0), layout->getNodeValue(node(0)) + Coord(1, 1));
  writeGraphFile(scratch / "moved.gml", *g);
  const json moved = json::parse(run("read", scratch / "moved.gml").output);
  EXPECT_EQ(moved["nodes"]["a"]["graphics"]["x"], 2.5);
  EXPECT_EQ(moved["nodes"]["a"]["graphics"]["y"], 1.0) << "y down, as yEd has it";
  // Only a was moved, so the large coordinate of b must still have all its digits.
  EXPECT_EQ(moved["nodes"]["b"], json::parse(theirs.output)["nodes"]["b"]);
}

// Gephi's GEXF as networkx writes it, with viz:position, viz:size and viz:color: what we
// write of it networkx reads as the same graph; a moved node changes its position only.
TEST(NetworkxGexf, RoundTripKeepsEverything) {
  ScratchFolder scratch("networkx-gexf");
  // The position and size of b have more digits than a float can hold, so they survive only if the
  // writer keeps the values it read. Node b also has no color or attributes, and none may appear.
  writeFile(scratch / "gexf.py", R"(
import json, sys
import networkx as nx
if sys.argv[1] == "write":
    G = nx.DiGraph()
    G.add_node("a", label="A", kind="k", rank=3, share=0.25, open=True,
               viz={"position": {"x": 1.5, "y": 2.0, "z": 0.0}, "size": 10.0,
                    "color": {"r": 255, "g": 0, "b": 0, "a": 1.0}})
    G.add_node("b", viz={"position": {"x": 5412345.678, "y": -2.0, "z": 0.0},
                         "size": 2.8497758327403964})
    G.add_edge("a", "b", weight=1.5, kind="bridge")
    nx.write_gexf(G, sys.argv[2])
else:
    G = nx.read_gexf(sys.argv[2])
    print(json.dumps({"nodes": dict(G.nodes(data=True)),
                      "edges": [list(e) for e in G.edges(data=True)],
                      "directed": G.is_directed()}, sort_keys=True))
)");
  auto run = [&](const char *mode, const std::filesystem::path &path) {
    std::string command = python();
    command.append(" '").append((scratch / "gexf.py").string()).append("' ").append(mode);
    command.append(" '").append(path.string()).append("'");
    return runCommand(command);
  };
  ASSERT_EQ(run("write", scratch / "theirs.gexf").exitCode, 0);
  auto g = readGraphFile(scratch / "theirs.gexf");
  auto *layout = g->getProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = g->getProperty<SizeProperty>(sizePropertyName);
  // Unlike in GML, y keeps its sign here: 2.0 in the file is 2 in the layout.
  EXPECT_EQ(layout->getNodeValue(node(0)), Coord(1.5, 2));
  // GEXF has a single size per node, which becomes both width and height, with the default depth
  // of 1.
  EXPECT_EQ(sizes->getNodeValue(node(0)), Size(10, 10, 1));
  EXPECT_EQ(g->getProperty<StringProperty>(labelPropertyName)->getNodeValue(node(0)), "A");
  EXPECT_EQ(g->getProperty<DoubleProperty>("weight")->getEdgeValue(edge(0)), 1.5);
  EXPECT_TRUE(g->getProperty<BooleanProperty>("open")->getNodeValue(node(0)));
  writeGraphFile(scratch / "ours.gexf", *g);
  const json theirs = json::parse(run("read", scratch / "theirs.gexf").output);
  EXPECT_EQ(json::parse(run("read", scratch / "ours.gexf").output), theirs);

  layout->setNodeValue(node(0), layout->getNodeValue(node(0)) + Coord(1, 1));
  writeGraphFile(scratch / "moved.gexf", *g);
  json moved = json::parse(run("read", scratch / "moved.gexf").output);
  EXPECT_EQ(moved["nodes"]["a"]["viz"]["position"]["x"], 2.5);
  // Putting the old position back makes the next comparison cover the whole graph: whatever still
  // differs was changed by the move without being part of the position.
  moved["nodes"]["a"]["viz"]["position"] = theirs["nodes"]["a"]["viz"]["position"];
  EXPECT_EQ(moved, theirs) << "nothing else changed";

  // From another format, a GEXF file that networkx reads with the drawing and attributes.
  // GEXF holds no bends: the edges are drawn straight first.
  auto other = readText(dataFile("all-types.graphml"), FileFormat::GraphML);
  auto *drawing = other->getProperty<LayoutProperty>(layoutPropertyName);
  // An empty list of bends means a straight edge.
  for (edge e : other->edges())
    drawing->setEdgeValue(e, {});
  writeGraphFile(scratch / "converted.gexf", *other);
  const CommandResult converted = run("read", scratch / "converted.gexf");
  ASSERT_EQ(converted.exitCode, 0);
  // beta has x 10.5 in the GraphML data, and it must arrive in viz:position, where networkx looks
  // for a GEXF drawing.
  EXPECT_EQ(json::parse(converted.output)["nodes"]["beta"]["viz"]["position"]["x"], 10.5);
}

// Runs each test of the fixture once per form. Any form other than "graphml" takes the JSON branch
// of the script and gets a .json file, so another GraphML variant would need changes in
// readNetworkxFile too.
INSTANTIATE_TEST_SUITE_P(Forms, OursReadsNetworkx,
                         ::testing::Values("graphml", "json", "json-links"));

} // namespace
} // namespace grv::io::test
