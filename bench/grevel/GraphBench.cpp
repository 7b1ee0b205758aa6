// Costs of the graph operations the layout leans on: building, walking incidences,
// finding edges, reading property values, and sub-graph membership.
#include <grevel/Graph.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// A random graph with `n` nodes and 3n edges, from a fixed seed.
std::unique_ptr<grv::Graph> randomGraph(unsigned n) {
  auto g = grv::newGraph();
  std::vector<grv::node> nodes;
  for (unsigned i = 0; i < n; ++i)
    nodes.push_back(g->addNode());
  std::mt19937 rng(7);
  // Both bounds are inclusive, hence n - 1; n must be at least 1, or the unsigned subtraction
  // wraps. The two ends are drawn independently, so loops and parallel edges can occur.
  std::uniform_int_distribution<unsigned> pick(0, n - 1);
  for (unsigned i = 0; i < 3 * n; ++i)
    g->addEdge(nodes[pick(rng)], nodes[pick(rng)]);
  return g;
}

// Each pass also pays for the random draws and for freeing the graph, since the temporary dies
// inside the timed loop.
void BuildGraph(benchmark::State &state) {
  const auto n = static_cast<unsigned>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(randomGraph(n));
  // One item is one node or edge added: n + 3n, so 4096 per pass for n = 1024.
  state.SetItemsProcessed(state.iterations() * n * 4);
}
// With the library's default multiplier of 8 the sizes are 1024, 4096, 32768 and 131072.
BENCHMARK(BuildGraph)->Range(1 << 10, 1 << 17);

void WalkIncidences(benchmark::State &state) {
  auto g = randomGraph(static_cast<unsigned>(state.range(0)));
  for (auto _ : state) {
    unsigned sum = 0;
    for (grv::node n : g->nodes())
      for (grv::edge e : g->incidentEdges(n))
        sum += g->opposite(e, n).id;
    benchmark::DoNotOptimize(sum);
  }
  // An edge counts twice, once from each end.
  state.SetItemsProcessed(state.iterations() * g->edgeCount() * 2);
}
BENCHMARK(WalkIncidences)->Range(1 << 10, 1 << 17);

void FindEdges(benchmark::State &state) {
  auto g = randomGraph(static_cast<unsigned>(state.range(0)));
  // Copied before timing, so that the loop below steps through a plain vector and not the graph's
  // own edge range.
  const std::vector<grv::edge> edges = g->edges().toVector();
  // The ends are given target first, the reverse of the order in which the edge was added.
  for (auto _ : state)
    for (grv::edge e : edges)
      benchmark::DoNotOptimize(g->findEdge(g->target(e), g->source(e)));
  state.SetItemsProcessed(state.iterations() * edges.size());
}
BENCHMARK(FindEdges)->Range(1 << 10, 1 << 17);

void ReadLayout(benchmark::State &state) {
  auto g = randomGraph(static_cast<unsigned>(state.range(0)));
  // Declared after the graph it is built on, so it is destroyed first.
  grv::LayoutProperty layout(g.get());
  for (grv::node n : g->nodes())
    layout.setNodeValue(n, grv::Coord(float(n.id), 1, 0));
  for (auto _ : state) {
    float sum = 0;
    for (grv::node n : g->nodes())
      sum += layout.getNodeValue(n).x;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * g->nodeCount());
}
BENCHMARK(ReadLayout)->Range(1 << 10, 1 << 17);

void SubGraphMembership(benchmark::State &state) {
  auto g = randomGraph(static_cast<unsigned>(state.range(0)));
  grv::Graph *sub = g->addSubGraph();
  // Only even ids join the sub-graph, while the timed loop asks about every node of the parent, so
  // hits and misses are mixed.
  for (grv::node n : g->nodes())
    if (n.id % 2 == 0) sub->addNode(n);
  for (auto _ : state) {
    unsigned in = 0;
    for (grv::node n : g->nodes())
      in += sub->contains(n);
    benchmark::DoNotOptimize(in);
  }
  state.SetItemsProcessed(state.iterations() * g->nodeCount());
}
BENCHMARK(SubGraphMembership)->Range(1 << 10, 1 << 17);

} // namespace
BENCHMARK_MAIN();
