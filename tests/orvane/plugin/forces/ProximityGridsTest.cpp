// The grids that find nodes and segments near a place, against a search of everything,
// and the force and limit steps that use them, against the plain pair-by-pair loops over
// the quadtree queries.
#include "ProximityGrids.h"
#include "Drawings.h"
#include "RunState.h"

#include <orvane/ExtGraph.h>
#include <orvane/Geometry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using forces_test::Drawing;
using forces_test::RunState;
using grv::edge;
using grv::node;
using grv::Vector;

namespace {

double distanceToSegment(const Vector &p, const Vector &a, const Vector &b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double px = double(p.x) - a.x, py = double(p.y) - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  const double t =
      lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0;
  return std::hypot(px - t * dx, py - t * dy);
}

// Short and long segments in every direction, axis-parallel and zero-length ones, around
// `origin`, where coordinates may be large.
Drawing mixedSegments(std::uint32_t seed, float origin) {
  Drawing d;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> place(0, 200), offset(-3, 3), far(-150, 150);
  for (int k = 0; k < 150; ++k) {
    const float x = origin + place(random), y = origin + place(random);
    const node a = d.addNode(x, y);
    node b;
    switch (k % 5) {
    case 0:
      b = d.addNode(x + far(random), y + far(random));
      break;
    case 1:
      b = d.addNode(x + far(random), y);
      break;
    case 2:
      b = d.addNode(x, y + far(random));
      break;
    case 3:
      b = d.addNode(x, y);
      break;
    default:
      b = d.addNode(x + offset(random), y + offset(random));
      break;
    }
    d.addEdge(a, b);
  }
  return d;
}

} // namespace

// `forEachNear` visits what `getNear` lists, with the box gaps the reachable-segment pass
// takes for `boxGap`'s.
// A cell index is the floor of the quotient, clamped at 1e15 either way: on whole and
// fractional quotients of both signs, signed zeros, next to the clamps, beyond them, and for
// quotients that are not numbers.
TEST(GridCellIndex, IsTheClampedFloorOfTheQuotient) {
  const auto clampedFloor = [](double coordinate, double side) {
    const double index = std::floor(coordinate / side);
    if (!(index > -1e15)) return static_cast<std::int64_t>(-1e15);
    if (!(index < 1e15)) return static_cast<std::int64_t>(1e15);
    return static_cast<std::int64_t>(index);
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cases[][2] = {
      {0.0, 1},           {-0.0, 1},           {2.5, 1},           {-2.5, 1},
      {-3.0, 1},          {3.0, 1},            {-1e-300, 1},       {1e-300, 1},
      {-0.75, 0.25},      {7.0, 3.5},          {-7.0, 3.5},        {-7.000001, 3.5},
      {1e15 - 1.5, 1},    {1e15 - 0.5, 1},     {1e15, 1},          {1e15 + 0.5, 1},
      {-1e15 + 1.5, 1},   {-1e15 + 0.5, 1},    {-1e15, 1},         {-1e15 - 0.5, 1},
      {4.5e15, 1},        {-4.5e15, 1},        {1e300, 1e-300},    {-1e300, 1e-300},
      {inf, 1},           {-inf, 1},           {nan, 1},           {1, 0},
      {-1, 0},            {0, 0},              {5, inf},           {-5, inf},
  };
  for (const auto &c : cases)
    EXPECT_EQ(gridCellIndex(c[0], c[1]), clampedFloor(c[0], c[1])) << c[0] << " / " << c[1];
  std::mt19937 random(9);
  std::uniform_real_distribution<double> coordinate(-1e4, 1e4);
  for (int k = 0; k < 2000; ++k) {
    const double x = coordinate(random), side = 0.01 + std::abs(coordinate(random)) / 1e3;
    EXPECT_EQ(gridCellIndex(x, side), clampedFloor(x, side)) << x << " / " << side;
  }
}

TEST(SegmentGrid, ListsEverySegmentWithinReachOnceInIdOrder) {
  for (const float origin : {0.f, -1e5f, 3e6f}) {
    for (const double side : {0.5, 7.0, 60.0}) {
      SCOPED_TRACE(testing::Message() << "origin " << origin << ", side " << side);
      Drawing d = mixedSegments(11, origin);
      RunState run(d);
      const OrvaneData &data = *run.data;
      const RunArrays arrays(data, run.currentSizes.get());
      StepThreads one(1);
      const SegmentGrid grid(arrays, side, one);
      std::mt19937 random(3);
      std::uniform_real_distribution<float> place(-20, 220);
      for (int q = 0; q < 200; ++q) {
        const Vector p(origin + place(random), origin + place(random), 0);
        const double reach = (q % 4) * 6.5;
        std::vector<edge> out{edge(999999)};
        grid.getNear(p, reach, out);
        ASSERT_EQ(out.front(), edge(999999));
        out.erase(out.begin());
        ASSERT_TRUE(
            std::is_sorted(out.begin(), out.end(), [](edge a, edge b) { return a.id < b.id; }));
        ASSERT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
        const std::set<edge> listed(out.begin(), out.end());
        // The visit meets the same segments, each with its box gap to the bit.
        std::set<edge> visited;
        grid.forEachNear(p, reach, [&](edge e, double gap) {
          visited.insert(e);
          const auto [s, t] = data.segmentedGraph->ends(e);
          EXPECT_EQ(std::bit_cast<std::uint64_t>(gap),
                    std::bit_cast<std::uint64_t>(boxGap(p, run.position(s), run.position(t))))
              << "segment " << e.id;
        });
        EXPECT_EQ(visited, listed);
        for (edge e : data.segmentedGraph->edges()) {
          const auto [s, t] = data.segmentedGraph->ends(e);
          const Vector &a = run.position(s), &b = run.position(t);
          if (distanceToSegment(p, a, b) <= reach) {
            EXPECT_EQ(listed.count(e), 1u) << "segment " << e.id << " at reach " << reach;
          }
          if (boxGap(p, a, b) > reach) {
            EXPECT_EQ(listed.count(e), 0u) << "segment " << e.id;
          }
        }
      }
    }
  }
}

TEST(NodeGrid, VisitsEveryNodeWithinReachOfTheBox) {
  for (const float origin : {0.f, 3e6f}) {
    Drawing d = mixedSegments(12, origin);
    RunState run(d);
    const OrvaneData &data = *run.data;
    const RunArrays arrays(data, run.currentSizes.get());
    StepThreads one(1);
    const NodeGrid grid(arrays, 4.0, one);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> place(-20, 220);
    for (int q = 0; q < 100; ++q) {
      const Vector a(origin + place(random), origin + place(random), 0);
      const Vector b = q % 3 == 0 ? a : Vector(origin + place(random), origin + place(random), 0);
      const double reach = (q % 5) * 3.0;
      std::multiset<node> visited;
      grid.forEachNear(a, b, reach, [&](node n) { visited.insert(n); });
      for (node n : data.segmentedGraph->nodes()) {
        EXPECT_LE(visited.count(n), 1u);
        if (boxGap(run.position(n), a, b) <= reach) {
          EXPECT_EQ(visited.count(n), 1u) << n.id;
        }
      }
    }
  }
}

// The grids are built on all threads: whichever thread takes which part, the same answers
// in the same order, also from lists that do not come in increasing id. Enough segments
// and nodes that every thread gets some, with sides that count them into a table, and one
// so small that they are sorted instead. The nodes come cell by cell, each cell's in
// increasing id.
TEST(ProximityGrids, SameAnswersOnAnyNumberOfThreads) {
  Drawing d;
  std::mt19937 random(21);
  std::uniform_real_distribution<float> place(0, 2000), offset(-40, 40);
  for (int k = 0; k < 5000; ++k) {
    const float x = place(random), y = place(random);
    d.addEdge(d.addNode(x, y), d.addNode(x + offset(random), y + offset(random)));
  }
  RunState run(d);
  const RunArrays arrays(*run.data, run.currentSizes.get());
  RunArrays shuffled = arrays;
  std::shuffle(shuffled.nodes.begin(), shuffled.nodes.end(), random);
  std::shuffle(shuffled.edges.begin(), shuffled.edges.end(), random);
  StepThreads one(1), four(4);
  for (const double side : {0.001, 8.0, 30.0}) {
    SCOPED_TRACE(testing::Message() << "side " << side);
    const SegmentGrid segmentsAlone(arrays, side, one), segmentsShared(arrays, side, four);
    const NodeGrid nodesAlone(arrays, side, one), nodesShared(arrays, side, four);
    const SegmentGrid segmentsShuffled(shuffled, side, four);
    const NodeGrid nodesShuffled(shuffled, side, four);
    // A grid of a part of the nodes lists that part of what the whole one lists.
    std::vector<node> part;
    std::vector<bool> isInPart(arrays.position.size(), false);
    for (std::size_t i = 0; i < arrays.nodes.size(); i += 3) {
      part.push_back(arrays.nodes[i]);
      isInPart[arrays.nodes[i].id] = true;
    }
    const auto inPart = [&](node n) { return bool(isInPart[n.id]); };
    NodeGrid nodesOfPart;
    nodesOfPart.build(arrays, part, side, four);
    const auto cellAndId = [&](node n) {
      const Vector &p = arrays.at(n);
      return std::tuple(std::floor(double(p.x) / side), std::floor(double(p.y) / side), n.id);
    };
    std::uniform_real_distribution<float> query(-100, 2100);
    for (int q = 0; q < 300; ++q) {
      const Vector a(query(random), query(random), 0), b(query(random), query(random), 0);
      const double reach = (q % 6) * 9.0;
      std::vector<edge> alone, shared;
      segmentsAlone.getNear(a, reach, alone);
      segmentsShared.getNear(a, reach, shared);
      ASSERT_EQ(alone, shared);
      std::vector<node> visitedAlone, visitedShared;
      const Vector &end = q % 2 == 0 ? a : b;
      nodesAlone.forEachNear(a, end, reach, [&](node n) { visitedAlone.push_back(n); });
      nodesShared.forEachNear(a, end, reach, [&](node n) { visitedShared.push_back(n); });
      ASSERT_EQ(visitedAlone, visitedShared);
      ASSERT_TRUE(std::is_sorted(visitedAlone.begin(), visitedAlone.end(),
                                 [&](node m, node n) { return cellAndId(m) < cellAndId(n); }));
      std::vector<edge> fromShuffled;
      segmentsShuffled.getNear(a, reach, fromShuffled);
      ASSERT_EQ(alone, fromShuffled);
      std::vector<node> visitedShuffled;
      nodesShuffled.forEachNear(a, end, reach, [&](node n) { visitedShuffled.push_back(n); });
      ASSERT_EQ(visitedAlone, visitedShuffled);
      std::vector<node> visitedOfPart, partOfVisited;
      nodesOfPart.forEachNear(a, end, reach, [&](node n) { visitedOfPart.push_back(n); });
      std::copy_if(visitedAlone.begin(), visitedAlone.end(), std::back_inserter(partOfVisited),
                   inPart);
      ASSERT_EQ(visitedOfPart, partOfVisited);
    }
  }
}

namespace {

// The drawings for the comparisons: triangulations, trees with bends, crossings with
// nodes of many sizes and strengths.
std::unique_ptr<grv::Graph> comparisonDrawing(int kind, std::uint32_t seed) {
  switch (kind) {
  case 0:
    return drawings::triangulation(150, seed, 120);
  case 1: {
    auto graph = drawings::randomTree(80, seed, 100);
    drawings::addBends(*graph, 0.5, 3, seed);
    return graph;
  }
  default: {
    auto graph = drawings::randomGraph(60, 90, seed, 100);
    drawings::randomSizes(*graph, 0.5f, 6.f, seed);
    drawings::randomStrengths(*graph, 0.2, 3, seed);
    return graph;
  }
  }
}

struct Comparison {
  std::unique_ptr<grv::Graph> graph;
  std::unique_ptr<RunState> run;

  // A run state of its own on a copy of `drawing`: two drawings generated one after the
  // other need not list their edges in the same order.
  Comparison(grv::Graph &drawing, double gamma, unsigned iteration)
      : graph(ExtGraph::cloneGraph(&drawing)) {
    auto *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
    auto *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
    auto *strength = graph->existProperty("strength")
                         ? graph->getProperty<grv::DoubleProperty>("strength")
                         : nullptr;
    run = std::make_unique<RunState>(graph.get(), layout, sizes, 10, gamma, nullptr, nullptr,
                                     strength);
    run->data->setTemperature(static_cast<int>(iteration), 300);
    // Half grown: the growth allowances take part.
    for (node n : run->data->segmentedGraph->nodes())
      run->currentSizes->setNodeValue(n, {0.5f, 0.5f, 1.f});
    run->data->gravCentre = {50.f, 50.f, 0.f};
  }
};

// The force step as a plain loop over the pairs the quadtree queries give.
void plainForces(RunState &run) {
  OrvaneData &data = *run.data;
  grv::SizeProperty *sizes = run.currentSizes.get();
  Orvane &o = run.orvane;
  const auto clampAdd = [](Vector &f, const Vector &v, float sign) {
    const float big = std::numeric_limits<float>::max();
    const Vector sum = sign > 0 ? f + v : f - v;
    f = {std::clamp(sum.x, -big, big), std::clamp(sum.y, -big, big), std::clamp(sum.z, -big, big)};
  };
  grv::Graph *g = data.segmentedGraph;
  for (node n : g->nodes())
    clampAdd(data.sNodeData.at(n)->force, o.getGravityActraction(data, n), 1);
  for (edge e : g->edges()) {
    const auto [s, t] = g->ends(e);
    const Vector pull = o.getAdjacentNodeActraction(data, e, sizes);
    clampAdd(data.sNodeData.at(s)->force, pull, 1);
    clampAdd(data.sNodeData.at(t)->force, pull, -1);
  }
  double largestHalfSide = 0;
  for (node n : g->nodes())
    largestHalfSide = std::max(largestHalfSide, halfExtent(sizes, n));
  std::vector<node> nodes;
  for (node n : g->nodes()) {
    nodes.clear();
    data.getNearbySNodes(n, 3 * data.delta + halfExtent(sizes, n) + largestHalfSide, nodes, true);
    for (node m : nodes) {
      if ((data.sNodeData.at(n)->original && data.sNodeData.at(m)->original) ||
          !ExtGraph::areNodesAdjacent(g, n, m)) {
        const Vector push = o.getNodeRepulsion(data, n, m, sizes);
        clampAdd(data.sNodeData.at(n)->force, push, 1);
        clampAdd(data.sNodeData.at(m)->force, push, -1);
      }
    }
  }
  std::vector<edge> segments;
  std::vector<Vector> reaction;
  for (node n : g->nodes()) {
    segments.clear();
    data.getNearbySEdges(n, 3 * data.gamma, segments, true);
    for (edge e : segments) {
      reaction.clear();
      o.computeEdgeRepulsion(data, n, e, sizes, reaction);
      if (reaction.empty()) continue;
      const auto [s, t] = g->ends(e);
      clampAdd(data.sNodeData.at(n)->force, reaction[0], 1);
      clampAdd(data.sNodeData.at(s)->force, reaction[1], -1);
      clampAdd(data.sNodeData.at(t)->force, reaction[2], -1);
    }
  }
}

// The limit step as plain loops: every boundary pair the quadtree query gives, then every
// segment that may not be crossed within reach of the moves, searched among all.
void plainLimits(RunState &run) {
  OrvaneData &data = *run.data;
  grv::SizeProperty *sizes = run.currentSizes.get();
  grv::Graph *g = data.segmentedGraph;
  std::vector<edge> segments;
  for (node n : g->nodes()) {
    segments.clear();
    data.getNearbySEdges(n, 2.1 * data.maxMovement, segments, true);
    for (edge e : segments) {
      const auto [s, t] = g->ends(e);
      if (n != s && n != t) run.orvane.updateInstanceMaxMovements(data, n, e, sizes);
    }
  }
  std::map<node, double> moves;
  for (const auto &[n, record] : data.sNodeData) {
    const Vector &f = record->force;
    if (f == Vector()) {
      moves[n] = 0;
      continue;
    }
    const int sector = ((Geom2D::getSector(f, 8) % 8) + 8) % 8;
    moves[n] = std::min(Geom2D::module(f), record->maxMovements[sector]);
  }
  for (node n : g->nodes()) {
    for (edge e : g->edges()) {
      const auto [s, t] = g->ends(e);
      if (n == s || n == t || data.sEdgeData.at(e)->crossable) continue;
      const double reach = moves[n] + std::max(moves[s], moves[t]);
      if (distanceToSegment(run.position(n), run.position(s), run.position(t)) <= reach)
        run.orvane.updateInstanceMaxMovements(data, n, e, sizes);
    }
  }
}

} // namespace

// Same forces, then same limits, to the last bit, as the plain loops give; at three
// temperatures, with a gamma much larger than delta (the query itself) and a negative one.
TEST(ProximitySearches, GiveTheForcesAndLimitsOfThePlainLoops) {
  for (int kind = 0; kind < 3; ++kind) {
    for (const double gamma : {10.0, 80.0, -5.0}) {
      for (const unsigned iteration : {0u, 150u, 290u}) {
        SCOPED_TRACE(testing::Message()
                     << "drawing " << kind << ", gamma " << gamma << ", iteration " << iteration);
        const std::unique_ptr<grv::Graph> drawing = comparisonDrawing(kind, 1);
        Comparison fast(*drawing, gamma, iteration), plain(*drawing, gamma, iteration);
        fast.run->orvane.calculateForces(*fast.run->data, fast.run->currentSizes.get());
        plainForces(*plain.run);
        int differing = 0;
        for (node n : fast.run->data->segmentedGraph->nodes())
          differing += !(fast.run->record(n).force.x == plain.run->record(n).force.x &&
                         fast.run->record(n).force.y == plain.run->record(n).force.y);
        EXPECT_EQ(differing, 0) << "forces";

        fast.run->orvane.calculateMaxMovements(*fast.run->data, fast.run->currentSizes.get());
        plainLimits(*plain.run);
        differing = 0;
        for (node n : fast.run->data->segmentedGraph->nodes())
          differing += fast.run->record(n).maxMovements != plain.run->record(n).maxMovements;
        EXPECT_EQ(differing, 0) << "limits";
      }
    }
  }
}
