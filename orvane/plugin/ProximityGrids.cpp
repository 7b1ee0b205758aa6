#include "ProximityGrids.h"

#include <orvane/Geometry.h>

#include <algorithm>
#include <cmath>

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

double roundingMargin(const OrvaneData &data) {
  double magnitude = 0;
  for (node n : data.segmentedGraph->nodes()) {
    const Vector &p = data.segmentedLayout->getNodeValue(n);
    magnitude = std::max({magnitude, double(std::abs(p.x)), double(std::abs(p.y))});
  }
  return 0.05 + 1e-5 * magnitude;
}

NodeGrid::NodeGrid(const OrvaneData &data, double side) : side_(side) {
  for (node n : data.segmentedGraph->nodes()) {
    const Vector &p = data.segmentedLayout->getNodeValue(n);
    cells_.push_back({{column(p.x), column(p.y)}, n});
  }
  std::sort(cells_.begin(), cells_.end(), [](const Entry &a, const Entry &b) {
    return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
  });
}

std::int64_t NodeGrid::column(double coordinate) const { return cellIndex(coordinate, side_); }

SegmentGrid::SegmentGrid(const OrvaneData &data, double side) : side_(side) {
  const grv::LayoutProperty *layout = data.segmentedLayout;
  const grv::Graph *graph = data.segmentedGraph;
  double totalLength = 0;
  for (edge e : graph->edges()) {
    const auto [s, t] = graph->ends(e);
    totalLength += Geom2D::module(layout->getNodeValue(t) - layout->getNodeValue(s));
  }
  if (graph->edgeCount() > 0) side_ = std::max(side_, totalLength / graph->edgeCount());
  for (edge e : graph->edges()) {
    const auto [s, t] = graph->ends(e);
    const Vector &a = layout->getNodeValue(s), &b = layout->getNodeValue(t);
    const Entry box{
        {}, e, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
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
      for (std::int64_t r = r0; r <= r1; ++r) {
        Entry entry = box;
        entry.cell = alongX ? Cell{k, r} : Cell{r, k};
        cells_.push_back(entry);
      }
    }
  }
  if (cells_.empty()) return;
  Cell low = cells_.front().cell, high = low;
  for (const Entry &entry : cells_) {
    low = {std::min(low.first, entry.cell.first), std::min(low.second, entry.cell.second)};
    high = {std::max(high.first, entry.cell.first), std::max(high.second, entry.cell.second)};
  }
  firstColumn_ = low.first;
  lastColumn_ = high.first;
  // Where the cells over the segments' span are not many more than the entries, the
  // entries are counted into a table of every cell, column by column, so that a query
  // reads its cells directly; a drawing with a few far outliers keeps the sorted list.
  const double columns = double(high.first) - double(low.first) + 1;
  const double rows = double(high.second) - double(low.second) + 1;
  if (columns * rows <= 4.0 * double(cells_.size()) + 1024) {
    firstRow_ = low.second;
    rowCount_ = static_cast<std::size_t>(rows);
    const auto cellAt = [&](const Cell &c) {
      return static_cast<std::size_t>(c.first - firstColumn_) * rowCount_ +
             static_cast<std::size_t>(c.second - firstRow_);
    };
    cellStart_.assign(static_cast<std::size_t>(columns) * rowCount_ + 1, 0);
    for (const Entry &entry : cells_)
      ++cellStart_[cellAt(entry.cell) + 1];
    for (std::size_t i = 1; i < cellStart_.size(); ++i)
      cellStart_[i] += cellStart_[i - 1];
    std::vector<std::uint32_t> filled(cellStart_.begin(), cellStart_.end() - 1);
    std::vector<Entry> counted(cells_.size());
    for (const Entry &entry : cells_)
      counted[filled[cellAt(entry.cell)]++] = entry;
    cells_ = std::move(counted);
    return;
  }
  std::sort(cells_.begin(), cells_.end(), [](const Entry &x, const Entry &y) {
    return x.cell != y.cell ? x.cell < y.cell : x.segment.id < y.segment.id;
  });
}

std::int64_t SegmentGrid::column(double coordinate) const { return cellIndex(coordinate, side_); }

void SegmentGrid::getNear(const Vector &p, double reach, std::vector<edge> &out) const {
  const std::size_t first = out.size();
  const double x = p.x, y = p.y;
  const Cell low{column(x - reach), column(y - reach)};
  const Cell high{column(x + reach), column(y + reach)};
  const auto take = [&](const Entry &entry) {
    const double dx = std::max({0.0, entry.minX - x, x - entry.maxX});
    const double dy = std::max({0.0, entry.minY - y, y - entry.maxY});
    if (dx <= reach && dy <= reach) out.push_back(entry.segment);
  };
  const std::int64_t firstColumn = std::max(low.first, firstColumn_);
  const std::int64_t lastColumn = std::min(high.first, lastColumn_);
  if (!cellStart_.empty()) {
    const std::int64_t lastRow = firstRow_ + static_cast<std::int64_t>(rowCount_) - 1;
    const std::int64_t firstRow = std::max(low.second, firstRow_);
    const std::int64_t endRow = std::min(high.second, lastRow);
    for (std::int64_t k = firstColumn; k <= lastColumn && firstRow <= endRow; ++k) {
      // The rows of one column are consecutive cells of the table.
      const std::size_t column = static_cast<std::size_t>(k - firstColumn_) * rowCount_;
      const std::uint32_t from =
          cellStart_[column + static_cast<std::size_t>(firstRow - firstRow_)];
      const std::uint32_t to =
          cellStart_[column + static_cast<std::size_t>(endRow - firstRow_) + 1];
      for (std::uint32_t i = from; i < to; ++i)
        take(cells_[i]);
    }
  } else {
    const auto before = [](const Entry &entry, const Cell &c) { return entry.cell < c; };
    for (std::int64_t k = firstColumn; k <= lastColumn; ++k) {
      auto at = std::lower_bound(cells_.begin(), cells_.end(), Cell{k, low.second}, before);
      for (; at != cells_.end() && at->cell.first == k && at->cell.second <= high.second; ++at)
        take(*at);
    }
  }
  // A segment through several cells is met in each of them.
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(from, out.end(), [](edge a, edge b) { return a.id < b.id; });
  out.erase(std::unique(from, out.end()), out.end());
}
