// Construction of the run state (segmented graph, planarisation, faces, boundary sets)
// and the queries of one iteration, on a Delaunay triangulation and on a tree, whose
// single face makes every node's boundary set hold every edge.
#include "RunDataFixtures.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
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

// Every node's boundary query at the radius of the movement limits, as one iteration
// makes them after its rebuild of the index (timed on its own below).
void iterate(benchmark::State &state, bool tree) {
  auto d = makeDrawing(tree, static_cast<int>(state.range(0)));
  auto data = d->run();
  data->setTemperature(0, 300);
  std::vector<grv::edge> out;
  std::size_t found = 0;
  for (auto _ : state) {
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

// For comparison: the same queries answered by listing every segment of the node's
// boundary edges, sorting both lists and merging them, which costs time in proportion to
// the boundary set.
void iterateByMerge(benchmark::State &state, bool tree) {
  auto d = makeDrawing(tree, static_cast<int>(state.range(0)));
  auto data = d->run();
  data->setTemperature(0, 300);
  std::vector<grv::edge> candidates, allowed, out;
  std::size_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (const auto &[n, record] : data->sNodeData) {
      candidates.clear();
      allowed.clear();
      out.clear();
      data->getNearbySEdges(n, 2.1 * data->maxMovement, candidates, false);
      for (const OEdgeData *o : record->boundaryEdges)
        allowed.insert(allowed.end(), o->segments.begin(), o->segments.end());
      std::sort(candidates.begin(), candidates.end());
      std::sort(allowed.begin(), allowed.end());
      std::set_intersection(candidates.begin(), candidates.end(), allowed.begin(), allowed.end(),
                            std::back_inserter(out));
      found += out.size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["segmentsFound"] = static_cast<double>(found);
}

// The rebuild of both quadtrees at the start of an iteration.
void rebuild(benchmark::State &state, bool tree) {
  auto d = makeDrawing(tree, static_cast<int>(state.range(0)));
  auto data = d->run();
  for (auto _ : state)
    data->setTemperature(0, 300);
}

void BM_RebuildIndexTriangulation(benchmark::State &state) { rebuild(state, false); }
void BM_RebuildIndexTree(benchmark::State &state) { rebuild(state, true); }

void BM_IterationQueriesByMergeTriangulation(benchmark::State &state) {
  iterateByMerge(state, false);
}
void BM_IterationQueriesByMergeTree(benchmark::State &state) { iterateByMerge(state, true); }

} // namespace

BENCHMARK(BM_ConstructTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstructTree)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndexTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildIndexTree)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesTree)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesByMergeTriangulation)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterationQueriesByMergeTree)->Arg(5000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
