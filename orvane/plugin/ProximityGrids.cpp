#include "ProximityGrids.h"

#include <orvane/Geometry.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

// The cell index of a coordinate; far beyond any drawing it is clamped, so that the
// conversion stays defined, and such coordinates share the outermost cells.
std::int64_t cellIndex(double coordinate, double side) {
  const double index = std::floor(coordinate / side);
  if (!(index > -1e15)) return static_cast<std::int64_t>(-1e15);
  if (!(index < 1e15)) return static_cast<std::int64_t>(1e15);
  return static_cast<std::int64_t>(index);
}

} // namespace

namespace {

// The largest and smallest cells that one thread has met, on cache lines of its own.
struct alignas(64) CellBounds {
  std::int64_t lowColumn = std::numeric_limits<std::int64_t>::max();
  std::int64_t lowRow = std::numeric_limits<std::int64_t>::max();
  std::int64_t highColumn = std::numeric_limits<std::int64_t>::min();
  std::int64_t highRow = std::numeric_limits<std::int64_t>::min();
  void add(const std::pair<std::int64_t, std::int64_t> &cell) {
    lowColumn = std::min(lowColumn, cell.first);
    lowRow = std::min(lowRow, cell.second);
    highColumn = std::max(highColumn, cell.first);
    highRow = std::max(highRow, cell.second);
  }
};

// Orders `entries` by cell, column by column and each column row by row, and each cell's
// by the id `idOf` gives, on `threads`. Where the cells over the entries' span are not many
// more than the entries, they are counted into `table` (the counts are the same in any
// order, and each cell is then sorted on its own); otherwise all are sorted, and `table`
// is left empty. `spare` is a buffer for the counted order.
template <typename Entry, typename CellOf, typename IdOf>
void orderByCell(std::vector<Entry> &entries, std::vector<Entry> &spare, CellTable &table,
                 StepThreads &threads, CellOf cellOf, IdOf idOf) {
  table.start.clear();
  table.rowCount = 0;
  table.firstColumn = 0;
  table.lastColumn = -1;
  if (entries.empty()) return;
  std::vector<CellBounds> bounds(threads.count());
  threads.forChunks(entries.size(), 1024, [&](std::size_t first, std::size_t last, unsigned t) {
    for (std::size_t i = first; i < last; ++i)
      bounds[t].add(cellOf(entries[i]));
  });
  CellBounds all;
  for (const CellBounds &b : bounds) {
    if (b.lowColumn > b.highColumn) continue;
    all.add({b.lowColumn, b.lowRow});
    all.add({b.highColumn, b.highRow});
  }
  table.firstColumn = all.lowColumn;
  table.lastColumn = all.highColumn;
  const auto byCellAndId = [&](const Entry &x, const Entry &y) {
    return cellOf(x) != cellOf(y) ? cellOf(x) < cellOf(y) : idOf(x) < idOf(y);
  };
  const double columns = double(all.highColumn) - double(all.lowColumn) + 1;
  const double rows = double(all.highRow) - double(all.lowRow) + 1;
  if (!(columns * rows <= 4.0 * double(entries.size()) + 1024)) {
    std::sort(entries.begin(), entries.end(), byCellAndId);
    return;
  }
  table.firstRow = all.lowRow;
  table.rowCount = static_cast<std::size_t>(rows);
  const auto cellAt = [&](const Entry &entry) {
    const auto cell = cellOf(entry);
    return static_cast<std::size_t>(cell.first - table.firstColumn) * table.rowCount +
           static_cast<std::size_t>(cell.second - table.firstRow);
  };
  const std::size_t cellCount = static_cast<std::size_t>(columns) * table.rowCount;
  std::vector<std::uint32_t> &start = table.start;
  start.assign(cellCount + 1, 0);
  // One thread counts and places with plain increments; several with atomic ones.
  const bool shared = threads.count() > 1;
  const auto increment = [shared](std::uint32_t &count) {
    return shared ? std::atomic_ref<std::uint32_t>(count).fetch_add(1, std::memory_order_relaxed)
                  : count++;
  };
  threads.forChunks(entries.size(), 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      increment(start[cellAt(entries[i]) + 1]);
  });
  for (std::size_t i = 1; i <= cellCount; ++i)
    start[i] += start[i - 1];
  std::vector<std::uint32_t> &filled = table.filled;
  filled.assign(start.begin(), start.end() - 1);
  spare.resize(entries.size());
  threads.forChunks(entries.size(), 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      spare[increment(filled[cellAt(entries[i])])] = entries[i];
  });
  entries.swap(spare);
  // In pieces of about the same number of entries, each the cells whose entries begin in
  // its share: with large cells a few of them hold every entry, with small ones most
  // cells are empty.
  const std::size_t pieces = std::min<std::size_t>(cellCount, 16 * std::size_t(threads.count()));
  const auto firstCellOf = [&](std::size_t piece) {
    const std::uint32_t from = static_cast<std::uint32_t>(entries.size() * piece / pieces);
    return static_cast<std::size_t>(
        std::lower_bound(start.begin(), start.begin() + cellCount, from) - start.begin());
  };
  threads.forChunks(pieces, 1, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t c = firstCellOf(first), end = firstCellOf(last); c < end; ++c)
      if (start[c + 1] - start[c] > 1)
        std::sort(entries.begin() + start[c], entries.begin() + start[c + 1],
                  [&](const Entry &x, const Entry &y) { return idOf(x) < idOf(y); });
  });
}

} // namespace

void NodeGrid::build(const RunArrays &run, double side, StepThreads &threads) {
  side_ = side;
  cells_.resize(run.nodes.size());
  threads.forChunks(run.nodes.size(), 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const node n = run.nodes[i];
      const Vector &p = run.at(n);
      cells_[i] = {{column(p.x), column(p.y)}, n};
    }
  });
  orderByCell(
      cells_, spare_, table_, threads, [](const Entry &e) -> const Cell & { return e.first; },
      [](const Entry &e) { return e.second.id; });
}

std::int64_t NodeGrid::column(double coordinate) const { return cellIndex(coordinate, side_); }

template <typename Take>
void SegmentGrid::forEachCell(const Vector &a, const Vector &b, Take take) const {
  // Along the longer axis, column by column: the rows the segment takes within each
  // column's span, widened by far more than the rounding of the interpolation.
  const bool alongX = std::abs(double(b.x) - a.x) >= std::abs(double(b.y) - a.y);
  const double u0 = alongX ? a.x : a.y, u1 = alongX ? b.x : b.y;
  const double v0 = alongX ? a.y : a.x, v1 = alongX ? b.y : b.x;
  const double low = std::min(u0, u1), high = std::max(u0, u1);
  const double slack = 1e-6 * (std::abs(v0) + std::abs(v1) + side_);
  const auto at = [&](double u) {
    return high == low ? v0 : v0 + (v1 - v0) * (u - u0) / (u1 - u0);
  };
  const std::int64_t first = column(low), last = column(high);
  for (std::int64_t k = first; k <= last; ++k) {
    const double from = std::max(low, double(k) * side_);
    const double to = std::min(high, double(k + 1) * side_);
    const double va = at(from), vb = at(to);
    const std::int64_t r0 = column(std::min(va, vb) - slack);
    const std::int64_t r1 = column(std::max(va, vb) + slack);
    for (std::int64_t r = r0; r <= r1; ++r)
      take(alongX ? Cell{k, r} : Cell{r, k});
  }
}

void SegmentGrid::build(const RunArrays &run, double side, StepThreads &threads) {
  side_ = side;
  const std::size_t count = run.edges.size();
  // The lengths on all threads, their sum in the order of the segments.
  std::vector<double> &lengths = lengths_;
  lengths.resize(count);
  threads.forChunks(count, 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [s, t] = run.ends[run.edges[i].id];
      lengths[i] = Geom2D::module(run.at(t) - run.at(s));
    }
  });
  double totalLength = 0;
  for (double length : lengths)
    totalLength += length;
  built_ = count > 0;
  meanLength_ = built_ ? totalLength / double(count) : 0;
  if (built_) side_ = std::max(side_, meanLength_);
  // Each segment's cells counted, then written at their place in the order of the segments.
  std::vector<std::uint32_t> &offset = offsets_;
  offset.assign(count + 1, 0);
  threads.forChunks(count, 256, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const auto [s, t] = run.ends[run.edges[i].id];
      std::uint32_t cells = 0;
      forEachCell(run.at(s), run.at(t), [&cells](const Cell &) { ++cells; });
      offset[i + 1] = cells;
    }
  });
  for (std::size_t i = 1; i <= count; ++i)
    offset[i] += offset[i - 1];
  cells_.resize(offset[count]);
  threads.forChunks(count, 256, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const edge e = run.edges[i];
      const auto [s, t] = run.ends[e.id];
      const Vector &a = run.at(s), &b = run.at(t);
      const Entry box{
          {}, e, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      std::uint32_t at = offset[i];
      forEachCell(a, b, [&](const Cell &cell) {
        Entry &entry = cells_[at++];
        entry = box;
        entry.cell = cell;
      });
    }
  });
  orderByCell(
      cells_, spare_, table_, threads, [](const Entry &e) -> const Cell & { return e.cell; },
      [](const Entry &e) { return e.segment.id; });
}

std::int64_t SegmentGrid::column(double coordinate) const { return cellIndex(coordinate, side_); }

void SegmentGrid::getNear(const Vector &p, double reach, std::vector<edge> &out) const {
  const std::size_t first = out.size();
  forEachNear(p, reach, [&out](edge e, double) { out.push_back(e); });
  // A segment through several cells is met in each of them.
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(from, out.end(), [](edge a, edge b) { return a.id < b.id; });
  out.erase(std::unique(from, out.end()), out.end());
}
