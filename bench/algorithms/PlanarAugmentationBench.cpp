// Time of the host's "Planar Augmentation" per edge, for random straight-line drawings
// of 10^3 to 10^5 edges with few and with many crossings, run on a full sub-graph as
// the layout plug-in does.
#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Segments of length `length` at random places and directions in a square of side
// sqrt(m), so that the density stays the same for every m: about m * length^2 / pi
// crossings.
struct RandomDrawing {
  std::unique_ptr<grv::Graph> root;
  std::unique_ptr<grv::LayoutProperty> layout;
  std::unique_ptr<grv::IntegerProperty> originals;
  grv::Graph *sub = nullptr;

  RandomDrawing(std::size_t edgeCount, double length, unsigned seed)
      : root(grv::newGraph()), layout(std::make_unique<grv::LayoutProperty>(root.get())),
        originals(std::make_unique<grv::IntegerProperty>(root.get())) {
    if (length == 0) {
      makeGrid(edgeCount);
      return;
    }
    std::mt19937 rng(seed);
    const double side = std::sqrt(static_cast<double>(edgeCount));
    auto unit = [&rng] { return static_cast<double>(rng()) / 4294967296.0; };
    for (std::size_t i = 0; i < edgeCount; ++i) {
      const double x = unit() * side, y = unit() * side, angle = unit() * 6.283185307179586;
      const grv::node a = root->addNode(), b = root->addNode();
      layout->setNodeValue(a, grv::Coord(static_cast<float>(x), static_cast<float>(y)));
      layout->setNodeValue(b, grv::Coord(static_cast<float>(x + length * std::cos(angle)),
                                         static_cast<float>(y + length * std::sin(angle))));
      root->addEdge(a, b);
    }
    sub = root->addFullSubGraph("unnamed");
  }

  // A square grid of about `edgeCount` unit edges: planar, every node shared by up to
  // four edges.
  void makeGrid(std::size_t edgeCount) {
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(edgeCount) / 2)) + 1;
    std::vector<grv::node> at;
    for (std::size_t i = 0; i < side * side; ++i) {
      at.push_back(root->addNode());
      layout->setNodeValue(at.back(),
                           grv::Coord(static_cast<float>(i % side), static_cast<float>(i / side)));
    }
    for (std::size_t i = 0; i < side * side && root->edgeCount() < edgeCount; ++i) {
      if (i % side + 1 < side) root->addEdge(at[i], at[i + 1]);
      if (i + side < side * side && root->edgeCount() < edgeCount)
        root->addEdge(at[i], at[i + side]);
    }
    sub = root->addFullSubGraph("unnamed");
  }
};

void planarAugmentation(benchmark::State &state) {
  const auto edgeCount = static_cast<std::size_t>(state.range(0));
  const double length = static_cast<double>(state.range(1));
  std::size_t crossings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RandomDrawing drawing(edgeCount, length, 7);
    grv::DataSet parameters;
    parameters.set("coordinates", drawing.layout.get());
    parameters.set("original elts", drawing.originals.get());
    std::string error;
    const std::size_t nodeCount = drawing.sub->nodeCount();
    state.ResumeTiming();
    if (!drawing.sub->applyAlgorithm("Planar Augmentation", error, &parameters))
      state.SkipWithError(error.c_str());
    state.PauseTiming();
    crossings = drawing.sub->nodeCount() - nodeCount;
    drawing = RandomDrawing(0, 0, 0); // free outside the timed part
    state.ResumeTiming();
  }
  state.counters["crossings"] = static_cast<double>(crossings);
  state.counters["per_edge"] = benchmark::Counter(static_cast<double>(edgeCount),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

// Length 0 stands for a grid, which has no crossing; segment length 1 gives about m / 3
// crossings ("few"), length 8 about 20 m ("many").
BENCHMARK(planarAugmentation)
    ->ArgNames({"edges", "length"})
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
