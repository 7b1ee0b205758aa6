// Whole runs on drawings whose elements touch: edges from one node sharing bends, nodes
// and bends on other edges, T-junctions, collinear overlaps, needle self-loops, several
// edges through one point, grid drawings, and drawings laid out by Graphviz with splines.
// Each run must keep what the exact arrangement of the drawing says: the crossings of
// every pair of edges, the self-crossings of every edge, and the faces with their nodes.
#include "Drawings.h"
#include "PluginTestSupport.h"
#include "Topology.h"

#include <grevel/DataSet.h>
#include <grevel/io/GraphFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using drawings::Topology;
using drawings::topologyChanges;
using drawings::topologyOf;
using orvane_test::loadErrors;
using orvane_test::orvaneLoaded;
using orvane_test::runOrvane;

// --- The oracle on small drawings -------------------------------------------------

// A drawing built edge by edge; every coordinate is a small integer, so that touches are
// exact in float.
struct Sketch {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::BooleanProperty *bendable = graph->getProperty<grv::BooleanProperty>("bendable");

  Sketch() { graph->getProperty<grv::SizeProperty>("viewSize")->setAllNodeValue({1, 1, 1}); }
  grv::node node(float x, float y) {
    const grv::node n = graph->addNode();
    layout->setNodeValue(n, grv::Coord(x, y, 0));
    return n;
  }
  grv::edge edge(grv::node a, grv::node b, std::vector<std::pair<float, float>> bends = {}) {
    const grv::edge e = graph->addEdge(a, b);
    std::vector<grv::Coord> points;
    for (const auto &[x, y] : bends)
      points.emplace_back(x, y, 0);
    layout->setEdgeValue(e, points);
    return e;
  }
};

unsigned crossingsOf(const Topology &t, grv::edge a, grv::edge b) {
  const auto it = t.crossings.find({std::min(a.id, b.id), std::max(a.id, b.id)});
  return it == t.crossings.end() ? 0 : it->second;
}

TEST(TopologyOracle, CountsPlacesWhereOnePolylinePassesToTheOtherSide) {
  struct Case {
    const char *name;
    std::vector<std::pair<float, float>> bendsOfSecond; // from (0, 10) to (40, 10)
    float secondEndY;
    unsigned crossings;
  };
  // The first edge runs from (0, 0) to (40, 0); the second starts above it.
  const Case cases[] = {
      {"apart", {}, 10, 0},
      {"through a bend on the first", {{20, 0}}, -10, 1},
      {"touching at a bend", {{20, 0}}, 10, 0},
      {"overlapping and going back", {{10, 0}, {30, 0}}, 10, 0},
      {"overlapping and going through", {{10, 0}, {30, 0}}, -10, 1},
      {"crossing twice", {{15, -5}}, 10, 2},
      {"along it to beyond its end", {{10, 0}, {50, 0}}, -10, 0},
  };
  for (const Case &c : cases) {
    Sketch s;
    const grv::edge first = s.edge(s.node(0, 0), s.node(40, 0));
    const grv::edge second = s.edge(s.node(0, 10), s.node(40, c.secondEndY), c.bendsOfSecond);
    EXPECT_EQ(crossingsOf(topologyOf(*s.graph, *s.layout, nullptr), first, second), c.crossings)
        << c.name;
  }
}

TEST(TopologyOracle, NeedleCrossedOnceOpenLoopTwiceAndFacesByTheirNodes) {
  Sketch s;
  const grv::node a = s.node(0, 0);
  const grv::edge loop = s.edge(a, a, {{71, 0}});
  const grv::edge cut = s.edge(s.node(23, -23), s.node(33, 28));
  const Topology needle = topologyOf(*s.graph, *s.layout, nullptr);
  EXPECT_EQ(crossingsOf(needle, loop, cut), 1u);
  EXPECT_TRUE(needle.selfCrossings.empty());
  s.layout->setEdgeValue(loop, {grv::Coord(30, 5, 0), grv::Coord(71, 0, 0), grv::Coord(30, -5, 0)});
  const Topology open = topologyOf(*s.graph, *s.layout, nullptr);
  EXPECT_EQ(crossingsOf(open, loop, cut), 2u);
  EXPECT_NE(topologyChanges(needle, open), "");
  // An edge looping over itself crosses itself once.
  s.layout->setEdgeValue(cut, {grv::Coord(60, 40, 0), grv::Coord(60, -40, 0), grv::Coord(0, 30, 0)});
  EXPECT_EQ(topologyOf(*s.graph, *s.layout, nullptr).selfCrossings.at(cut.id), 1u);

  // A node on an edge closes a face with it; lifted off, the face opens.
  Sketch t;
  const grv::node p = t.node(0, 0), q = t.node(80, 0), c = t.node(40, 0), d = t.node(40, 40),
                  g = t.node(0, 40);
  t.edge(p, q);
  t.edge(p, g);
  t.edge(g, d);
  t.edge(c, d);
  const Topology touching = topologyOf(*t.graph, *t.layout, nullptr);
  const std::vector<std::uint32_t> closed{p.id, c.id, d.id, g.id};
  EXPECT_EQ(touching.faces.count(closed), 1u);
  EXPECT_EQ(touching.faces.size(), 2u);
  t.layout->setNodeValue(c, grv::Coord(40, 1, 0));
  EXPECT_EQ(topologyOf(*t.graph, *t.layout, nullptr).faces.count(closed), 0u);
}

// --- Families of touching drawings ------------------------------------------------

class Random {
public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  int between(int low, int high) { // inclusive
    return low + static_cast<int>(engine_() % static_cast<std::uint32_t>(high - low + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

private:
  std::mt19937 engine_;
};

// A wheel whose spokes leave the hub in pairs through a shared first bend, as Graphviz
// starts the edges of one node; every other spoke is drawn towards the hub. A few chords
// cross the spokes.
std::unique_ptr<grv::Graph> sharedBends(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  const grv::node hub = s.node(0, 0);
  const int count = random.between(5, 9);
  std::vector<grv::node> rim;
  for (int i = 0; i < count; ++i) {
    const double angle = 2 * 3.14159265 * (i + 0.1 * random.between(-2, 2)) / count;
    const float r = static_cast<float>(random.between(50, 90));
    rim.push_back(s.node(std::round(r * static_cast<float>(std::cos(angle))),
                         std::round(r * static_cast<float>(std::sin(angle)))));
  }
  for (int i = 0; i < count; ++i)
    s.edge(rim[static_cast<std::size_t>(i)], rim[static_cast<std::size_t>((i + 1) % count)]);
  for (int i = 0; i < count; ++i) {
    const grv::Coord target = s.layout->getNodeValue(rim[static_cast<std::size_t>(i)]);
    // Spokes i and i + 1 (i even) share their first bend, a third of the way out between them.
    const int pairStart = i - i % 2;
    const grv::Coord a = s.layout->getNodeValue(rim[static_cast<std::size_t>(pairStart)]);
    const grv::Coord b =
        s.layout->getNodeValue(rim[static_cast<std::size_t>((pairStart + 1) % count)]);
    const float bx = std::round((a.x + b.x) / 6), by = std::round((a.y + b.y) / 6);
    std::vector<std::pair<float, float>> bends{{bx, by}};
    if (random.chance(30)) bends.emplace_back(std::round((bx + target.x) / 2), std::round((by + target.y) / 2));
    if (i % 2 == 0) {
      s.edge(hub, rim[static_cast<std::size_t>(i)], bends);
    } else {
      std::reverse(bends.begin(), bends.end());
      s.edge(rim[static_cast<std::size_t>(i)], hub, bends);
    }
  }
  for (int k = 0; k < 2; ++k) {
    const int i = random.between(0, count - 1), j = (i + random.between(2, count - 2)) % count;
    s.edge(rim[static_cast<std::size_t>(i)], rim[static_cast<std::size_t>(j)]);
  }
  return std::move(s.graph);
}

// Random straight edges between points of a coarse grid, then nodes placed exactly on
// some edges (joined to another node, so that they make T-junctions) and edges bent
// through a point of another edge.
std::unique_ptr<grv::Graph> nodesAndBendsOnEdges(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  std::vector<grv::node> nodes;
  for (int i = 0; i < 10; ++i)
    nodes.push_back(s.node(4.f * random.between(0, 25), 4.f * random.between(0, 25)));
  std::vector<grv::edge> edges;
  for (int k = 0; k < 12; ++k) {
    const grv::node a = nodes[static_cast<std::size_t>(random.between(0, 9))];
    const grv::node b = nodes[static_cast<std::size_t>(random.between(0, 9))];
    if (a == b || s.layout->getNodeValue(a) == s.layout->getNodeValue(b)) continue;
    edges.push_back(s.edge(a, b));
  }
  for (std::size_t k = 0; k < edges.size(); ++k) {
    if (!random.chance(60)) continue;
    const auto [a, b] = s.graph->ends(edges[k]);
    const grv::Coord pa = s.layout->getNodeValue(a), pb = s.layout->getNodeValue(b);
    // A point a quarter or half along the edge: exact on multiples of 4.
    const float t = 0.25f * static_cast<float>(random.between(1, 3));
    const grv::Coord on(pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y), 0);
    const grv::node other = nodes[static_cast<std::size_t>(random.between(0, 9))];
    if (random.chance(50)) {
      s.edge(s.node(on.x, on.y), other);
    } else {
      const grv::node from = nodes[static_cast<std::size_t>(random.between(0, 9))];
      if (from != other) s.edge(from, other, {{on.x, on.y}});
    }
  }
  return std::move(s.graph);
}

// Two long rails with rungs between them whose ends lie on the rails: every rung ends in
// two T-junctions and closes faces with the rails; some rungs only hang from one rail.
std::unique_ptr<grv::Graph> ladder(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  const float width = 100, height = static_cast<float>(4 * random.between(6, 12));
  s.edge(s.node(0, 0), s.node(width, 0));
  s.edge(s.node(0, height), s.node(width, height));
  for (int x = 8; x < width - 8; x += 4 * random.between(2, 5)) {
    const float fx = static_cast<float>(x);
    const grv::node low = s.node(fx, 0);
    if (random.chance(25)) {
      s.edge(low, s.node(fx + 4, height / 2));
      continue;
    }
    const grv::node high = s.node(fx + 4.f * random.between(-1, 1), height);
    if (random.chance(30))
      s.edge(low, high, {{fx + 4, height / 2}});
    else
      s.edge(low, high);
  }
  return std::move(s.graph);
}

// Edges that run along one line for a stretch and leave it to either side: they overlap
// each other and a straight edge on that line, and some of them cross it along the overlap.
std::unique_ptr<grv::Graph> collinearOverlaps(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  s.edge(s.node(0, 0), s.node(120, 0));
  for (int k = 0; k < 5; ++k) {
    const float from = 4.f * random.between(0, 20), to = from + 4.f * random.between(2, 8);
    const float above = 4.f * random.between(3, 8);
    const float endY = random.chance(50) ? above : -above;
    const grv::node a = s.node(from - 4, above), b = s.node(to + 4, endY);
    s.edge(a, b, {{from, 0}, {to, 0}});
  }
  // A straight edge lying on part of the line, its ends on the first edge.
  s.edge(s.node(16, 0), s.node(40, 0));
  return std::move(s.graph);
}

// Nodes with bendable self-loops drawn as needles out and back, crossed by straight edges.
std::unique_ptr<grv::Graph> needles(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  std::vector<grv::node> nodes;
  for (int i = 0; i < 4; ++i) {
    const grv::node a = s.node(30.f * static_cast<float>(i), static_cast<float>(random.between(0, 20)));
    const grv::Coord p = s.layout->getNodeValue(a);
    const grv::edge loop =
        s.edge(a, a, {{p.x + static_cast<float>(random.between(-20, 20)), p.y + 60}});
    s.bendable->setEdgeValue(loop, true);
    nodes.push_back(a);
  }
  for (int k = 0; k < 4; ++k) {
    const float x = static_cast<float>(random.between(-10, 100));
    const float y = static_cast<float>(random.between(25, 70));
    s.edge(s.node(x, y - 8), s.node(x + static_cast<float>(random.between(-15, 15)), y + 8));
  }
  s.edge(nodes[0], nodes[3]);
  return std::move(s.graph);
}

// Five edges through one point, between opposite corners of a star, inside a cycle
// through those corners; one of them may have its bend exactly at the common point.
std::unique_ptr<grv::Graph> fiveThroughOnePoint(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  const int cx = random.between(-5, 5), cy = random.between(-5, 5);
  std::vector<std::pair<int, int>> directions{{5, 0}, {4, 3}, {1, 4}, {-2, 4}, {-4, 2}};
  std::vector<grv::node> ends(10);
  for (std::size_t k = 0; k < 5; ++k) {
    const int scale = random.between(6, 12);
    const auto [dx, dy] = directions[k];
    ends[k] = s.node(static_cast<float>(cx + scale * dx), static_cast<float>(cy + scale * dy));
    ends[k + 5] = s.node(static_cast<float>(cx - scale * dx), static_cast<float>(cy - scale * dy));
    if (k == 0 && random.chance(50))
      s.edge(ends[k], ends[k + 5], {{static_cast<float>(cx), static_cast<float>(cy)}});
    else
      s.edge(ends[k], ends[k + 5]);
  }
  for (std::size_t k = 0; k < 10; ++k)
    if (random.chance(70)) s.edge(ends[k], ends[(k + 1) % 10]);
  return std::move(s.graph);
}

// Nodes on a grid joined by straight edges and by edges with one corner on the grid, so
// that many corners, nodes and edges line up and lie on each other.
std::unique_ptr<grv::Graph> gridDrawing(std::uint32_t seed) {
  Random random(seed);
  Sketch s;
  std::vector<grv::node> nodes;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 5; ++y)
      if (random.chance(75)) nodes.push_back(s.node(20.f * x, 20.f * y));
  const int last = static_cast<int>(nodes.size()) - 1;
  for (int k = 0; k < 14; ++k) {
    const grv::node a = nodes[static_cast<std::size_t>(random.between(0, last))];
    const grv::node b = nodes[static_cast<std::size_t>(random.between(0, last))];
    if (a == b) continue;
    const grv::Coord pa = s.layout->getNodeValue(a), pb = s.layout->getNodeValue(b);
    if (pa.x == pb.x || pa.y == pb.y || random.chance(40))
      s.edge(a, b);
    else
      s.edge(a, b, {{random.chance(50) ? pa.x : pb.x, random.chance(50) ? pb.y : pa.y}});
  }
  return std::move(s.graph);
}

struct Family {
  const char *name;
  std::function<std::unique_ptr<grv::Graph>(std::uint32_t)> make;
  unsigned drawings;
  bool bendable; // every edge bendable, or the "bendable" selection the drawing made
  double delta;
};

// Names the family in test listings, rather than dumping its bytes.
void PrintTo(const Family &f, std::ostream *os) { *os << f.name; }

// The smallest drawings of each kind of touch, and a component inside a square whose
// first node lies on the square's diagonal.
std::unique_ptr<grv::Graph> smallCases(std::uint32_t which) {
  Sketch s;
  switch (which) {
  case 1: { // two edges from c sharing the bend (0, 20)
    const grv::node c = s.node(0, 0), x = s.node(21, 25), y = s.node(-4, 50);
    s.edge(c, x, {{0, 20}});
    s.edge(y, c, {{0, 20}});
    break;
  }
  case 2: { // a needle crossed once
    const grv::node a = s.node(0, 0);
    s.bendable->setEdgeValue(s.edge(a, a, {{71, 0}}), true);
    s.edge(s.node(23, -23), s.node(33, 28));
    break;
  }
  case 3: { // c on the edge a-b, closing a face with it
    const grv::node a = s.node(0, 0), b = s.node(80, 0), c = s.node(40, 0), d = s.node(40, 40),
                    g = s.node(0, 40);
    s.edge(a, b);
    s.edge(a, g);
    s.edge(g, d);
    s.edge(c, d);
    break;
  }
  default: { // a triangle in a square, its first node on the square's diagonal
    const grv::node t0 = s.node(40, 40), t1 = s.node(60, 40), t2 = s.node(50, 60);
    s.edge(t0, t1);
    s.edge(t1, t2);
    s.edge(t2, t0);
    const grv::node q0 = s.node(0, 0), q1 = s.node(100, 0), q2 = s.node(100, 100),
                    q3 = s.node(0, 100);
    s.edge(q0, q1);
    s.edge(q1, q2);
    s.edge(q2, q3);
    s.edge(q3, q0);
    break;
  }
  }
  return std::move(s.graph);
}

std::string text(const grv::Graph &graph, const grv::LayoutProperty &layout) {
  std::ostringstream out;
  for (grv::edge e : graph.edges()) {
    out << "edge " << e.id << ": " << graph.source(e).id << " " << layout.getNodeValue(graph.source(e));
    for (const grv::Coord &b : layout.getEdgeValue(e))
      out << " " << b;
    out << " " << graph.target(e).id << " " << layout.getNodeValue(graph.target(e)) << "\n";
  }
  return out.str();
}

// Lays `graph` out (with bendable edges, as the command does: the run, then "Bend
// Reduction") and returns what changed in its topology (empty when nothing did), and the
// number of iterations the run made.
std::pair<std::string, unsigned> layOut(grv::Graph &graph, const Family &family,
                                        unsigned iterations) {
  auto *view = graph.getProperty<grv::LayoutProperty>("viewLayout");
  const Topology before = topologyOf(graph, *view, nullptr);
  grv::DataSet parameters;
  parameters.set("nb iterations", iterations);
  parameters.set("delta", family.delta);
  auto *bendable = graph.getProperty<grv::BooleanProperty>("bendable");
  if (family.bendable) bendable->setAllEdgeValue(true);
  parameters.set("bendable edges", bendable);
  auto *result = graph.getProperty<grv::LayoutProperty>("result");
  grv::SimplePluginProgress progress;
  std::string error;
  if (!runOrvane(graph, *result, &parameters, &progress, error)) return {"run failed: " + error, 0};
  unsigned made = 0;
  parameters.get("iterations made", made);
  // The command follows a run with bendable edges by "Bend Reduction": what the layout
  // kept must survive the bends it removes.
  if (family.bendable) {
    grv::DataSet reduction;
    reduction.set<grv::LayoutProperty *>("layout", result);
    reduction.set<grv::BooleanProperty *>("edges", bendable);
    reduction.set<double>("gamma", 0.0);
    auto *reduced = graph.getProperty<grv::LayoutProperty>("reduced");
    std::string why;
    if (!graph.applyPropertyAlgorithm("Bend Reduction", reduced, why, &reduction, &progress))
      return {"bend reduction failed: " + why, made};
    const std::string after = topologyChanges(before, topologyOf(graph, *reduced, nullptr));
    if (!after.empty()) return {"after bend reduction: " + after, made};
  }
  const std::string changes = topologyChanges(before, topologyOf(graph, *result, nullptr));
  if (changes.empty()) return {"", made};
  return {changes + "before:\n" + text(graph, *view) + "after:\n" + text(graph, *result), made};
}

class TouchingFamily : public ::testing::TestWithParam<Family> {};

TEST_P(TouchingFamily, KeepsEveryCrossingAndFaceAndMakesTheIterationsAsked) {
  ASSERT_TRUE(orvaneLoaded()) << loadErrors();
  const Family &family = GetParam();
  constexpr unsigned iterations = 120;
  for (std::uint32_t seed = 1; seed <= family.drawings; ++seed) {
    auto graph = family.make(seed);
    const auto [changes, made] = layOut(*graph, family, iterations);
    EXPECT_EQ(changes, "") << family.name << " drawing " << seed;
    // New dummy nodes of bendable edges start small and may lag behind their growth,
    // which repeats iterations whatever the drawing; without them, nothing may.
    if (!family.bendable) {
      EXPECT_EQ(made, iterations) << family.name << " drawing " << seed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, TouchingFamily,
    ::testing::Values(Family{"SmallCases", smallCases, 4, false, 3},
                      Family{"SharedBends", sharedBends, 12, false, 10},
                      Family{"SharedBendsBendable", sharedBends, 12, true, 10},
                      Family{"NodesAndBendsOnEdges", nodesAndBendsOnEdges, 12, false, 10},
                      Family{"NodesAndBendsOnEdgesBendable", nodesAndBendsOnEdges, 8, true, 10},
                      Family{"Ladders", ladder, 10, false, 10},
                      Family{"CollinearOverlaps", collinearOverlaps, 12, false, 10},
                      Family{"CollinearOverlapsBendable", collinearOverlaps, 8, true, 10},
                      Family{"Needles", needles, 12, false, 3},
                      Family{"FiveThroughOnePoint", fiveThroughOnePoint, 10, false, 10},
                      Family{"Grid", gridDrawing, 12, false, 10},
                      Family{"GridBendable", gridDrawing, 8, true, 10}),
    [](const ::testing::TestParamInfo<Family> &each) { return each.param.name; });

// --- Drawings laid out by Graphviz ------------------------------------------------

// Runs `command` with `input` on its standard input and returns what it wrote.
std::string runPeer(const std::string &command, const std::string &input) {
  const std::string inputFile = std::string(GREVEL_TEST_BINARY_DIR) + "/touching-input.dot";
  if (FILE *f = std::fopen(inputFile.c_str(), "w")) {
    std::fputs(input.c_str(), f);
    std::fclose(f);
  }
  std::string output;
  if (FILE *pipe = popen((command + " < " + inputFile).c_str(), "r")) {
    char buffer[4096];
    std::size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
      output.append(buffer, read);
    pclose(pipe);
  }
  std::remove(inputFile.c_str());
  return output;
}

// A random connected graph in DOT, with a few nodes of high degree and a few repeated
// edges and self-loops, as Graphviz users draw them. Graphviz draws the edges between one
// pair of nodes, and loops, with splines that share points.
std::string randomDot(std::uint32_t seed) {
  Random random(seed);
  const int nodes = random.between(8, 24);
  std::ostringstream dot;
  dot << "graph G {\n";
  for (int i = 1; i < nodes; ++i)
    dot << "  n" << random.between(0, i - 1) << " -- n" << i << ";\n";
  for (int k = 0; k < nodes / 2; ++k) {
    const int a = random.between(0, 2), b = random.between(3, nodes - 1);
    dot << "  n" << a << " -- n" << b << ";\n";
  }
  for (int k = 0; k < 3; ++k) {
    const int a = random.between(0, nodes - 1), b = random.between(0, nodes - 1);
    dot << "  n" << a << " -- n" << b << ";\n";
  }
  dot << "}\n";
  return dot.str();
}

TEST(TouchingGraphviz, NeatoSplineDrawingsKeepEveryCrossingAndFace) {
  ASSERT_TRUE(orvaneLoaded()) << loadErrors();
  const Family family{"neato", nullptr, 0, false, 10};
  const Family bendable{"neato, bendable", nullptr, 0, true, 10};
  // About one in ten of these came back changed before touches were kept.
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    const std::string laidOut = runPeer("neato -Gsplines=true -Tdot 2>/dev/null", randomDot(seed));
    ASSERT_FALSE(laidOut.empty()) << "neato gave no drawing";
    std::istringstream in(laidOut);
    auto graph = grv::io::readGraph(in, grv::io::FileFormat::Dot, "neato output");
    const bool straight = seed % 2 == 0;
    const auto [changes, made] = layOut(*graph, straight ? family : bendable, 120);
    EXPECT_EQ(changes, "") << "drawing " << seed;
    if (straight) {
      EXPECT_EQ(made, 120u) << "drawing " << seed;
    }
  }
}

} // namespace
