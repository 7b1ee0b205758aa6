// What the run state makes of touching elements: one node of the working graph at every
// touch, passed by every chain that touches there.
#include "RunDataFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using grv::Coord;
using grv::edge;
using grv::node;
using rundata_test::Drawing;

std::vector<node> chainOf(const OrvaneData &data, edge e) {
  const auto &dummies = data.oEdgeData.at(e)->dummyNodes;
  return std::vector<node>(dummies.begin(), dummies.end());
}

// Every chain's segments join its nodes in order, and every element has its record.
void expectWellFormed(const OrvaneData &data) {
  const grv::Graph *g = data.segmentedGraph;
  for (const auto &[e, o] : data.oEdgeData) {
    std::vector<node> nodes{o->source};
    nodes.insert(nodes.end(), o->dummyNodes.begin(), o->dummyNodes.end());
    nodes.push_back(o->target);
    ASSERT_EQ(o->segments.size() + 1, nodes.size());
    std::size_t j = 0;
    for (edge segment : o->segments) {
      ASSERT_TRUE(g->contains(segment));
      EXPECT_EQ(g->source(segment), nodes[j]);
      EXPECT_EQ(g->target(segment), nodes[j + 1]);
      EXPECT_EQ(data.sEdgeData.at(segment)->oEdge, o);
      ++j;
    }
  }
  EXPECT_EQ(data.sNodeData.size(), g->nodeCount());
  EXPECT_EQ(data.sEdgeData.size(), g->edgeCount());
}

TEST(TouchingElements, NodeOnAnEdgeJoinsItsChain) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(80, 0), c = d.add(40, 0), top = d.add(40, 40);
  const edge ab = d.link(a, b);
  d.link(c, top);
  auto data = d.run();
  expectWellFormed(*data);
  EXPECT_EQ(chainOf(*data, ab), std::vector<node>{c});
  // c now bounds the faces on both sides of a-b, and so does a-b for c's neighbour.
  EXPECT_TRUE(data->sNodeData.at(top)->boundaryEdges.containsEdge(ab.id));
}

TEST(TouchingElements, SharedBendsAndRepeatedBendsBecomeOneNode) {
  Drawing d;
  const node c = d.add(0, 0), x = d.add(21, 25), y = d.add(-4, 50);
  const edge cx = d.link(c, x, {Coord(0, 20, 0)});
  // Its bend is given twice, and once more at its target.
  const edge yc = d.link(y, c, {Coord(0, 20, 0), Coord(0, 20, 0), Coord(0, 0, 0)});
  auto data = d.run();
  expectWellFormed(*data);
  const std::vector<node> first = chainOf(*data, cx), second = chainOf(*data, yc);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(second, first);
  EXPECT_EQ(data->segmentedGraph->degree(first[0]), 4u);
}

TEST(TouchingElements, OverlapsAndMultipleCrossingsAreCutAtOneNode) {
  Drawing d;
  // Three edges through (0, 0), one of them bent along the x axis over another.
  const edge horizontal = d.link(d.add(-10, 0), d.add(10, 0));
  const edge diagonal = d.link(d.add(-10, -10), d.add(10, 10));
  const edge vertical = d.link(d.add(0, -10), d.add(0, 10));
  const edge along = d.link(d.add(-5, 5), d.add(5, -5), {Coord(-5, 0, 0), Coord(5, 0, 0)});
  auto data = d.run();
  expectWellFormed(*data);
  const std::vector<node> h = chainOf(*data, horizontal);
  // The horizontal edge passes the bends of the edge along it, and the crossing between.
  ASSERT_EQ(h.size(), 3u);
  const node centre = h[1];
  EXPECT_EQ(data->layout->getNodeValue(centre), Coord(0, 0, 0));
  EXPECT_EQ(chainOf(*data, diagonal), std::vector<node>{centre});
  EXPECT_EQ(chainOf(*data, vertical), std::vector<node>{centre});
  EXPECT_EQ(chainOf(*data, along), (std::vector<node>{h[0], centre, h[2]}));
}

// Long segments through many nodes of a large drawing, and a drawing on one line: each
// chain takes every node on its segment, in order, and no other.
TEST(TouchingElements, LongSegmentsTakeEveryNodeOnThemInOrder) {
  {
    Drawing d;
    // A lattice of lone nodes 10 apart; the nodes on a line, from its first end on.
    std::vector<std::vector<node>> at(20, std::vector<node>(20));
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j)
        at[i][j] = d.add(10.f * i, 10.f * j);
    std::vector<node> row, column, diagonal;
    for (int k = 0; k < 20; ++k) {
      row.push_back(at[19 - k][5]);
      column.push_back(at[7][k]);
      diagonal.push_back(at[k][k]);
    }
    const edge alongRow = d.link(d.add(195, 50), d.add(-5, 50));
    const edge alongColumn = d.link(d.add(70, -5), d.add(70, 195));
    const edge alongDiagonal = d.link(d.add(-10, -10), d.add(200, 200));
    // Across the whole lattice without passing through any of its nodes.
    const edge between = d.link(d.add(1, 3), d.add(198, 197));
    auto data = d.run();
    expectWellFormed(*data);
    EXPECT_EQ(chainOf(*data, alongRow), row);
    EXPECT_EQ(chainOf(*data, alongColumn), column);
    EXPECT_EQ(chainOf(*data, alongDiagonal), diagonal);
    EXPECT_TRUE(chainOf(*data, between).empty());
  }
  {
    Drawing d;
    std::vector<node> onLine;
    for (int k = 0; k < 40; ++k)
      onLine.push_back(d.add(10.f * k, 0));
    const edge line = d.link(d.add(-5, 0), d.add(405, 0));
    auto data = d.run();
    expectWellFormed(*data);
    EXPECT_EQ(chainOf(*data, line), onLine);
  }
}

TEST(TouchingElements, CrossableEdgesAndDrawingsWithoutTouchesStayAsTheyAre) {
  Drawing d;
  const node a = d.add(0, 0), b = d.add(80, 0), c = d.add(40, 0);
  const edge ab = d.link(a, b);
  const edge crossing = d.link(d.add(10, -10), d.add(10, 10));
  d.link(c, d.add(40, 40));
  auto *crossable = d.graph->getProperty<grv::BooleanProperty>("crossable");
  crossable->setEdgeValue(ab, true);
  auto data = d.run(crossable);
  expectWellFormed(*data);
  EXPECT_TRUE(chainOf(*data, ab).empty());
  EXPECT_TRUE(chainOf(*data, crossing).empty());
  EXPECT_EQ(data->segmentedGraph->nodeCount(), d.graph->nodeCount());
}

} // namespace
