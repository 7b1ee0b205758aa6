// The force step alone, on one thread, over the drawings of the peer benchmark: the run
// state is built once, at the start of the main cycle, and `calculateForces` is timed on
// it again and again, with the buffers a run keeps from step to step. Compare the same
// case between two builds; the peer benchmark times whole iterations.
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

void forceStep(benchmark::State &state, const std::function<std::unique_ptr<grv::Graph>()> &make) {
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
  data.setTemperature(5, 20);
  for (auto _ : state)
    orvane.calculateForces(data, &currentSizes);
  state.counters["nodes"] = data.segmentedGraph->nodeCount();
}

} // namespace

int main(int argc, char **argv) { return stepbench::runOnEachDrawing(argc, argv, forceStep); }
