// The layout beside a plain force layout, in one program on one drawing: igraph's
// Fruchterman-Reingold with its grid, for the same number of iterations on the same
// thread, started from the same positions. For each drawing it reports, in wall time:
//   ours_ms_it, peer_ms_it  the time of one iteration of each (ours: main cycle over the
//                           iterations made, roll-backs included);
//   ratio                   ours_ms_it / peer_ms_it;
//   setup_s                 our preprocessing, up to the first iteration;
//   peak_B_elem             our run's peak resident memory beyond what the drawing
//                           already held, per node and edge of the drawing (bends count
//                           as nodes and segments);
//   threads                 the threads our run was given (the peer always runs on one).
// Run from the release preset; `--benchmark_filter` picks drawings.
#include "Drawings.h"
#include "Orvane.h"
#include "ProcessMemory.h"

#include <grevel/DataSet.h>
#include <grevel/PluginProgress.h>

#include <benchmark/benchmark.h>
#include <igraph.h>

#include <chrono>
#include <malloc.h>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Counts the iterations made and notes when the main cycle starts.
class TimingProgress : public grv::SimplePluginProgress {
public:
  unsigned reports = 0;
  Clock::time_point cycleStart = Clock::now();

protected:
  void progressChanged(unsigned, unsigned) override { ++reports; }
  void commentChanged(const std::string &text) override {
    if (text == "Orvane: starting main cycle.") cycleStart = Clock::now();
  }
};

using processmemory::resetPeakMemory;
using processmemory::statusKiB;

// The ideal edge length our runs use ("delta"'s default), and the scale of the drawings.
constexpr double idealLength = 10;

// The drawing as the peer sees it: every bend a node, every segment an edge.
struct PeerDrawing {
  igraph_t graph;
  igraph_matrix_t positions;
  igraph_integer_t elements = 0;

  explicit PeerDrawing(grv::Graph &g) {
    const auto *layout = g.getProperty<grv::LayoutProperty>("viewLayout");
    std::map<std::uint32_t, igraph_integer_t> index;
    std::vector<grv::Coord> points;
    for (grv::node n : g.nodes()) {
      index[n.id] = static_cast<igraph_integer_t>(points.size());
      points.push_back(layout->getNodeValue(n));
    }
    std::vector<igraph_integer_t> ends;
    for (grv::edge e : g.edges()) {
      const auto [s, t] = g.ends(e);
      igraph_integer_t from = index.at(s.id);
      for (const grv::Coord &bend : layout->getEdgeValue(e)) {
        const auto dummy = static_cast<igraph_integer_t>(points.size());
        points.push_back(bend);
        ends.push_back(from);
        ends.push_back(dummy);
        from = dummy;
      }
      ends.push_back(from);
      ends.push_back(index.at(t.id));
    }
    igraph_vector_int_t edges;
    igraph_vector_int_init(&edges, static_cast<igraph_integer_t>(ends.size()));
    for (std::size_t i = 0; i < ends.size(); ++i)
      VECTOR(edges)[static_cast<igraph_integer_t>(i)] = ends[i];
    igraph_create(&graph, &edges, static_cast<igraph_integer_t>(points.size()), IGRAPH_UNDIRECTED);
    igraph_vector_int_destroy(&edges);
    // The peer's grid covers the square of side sqrt(2 n) around the origin, in which its
    // own layouts place the nodes (edges about 1 long), and puts every node outside it in
    // the border cells, which would make its repulsion quadratic. So it is given the
    // drawing centred there, at its own scale: one unit for one ideal edge length.
    double cx = 0, cy = 0;
    for (const grv::Coord &p : points)
      cx += p.x, cy += p.y;
    cx /= std::max<std::size_t>(1, points.size());
    cy /= std::max<std::size_t>(1, points.size());
    igraph_matrix_init(&positions, static_cast<igraph_integer_t>(points.size()), 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
      MATRIX(positions, static_cast<igraph_integer_t>(i), 0) = (points[i].x - cx) / idealLength;
      MATRIX(positions, static_cast<igraph_integer_t>(i), 1) = (points[i].y - cy) / idealLength;
    }
    elements = static_cast<igraph_integer_t>(points.size() + ends.size() / 2);
  }
  ~PeerDrawing() {
    igraph_matrix_destroy(&positions);
    igraph_destroy(&graph);
  }
  PeerDrawing(const PeerDrawing &) = delete;
  PeerDrawing &operator=(const PeerDrawing &) = delete;

  // Seconds of one run of `iterations` iterations from the drawing's positions.
  double run(unsigned iterations) {
    igraph_matrix_t result;
    igraph_matrix_init_copy(&result, &positions);
    const igraph_integer_t n = igraph_vcount(&graph);
    const auto start = Clock::now();
    igraph_layout_fruchterman_reingold(&graph, &result, /*use_seed=*/true, iterations,
                                       std::sqrt(static_cast<double>(n)) / 10, IGRAPH_LAYOUT_GRID,
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    const double seconds = secondsSince(start);
    benchmark::DoNotOptimize(MATRIX(result, 0, 0));
    igraph_matrix_destroy(&result);
    return seconds;
  }
};

void compare(benchmark::State &state, const std::function<std::unique_ptr<grv::Graph>()> &make,
             unsigned iterations, unsigned threads) {
  std::unique_ptr<grv::Graph> graph = make();
  PeerDrawing peer(*graph);
  double ours = 0, peerSeconds = 0, setup = 0, peakKiB = 0;
  unsigned made = 0;
  for (auto _ : state) {
    peerSeconds = peer.run(iterations);

    auto *result = graph->getProperty<grv::LayoutProperty>("result");
    grv::DataSet parameters;
    parameters.set("nb iterations", iterations);
    TimingProgress progress;
    grv::PluginContext context{graph.get(), &parameters, &progress, result, threads};
    Orvane orvane(&context);
    // Memory freed by earlier cases goes back to the system first, so that the run's peak
    // is measured from what the drawing alone holds.
    malloc_trim(0);
    resetPeakMemory();
    const double before = statusKiB("VmRSS:");
    const auto start = Clock::now();
    benchmark::DoNotOptimize(orvane.run());
    const auto end = Clock::now();
    peakKiB = statusKiB("VmHWM:") - before;
    setup = std::chrono::duration<double>(progress.cycleStart - start).count();
    ours = std::chrono::duration<double>(end - progress.cycleStart).count();
    made = progress.reports - 1;
  }
  const double oursPerIteration = made > 0 ? 1000 * ours / made : 0;
  const double peerPerIteration = 1000 * peerSeconds / iterations;
  state.counters["elements"] = static_cast<double>(peer.elements);
  state.counters["iterations"] = made;
  state.counters["threads"] = threads;
  state.counters["ours_ms_it"] = oursPerIteration;
  state.counters["peer_ms_it"] = peerPerIteration;
  state.counters["ratio"] = oursPerIteration / peerPerIteration;
  state.counters["setup_s"] = setup;
  state.counters["peak_B_elem"] = 1024 * peakKiB / static_cast<double>(peer.elements);
}

struct Drawing {
  std::string name;
  std::function<std::unique_ptr<grv::Graph>()> make;
  unsigned iterations;
};

std::vector<Drawing> drawingsToCompare() {
  using namespace drawings;
  // About one point per delta x delta square, so that edges start near their ideal length.
  const auto side = [](unsigned points) { return 10.f * std::sqrt(static_cast<float>(points)); };
  return {
      {"Triangulation/2000", [=] { return triangulation(2000, 1, side(2000)); }, 60},
      {"Triangulation/5000", [=] { return triangulation(5000, 1, side(5000)); }, 30},
      {"Triangulation/10000", [=] { return triangulation(10000, 1, side(10000)); }, 30},
      {"Triangulation/50000", [=] { return triangulation(50000, 1, side(50000)); }, 20},
      {"NearestNeighbours/10000", [=] { return nearestNeighbours(10000, 6, 1, side(10000)); }, 30},
      {"SpringTree/5000", [] { return springTree(5000, 2); }, 30},
      {"SpringTree/20000", [] { return springTree(20000, 2); }, 20},
      {"BentEdge/10000", [] { return bentEdge(10000, 10, 10); }, 20},
      {"ZigzagPath/10001", [] { return zigzagPath(10001, 10, 10); }, 20},
  };
}

} // namespace

int main(int argc, char **argv) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<unsigned> threadCounts{1};
  if (cores > 1) threadCounts.push_back(std::min(cores, 16u));
  for (const Drawing &d : drawingsToCompare())
    for (unsigned threads : threadCounts)
      benchmark::RegisterBenchmark((d.name + "/threads:" + std::to_string(threads)).c_str(),
                                   [d, threads](benchmark::State &state) {
                                     compare(state, d.make, d.iterations, threads);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kSecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
