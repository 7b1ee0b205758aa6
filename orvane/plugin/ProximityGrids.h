#pragma once

#include "RunArrays.h"
#include "StepThreads.h"

#include <orvane/OrvaneData.h>

#include <grevel/Elements.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Uniform grids over the positions of one iteration, for the proximity searches of the
// force and limit steps. The run state's quadtrees keep every element that straddles a
// cell's centre lines in that cell, so every query pays for the long and unlucky
// elements of the cells above it, however small the query; these grids answer a small
// query with what is near. Callers that must take exactly the pairs the quadtree query
// gives find candidates here and keep those the run state's `isNearbySEdge` accepts.

/// The index of the cell of side `side` that holds `coordinate`, the floor of their
/// quotient; far beyond any drawing it is clamped, so that the conversion stays defined,
/// and such coordinates share the outermost cells. In line, and without a call of
/// `std::floor`: every grid build and query takes several.
inline std::int64_t gridCellIndex(double coordinate, double side) {
  const double quotient = coordinate / side;
  // A quotient at or beyond a clamp (or a NaN) has its floor there too; one within less
  // than 1 of it has the clamp as its floor, which the truncation below gives as well.
  if (!(quotient > -1e15)) return static_cast<std::int64_t>(-1e15);
  if (!(quotient < 1e15)) return static_cast<std::int64_t>(1e15);
  // Below 2^53 in magnitude the truncation and its conversion back are exact: the floor is
  // one less where truncating a negative quotient rounded it up.
  const auto truncated = static_cast<std::int64_t>(quotient);
  return truncated - (static_cast<double>(truncated) > quotient ? 1 : 0);
}

/// Where the entries of each cell of a grid start, for grids whose cells over the span of
/// their entries are not many more than the entries: the cells of each column from row
/// `firstRow` on, `rowCount` of them, column by column from `firstColumn` to `lastColumn`.
/// A grid with a few far outliers keeps its entries sorted instead and has no table.
struct CellTable {
  std::int64_t firstColumn = 0, lastColumn = -1, firstRow = 0;
  std::size_t rowCount = 0;
  /// Whether the entries were counted into the table; `start` holds it only then.
  bool counted = false;
  std::vector<std::uint32_t> start;
  /// Room for the count while the entries are placed, kept from build to build: the cell
  /// of each entry, before and after the first round; where each stripe of cells starts;
  /// by part of the entries and stripe, their counts; by thread, the counts of a stripe.
  std::vector<std::uint32_t> cellOfEntry, spareCell, stripeStart, partCounts;
  struct alignas(64) StripeCounts {
    std::vector<std::uint32_t> cells;
  };
  std::vector<StripeCounts> stripeCounts;

  /// Calls `visit(from, to)` with the entries of the rows from `lowRow` to `highRow` of every
  /// column from `lowColumn` to `highColumn`, column by column.
  template <typename Visit>
  void forEachColumn(std::int64_t lowColumn, std::int64_t highColumn, std::int64_t lowRow,
                     std::int64_t highRow, Visit visit) const {
    const std::int64_t lastRow = firstRow + static_cast<std::int64_t>(rowCount) - 1;
    const std::int64_t fromRow = std::max(lowRow, firstRow), toRow = std::min(highRow, lastRow);
    if (fromRow > toRow) return;
    for (std::int64_t k = std::max(lowColumn, firstColumn); k <= std::min(highColumn, lastColumn);
         ++k) {
      // The rows of one column are consecutive cells of the table.
      const std::size_t at = static_cast<std::size_t>(k - firstColumn) * rowCount;
      visit(start[at + static_cast<std::size_t>(fromRow - firstRow)],
            start[at + static_cast<std::size_t>(toRow - firstRow) + 1]);
    }
  }
};

/// Node positions bucketed in square cells.
class NodeGrid {
public:
  NodeGrid() = default;
  /// Buckets every node of `run` by its position, in cells of side `side`, on `threads`.
  NodeGrid(const RunArrays &run, double side, StepThreads &threads) { build(run, side, threads); }
  /// The same, anew, in the buffers of the last build.
  void build(const RunArrays &run, double side, StepThreads &threads) {
    build(run, run.nodes, side, threads);
  }
  /// The same over `nodes` alone, a part of `run.nodes` in its order.
  void build(const RunArrays &run, std::span<const grv::node> nodes, double side,
             StepThreads &threads);

  /// Calls `visit` for every node in the cells that meet the box of `a` and `b` widened
  /// by `reach`: every node within `reach` of that box, and some farther. The nodes come
  /// cell by cell, column by column and each column row by row, each cell in increasing id.
  template <typename Visit>
  void forEachNear(const grv::Vector &a, const grv::Vector &b, double reach, Visit visit) const;

private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  using Entry = std::pair<Cell, grv::node>;
  std::int64_t column(double coordinate) const { return gridCellIndex(coordinate, side_); }

  double side_ = 1;
  // The entries, ordered by cell (column by column, each column row by row), each cell's
  // in increasing id; and room for them in another order while they are being ordered.
  std::vector<Entry> cells_, spare_;
  // As `SegmentGrid`'s: a table of where each cell's entries start, or empty.
  CellTable table_;
};

/// Segments of the working graph bucketed in the square cells they pass through, so that
/// a long segment takes cells in proportion to its length.
class SegmentGrid {
public:
  SegmentGrid() = default;
  /// Buckets every segment of `run`, in cells of side `side`, or of the mean segment length
  /// when that is larger, so that a segment takes a few cells on average; on `threads`.
  SegmentGrid(const RunArrays &run, double side, StepThreads &threads) {
    build(run, side, threads);
  }
  /// The same, anew, in the buffers of the last build.
  void build(const RunArrays &run, double side, StepThreads &threads);
  /// True when a build for `side` on the positions and segments of the last build would
  /// give this grid again: it would take cells of the size these have.
  bool isBuiltFor(double side) const {
    return (built_ ? std::max(side, meanLength_) : side) == side_;
  }

  /// Appends to `out` (not cleared), once each and in increasing id order, every segment
  /// that passes within `reach` of `p`, and perhaps some that pass a little farther; none
  /// whose box lies farther than `reach` from `p` along either axis.
  void getNear(const grv::Vector &p, double reach, std::vector<grv::edge> &out) const;
  /// Calls `visit(segment, gap)` for the segments `getNear` lists, in no set order and once
  /// for every cell searched that the segment passes through, with the gap of its box to
  /// `p` along the farther axis, as `boxGap` measures it.
  template <typename Visit> void forEachNear(const grv::Vector &p, double reach, Visit visit) const;

private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  struct Entry {
    Cell cell;
    grv::edge segment;
    // The segment's box, kept here so that a query reads nothing else.
    float minX, minY, maxX, maxY;
  };
  std::int64_t column(double coordinate) const { return gridCellIndex(coordinate, side_); }
  // Calls `take(cell)` for every cell the segment from `a` to `b` passes through.
  template <typename Take> void forEachCell(const grv::Vector &a, const grv::Vector &b, Take take) const;
  // Writes the entries of every segment of `run` into `cells_`, in the order of the
  // segments, on several threads: counted first, then each written at its place.
  void placeOnThreads(const RunArrays &run, StepThreads &threads);

  double side_ = 1;
  // Whether the last build had segments, and their mean length then.
  bool built_ = false;
  double meanLength_ = 0;
  // The entries, ordered by cell: column by column, each column row by row; and room for
  // them in another order while they are being ordered.
  std::vector<Entry> cells_, spare_;
  CellTable table_;
  // Each segment's length, and where its entries start, in the order of the segments.
  std::vector<double> lengths_;
  std::vector<std::uint32_t> offsets_;
};

/// Half the larger side of `n` in `sizes`: how far the node reaches in every direction.
inline double halfExtent(const grv::SizeProperty *sizes, grv::node n) {
  const grv::Size &size = sizes->getNodeValue(n);
  return 0.5 * std::max(size.x, size.y);
}

/// A margin beyond the rounding of any distance between positions whose largest coordinate
/// is `magnitude` in absolute value: 0.05 and a hundred-thousandth of it.
inline double roundingMargin(double magnitude) { return 0.05 + 1e-5 * magnitude; }

/// How far `p` lies outside the box spanned by `a` and `b` along the farther axis: never
/// more than its distance to the segment from `a` to `b`.
inline double boxGap(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b) {
  const double x = p.x, y = p.y;
  const double dx =
      std::max(std::max(0.0, double(std::min(a.x, b.x)) - x), x - double(std::max(a.x, b.x)));
  const double dy =
      std::max(std::max(0.0, double(std::min(a.y, b.y)) - y), y - double(std::max(a.y, b.y)));
  return std::max(dx, dy);
}

// --- Implementation of the templates ---------------------------------------------------

template <typename Visit>
void SegmentGrid::forEachNear(const grv::Vector &p, double reach, Visit visit) const {
  const double x = p.x, y = p.y;
  const Cell low{column(x - reach), column(y - reach)};
  const Cell high{column(x + reach), column(y + reach)};
  // The gaps as `boxGap` takes them, in the same order of comparisons.
  const auto take = [&](const Entry &entry) {
    const double dx = std::max(std::max(0.0, entry.minX - x), x - entry.maxX);
    const double dy = std::max(std::max(0.0, entry.minY - y), y - entry.maxY);
    if (dx <= reach && dy <= reach) visit(entry.segment, std::max(dx, dy));
  };
  if (table_.counted) {
    table_.forEachColumn(low.first, high.first, low.second, high.second,
                         [&](std::uint32_t from, std::uint32_t to) {
                           for (std::uint32_t i = from; i < to; ++i)
                             take(cells_[i]);
                         });
    return;
  }
  const auto before = [](const Entry &entry, const Cell &c) { return entry.cell < c; };
  for (std::int64_t k = std::max(low.first, table_.firstColumn);
       k <= std::min(high.first, table_.lastColumn); ++k) {
    auto at = std::lower_bound(cells_.begin(), cells_.end(), Cell{k, low.second}, before);
    for (; at != cells_.end() && at->cell.first == k && at->cell.second <= high.second; ++at)
      take(*at);
  }
}

template <typename Visit>
void NodeGrid::forEachNear(const grv::Vector &a, const grv::Vector &b, double reach,
                           Visit visit) const {
  const Cell low{column(double(std::min(a.x, b.x)) - reach),
                 column(double(std::min(a.y, b.y)) - reach)};
  const Cell high{column(double(std::max(a.x, b.x)) + reach),
                  column(double(std::max(a.y, b.y)) + reach)};
  if (table_.counted) {
    table_.forEachColumn(low.first, high.first, low.second, high.second,
                         [&](std::uint32_t from, std::uint32_t to) {
                           for (std::uint32_t i = from; i < to; ++i)
                             visit(cells_[i].second);
                         });
    return;
  }
  const auto before = [](const Entry &x, const Cell &c) { return x.first < c; };
  auto at = std::lower_bound(cells_.begin(), cells_.end(), low, before);
  // Column by column, skipping what lies outside the rows asked for, so that a long
  // segment costs no more than the nodes near it.
  while (at != cells_.end() && at->first.first <= high.first) {
    if (at->first.second < low.second) {
      at = std::lower_bound(at, cells_.end(), Cell{at->first.first, low.second}, before);
    } else if (at->first.second > high.second) {
      at = std::lower_bound(at, cells_.end(), Cell{at->first.first + 1, low.second}, before);
    } else {
      visit(at->second);
      ++at;
    }
  }
}
