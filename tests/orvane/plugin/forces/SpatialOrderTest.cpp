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
// the next are a small part of those in id order.
TEST(OrderAlongCurve, TakesEveryNodeOnceAndNeighboursTogether) {
  constexpr int side = 40;
  std::vector<int> places(side * side);
  std::iota(places.begin(), places.end(), 0);
  std::shuffle(places.begin(), places.end(), std::mt19937(7));
  Drawing d;
  for (int place : places)
    d.addNode(10.f * float(place % side), 10.f * float(place / side));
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
}

} // namespace
