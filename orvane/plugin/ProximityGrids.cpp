#include "ProximityGrids.h"

#include <orvane/CountingSort.h>
#include <orvane/Geometry.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

using grv::edge;
using grv::node;
using grv::Vector;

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

// Sorts `entries` by `less`, a strict order of which no two entries are equal, on
// `threads`: an even sample of them cuts the order into buckets, each part of the entries
// puts its own into them, and each bucket is sorted on its own. The order is the same
// however the buckets fall. `table` lends its buffers.
template <typename Entry, typename Less>
void sortOnThreads(std::vector<Entry> &entries, std::vector<Entry> &spare, CellTable &table,
                   StepThreads &threads, Less less) {
  const std::size_t count = entries.size();
  const std::size_t threadCount = threads.count();
  if (threadCount == 1 || count < 8192) {
    std::sort(entries.begin(), entries.end(), less);
    return;
  }
  const std::size_t buckets = 4 * threadCount, samplesPerBucket = 16;
  std::vector<Entry> sample;
  sample.reserve(buckets * samplesPerBucket);
  for (std::size_t k = 0; k < buckets * samplesPerBucket; ++k)
    sample.push_back(entries[k * count / (buckets * samplesPerBucket)]);
  std::sort(sample.begin(), sample.end(), less);
  // Bucket b holds the entries from splitter b - 1 (included) to splitter b.
  std::vector<Entry> splitters;
  for (std::size_t b = 1; b < buckets; ++b)
    splitters.push_back(sample[b * samplesPerBucket]);
  const std::size_t partSize = (count + 4 * threadCount - 1) / (4 * threadCount);
  const std::size_t parts = (count + partSize - 1) / partSize;
  std::vector<std::uint32_t> &bucketOf = table.cellOfEntry;
  bucketOf.resize(count);
  std::vector<std::uint32_t> &counts = table.partCounts;
  counts.assign(parts * buckets, 0);
  threads.forChunks(parts, 1, [&](std::size_t part, std::size_t, unsigned) {
    std::uint32_t *own = counts.data() + part * buckets;
    for (std::size_t i = part * partSize, end = std::min(count, i + partSize); i < end; ++i) {
      const auto b = static_cast<std::uint32_t>(
          std::upper_bound(splitters.begin(), splitters.end(), entries[i], less) -
          splitters.begin());
      bucketOf[i] = b;
      ++own[b];
    }
  });
  std::vector<std::uint32_t> &bucketStart = table.stripeStart;
  grv::placeByGroupAndPart(counts, parts, buckets, bucketStart);
  spare.resize(count);
  threads.forChunks(parts, 1, [&](std::size_t part, std::size_t, unsigned) {
    std::uint32_t *next = counts.data() + part * buckets;
    for (std::size_t i = part * partSize, end = std::min(count, i + partSize); i < end; ++i)
      spare[next[bucketOf[i]]++] = entries[i];
  });
  threads.forChunks(buckets, 1, [&](std::size_t b, std::size_t, unsigned) {
    std::sort(spare.begin() + bucketStart[b], spare.begin() + bucketStart[b + 1], less);
  });
  entries.swap(spare);
}

// Orders `entries` by cell, column by column and each column row by row, and each cell's
// by the id `idOf` gives, on `threads`. Where the cells over the entries' span are not many
// more than the entries, they are counted into `table`; otherwise all are sorted, and
// `table` is left without cells.
//
// The count is a stable counting sort in two rounds, each of which every thread takes part
// in without sharing a counter: the entries go first to stripes of consecutive cells, each
// part of the entries counting its own, and then each stripe is sorted by cell on its own.
// A cell's entries keep the order they came in, which is the order of the ids wherever the
// entries come in that order (the graph lists its elements so); only otherwise is each
// cell sorted by id afterwards. `spare` is a buffer for the first round.
template <typename Entry, typename CellOf, typename IdOf>
void orderByCell(std::vector<Entry> &entries, std::vector<Entry> &spare, CellTable &table,
                 StepThreads &threads, CellOf cellOf, IdOf idOf) {
  table.counted = false;
  table.rowCount = 0;
  table.firstColumn = 0;
  table.lastColumn = -1;
  if (entries.empty()) return;
  const std::size_t count = entries.size();
  // The bounds, and whether the ids come in order, on all threads.
  std::vector<CellBounds> bounds(threads.count());
  std::vector<unsigned char> outOfOrder(threads.count(), 0);
  threads.forChunks(count, 1024, [&](std::size_t first, std::size_t last, unsigned t) {
    bool disordered = first > 0 && idOf(entries[first]) < idOf(entries[first - 1]);
    for (std::size_t i = first; i < last; ++i) {
      bounds[t].add(cellOf(entries[i]));
      if (i > first && idOf(entries[i]) < idOf(entries[i - 1])) disordered = true;
    }
    if (disordered) outOfOrder[t] = 1;
  });
  CellBounds all;
  for (const CellBounds &b : bounds) {
    if (b.lowColumn > b.highColumn) continue;
    all.add({b.lowColumn, b.lowRow});
    all.add({b.highColumn, b.highRow});
  }
  table.firstColumn = all.lowColumn;
  table.lastColumn = all.highColumn;
  const double columns = double(all.highColumn) - double(all.lowColumn) + 1;
  const double rows = double(all.highRow) - double(all.lowRow) + 1;
  if (!(columns * rows <= 4.0 * double(count) + 1024)) {
    sortOnThreads(entries, spare, table, threads, [&](const Entry &x, const Entry &y) {
      return cellOf(x) != cellOf(y) ? cellOf(x) < cellOf(y) : idOf(x) < idOf(y);
    });
    return;
  }
  table.counted = true;
  table.firstRow = all.lowRow;
  table.rowCount = static_cast<std::size_t>(rows);
  const std::size_t cellCount = static_cast<std::size_t>(columns) * table.rowCount;
  const bool inIdOrder = std::find(outOfOrder.begin(), outOfOrder.end(), 1) == outOfOrder.end();

  // One stripe on one thread: the entries are counted straight into their cells. On more,
  // enough stripes that every thread gets several, and parts of the entries as many.
  const std::size_t threadCount = threads.count();
  const std::size_t stripes =
      threadCount == 1 ? 1 : std::min<std::size_t>(cellCount, 16 * threadCount);
  const std::size_t stripeWidth = (cellCount + stripes - 1) / stripes;
  const std::size_t stripeCount = (cellCount + stripeWidth - 1) / stripeWidth;
  const std::size_t partSize =
      threadCount == 1
          ? count
          : std::max<std::size_t>(1024, (count + 4 * threadCount - 1) / (4 * threadCount));
  const std::size_t parts = (count + partSize - 1) / partSize;

  // Each entry's cell, as an index into the table.
  std::vector<std::uint32_t> &cellOfEntry = table.cellOfEntry;
  cellOfEntry.resize(count);
  // By part, then stripe: how many of the part's entries fall in the stripe, then where
  // the next of them goes.
  std::vector<std::uint32_t> &counts = table.partCounts;
  counts.assign(parts * stripeCount, 0);
  threads.forChunks(parts, 1, [&](std::size_t part, std::size_t, unsigned) {
    std::uint32_t *own = counts.data() + part * stripeCount;
    for (std::size_t i = part * partSize, end = std::min(count, i + partSize); i < end; ++i) {
      const auto cell = cellOf(entries[i]);
      const auto at = static_cast<std::uint32_t>(
          static_cast<std::size_t>(cell.first - table.firstColumn) * table.rowCount +
          static_cast<std::size_t>(cell.second - table.firstRow));
      cellOfEntry[i] = at;
      ++own[at / stripeWidth];
    }
  });
  // Where each stripe starts, and in it each part's entries.
  std::vector<std::uint32_t> &stripeStart = table.stripeStart;
  grv::placeByGroupAndPart(counts, parts, stripeCount, stripeStart);

  // The first round, into `spare`; with one stripe it would be a copy, and the entries
  // stay where they are.
  const bool oneStripe = stripeCount == 1;
  std::vector<std::uint32_t> &spareCell = table.spareCell;
  if (!oneStripe) {
    spare.resize(count);
    spareCell.resize(count);
    threads.forChunks(parts, 1, [&](std::size_t part, std::size_t, unsigned) {
      std::uint32_t *next = counts.data() + part * stripeCount;
      for (std::size_t i = part * partSize, end = std::min(count, i + partSize); i < end; ++i) {
        const std::uint32_t at = next[cellOfEntry[i] / stripeWidth]++;
        spare[at] = entries[i];
        spareCell[at] = cellOfEntry[i];
      }
    });
  }
  const std::vector<Entry> &from = oneStripe ? entries : spare;
  const std::vector<std::uint32_t> &fromCell = oneStripe ? cellOfEntry : spareCell;
  std::vector<Entry> &to = oneStripe ? spare : entries;
  if (oneStripe) spare.resize(count);

  // The second round, stripe by stripe: each counts its cells on the thread that takes it
  // and writes their starts into the table, every cell of it, empty ones too.
  std::vector<std::uint32_t> &start = table.start;
  start.resize(cellCount + 1);
  table.stripeCounts.resize(threadCount);
  threads.forChunks(stripeCount, 1, [&](std::size_t stripe, std::size_t, unsigned thread) {
    const std::size_t firstCell = stripe * stripeWidth;
    const std::size_t cells = std::min(cellCount, firstCell + stripeWidth) - firstCell;
    std::vector<std::uint32_t> &next = table.stripeCounts[thread].cells;
    next.assign(cells, 0);
    const std::uint32_t begin = stripeStart[stripe], end = stripeStart[stripe + 1];
    for (std::uint32_t p = begin; p < end; ++p)
      ++next[fromCell[p] - firstCell];
    std::uint32_t at = begin;
    for (std::size_t c = 0; c < cells; ++c) {
      start[firstCell + c] = at;
      const std::uint32_t here = next[c];
      next[c] = at;
      at += here;
    }
    for (std::uint32_t p = begin; p < end; ++p)
      to[next[fromCell[p] - firstCell]++] = from[p];
    if (inIdOrder) return;
    for (std::size_t c = firstCell; c < firstCell + cells; ++c) {
      const std::uint32_t cellEnd = c + 1 < firstCell + cells ? start[c + 1] : end;
      if (cellEnd - start[c] > 1)
        std::sort(to.begin() + start[c], to.begin() + cellEnd,
                  [&](const Entry &x, const Entry &y) { return idOf(x) < idOf(y); });
    }
  });
  start[cellCount] = static_cast<std::uint32_t>(count);
  if (oneStripe) entries.swap(spare);
}

} // namespace

void NodeGrid::build(const RunArrays &run, std::span<const node> nodes, double side,
                     StepThreads &threads) {
  side_ = side;
  cells_.resize(nodes.size());
  const std::size_t chunk = threads.evenChunk(nodes.size());
  threads.forChunks(nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const node n = nodes[i];
      const Vector &p = run.at(n);
      cells_[i] = {{column(p.x), column(p.y)}, n};
    }
  });
  orderByCell(
      cells_, spare_, table_, threads, [](const Entry &e) -> const Cell & { return e.first; },
      [](const Entry &e) { return e.second.id; });
}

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
  const std::size_t chunk = threads.evenChunk(count);
  threads.forChunks(count, chunk, [&](std::size_t first, std::size_t last, unsigned) {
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
  if (threads.count() == 1) {
    // Each segment's entries written as its cells are found, in the order of the segments:
    // what the count and the placing below give, finding the cells once.
    cells_.clear();
    for (const edge e : run.edges) {
      const auto [s, t] = run.ends[e.id];
      const Vector &a = run.at(s), &b = run.at(t);
      Entry box{
          {}, e, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
      forEachCell(a, b, [&](const Cell &cell) {
        box.cell = cell;
        cells_.push_back(box);
      });
    }
  } else {
    placeOnThreads(run, threads);
  }
  orderByCell(
      cells_, spare_, table_, threads, [](const Entry &e) -> const Cell & { return e.cell; },
      [](const Entry &e) { return e.segment.id; });
}

void SegmentGrid::placeOnThreads(const RunArrays &run, StepThreads &threads) {
  const std::size_t count = run.edges.size();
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
}

void SegmentGrid::getNear(const Vector &p, double reach, std::vector<edge> &out) const {
  const std::size_t first = out.size();
  forEachNear(p, reach, [&out](edge e, double) { out.push_back(e); });
  // A segment through several cells is met in each of them.
  const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
  std::sort(from, out.end(), [](edge a, edge b) { return a.id < b.id; });
  out.erase(std::unique(from, out.end()), out.end());
}
