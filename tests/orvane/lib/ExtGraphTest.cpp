/*
 * Checks the graph helpers of ExtGraph on small graphs built by hand: copying graphs, properties
 * and sub-graphs, pushing sub-graphs down a level, and asking about neighbouring nodes and edges.
 * Copies are compared with their source by element ids, since a node or edge value taken from the
 * source is also used to address the copy. Deleted elements leave gaps in the ids, which the
 * copies must reproduce. The adjacency queries run on a fixed star-shaped graph, and the
 * non-branching path search on a table of edge lists given by node index.
 */
#include <orvane/ExtGraph.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using grv::edge;
using grv::Graph;
using grv::node;

namespace {

// A property whose type name is none of the copyable ones.
class OddProperty final : public grv::TypedProperty<int, int> {
public:
  // The type name is chosen per object, so this one class can pose as many different unknown
  // types.
  OddProperty(Graph *graph, std::string name, std::string typeName)
      : grv::TypedProperty<int, int>(graph, std::move(name)), typeName_(std::move(typeName)) {}
  std::string typeName() const override { return typeName_; }
  std::unique_ptr<grv::PropertyInterface> createEmpty(Graph *graph,
                                                      const std::string &name) const override {
    return std::make_unique<OddProperty>(graph, name, typeName_);
  }
  // Refuses to copy, so no value could reach another property by this way.
  bool copyFrom(const grv::PropertyInterface &) override { return false; }

private:
  std::string typeName_;
};

// Lists the ids in the graph's own iteration order, so comparing two results checks the order as
// well as the contents.
std::vector<std::uint32_t> nodeIds(const Graph *g) {
  std::vector<std::uint32_t> ids;
  for (node n : g->nodes())
    ids.push_back(n.id);
  return ids;
}

std::vector<std::uint32_t> edgeIds(const Graph *g) {
  std::vector<std::uint32_t> ids;
  for (edge e : g->edges())
    ids.push_back(e.id);
  return ids;
}

// Names only the direct children, in their order. A child whose "name" attribute was removed shows
// up as an empty string.
std::vector<std::string> subGraphNames(const Graph *g) {
  std::vector<std::string> names;
  for (Graph *sub : g->subGraphs())
    names.push_back(sub->getName());
  return names;
}

// Compares ids first and then the ends of each edge. The ends are a source and target pair, so an
// edge copied in the wrong direction fails even though it joins the same two nodes.
void expectSameStructure(const Graph *source, const Graph *clone) {
  EXPECT_EQ(nodeIds(clone), nodeIds(source));
  EXPECT_EQ(edgeIds(clone), edgeIds(source));
  for (edge e : source->edges())
    EXPECT_EQ(clone->ends(e), source->ends(e)) << "edge " << e.id;
}

// Nodes 0..5 with 1, 3 and 4 deleted; edges 0..4 with 1 and 3 deleted, two of the
// remaining ones joining nodes 2 and 5 in opposite directions.
std::unique_ptr<Graph> graphWithGaps() {
  auto g = grv::newGraph();
  std::vector<node> n;
  for (int i = 0; i < 6; ++i)
    n.push_back(g->addNode());
  g->addEdge(n[5], n[2]);
  g->addEdge(n[0], n[1]);
  g->addEdge(n[2], n[5]);
  g->addEdge(n[3], n[4]);
  g->addEdge(n[0], n[5]);
  // Deleting the nodes takes their edges along: edge 1 (0 to 1) and edge 3 (3 to 4) go. Left are
  // nodes 0, 2, 5 and edges 0 (5 to 2), 2 (2 to 5) and 4 (0 to 5).
  g->delNodes({n[1], n[3], n[4]});
  return g;
}

} // namespace

// --- cloneGraph ----------------------------------------------------------------------

TEST(CloneGraphTest, KeepsNodeAndEdgeIdsAcrossGaps) {
  auto source = graphWithGaps();
  // The gaps are asserted first, because without them the comparison below would pass for a copy
  // that simply numbers from 0.
  ASSERT_EQ(nodeIds(source.get()), (std::vector<std::uint32_t>{0, 2, 5}));
  ASSERT_EQ(edgeIds(source.get()), (std::vector<std::uint32_t>{0, 2, 4}));
  auto clone = ExtGraph::cloneGraph(source.get());
  EXPECT_TRUE(clone->isRoot());
  expectSameStructure(source.get(), clone.get());
  // Edges 0 and 2 join the same nodes in opposite directions, so a mix-up between them shows here.
  EXPECT_EQ(clone->ends(edge(0)), std::make_pair(node(5), node(2)));
  EXPECT_EQ(clone->ends(edge(2)), std::make_pair(node(2), node(5)));
  // New elements continue after the largest ids, as in the source.
  EXPECT_EQ(clone->addNode(), node(6));
}

TEST(CloneGraphTest, GapsAtTheStartOfTheIds) {
  auto source = grv::newGraph();
  const node a = source->addNode();
  const node b = source->addNode();
  const node c = source->addNode();
  const edge ab = source->addEdge(a, b);
  source->addEdge(b, c);
  source->delNode(a);
  // Node 0 takes edge 0 with it, which leaves nodes 1 and 2 and edge 1. The copy therefore has to
  // start its ids at 1 for both kinds.
  ASSERT_FALSE(source->contains(ab));
  auto clone = ExtGraph::cloneGraph(source.get());
  expectSameStructure(source.get(), clone.get());
  EXPECT_EQ(edgeIds(clone.get()), std::vector<std::uint32_t>{1});
}

TEST(CloneGraphTest, SubGraphSourceGivesARootWithItsInheritedProperties) {
  auto root = graphWithGaps();
  auto *weight = root->getProperty<grv::DoubleProperty>("weight");
  // Sets the value of each node together with the default; nodes 5 and edge 4 then get values of
  // their own.
  weight->setAllNodeValue(1.5);
  weight->setNodeValue(node(5), 7.0);
  weight->setEdgeValue(edge(4), -2.0);
  Graph *sub = root->addSubGraph("part");
  // Node 5 goes in before node 0, yet the copy is expected to list 0, 5.
  sub->addNode(node(5));
  sub->addNode(node(0));
  sub->addEdge(edge(4));
  // Creates the property on the sub-graph itself, unlike "weight", which it only inherits from the
  // root.
  sub->getLocalProperty<grv::IntegerProperty>("rank")->setNodeValue(node(0), 3);

  auto clone = ExtGraph::cloneGraph(sub);
  EXPECT_TRUE(clone->isRoot());
  EXPECT_EQ(nodeIds(clone.get()), (std::vector<std::uint32_t>{0, 5}));
  EXPECT_EQ(edgeIds(clone.get()), std::vector<std::uint32_t>{4});
  EXPECT_EQ(clone->ends(edge(4)), std::make_pair(node(0), node(5)));
  // The copy has no ancestors to inherit from, so the inherited "weight" has to become local
  // beside "rank".
  EXPECT_EQ(clone->localPropertyNames(), (std::vector<std::string>{"rank", "weight"}));
  auto *copied = clone->getProperty<grv::DoubleProperty>("weight");
  // The copy must hold a property object of its own; sharing the source's would let a change in
  // one graph show in the other.
  EXPECT_NE(copied, weight);
  EXPECT_EQ(copied->getNodeValue(node(5)), 7.0);
  // Node 0 was given no value of its own, so 1.5 proves that the value set for all nodes came
  // across.
  EXPECT_EQ(copied->getNodeValue(node(0)), 1.5);
  EXPECT_EQ(copied->getEdgeValue(edge(4)), -2.0);
  EXPECT_EQ(clone->getProperty<grv::IntegerProperty>("rank")->getNodeValue(node(0)), 3);
}

TEST(CloneGraphTest, CopiesEveryKnownPropertyTypeWithDefaults) {
  auto source = grv::newGraph();
  const node a = source->addNode();
  const node b = source->addNode();
  const edge e = source->addEdge(a, b);
  auto *layout = source->getProperty<grv::LayoutProperty>("viewLayout");
  layout->setNodeValue(b, {1, 2, 3});
  // An edge's layout value is a list of bend points, here a single one, not a position.
  layout->setEdgeValue(e, {{4, 5, 6}});
  auto *sizes = source->getProperty<grv::SizeProperty>("viewSize");
  // Leaves {1, 1, 1} as the default with node a as the one exception, so the copy can be asked for
  // both the default and a particular value.
  sizes->setAllNodeValue({1, 1, 1});
  sizes->setNodeValue(a, {3, 4, 1});
  source->getProperty<grv::BooleanProperty>("flag")->setEdgeValue(e, true);
  // Touches only the edge default; it is read back through getEdgeDefaultValue rather than from an
  // edge.
  source->getProperty<grv::IntegerProperty>("int")->setAllEdgeValue(9);
  source->getProperty<grv::StringProperty>("label")->setNodeValue(a, "A");
  source->getProperty<grv::ColorProperty>("color")->setNodeValue(b, {1, 2, 3, 4});
  source->getProperty<grv::DoubleProperty>("x")->setNodeValue(a, 0.25);

  auto clone = ExtGraph::cloneGraph(source.get());
  Graph *c = clone.get();
  EXPECT_EQ(c->localPropertyNames(), source->localPropertyNames());
  EXPECT_EQ(c->getProperty<grv::LayoutProperty>("viewLayout")->getNodeValue(b),
            grv::Vector(1, 2, 3));
  EXPECT_EQ(c->getProperty<grv::LayoutProperty>("viewLayout")->getEdgeValue(e),
            std::vector<grv::Vector>{grv::Vector(4, 5, 6)});
  EXPECT_EQ(c->getProperty<grv::SizeProperty>("viewSize")->getNodeValue(a), grv::Vector(3, 4, 1));
  EXPECT_EQ(c->getProperty<grv::SizeProperty>("viewSize")->getNodeDefaultValue(),
            grv::Vector(1, 1, 1));
  EXPECT_TRUE(c->getProperty<grv::BooleanProperty>("flag")->getEdgeValue(e));
  EXPECT_EQ(c->getProperty<grv::IntegerProperty>("int")->getEdgeDefaultValue(), 9);
  EXPECT_EQ(c->getProperty<grv::StringProperty>("label")->getNodeValue(a), "A");
  EXPECT_EQ(c->getProperty<grv::ColorProperty>("color")->getNodeValue(b), (grv::Color{1, 2, 3, 4}));
  EXPECT_EQ(c->getProperty<grv::DoubleProperty>("x")->getNodeValue(a), 0.25);
}

// Seven properties go into the source and one comes out. The odd names sit close to real ones:
// "Int" differs by case, "layouts" by a letter more, "size " by a trailing space, and the empty
// name must not match either.
TEST(CloneGraphTest, SkipsPropertiesOfUnknownTypes) {
  auto source = grv::newGraph();
  source->addNode();
  // Type names are compared exactly, case and length included.
  for (const char *typeName : {"custom", "Int", "integer", "layouts", "size ", ""})
    source->addLocalProperty(std::string("odd ") + typeName,
                             std::make_unique<OddProperty>(source.get(), "", typeName));
  // A property of a known type beside the odd ones shows that skipping them does not end the
  // copying.
  source->getProperty<grv::IntegerProperty>("kept");
  auto clone = ExtGraph::cloneGraph(source.get());
  EXPECT_EQ(clone->localPropertyNames(), std::vector<std::string>{"kept"});
}

TEST(CloneGraphTest, EmptySourceGivesAnEmptyGraph) {
  auto source = grv::newGraph();
  source->getProperty<grv::IntegerProperty>("p");
  source->addSubGraph("s");
  auto clone = ExtGraph::cloneGraph(source.get());
  EXPECT_TRUE(clone->empty());
  EXPECT_EQ(clone->edgeCount(), 0u);
  // Without nodes the copy stays wholly empty: the property "p" and the sub-graph "s" of the
  // source are not carried over either.
  EXPECT_TRUE(clone->localPropertyNames().empty());
  EXPECT_EQ(clone->numberOfSubGraphs(), 0u);
}

TEST(CloneGraphTest, NodesWithoutEdgesStillCarryPropertiesAndSubGraphs) {
  auto source = grv::newGraph();
  const node a = source->addNode();
  source->getProperty<grv::IntegerProperty>("p")->setNodeValue(a, 4);
  // One node is enough for properties and sub-graphs to be copied, although there are no edges;
  // compare the empty source above, where both are dropped.
  source->addSubGraph("s")->addNode(a);
  auto clone = ExtGraph::cloneGraph(source.get());
  EXPECT_EQ(nodeIds(clone.get()), std::vector<std::uint32_t>{0});
  EXPECT_EQ(clone->edgeCount(), 0u);
  EXPECT_EQ(clone->getProperty<grv::IntegerProperty>("p")->getNodeValue(a), 4);
  ASSERT_EQ(subGraphNames(clone.get()), std::vector<std::string>{"s"});
}

TEST(CloneGraphTest, RebuildsTheSubGraphHierarchy) {
  auto source = graphWithGaps();
  Graph *first = source->addSubGraph("first");
  first->addNode(node(2));
  first->addNode(node(5));
  first->addEdge(edge(2));
  first->getLocalProperty<grv::StringProperty>("note")->setNodeValue(node(2), "two");
  Graph *inner = first->addSubGraph("inner");
  inner->addNode(node(5));
  Graph *unnamed = source->addSubGraph("dropped");
  // From here on getName gives an empty string, and the copy must end up nameless as well rather
  // than keep "dropped".
  unnamed->getAttributes().remove("name");
  unnamed->addNode(node(0));

  auto clone = ExtGraph::cloneGraph(source.get());
  // The children keep their order. This is an assertion that stops the test, because the lookups
  // below rely on both copies being there.
  ASSERT_EQ(subGraphNames(clone.get()), (std::vector<std::string>{"first", ""}));
  Graph *firstCopy = ExtGraph::getSubGraph(clone.get(), "first");
  ASSERT_NE(firstCopy, nullptr);
  expectSameStructure(first, firstCopy);
  EXPECT_EQ(firstCopy->localPropertyNames(), std::vector<std::string>{"note"});
  EXPECT_EQ(firstCopy->getProperty<grv::StringProperty>("note")->getNodeValue(node(2)), "two");
  ASSERT_EQ(subGraphNames(firstCopy), std::vector<std::string>{"inner"});
  // The search covers direct children only, so "inner" has to be looked up from the copy of
  // "first", not from the root copy.
  expectSameStructure(inner, ExtGraph::getSubGraph(firstCopy, "inner"));
  expectSameStructure(unnamed, ExtGraph::getSubGraph(clone.get(), ""));
}

TEST(CloneGraphTest, SubGraphPropertyShadowingAnAncestorsStaysLocal) {
  auto source = grv::newGraph();
  const node a = source->addNode();
  source->getProperty<grv::IntegerProperty>("rank")->setNodeValue(a, 1);
  Graph *sub = source->addSubGraph("sub");
  sub->addNode(a);
  // Makes a second "rank" on the sub-graph. A plain getProperty would have found the root's and
  // overwritten the 1 with 2.
  sub->getLocalProperty<grv::IntegerProperty>("rank")->setNodeValue(a, 2);

  auto clone = ExtGraph::cloneGraph(source.get());
  Graph *subCopy = ExtGraph::getSubGraph(clone.get(), "sub");
  ASSERT_NE(subCopy, nullptr);
  // The copy's root keeps its own values; the sub-graph's copy has its own property.
  EXPECT_EQ(clone->getProperty<grv::IntegerProperty>("rank")->getNodeValue(a), 1);
  EXPECT_TRUE(subCopy->existLocalProperty("rank"));
  EXPECT_EQ(subCopy->getProperty<grv::IntegerProperty>("rank")->getNodeValue(a), 2);
}

// --- cloneProperty and cloneSubGraph -------------------------------------------------

TEST(ClonePropertyTest, RenamesReusesAndSkips) {
  auto source = grv::newGraph();
  const node a = source->addNode();
  source->getProperty<grv::DoubleProperty>("d")->setNodeValue(a, 2.5);
  auto destination = grv::newGraph();
  // This node gets id 0 like `a` in the source, so `a` can address values in both graphs.
  destination->addNode();
  Graph *child = destination->addSubGraph("child");
  // Kept as a pointer so that the later check reads the ancestor's own object, not one found by
  // looking up from the child.
  auto *existing = destination->getProperty<grv::DoubleProperty>("reused");
  destination->getProperty<grv::StringProperty>("clash")->setNodeValue(a, "kept");

  ExtGraph::cloneProperty(source.get(), destination.get(), "d", "renamed");
  EXPECT_EQ(destination->getProperty<grv::DoubleProperty>("renamed")->getNodeValue(a), 2.5);
  // A property the destination inherits is assigned, not shadowed.
  ExtGraph::cloneProperty(source.get(), child, "d", "reused");
  EXPECT_FALSE(child->existLocalProperty("reused"));
  EXPECT_EQ(existing->getNodeValue(a), 2.5);
  // Another class under the destination name: nothing copied.
  ExtGraph::cloneProperty(source.get(), destination.get(), "d", "clash");
  EXPECT_EQ(destination->getProperty<grv::StringProperty>("clash")->getNodeValue(a), "kept");
  // No such source property: nothing created.
  ExtGraph::cloneProperty(source.get(), destination.get(), "missing", "");
  EXPECT_FALSE(destination->existProperty("missing"));
  // An empty destination name means the source name.
  ExtGraph::cloneProperty(source.get(), destination.get(), "d", "");
  EXPECT_EQ(destination->getProperty<grv::DoubleProperty>("d")->getNodeValue(a), 2.5);
}

TEST(ClonePropertyTest, LocalOnlyLeavesInheritedPropertiesOut) {
  auto root = grv::newGraph();
  root->addNode();
  root->getProperty<grv::IntegerProperty>("inherited");
  Graph *sub = root->addSubGraph("sub");
  sub->getLocalProperty<grv::IntegerProperty>("own");
  auto local = grv::newGraph();
  // With true only "own" is taken; with false below, the inherited property comes too, and both
  // arrive as local ones.
  ExtGraph::cloneProperties(sub, local.get(), true);
  EXPECT_EQ(local->localPropertyNames(), std::vector<std::string>{"own"});
  auto all = grv::newGraph();
  ExtGraph::cloneProperties(sub, all.get(), false);
  EXPECT_EQ(all->localPropertyNames(), (std::vector<std::string>{"inherited", "own"}));
}

TEST(CloneSubGraphTest, NamesTheCopy) {
  auto root = grv::newGraph();
  const node a = root->addNode();
  Graph *sub = root->addSubGraph("original");
  sub->addNode(a);
  // The second argument becomes the parent of the copy, and an empty name, as in the next call,
  // falls back to the name of the sub-graph copied. The parent may be the original's own parent.
  Graph *named = ExtGraph::cloneSubGraph(sub, root.get(), "other");
  Graph *unnamed = ExtGraph::cloneSubGraph(sub, root.get(), "");
  EXPECT_EQ(named->getName(), "other");
  EXPECT_EQ(unnamed->getName(), "original");
  EXPECT_EQ(named->getSuperGraph(), root.get());
  EXPECT_TRUE(unnamed->contains(a));
}

// --- getSubGraph and lowerGraphLevel -------------------------------------------------

TEST(SubGraphHierarchyTest, GetSubGraphFindsTheFirstDirectMatch) {
  auto root = grv::newGraph();
  Graph *first = root->addSubGraph("twin");
  // Two children share a name on purpose: the one added first must be returned.
  Graph *second = root->addSubGraph("twin");
  first->addSubGraph("deep");
  Graph *unnamed = root->addSubGraph("x");
  unnamed->getAttributes().remove("name");
  struct Case {
    std::string name;
    Graph *found;
  };
  // "deep" is a grandchild and is not found. Names must match in full, so "twin " and "Twin" give
  // null, and the empty name finds the child without a name.
  const Case cases[] = {
      {"twin", first}, {"deep", nullptr}, {"twin ", nullptr}, {"Twin", nullptr}, {"", unnamed},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ExtGraph::getSubGraph(root.get(), c.name), c.found) << c.name;
  EXPECT_NE(first, second);
}

TEST(SubGraphHierarchyTest, LowerGraphLevelWithoutSubGraphsHoldsEverything) {
  auto g = graphWithGaps();
  Graph *level = ExtGraph::lowerGraphLevel(g.get(), "level");
  EXPECT_EQ(subGraphNames(g.get()), std::vector<std::string>{"level"});
  // With no children to move, the new level is a single child holding the graph's whole structure,
  // gaps in the ids included.
  expectSameStructure(g.get(), level);
  EXPECT_EQ(level->numberOfSubGraphs(), 0u);
}

TEST(SubGraphHierarchyTest, LowerGraphLevelMovesTheSubGraphsDown) {
  auto g = graphWithGaps();
  Graph *a = g->addSubGraph("a");
  a->addNode(node(0));
  a->addNode(node(5));
  a->addEdge(edge(4));
  a->getLocalProperty<grv::IntegerProperty>("p");
  Graph *b = g->addSubGraph("b");
  b->addNode(node(2));
  b->getAttributes().remove("name");
  // The ids are saved beforehand: after the call g has "level" as its only child, so the old
  // pointers a and b are not used again.
  const std::vector<std::uint32_t> aNodes = nodeIds(a), aEdges = edgeIds(a), bNodes = nodeIds(b);

  Graph *level = ExtGraph::lowerGraphLevel(g.get(), "level");
  EXPECT_EQ(subGraphNames(g.get()), std::vector<std::string>{"level"});
  ASSERT_EQ(subGraphNames(level), (std::vector<std::string>{"a", ""}));
  Graph *aMoved = ExtGraph::getSubGraph(level, "a");
  EXPECT_EQ(nodeIds(aMoved), aNodes);
  EXPECT_EQ(edgeIds(aMoved), aEdges);
  // Properties are not carried along.
  EXPECT_FALSE(aMoved->existLocalProperty("p"));
  EXPECT_EQ(nodeIds(ExtGraph::getSubGraph(level, "")), bNodes);
}

// --- Adjacency queries ---------------------------------------------------------------

namespace {

// A star: centre c with a, b, d around it, and a second component p -> q.
struct Star {
  // Has to stay the first member, because members are initialised in the order of declaration and
  // the ones below call into the graph.
  std::unique_ptr<Graph> g = grv::newGraph();
  node c = g->addNode(), a = g->addNode(), b = g->addNode(), d = g->addNode();
  node p = g->addNode(), q = g->addNode(), r = g->addNode();
  edge ca = g->addEdge(c, a), bc = g->addEdge(b, c), cd = g->addEdge(c, d);
  // r and q are joined both ways. That gives r degree 2, with one edge in and one out, while q
  // reaches degree 3 through pq.
  edge pq = g->addEdge(p, q), rq = g->addEdge(r, q), qr = g->addEdge(q, r);
};

} // namespace

TEST(AdjacencyTest, OtherEdgeOnlyAtDegreeTwo) {
  Star s;
  struct Case {
    node n;
    edge e, other;
  };
  // An edge comes back only where the node has exactly two, incoming and outgoing together. The
  // given edge need not be one of them: at r neither rq nor qr equals ca, and the later one, qr,
  // is the answer.
  const Case cases[] = {
      {s.p, s.pq, edge()}, // degree 1
      {s.c, s.ca, edge()}, // degree 3, e at the node
      {s.r, s.rq, s.qr},   // degree 2
      {s.r, s.qr, s.rq},   //
      {s.r, s.ca, s.qr},   // e not at the node: the last that differs
      {s.q, s.pq, edge()}, // degree 3
  };
  for (const Case &c : cases)
    EXPECT_EQ(ExtGraph::getOtherEdge(s.g.get(), c.n, c.e), c.other) << c.n.id << "/" << c.e.id;
}

TEST(AdjacencyTest, SingleOutAndInEdges) {
  Star s;
  struct Case {
    node n;
    edge out;
    node outNode;
    edge in;
    node inNode;
  };
  // Each direction is judged by itself and must hold exactly one edge. q has one edge out, so qr
  // is found, but two in, pq and rq, so the incoming side stays invalid.
  const Case cases[] = {
      {s.c, edge(), node(), s.bc, s.b}, // two outgoing edges, one incoming
      {s.a, edge(), node(), s.ca, s.c}, // only an incoming one
      {s.b, s.bc, s.c, edge(), node()}, // only an outgoing one
      {s.q, s.qr, s.r, edge(), node()}, // two incoming
      {s.r, s.rq, s.q, s.qr, s.q},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ExtGraph::getOutEdge(s.g.get(), c.n), c.out) << c.n.id;
    EXPECT_EQ(ExtGraph::getOutNode(s.g.get(), c.n), c.outNode) << c.n.id;
    EXPECT_EQ(ExtGraph::getInEdge(s.g.get(), c.n), c.in) << c.n.id;
    EXPECT_EQ(ExtGraph::getInNode(s.g.get(), c.n), c.inNode) << c.n.id;
  }
}

TEST(AdjacencyTest, SharedEdgesBetweenNodes) {
  Star s;
  Graph *g = s.g.get();
  EXPECT_EQ(ExtGraph::getSharedEdge(g, s.c, s.a), s.ca);
  // Direction does not matter: bc runs from b to c and is found when asked for c and b.
  EXPECT_EQ(ExtGraph::getSharedEdge(g, s.c, s.b), s.bc);
  EXPECT_EQ(ExtGraph::getSharedEdge(g, s.a, s.b), edge());
  EXPECT_TRUE(ExtGraph::areNodesAdjacent(g, s.a, s.c));
  EXPECT_FALSE(ExtGraph::areNodesAdjacent(g, s.a, s.d));
  // A sub-graph sees only its own edges.
  Graph *sub = g->addSubGraph("sub");
  // Both ends are added without the edge ca, so they are neighbours in g but not in the sub-graph.
  sub->addNode(s.c);
  sub->addNode(s.a);
  EXPECT_FALSE(ExtGraph::areNodesAdjacent(sub, s.c, s.a));
}

TEST(AdjacencyTest, SharedNodeByTheFourTestsInOrder) {
  auto g = grv::newGraph();
  const node x = g->addNode(), y = g->addNode(), z = g->addNode(), w = g->addNode();
  const edge xy = g->addEdge(x, y), xz = g->addEdge(x, z), zx = g->addEdge(z, x);
  const edge zy = g->addEdge(z, y), yx = g->addEdge(y, x), zw = g->addEdge(z, w);
  struct Case {
    std::string name;
    edge e1, e2;
    node shared;
  };
  // The tests run source with source, first source with second target, first target with second
  // source, then targets. The order decides when two nodes are shared: for xy and yx the second
  // test gives x, and with the arguments swapped it gives y.
  const Case cases[] = {
      {"sources", xy, xz, x},           {"source and target", xy, zx, x},
      {"target and source", zx, xy, x}, {"targets", xy, zy, y},
      {"both ends", xy, yx, x},         {"both ends, reversed", yx, xy, y},
      {"none", xy, zw, node()},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ExtGraph::getSharedNode(g.get(), c.e1, c.e2), c.shared) << c.name;
    // Two edges are adjacent exactly when a shared node was found, so both functions are held to
    // the same answer.
    EXPECT_EQ(ExtGraph::areEdgesAdjacent(g.get(), c.e1, c.e2), c.shared.isValid()) << c.name;
  }
}

TEST(NonBranchingPathTest, FindsTheChainThroughAnEdge) {
  struct Case {
    std::string name;
    std::vector<std::pair<int, int>> edges; // by node index
    int asked;                              // edge index
    bool directed;
    std::vector<int> nodes;
    std::vector<int> chain;
    // True when the chain holds more than one edge; a lone edge is still written to the output but
    // gives false.
    bool result;
  };
  // Path x(0) - a(1) - b(2) - y(3), with x of degree 3 through 4 and 5.
  const std::vector<std::pair<int, int>> path{{0, 1}, {1, 2}, {2, 3}, {0, 4}, {0, 5}};
  // Cycle A(0) -> B(1) -> C(2) -> D(3) -> A.
  const std::vector<std::pair<int, int>> cycle{{0, 1}, {1, 2}, {2, 3}, {3, 0}};
  // n0 -> n1 -> n2 <- n3 -> n4: the direction changes at n2 and n3.
  const std::vector<std::pair<int, int>> turn{{0, 1}, {1, 2}, {3, 2}, {3, 4}};
  // Asked for edge 1 of the path, the search runs to x, which branches, and to y, which ends. On
  // the cycle from edge 0 it starts at B and comes back to it, so node 1 stands at both ends of 1,
  // 2, 3, 0, 1. The directed search stops where the direction flips: from edge 0 of the turn it
  // ends at n2, which has two incoming edges.
  const Case cases[] = {
      {"path", path, 1, false, {0, 1, 2, 3}, {0, 1, 2}, true},
      {"path from its end", path, 2, false, {0, 1, 2, 3}, {0, 1, 2}, true},
      {"single edge", {{0, 1}}, 0, false, {0, 1}, {0}, false},
      {"cycle", cycle, 0, false, {1, 2, 3, 0, 1}, {1, 2, 3, 0}, true},
      {"cycle, directed", cycle, 0, true, {1, 2, 3, 0, 1}, {1, 2, 3, 0}, true},
      {"two-cycle", {{0, 1}, {1, 0}}, 0, false, {1, 0, 1}, {1, 0}, true},
      {"turn, undirected", turn, 0, false, {0, 1, 2, 3, 4}, {0, 1, 2, 3}, true},
      {"turn, directed", turn, 0, true, {0, 1, 2}, {0, 1}, true},
      {"turn, directed, at the turn", turn, 2, true, {3, 2}, {2}, false},
      {"turn, directed, last edge", turn, 3, true, {3, 4}, {3}, false},
  };
  for (const Case &c : cases) {
    auto g = grv::newGraph();
    std::vector<node> nodes;
    std::vector<edge> edges;
    for (const auto &[s, t] : c.edges) {
      // Creates nodes up to the larger index in the pair, so a case needs to list only its edges
      // and may name a node before smaller ones are used.
      while (nodes.size() <= static_cast<std::size_t>(std::max(s, t)))
        nodes.push_back(g->addNode());
      edges.push_back(g->addEdge(nodes[s], nodes[t]));
    }
    // Indices become real nodes and edges here. The comparison is by sequence, so a chain found in
    // the reverse order would fail.
    std::vector<node> expectedNodes;
    for (int i : c.nodes)
      expectedNodes.push_back(nodes[i]);
    std::vector<edge> expectedEdges;
    for (int i : c.chain)
      expectedEdges.push_back(edges[i]);

    // New vectors for each case, because the search adds to what it is given and never starts from
    // an empty result by itself.
    std::vector<node> foundNodes;
    std::vector<edge> foundEdges;
    EXPECT_EQ(ExtGraph::isEdgeInNonBranchingPath(g.get(), edges[c.asked], foundNodes, foundEdges,
                                                 c.directed),
              c.result)
        << c.name;
    EXPECT_EQ(foundNodes, expectedNodes) << c.name;
    EXPECT_EQ(foundEdges, expectedEdges) << c.name;
  }
}

TEST(NonBranchingPathTest, AppendsToTheGivenVectors) {
  auto g = grv::newGraph();
  const node a = g->addNode(), b = g->addNode();
  const edge ab = g->addEdge(a, b);
  // Neither id exists in this graph; they are there to show that earlier entries stay in front,
  // untouched.
  std::vector<node> nodes{node(40)};
  std::vector<edge> edges{edge(41)};
  // One edge of its own, but two in the vector: the count is of the whole vector.
  EXPECT_TRUE(ExtGraph::isEdgeInNonBranchingPath(g.get(), ab, nodes, edges, false));
  EXPECT_EQ(nodes, (std::vector<node>{node(40), a, b}));
  EXPECT_EQ(edges, (std::vector<edge>{edge(41), ab}));
}
