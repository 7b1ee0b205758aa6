// Construction of the run state (segmented graph, planarisation, faces, boundary sets)
// and the queries of one iteration, on a Delaunay triangulation and on a tree, whose
// single face makes every node's boundary set hold every edge.
#include "RunDataFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace {

using rundata_test::Drawing;

// The largest resident set of the process so far, in MiB.
double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::unique_ptr<Drawing> makeDrawing(bool tree, int count) {
  auto d = std::make_unique<Drawing>();
  if (tree)
    rundata_test::addTree(*d, count, 5);
  else
    rundata_test::addTriangulation(*d, count, 5);
  return d;
}

std::size_t boundaryEntries(const OrvaneData &data) {
  std::size_t entries = 0;
  for (const auto &[n, record] : data.sNodeData)
    entries += record->boundaryEdges.size();
  return entries;
}

void construct(benchmark::State &state, bool tree) {
  auto d = makeDrawing(tree, static_cast<int>(state.range(0)));
  std::size_t entries = 0;
  for (auto _ : state) {
    auto data = d->run();
    entries = boundaryEntries(*data);
    benchmark::DoNotOptimize(data->sNodeData.size());
  }
  state.counters["nodes"] = d->graph->nodeCount();
  state.counters["edges"] = d->graph->edgeCount();
  state.counters["boundaryEntries"] = static_cast<double>(entries);
  state.counters["peakRSS_MiB"] = peakResidentMiB();
}

void BM_ConstructTriangulation(benchmark::State &state) { construct(state, false); }
void BM_ConstructTree(benchmark::State &state) { construct(state, true); }

// One iteration's index work: the rebuild, then every node's boundary query at the
// radius of the movement limits.
void iterate(benchmark::State &state, bool tree) {
  auto d = makeDrawing(tree, static_cast<int>(state.range(0)));
  auto data = d->run();
  std::vector<grv::edge> out;
  std::size_t found = 0;
  for (auto _ : state) {
    data->setTemperature(0, 300);
    found = 0;
    for (const auto &[n, record] : data->sNodeData) {
      out.clear();
      data->getNearbySEdges(n, 2.1 * data->maxMovement, out, true);
      found += out.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["segmentsFound"] = static_cast<double>(found);
}

void BM_IterationQueriesTriangulation(benchmark::State &state) { iterate(state, false); }
void BM_IterationQueriesTree(benchmark::State &state) { iterate(state, true); }

} // namespace

BENCHMARK(BM_ConstructTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructTree)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesTree)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
