// The curve the limit step visits the nodes along, and the order it gives them.
#include "SpatialOrder.h"
#include "RunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

using forces_test::Drawing;
using forces_test::RunState;
using grv::node;

namespace {

// The curve starts in a corner and fills every square from it before leaving it: its first
// 4^k places are the cells of the square of side 2^k at the origin, each once, each next
// to the one before it. It ends in the other corner of the bottom row.
TEST(HilbertIndex, FillsEachSquareFromTheCornerCellByNeighbouringCell) {
  constexpr std::uint32_t side = 32;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cellAt(side * side, {side, side});
  for (std::uint32_t x = 0; x < side; ++x)
    for (std::uint32_t y = 0; y < side; ++y) {
      const std::uint32_t index = hilbertIndex(x, y);
      ASSERT_LT(index, side * side) << x << ", " << y;
      EXPECT_EQ(cellAt[index].first, side) << "twice: " << index;
      cellAt[index] = {x, y};
    }
  for (std::size_t i = 1; i < cellAt.size(); ++i) {
    const auto [x0, y0] = cellAt[i - 1];
    const auto [x1, y1] = cellAt[i];
    EXPECT_EQ(std::abs(int(x1) - int(x0)) + std::abs(int(y1) - int(y0)), 1) << i;
  }
  EXPECT_EQ(hilbertIndex(0, 0), 0u);
  EXPECT_EQ(hilbertIndex(65535, 0), 0xffffffffu);
}

// Every node once, the same on any number of threads, and nodes near each other near each
// other in the order: along a grid whose node ids are shuffled, the steps from each node to
// the next are a small part of those in id order. The segments follow, each once.
TEST(OrderAlongCurve, TakesEveryNodeOnceAndNeighboursTogether) {
  constexpr int side = 40;
  std::vector<int> places(side * side);
  std::iota(places.begin(), places.end(), 0);
  std::shuffle(places.begin(), places.end(), std::mt19937(7));
  Drawing d;
  std::vector<node> at(side * side);
  for (int place : places)
    at[place] = d.addNode(10.f * float(place % side), 10.f * float(place / side));
  // Rows joined left to right and right to left in turn, so that sources lie on both sides.
  for (int place = 0; place < side * side; ++place)
    if (place % side != side - 1) {
      const bool rightward = (place / side) % 2 == 0;
      d.addEdge(at[rightward ? place : place + 1], at[rightward ? place + 1 : place]);
    }
  RunState run(d);
  const RunArrays arrays(*run.data, run.currentSizes.get());
  const auto pathLength = [&](const std::vector<node> &order) {
    double length = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
      const grv::Vector step = arrays.at(order[i]) - arrays.at(order[i - 1]);
      length += std::hypot(double(step.x), double(step.y));
    }
    return length;
  };
  std::vector<std::uint64_t> keys;
  std::vector<node> one, three;
  StepThreads oneThread(1), threeThreads(3);
  orderAlongCurve(arrays, oneThread, keys, one);
  orderAlongCurve(arrays, threeThreads, keys, three);
  EXPECT_EQ(one, three);
  std::vector<node> sorted = one, nodes = arrays.nodes;
  std::sort(sorted.begin(), sorted.end());
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(sorted, nodes);
  EXPECT_LT(pathLength(one), 0.25 * pathLength(arrays.nodes));

  std::vector<grv::edge> segments;
  orderBySource(arrays, one, segments);
  std::vector<grv::edge> all = arrays.edges;
  ASSERT_EQ(all.size(), std::size_t(side * (side - 1)));
  std::sort(all.begin(), all.end());
  std::vector<grv::edge> sortedSegments = segments;
  std::sort(sortedSegments.begin(), sortedSegments.end());
  EXPECT_EQ(sortedSegments, all);
  std::vector<std::size_t> placeInOrder(arrays.position.size());
  for (std::size_t i = 0; i < one.size(); ++i)
    placeInOrder[one[i].id] = i;
  for (std::size_t i = 1; i < segments.size(); ++i)
    EXPECT_LE(placeInOrder[arrays.ends[segments[i - 1].id].first.id],
              placeInOrder[arrays.ends[segments[i].id].first.id]);
}

// A drawing that fills only a corner of its square, here a shuffled grid with one node far
// away, keeps its neighbours together as well: cells of the curve sized for the square
// would lump the grid into one and leave it in id order.
TEST(OrderAlongCurve, KeepsNeighboursTogetherBesideAFarOutlier) {
  constexpr int side = 40;
  std::vector<int> places(side * side);
  std::iota(places.begin(), places.end(), 0);
  std::shuffle(places.begin(), places.end(), std::mt19937(11));
  Drawing d;
  for (int place : places)
    d.addNode(10.f * float(place % side), 10.f * float(place / side));
  d.addNode(1e5f, 1e5f);
  RunState run(d);
  const RunArrays arrays(*run.data, run.currentSizes.get());
  // The steps between consecutive nodes of the grid, the outlier left out.
  const auto gridPathLength = [&](const std::vector<node> &order) {
    double length = 0;
    for (std::size_t i = 1; i < order.size(); ++i) {
      const grv::Vector &a = arrays.at(order[i - 1]), &b = arrays.at(order[i]);
      if (a.x > 1e4f || b.x > 1e4f) continue;
      length += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    }
    return length;
  };
  std::vector<std::uint64_t> keys;
  std::vector<node> order;
  StepThreads oneThread(1);
  orderAlongCurve(arrays, oneThread, keys, order);
  ASSERT_EQ(order.size(), arrays.nodes.size());
  EXPECT_LT(gridPathLength(order), 0.25 * gridPathLength(arrays.nodes));
}

} // namespace
