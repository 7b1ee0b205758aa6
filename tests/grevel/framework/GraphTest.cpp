/*
 * Pins down how grv graphs number their elements, order incident edges, pass changes between a
 * root and its nested sub-graphs, iterate, and read typed attributes. Each test starts from a new
 * graph, so ids begin at 0 and can be compared with literals. Additions in a sub-graph climb to
 * its ancestors, while deletions reach its descendants, or the whole hierarchy on request. Several
 * tests compare full sequences through nodesOf and edgesOf, so order is checked as well as
 * membership.
 */
#include <grevel/Graph.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using grv::edge;
using grv::node;

std::vector<node> nodesOf(const grv::Graph &g) { return g.nodes().toVector(); }
std::vector<edge> edgesOf(grv::Iterator<edge> it) { return it.toVector(); }

TEST(GraphIds, NumberedInOrderAndNeverReused) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  EXPECT_EQ(a.id, 0u);
  EXPECT_EQ(c.id, 2u);
  edge ab = g->addEdge(a, b), bc = g->addEdge(b, c);
  EXPECT_EQ(ab.id, 0u);
  EXPECT_EQ(bc.id, 1u);
  // Deleting b takes both its edges with it. Node id 1 and edge ids 0 and 1 stay retired, so the
  // next node is 3 and the next edge 2.
  g->delNode(b);
  EXPECT_FALSE(g->contains(ab));
  EXPECT_FALSE(g->contains(bc));
  node d = g->addNode();
  edge ad = g->addEdge(a, d);
  EXPECT_EQ(d.id, 3u);
  EXPECT_EQ(ad.id, 2u);
  EXPECT_EQ(nodesOf(*g), (std::vector<node>{a, c, d}));
  EXPECT_EQ(g->nodeCount(), 3u);
  EXPECT_EQ(g->edgeCount(), 1u);
  // An empty batch makes nothing and names no edge.
  EXPECT_FALSE(g->addEdges({}).isValid());
  EXPECT_EQ(g->edgeCount(), 1u);
}

TEST(GraphIds, DefaultHandleIsInvalid) {
  EXPECT_FALSE(node().isValid());
  EXPECT_FALSE(edge().isValid());
  EXPECT_EQ(node().id, 0xFFFFFFFFu);
  // On an empty graph, queries must answer with false or an invalid handle, even when given
  // invalid handles.
  auto g = grv::newGraph();
  EXPECT_FALSE(g->contains(node()));
  EXPECT_FALSE(g->oneNode().isValid());
  EXPECT_FALSE(g->findEdge(node(), node()).isValid());
}

TEST(GraphIncidence, InsertionOrderAndSelfLoopOnce) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge e0 = g->addEdge(a, b), e1 = g->addEdge(c, a), e2 = g->addEdge(a, a), e3 = g->addEdge(a, c);
  EXPECT_EQ(edgesOf(g->incidentEdges(a)), (std::vector<edge>{e0, e1, e2, e3}));
  EXPECT_EQ(edgesOf(g->outEdges(a)), (std::vector<edge>{e0, e2, e3}));
  EXPECT_EQ(edgesOf(g->inEdges(a)), (std::vector<edge>{e1, e2}));
  // The self-loop e2 is in both the out and the in list but counts once here: 3 out plus 2 in,
  // less the shared e2, gives 4.
  EXPECT_EQ(g->degree(a), 4u);
  EXPECT_EQ(g->opposite(e1, a), c);
  EXPECT_EQ(g->opposite(e2, a), a);
  EXPECT_EQ(g->ends(e1), std::make_pair(c, a));
  g->delEdge(e1);
  EXPECT_EQ(edgesOf(g->incidentEdges(a)), (std::vector<edge>{e0, e2, e3}));
  EXPECT_EQ(edgesOf(g->incidentEdges(c)), (std::vector<edge>{e3}));
}

// A batch makes what addEdge called on each pair in turn makes: ids, ends, incidence order
// and degrees, in a sub-graph and its root, with self-loops and parallel edges among them,
// and more pairs than are read ahead.
TEST(GraphIncidence, BatchMakesWhatSingleCallsMake) {
  // Builds the same graph either way, differing only in how the 200 pairs are added. Ids are given
  // in order, so both results can be compared edge by edge.
  const auto build = [](bool batch) {
    auto g = grv::newGraph();
    std::vector<node> n;
    for (int i = 0; i < 30; ++i)
      n.push_back(g->addNode());
    // Takes edge id 0 first, so the batch starts on a graph that already has an edge and must
    // return edge 1, the first one it makes.
    g->addEdge(n[3], n[4]);
    grv::Graph *sub = g->addFullSubGraph("all");
    std::vector<std::pair<node, node>> ends;
    // Both index formulas repeat every 30 steps, which yields parallel edges: i = 0 and i = 30
    // both join n[0] to n[3].
    for (int i = 0; i < 200; ++i)
      ends.emplace_back(n[(i * 7) % 30], n[(i * i + 3) % 30]);
    if (batch) {
      EXPECT_EQ(sub->addEdges(ends), edge(1));
    } else {
      for (const auto &[s, t] : ends)
        sub->addEdge(s, t);
    }
    return g;
  };
  const auto batch = build(true), single = build(false);
  const grv::Graph &subOfBatch = *batch->subGraphs().toVector().front();
  const grv::Graph &subOfSingle = *single->subGraphs().toVector().front();
  EXPECT_EQ(edgesOf(subOfBatch.edges()), edgesOf(subOfSingle.edges()));
  EXPECT_EQ(edgesOf(batch->edges()), edgesOf(single->edges()));
  for (node v : single->nodes()) {
    EXPECT_EQ(edgesOf(batch->incidentEdges(v)), edgesOf(single->incidentEdges(v)));
    EXPECT_EQ(edgesOf(subOfBatch.incidentEdges(v)), edgesOf(subOfSingle.incidentEdges(v)));
    EXPECT_EQ(subOfBatch.inDegree(v), subOfSingle.inDegree(v));
    EXPECT_EQ(subOfBatch.outDegree(v), subOfSingle.outDegree(v));
  }
  for (edge e : single->edges())
    EXPECT_EQ(batch->ends(e), single->ends(e));
}

TEST(GraphIncidence, BatchRefusesANodeOutsideTheGraph) {
  auto g = grv::newGraph();
  const node a = g->addNode(), b = g->addNode(), c = g->addNode();
  grv::Graph *sub = g->addSubGraph("part");
  sub->addNode(a);
  sub->addNode(b);
  // c belongs to the root but not to sub, so the second pair is refused there although both nodes
  // exist.
  const std::vector<std::pair<node, node>> ends{{a, b}, {b, c}};
  EXPECT_THROW(sub->addEdges(ends), std::invalid_argument);
  // The pair before the refused one was made.
  EXPECT_EQ(sub->edgeCount(), 1u);
  EXPECT_THROW(g->addEdges(std::vector<std::pair<node, node>>{{a, node()}}), std::invalid_argument);
  // Still 1: the edge from a to b made through sub also counts in the root, and the pair with the
  // invalid node adds nothing.
  EXPECT_EQ(g->edgeCount(), 1u);
}

TEST(GraphFindEdge, BothDirectionsOrOnlyForward) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge ab = g->addEdge(a, b);
  EXPECT_EQ(g->findEdge(a, b), ab);
  EXPECT_EQ(g->findEdge(b, a), ab);
  EXPECT_EQ(g->findEdge(a, b, false), ab);
  // With false as third argument the edge must run from the first node to the second, and ab runs
  // from a to b.
  EXPECT_FALSE(g->findEdge(b, a, false).isValid());
  EXPECT_FALSE(g->findEdge(a, c).isValid());
  edge cc = g->addEdge(c, c);
  EXPECT_EQ(g->findEdge(c, c), cc);
  // On a sub-graph only its own edges are found.
  grv::Graph *sub = g->addSubGraph();
  sub->addNode(a);
  sub->addNode(b);
  EXPECT_FALSE(sub->findEdge(a, b).isValid());
  sub->addEdge(ab);
  EXPECT_EQ(sub->findEdge(b, a), ab);
}

TEST(SubGraphs, AddingReachesEveryAncestor) {
  auto g = grv::newGraph();
  grv::Graph *s1 = g->addSubGraph("s1");
  grv::Graph *s2 = s1->addSubGraph("s2");
  node n = s2->addNode();
  EXPECT_TRUE(s2->contains(n));
  EXPECT_TRUE(s1->contains(n));
  EXPECT_TRUE(g->contains(n));
  node m = g->addNode();
  EXPECT_FALSE(s1->contains(m));
  s1->addNode(m);
  s2->addNode(m);
  edge e = s2->addEdge(n, m);
  EXPECT_TRUE(g->contains(e) && s1->contains(e) && s2->contains(e));
  EXPECT_EQ(s2->getName(), "s2");
  EXPECT_EQ(s2->getSuperGraph(), s1);
  EXPECT_EQ(s2->getRoot(), g.get());
  // The root is its own super graph, so a walk upwards must stop where getSuperGraph returns the
  // graph itself, not at null.
  EXPECT_EQ(g->getSuperGraph(), g.get());
  EXPECT_TRUE(g->isDescendantGraph(s2));
  EXPECT_FALSE(s2->isDescendantGraph(g.get()));
  EXPECT_EQ(s2->degree(n), 1u);
}

TEST(SubGraphs, DeletingLocallyOrEverywhere) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode();
  edge ab = g->addEdge(a, b), bc = g->addEdge(b, c), ac = g->addEdge(a, c);
  grv::Graph *s1 = g->addFullSubGraph("s1");
  grv::Graph *s2 = s1->addFullSubGraph("s2");
  grv::Graph *sibling = g->addFullSubGraph("sibling");
  EXPECT_EQ(s2->nodeCount(), 3u);

  // Locally in s1: gone from s1 and s2, kept in the root and the sibling.
  s1->delNode(b);
  for (const grv::Graph *h : {s1, s2}) {
    EXPECT_FALSE(h->contains(b));
    EXPECT_FALSE(h->contains(ab));
    EXPECT_FALSE(h->contains(bc));
  }
  EXPECT_TRUE(g->contains(b) && sibling->contains(b) && sibling->contains(ab));
  // s1 lost ab and bc along with b, which leaves a only ac; in the root a still has ab and ac.
  EXPECT_EQ(s1->degree(a), 1u);
  EXPECT_EQ(g->degree(a), 2u);

  // An edge deleted in a leaf stays in its ancestors.
  s2->delEdge(ac);
  EXPECT_FALSE(s2->contains(ac));
  EXPECT_TRUE(s1->contains(ac) && g->contains(ac));
  EXPECT_TRUE(s2->contains(a) && s2->contains(c));

  // Everywhere, from a sub-graph.
  sibling->delNode(c, true);
  EXPECT_FALSE(g->contains(c) || g->contains(bc) || g->contains(ac) || sibling->contains(c));
  // ac had survived in s1 after the deletion in s2; deleting c everywhere now takes it from there
  // too.
  EXPECT_FALSE(s1->contains(ac));

  // On the root, deleting is deleting everywhere.
  g->delEdge(ab);
  EXPECT_FALSE(sibling->contains(ab));
  EXPECT_EQ(sibling->edgeCount(), 0u);
}

// Sub-graphs keep their positions and degrees in hash maps while small or sparse and in
// vectors once full enough; membership, order and degrees must not tell the two apart. A
// model follows random additions and removals of nodes and of a path's edges, in a sparse
// sub-graph and in one that grows dense, past the switch and on.
TEST(SubGraphs, LargeSubGraphsKeepMembershipOrderAndDegrees) {
  auto g = grv::newGraph();
  constexpr std::uint32_t count = 6000;
  std::vector<edge> path;
  for (std::uint32_t i = 0; i < count; ++i) {
    const node n = g->addNode();
    if (i > 0) path.push_back(g->addEdge(node(i - 1), n));
  }
  // Stride 9 draws from 666 ids, 0 to 5985, and path edges bring in their predecessors, so the
  // sub-graph stays sparse. Stride 1 draws from all 6000 ids.
  for (std::uint32_t stride : {9u, 1u}) {
    SCOPED_TRACE("every " + std::to_string(stride) + " ids");
    grv::Graph *sub = g->addSubGraph("sub");
    // Holds the nodes in the order they were added; one that is deleted and added again moves to
    // the end, and the sub-graph must do the same.
    std::vector<node> model;
    std::vector<bool> linked(count, false); // path edge i - 1 -- i held
    auto holds = [&](node n) { return std::find(model.begin(), model.end(), n) != model.end(); };
    auto attach = [&](node n) {
      if (!holds(n)) model.push_back(n);
    };
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps, so every run gets the same sequence. The shift drops the low
    // bits, which repeat quickly in such a generator: unshifted, next() % 4 would cycle with a
    // period of at most 4.
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
    for (int step = 0; step < 12000; ++step) {
      const std::uint32_t i = next() % (count / stride) * stride;
      switch (next() % 4) {
      case 0:
      case 1:
        sub->addNode(node(i));
        attach(node(i));
        break;
      case 2:
        // Node 0 has no path edge before it, and i - 1 would wrap round.
        if (i == 0) break;
        sub->addEdge(path[i - 1]);
        // Adding an edge brings in its missing ends, source first, so the model must attach i - 1
        // before i to keep the same order.
        attach(node(i - 1));
        attach(node(i));
        linked[i] = true;
        break;
      default:
        if (!holds(node(i))) break;
        sub->delNode(node(i));
        model.erase(std::find(model.begin(), model.end(), node(i)));
        // Deleting a node drops both its path edges: for node 5 these are linked[5], the edge from
        // 4 to 5, and linked[6], the edge from 5 to 6.
        linked[i] = false;
        if (i + 1 < count) linked[i + 1] = false;
      }
    }
    EXPECT_EQ(nodesOf(*sub), model);
    for (std::uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(sub->contains(node(i)), holds(node(i))) << "node " << i;
      if (!holds(node(i))) continue;
      const unsigned degree = (linked[i] ? 1u : 0u) + (i + 1 < count && linked[i + 1] ? 1u : 0u);
      EXPECT_EQ(sub->degree(node(i)), degree) << "node " << i;
    }
    g->removeSubGraph(sub);
  }
}

TEST(SubGraphs, RemoveTakesDescendantsDetachLiftsChildren) {
  auto g = grv::newGraph();
  grv::Graph *a = g->addSubGraph("a");
  grv::Graph *b = a->addSubGraph("b");
  b->addSubGraph("c");
  // Detaching b hands its child c to a, so a still has one child; removing a then takes c with it.
  a->detachSubGraph(b);
  ASSERT_EQ(a->numberOfSubGraphs(), 1u);
  EXPECT_EQ(a->subGraphs().next()->getName(), "c");
  g->removeSubGraph(a);
  EXPECT_EQ(g->numberOfSubGraphs(), 0u);
}

TEST(Iteration, StableIteratorAllowsChangesDuringTheWalk) {
  auto g = grv::newGraph();
  std::vector<node> all;
  for (int i = 0; i < 6; ++i)
    all.push_back(g->addNode());
  std::vector<node> seen;
  // The walk must cover just the nodes present at its start. Each step adds a node, so a walk that
  // followed additions would not end. Ids 0 to 5 are seen and 6 to 11 remain.
  for (grv::StableIterator<node> it(g->nodes()); it.hasNext();) {
    node n = it.next();
    seen.push_back(n);
    g->delNode(n);
    g->addNode();
  }
  EXPECT_EQ(seen, all);
  EXPECT_EQ(g->nodeCount(), 6u);
  EXPECT_EQ(g->nodes().next().id, 6u);
}

TEST(Iteration, HasNextNextAndRangeForAgree) {
  auto g = grv::newGraph();
  for (int i = 0; i < 5; ++i)
    g->addNode();
  // Leaves gaps in the ids, which both loop forms must skip in the same way.
  g->delNode(node{1});
  g->delNode(node{3});
  std::vector<node> classic, ranged;
  for (auto it = g->nodes(); it.hasNext();)
    classic.push_back(it.next());
  for (node n : g->nodes())
    ranged.push_back(n);
  EXPECT_EQ(classic, (std::vector<node>{node{0}, node{2}, node{4}}));
  EXPECT_EQ(classic, ranged);
}

TEST(Attributes, NameAndTypedValues) {
  auto g = grv::newGraph();
  // The type is spelled out because a string literal would not be deduced as std::string, and
  // getAttribute succeeds here only for the stored type.
  g->setAttribute<std::string>("name", "roads");
  g->setAttribute("count", 3);
  std::string name;
  int count = 0;
  double wrongType = 0;
  EXPECT_TRUE(g->getAttribute("name", name));
  EXPECT_EQ(name, "roads");
  EXPECT_TRUE(g->getAttribute("count", count));
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(g->getAttribute("count", wrongType));
  EXPECT_FALSE(g->getAttribute("missing", count));
}

} // namespace
