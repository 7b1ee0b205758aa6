// The layout's preprocessing alone: everything it builds before the first iteration (the
// segmented graph, the joined touches, the planarised drawing, its plane map and faces,
// the boundary sets), on the drawings where it costs most. The run is stopped as soon as
// the main cycle starts. For each drawing it reports, in wall time:
//   setup_s      the preprocessing, up to the start of the main cycle;
//   peak_MiB     the peak resident memory of the preprocessing beyond what the drawing
//                already held;
//   peak_B_elem  the same per node and edge of the drawing;
//   threads      the threads the run was given.
// Run from the release preset; `--benchmark_filter` picks drawings.
#include "Drawings.h"
#include "Orvane.h"
#include "ProcessMemory.h"

#include <grevel/DataSet.h>
#include <grevel/PluginProgress.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using processmemory::resetPeakMemory;
using processmemory::statusKiB;

// Notes the time and the peak memory when the main cycle starts, then stops the run at
// its first report.
class SetupProgress : public grv::SimplePluginProgress {
public:
  Clock::time_point cycleStart = Clock::now();
  double peakKiB = 0;

protected:
  void commentChanged(const std::string &text) override {
    if (text != "Orvane: starting main cycle.") return;
    cycleStart = Clock::now();
    peakKiB = statusKiB("VmHWM:");
    cancel();
  }
};

void setup(benchmark::State &state, const std::function<std::unique_ptr<grv::Graph>()> &make,
           unsigned threads) {
  std::unique_ptr<grv::Graph> graph = make();
  std::size_t elements = graph->nodeCount() + graph->edgeCount();
  const auto *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  for (grv::edge e : graph->edges())
    elements += 2 * view->getEdgeValue(e).size();
  double seconds = 0, peakKiB = 0;
  for (auto _ : state) {
    auto *result = graph->getProperty<grv::LayoutProperty>("result");
    grv::DataSet parameters;
    parameters.set("nb iterations", 1u);
    SetupProgress progress;
    grv::PluginContext context{graph.get(), &parameters, &progress, result, threads};
    Orvane orvane(&context);
    // Memory freed by earlier cases goes back to the system first, so that the peak is
    // measured from what the drawing alone holds.
    malloc_trim(0);
    resetPeakMemory();
    const double before = statusKiB("VmRSS:");
    const auto start = Clock::now();
    benchmark::DoNotOptimize(orvane.run());
    seconds = std::chrono::duration<double>(progress.cycleStart - start).count();
    peakKiB = progress.peakKiB - before;
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["threads"] = threads;
  state.counters["setup_s"] = seconds;
  state.counters["peak_MiB"] = peakKiB / 1024;
  state.counters["peak_B_elem"] = 1024 * peakKiB / static_cast<double>(elements);
}

struct Drawing {
  std::string name;
  std::function<std::unique_ptr<grv::Graph>()> make;
};

std::vector<Drawing> drawingsToSetUp() {
  using namespace drawings;
  const auto side = [](unsigned points) { return 10.f * std::sqrt(static_cast<float>(points)); };
  return {
      {"SpringTree/5000", [] { return springTree(5000, 2); }},
      {"SpringTree/20000", [] { return springTree(20000, 2); }},
      {"Triangulation/10000", [=] { return triangulation(10000, 1, side(10000)); }},
      {"Triangulation/50000", [=] { return triangulation(50000, 1, side(50000)); }},
  };
}

} // namespace

int main(int argc, char **argv) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> threadCounts{1};
  if (cores > 1) threadCounts.push_back(std::min(cores, 16u));
  for (const Drawing &d : drawingsToSetUp())
    for (unsigned threads : threadCounts)
      benchmark::RegisterBenchmark((d.name + "/threads:" + std::to_string(threads)).c_str(),
                                   [d, threads](benchmark::State &state) {
                                     setup(state, d.make, threads);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
