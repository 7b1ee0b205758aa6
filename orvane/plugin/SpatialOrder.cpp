#include "SpatialOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y) {
  constexpr std::uint32_t side = 1u << 16;
  x &= side - 1;
  y &= side - 1;
  std::uint32_t index = 0;
  for (std::uint32_t half = side / 2; half > 0; half /= 2) {
    const std::uint32_t rx = (x & half) ? 1 : 0, ry = (y & half) ? 1 : 0;
    index += half * half * ((3 * rx) ^ ry);
    // Turns the quadrant so that the curve through it starts where the last one ended.
    if (ry == 0) {
      if (rx == 1) {
        x = half - 1 - (x & (half - 1));
        y = half - 1 - (y & (half - 1));
      }
      std::swap(x, y);
    }
  }
  return index;
}

namespace {

// The cell of a coordinate on a row of 65536 cells from `low` on, `scale` cells per unit;
// a coordinate that is not a number takes the first.
std::uint32_t cellOf(double coordinate, double low, double scale) {
  const double at = (coordinate - low) * scale;
  if (!(at > 0)) return 0;
  if (!(at < 65535)) return 65535;
  return static_cast<std::uint32_t>(at);
}

} // namespace

void orderAlongCurve(const RunArrays &run, StepThreads &threads, std::vector<std::uint64_t> &keys,
                     std::vector<grv::node> &out) {
  const std::size_t count = run.nodes.size();
  double lowX = std::numeric_limits<double>::infinity(), lowY = lowX;
  double highX = -lowX, highY = -lowX;
  for (const grv::node n : run.nodes) {
    const grv::Vector &p = run.at(n);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    lowX = std::min(lowX, double(p.x));
    highX = std::max(highX, double(p.x));
    lowY = std::min(lowY, double(p.y));
    highY = std::max(highY, double(p.y));
  }
  const double span = std::max(highX - lowX, highY - lowY);
  const double scale = span > 0 && std::isfinite(span) ? 65535 / span : 0;
  // Each node in its cell of the full grid, nodes of one cell in the order of `run.nodes`.
  // Cells holding a few dozen nodes each on average over the square would keep a chain's
  // nodes in runs of that order, but a drawing that fills only part of its square (a tree,
  // a path, a far outlier) puts hundreds into each cell it fills, in id order, and
  // consecutive nodes then lie far apart: the force step's node groups no longer form, and
  // visits no longer meet their neighbours' data in the cache.
  keys.resize(count);
  threads.forChunks(count, 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const grv::Vector &p = run.at(run.nodes[i]);
      const std::uint64_t place = hilbertIndex(cellOf(p.x, lowX, scale), cellOf(p.y, lowY, scale));
      keys[i] = place << 32 | i;
    }
  });
  std::sort(keys.begin(), keys.end());
  out.resize(count);
  threads.forChunks(count, 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      out[i] = run.nodes[keys[i] & 0xffffffffu];
  });
}

void orderBySource(const RunArrays &run, const std::vector<grv::node> &nodes,
                   std::vector<grv::edge> &out) {
  out.clear();
  out.reserve(run.edges.size());
  for (const grv::node n : nodes) {
    const auto [first, last] = run.incidences(n);
    for (const RunArrays::Incidence *at = first; at != last; ++at)
      if (at->source) out.push_back(run.edges[at->edgeRank]);
  }
}
