#pragma once

#include <orvane/OrvaneData.h>

#include <grevel/Elements.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

// Uniform grids over the positions of one iteration, for the proximity searches of the
// force and limit steps. The run state's quadtrees keep every element that straddles a
// cell's centre lines in that cell, so every query pays for the long and unlucky
// elements of the cells above it, however small the query; these grids answer a small
// query with what is near. Callers that must take exactly the pairs the quadtree query
// gives find candidates here and keep those the run state's `isNearbySEdge` accepts.

/// Node positions bucketed in square cells.
class NodeGrid {
public:
  /// Buckets every node of the working graph by its position, in cells of side `side`.
  NodeGrid(const OrvaneData &data, double side);

  /// Calls `visit` for every node in the cells that meet the box of `a` and `b` widened
  /// by `reach`: every node within `reach` of that box, and some farther.
  template <typename Visit>
  void forEachNear(const grv::Vector &a, const grv::Vector &b, double reach, Visit visit) const;

private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  using Entry = std::pair<Cell, grv::node>;
  std::int64_t column(double coordinate) const;

  double side_;
  std::vector<Entry> cells_;
};

/// Segments of the working graph bucketed in the square cells they pass through, so that
/// a long segment takes cells in proportion to its length.
class SegmentGrid {
public:
  /// Buckets every segment of the working graph, in cells of side `side`, or of the mean
  /// segment length when that is larger, so that a segment takes a few cells on average.
  SegmentGrid(const OrvaneData &data, double side);

  /// Appends to `out` (not cleared), once each and in increasing id order, every segment
  /// that passes within `reach` of `p`, and perhaps some that pass a little farther; none
  /// whose box lies farther than `reach` from `p` along either axis.
  void getNear(const grv::Vector &p, double reach, std::vector<grv::edge> &out) const;

private:
  using Cell = std::pair<std::int64_t, std::int64_t>;
  struct Entry {
    Cell cell;
    grv::edge segment;
    // The segment's box, kept here so that a query reads nothing else.
    float minX, minY, maxX, maxY;
  };
  std::int64_t column(double coordinate) const;

  double side_;
  // The entries, ordered by cell: column by column, each column row by row.
  std::vector<Entry> cells_;
  // The first and last columns that hold anything.
  std::int64_t firstColumn_ = 0, lastColumn_ = -1;
  // Where the cells are counted into a table: where each cell's entries start, the cells of
  // each column from row `firstRow_` on, `rowCount_` of them. Empty where they are sorted.
  std::vector<std::uint32_t> cellStart_;
  std::int64_t firstRow_ = 0;
  std::size_t rowCount_ = 0;
};

/// Half the larger side of `n` in `sizes`: how far the node reaches in every direction.
inline double halfExtent(const grv::SizeProperty *sizes, grv::node n) {
  const grv::Size &size = sizes->getNodeValue(n);
  return 0.5 * std::max(size.x, size.y);
}

/// A margin beyond the rounding of any distance between positions of the working graph:
/// 0.05 and a hundred-thousandth of the largest coordinate.
double roundingMargin(const OrvaneData &data);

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

// --- Implementation of the template ----------------------------------------------------

template <typename Visit>
void NodeGrid::forEachNear(const grv::Vector &a, const grv::Vector &b, double reach,
                           Visit visit) const {
  const Cell low{column(double(std::min(a.x, b.x)) - reach),
                 column(double(std::min(a.y, b.y)) - reach)};
  const Cell high{column(double(std::max(a.x, b.x)) + reach),
                  column(double(std::max(a.y, b.y)) + reach)};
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
