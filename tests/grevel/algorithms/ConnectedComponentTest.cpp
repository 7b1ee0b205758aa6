#include <grevel/Graph.h>
#include <grevel/PluginLister.h>
#include <grevel/Property.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using grv::edge;
using grv::node;

std::vector<double> nodeNumbers(const grv::Graph &g, const grv::DoubleProperty &p) {
  std::vector<double> out;
  for (node n : g.nodes())
    out.push_back(p.getNodeValue(n));
  return out;
}

std::vector<double> edgeNumbers(const grv::Graph &g, const grv::DoubleProperty &p) {
  std::vector<double> out;
  for (edge e : g.edges())
    out.push_back(p.getEdgeValue(e));
  return out;
}

bool numberComponents(grv::Graph &g, grv::DoubleProperty &p, std::string &error) {
  return g.applyPropertyAlgorithm("Connected Component", &p, error);
}

TEST(ConnectedComponent, IsAHostPropertyAlgorithm) {
  const grv::PluginInfo *info = grv::PluginLister::instance().pluginInfo("Connected Component");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->library, "");
  EXPECT_EQ(info->category, grv::PROPERTY_ALGORITHM_CATEGORY);
}

// Components are numbered in the order in which the node walk first meets them, not by
// their smallest id or their size; isolated nodes and self-loops are components of their own.
TEST(ConnectedComponent, NumbersInNodeOrderWithIsolatedNodesAndSelfLoops) {
  auto g = grv::newGraph();
  std::vector<node> n;
  for (int i = 0; i < 7; ++i)
    n.push_back(g->addNode());
  g->addEdge(n[4], n[2]); // component of node 2, met third
  g->addEdge(n[0], n[5]);
  g->addEdge(n[5], n[0]); // a parallel edge the other way
  g->addEdge(n[3], n[3]); // a self-loop alone
  g->addEdge(n[2], n[2]); // a self-loop inside a component
  grv::DoubleProperty p(g.get());
  std::string error;
  ASSERT_TRUE(numberComponents(*g, p, error)) << error;
  // node:                              0  1  2  3  4  5  6
  EXPECT_EQ(nodeNumbers(*g, p), (std::vector<double>{0, 1, 2, 3, 2, 0, 4}));
  EXPECT_EQ(edgeNumbers(*g, p), (std::vector<double>{2, 0, 0, 3, 2}));
}

TEST(ConnectedComponent, SeesOnlyTheSubGraph) {
  auto g = grv::newGraph();
  node a = g->addNode(), b = g->addNode(), c = g->addNode(), d = g->addNode();
  edge ab = g->addEdge(a, b), bc = g->addEdge(b, c), cd = g->addEdge(c, d);
  grv::Graph *sub = g->addSubGraph("part");
  // In the sub-graph, nodes are in the order they joined it, and b-c is missing, so a-b
  // and c-d are apart although the root is connected.
  sub->addNode(c);
  sub->addEdge(cd);
  sub->addEdge(ab);
  grv::DoubleProperty p(g.get());
  p.setAllNodeValue(-1);
  p.setAllEdgeValue(-1);
  std::string error;
  ASSERT_TRUE(numberComponents(*sub, p, error)) << error;
  EXPECT_EQ(p.getNodeValue(c), 0);
  EXPECT_EQ(p.getNodeValue(d), 0);
  EXPECT_EQ(p.getNodeValue(a), 1);
  EXPECT_EQ(p.getNodeValue(b), 1);
  EXPECT_EQ(p.getEdgeValue(cd), 0);
  EXPECT_EQ(p.getEdgeValue(ab), 1);
  EXPECT_EQ(p.getEdgeValue(bc), -1) << "an edge outside the sub-graph was written";
}

TEST(ConnectedComponent, EmptyGraphSucceeds) {
  auto g = grv::newGraph();
  grv::DoubleProperty p(g.get());
  std::string error;
  EXPECT_TRUE(numberComponents(*g, p, error)) << error;
}

TEST(ConnectedComponent, FailsWithoutAResultProperty) {
  auto g = grv::newGraph();
  g->addNode();
  std::string error;
  EXPECT_FALSE(g->applyAlgorithm("Connected Component", error));
  EXPECT_FALSE(error.empty());
}

} // namespace
