#pragma once
// The drawings the one-step benchmarks time, and their main: each step bench registers
// its step once per drawing under the peer benchmark's case names, so that a case can be
// compared across the benches and between two builds.
#include "Drawings.h"

#include <grevel/Graph.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stepbench {

using MakeDrawing = std::function<std::unique_ptr<grv::Graph>()>;

struct Drawing {
  std::string name;
  MakeDrawing make;
};

inline std::vector<Drawing> drawingsToTime() {
  using namespace drawings;
  const auto side = [](unsigned points) { return 10.f * std::sqrt(static_cast<float>(points)); };
  return {
      {"Triangulation/10000", [=] { return triangulation(10000, 1, side(10000)); }},
      {"Triangulation/50000", [=] { return triangulation(50000, 1, side(50000)); }},
      {"SpringTree/5000", [] { return springTree(5000, 2); }},
      {"BentEdge/10000", [] { return bentEdge(10000, 10, 10); }},
      {"ZigzagPath/10001", [] { return zigzagPath(10001, 10, 10); }},
  };
}

/// Registers `step(state, make)` for every drawing and runs the benchmarks asked for.
inline int runOnEachDrawing(int argc, char **argv,
                            void (*step)(benchmark::State &, const MakeDrawing &)) {
  for (const Drawing &d : drawingsToTime())
    benchmark::RegisterBenchmark(d.name.c_str(), [d, step](benchmark::State &state) {
      step(state, d.make);
    })->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

} // namespace stepbench
