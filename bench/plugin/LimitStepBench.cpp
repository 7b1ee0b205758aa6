// The limit step alone, on one thread, over the drawings of the peer benchmark: the run
// state is built once, a few iterations are made so that the nodes have forces and the
// limits their usual spread, and then `calculateMaxMovements` is timed on it again and
// again, each time from the limits the iteration starts with. The step keeps its buffers
// and boundary segments from call to call, as in the main cycle, but gathers the run
// arrays every time, which the force step does for it there; compare the same case
// between two builds rather than against the peer.
#include "Orvane.h"
#include "StepBenchDrawings.h"

#include <orvane/OrvaneData.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void limitStep(benchmark::State &state, const std::function<std::unique_ptr<grv::Graph>()> &make) {
  std::unique_ptr<grv::Graph> graph = make();
  auto *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  auto *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  OrvaneData data(graph.get(), layout, sizes, 10, 10, nullptr, nullptr, nullptr);
  if (data.planarAugmentationFailed) throw std::runtime_error(data.planarAugmentationError);
  grv::SizeProperty currentSizes(data.segmentedGraph, "");
  currentSizes.setAllNodeValue(initialSize);
  Orvane orvane(nullptr);
  orvane.keepStepWorkspace(1);
  orvane.refreshGravCentre(data);
  constexpr int iterations = 20, timed = 5;
  for (int i = 0; i < timed; ++i) {
    data.setTemperature(i, iterations);
    orvane.calculateForces(data, &currentSizes);
    orvane.calculateMaxMovements(data, &currentSizes);
    orvane.moveNodes(data);
  }
  data.setTemperature(timed, iterations);
  orvane.calculateForces(data, &currentSizes);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto &[n, record] : data.sNodeData)
      record->maxMovements.fill(data.maxMovement);
    state.ResumeTiming();
    orvane.calculateMaxMovements(data, &currentSizes);
  }
  state.counters["nodes"] = data.segmentedGraph->nodeCount();
}

} // namespace

int main(int argc, char **argv) { return stepbench::runOnEachDrawing(argc, argv, limitStep); }
