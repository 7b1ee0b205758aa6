// Cost of the plane map on triangulations of a jittered grid: the face walks alone, and
// the whole construction with the component split, nesting and extended faces.
#include <orvane/PlaneMap.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Triangulation {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
};

// A side × side grid whose points are moved by up to 0.3 of the spacing, and whose
// cells are split by a diagonal chosen at random: a plane triangulation of side² nodes.
Triangulation jitteredGrid(int side) {
  Triangulation t;
  std::mt19937 random(7);
  auto jitter = [&random] { return 0.6f * static_cast<float>(random() >> 8) / 16777216.f - 0.3f; };
  std::vector<grv::node> nodes;
  for (int row = 0; row < side; ++row)
    for (int col = 0; col < side; ++col) {
      nodes.push_back(t.graph->addNode());
      t.layout->setNodeValue(nodes.back(),
                             grv::Coord(10.f * (static_cast<float>(col) + jitter()),
                                        10.f * (static_cast<float>(row) + jitter()), 0.f));
    }
  auto at = [&](int row, int col) { return nodes[static_cast<std::size_t>(row * side + col)]; };
  for (int row = 0; row < side; ++row)
    for (int col = 0; col < side; ++col) {
      if (col + 1 < side) t.graph->addEdge(at(row, col), at(row, col + 1));
      if (row + 1 < side) t.graph->addEdge(at(row, col), at(row + 1, col));
      if (row + 1 < side && col + 1 < side) {
        if (random() & 1u)
          t.graph->addEdge(at(row, col), at(row + 1, col + 1));
        else
          t.graph->addEdge(at(row, col + 1), at(row + 1, col));
      }
    }
  return t;
}

int sideFor(std::int64_t nodes) {
  return static_cast<int>(std::lround(std::sqrt(static_cast<double>(nodes))));
}

// The rotation and the face walks of the whole graph, as the map does per component.
void BM_FaceWalks(benchmark::State &state) {
  Triangulation t = jitteredGrid(sideFor(state.range(0)));
  auto empty = grv::newGraph();
  for (auto _ : state) {
    PlMap::PlaneMap holder(empty.get(), nullptr);
    PlMap::Rotation rotation;
    PlMap::PlaneMap::getEdgeOrdering(t.graph.get(), t.layout, rotation);
    PlMap::TraversalMarks marks(0);
    std::vector<PlMap::Face *> faces;
    holder.getFaces(t.graph.get(), rotation, marks, faces);
    benchmark::DoNotOptimize(faces.data());
  }
  state.SetComplexityN(t.graph->edgeCount());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * t.graph->edgeCount());
}

// Construction of the map and its extended faces.
void BM_PlaneMap(benchmark::State &state) {
  Triangulation t = jitteredGrid(sideFor(state.range(0)));
  for (auto _ : state) {
    PlMap::PlaneMap map(t.graph.get(), t.layout);
    map.getExtendedFaces();
    benchmark::DoNotOptimize(map.extendedFaces.data());
  }
  state.SetComplexityN(t.graph->edgeCount());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * t.graph->edgeCount());
}

BENCHMARK(BM_FaceWalks)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_PlaneMap)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
