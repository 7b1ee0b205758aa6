// Whole runs of 300 iterations on triangulations of random points and on random trees
// drawn by a spring embedder. Besides the wall time of a run, each case reports the
// processor time of the preprocessing and per iteration (as the run itself measures
// them), the number of iterations made (roll-backs included) and the peak resident
// memory of the run.
#include "Drawings.h"
#include "Orvane.h"

#include <grevel/DataSet.h>
#include <grevel/PluginProgress.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

// Counts the iterations actually made: one report per iteration, plus the final one.
class CountingProgress : public grv::SimplePluginProgress {
public:
  unsigned reports = 0;

protected:
  void progressChanged(unsigned, unsigned) override { ++reports; }
};

// Linux keeps the peak resident size in /proc/self/status; writing 5 to clear_refs
// restarts it, so that each run's own peak is seen.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      status >> kib;
      return kib / 1024.0;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

void runWholeLayout(benchmark::State &state,
                    const std::function<std::unique_ptr<grv::Graph>()> &make) {
  std::unique_ptr<grv::Graph> graph = make();
  auto *result = graph->getProperty<grv::LayoutProperty>("result");
  double preproc = 0, cycle = 0, peak = 0;
  unsigned iterations = 0;
  for (auto _ : state) {
    grv::DataSet parameters;
    parameters.set("nb iterations", 300u);
    CountingProgress progress;
    grv::PluginContext context{graph.get(), &parameters, &progress, result};
    Orvane orvane(&context);
    resetPeakMemory();
    benchmark::DoNotOptimize(orvane.run());
    peak = peakMemoryMiB();
    parameters.get("PreprocTime", preproc);
    parameters.get("MainCycleTime", cycle);
    iterations = progress.reports - 1;
  }
  state.counters["nodes"] = graph->nodeCount();
  state.counters["edges"] = graph->edgeCount();
  state.counters["preproc_s"] = preproc;
  state.counters["cycle_s"] = cycle;
  state.counters["iterations"] = iterations;
  state.counters["per_iteration_ms"] = iterations > 0 ? 1000.0 * cycle / iterations : 0;
  state.counters["peak_MiB"] = peak;
}

void Triangulation(benchmark::State &state) {
  const auto points = static_cast<unsigned>(state.range(0));
  // About one point per delta x delta square, so that edges start near their ideal length.
  runWholeLayout(state, [points] {
    return drawings::triangulation(points, 1, 10.f * std::sqrt(static_cast<float>(points)));
  });
}

void SpringTree(benchmark::State &state) {
  const auto nodes = static_cast<unsigned>(state.range(0));
  runWholeLayout(state, [nodes] { return drawings::springTree(nodes, 2); });
}

} // namespace

BENCHMARK(Triangulation)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SpringTree)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
