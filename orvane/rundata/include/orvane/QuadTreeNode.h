#pragma once

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace grv {

/// Half the width of the band within which two box coordinates count as equal: the square
/// root of the float epsilon. The difference is taken in double.
inline constexpr double quadTreeTolerance = 0.0003452669770922512;

/// True when the two coordinates differ by at most `quadTreeTolerance`.
inline bool areCoordinatesEqual(float a, float b) {
  const double difference = static_cast<double>(a) - static_cast<double>(b);
  return difference >= -quadTreeTolerance && difference <= quadTreeTolerance;
}
/// True when both coordinates of the two corners are equal within the tolerance.
inline bool areCornersEqual(const Vec2<float> &a, const Vec2<float> &b) {
  return areCoordinatesEqual(a.x, b.x) && areCoordinatesEqual(a.y, b.y);
}
/// True when both corners of the two boxes are equal within the tolerance.
inline bool areBoxesEqual(const Rectangle<float> &a, const Rectangle<float> &b) {
  return areCornersEqual(a.min, b.min) && areCornersEqual(a.max, b.max);
}

/// Runs `task(i)` for every i below `count`, perhaps on several threads at once, and
/// returns when all are done.
using ParallelFor =
    std::function<void(std::size_t count, const std::function<void(std::size_t)> &task)>;

/// One cell of a region quadtree over boxes of the plane, for TYPE = `node` or `edge`.
///
/// An element lives in the deepest cell whose box holds its whole box, as far as the cells
/// can be divided; it is stored exactly once and never removed. Boxes that are a single
/// point (within the tolerance) are not stored at all. Cells have no capacity limit: they
/// are divided lazily, down to where float precision no longer splits them.
template <typename TYPE> class QuadTreeNode {
public:
  /// An empty cell covering `box`, without children.
  explicit QuadTreeNode(const Rectangle<float> &box);
  /// Deletes children 0 to 3, in that order, with all their cells.
  ~QuadTreeNode();
  QuadTreeNode(const QuadTreeNode &) = delete;
  QuadTreeNode &operator=(const QuadTreeNode &) = delete;

  /// Stores `element` under `box` in the deepest cell that holds it, and returns that
  /// cell; null when `box` is a single point and nothing was stored.
  const QuadTreeNode *insert(const Rectangle<float> &box, const TYPE &element);
  /// Appends to `out` (not cleared) the elements of every cell whose box meets `query`,
  /// touching included: a superset of the elements whose own boxes meet it, without
  /// duplicates, in pre-order (a cell's elements in insertion order, then children 0 to 3).
  void getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const;
  /// The box of child `i`: 0 the lower-left quarter, 1 lower-right, 2 upper-right,
  /// 3 upper-left. An index outside 0 to 3 is a programming error: it is reported on the
  /// host's error stream and ends the process with status 1.
  Rectangle<float> getChildBox(int i) const;
  /// Child `i`, created on first use; null when its box would equal this cell's own box,
  /// that is when the cell cannot be divided further.
  QuadTreeNode *getChild(int i);

  /// The sub-cells, each null until first needed.
  std::array<std::unique_ptr<QuadTreeNode>, 4> children;
  /// The elements stored in this cell, in insertion order.
  std::vector<TYPE> elements;
  /// The region this cell covers.
  Rectangle<float> box;
};

/// A quadtree laid out flat: its cells in pre-order, each with its box, its elements, its
/// children and where its sub-tree ends, so that a query walks contiguous arrays instead of
/// cells spread over the heap. It holds exactly the tree that inserting the same elements
/// one by one into a `QuadTreeNode` gives (the same cells, boxes and element order), and
/// its queries list what `QuadTreeNode::getElements` lists, in the same order.
///
/// `build` computes the tree without inserting one by one: the cell an element rests in
/// depends only on its box and the root box, so the elements are sorted into their cells
/// by a stable counting sort over the upper levels and a stable partition below them, on
/// several threads, into buffers that later builds reuse.
template <typename TYPE> class FlatQuadTree {
public:
  /// The index of no cell.
  static constexpr std::uint32_t noCell = 0xffffffffu;

  /// A tree without cells: queries find nothing.
  FlatQuadTree() = default;
  /// The tree `root` holds, laid out flat.
  explicit FlatQuadTree(const QuadTreeNode<TYPE> &root);
  /// Lays out `root` in place of the present tree, keeping the buffers.
  void assign(const QuadTreeNode<TYPE> &root);
  /// Replaces the present tree by the tree over `root` that inserting `items[i]` under
  /// `boxes[i]`, for i in increasing order, would give; `parallel` spreads the work over
  /// threads (one thread when empty), with the same tree either way. Afterwards
  /// `cellOfItem(i)` tells where item i rests.
  void build(const Rectangle<float> &root, std::span<const Rectangle<float>> boxes,
             std::span<const TYPE> items, const ParallelFor &parallel);
  /// As `QuadTreeNode::insert`: stores `element` under `box` in the deepest cell that holds
  /// it, making the cells on the way, and returns that cell; `noCell` for a point box, or
  /// for a tree without cells. Queries then walk the cells by their children, a little
  /// slower, until the next `build` or `assign`.
  std::uint32_t insert(const Rectangle<float> &box, const TYPE &element);

  /// Appends to `out` (not cleared) what `QuadTreeNode::getElements` appends on the tree
  /// this one holds.
  void getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const;
  /// Calls `visit(element)` for each element `getElements` would append, in its order,
  /// without gathering them first.
  template <typename Visit>
  void forEachElement(const Rectangle<float> &query, Visit &&visit) const {
    forEachRun(query, [&visit](const TYPE *first, const TYPE *last) {
      for (; first != last; ++first)
        visit(*first);
    });
  }

  /// Calls `run(first, last)` for each run of consecutive elements `getElements` would
  /// append, in its order: a caller that filters them loops over arrays, not calls.
  template <typename Run> void forEachRun(const Rectangle<float> &query, Run &&run) const;

  /// Eight elements with the boxes of the cells they rest in, as `elementsAmong` reads
  /// them: each coordinate of the eight boxes side by side, so that they are tested at
  /// once. A lane without an element has a box that meets no query of finite sides.
  struct NearBlock {
    std::array<float, 8> minX, minY, maxX, maxY;
    std::array<TYPE, 8> elements;
  };
  /// Appends to `out` (not cleared), eight to a block, the elements of every cell whose
  /// box meets `around`, each with its cell's box, in the order of `forEachRun`, and
  /// returns true, when they are at most `most`. Returns false, appending nothing, when
  /// they are more, or when the cells are not nested or elements were inserted since the
  /// layout: then only `forEachRun` answers.
  bool getElementsNear(const Rectangle<float> &around, std::size_t most,
                       std::vector<NearBlock> &out) const;
  /// Writes to `out[0, k)` the elements of `near` whose cell box meets `query`, in their
  /// order, and returns k; `out` has room for eight elements per block. Where `near` is
  /// what `getElementsNear` gave for a box holding `query` (its sides no further in, none
  /// a NaN), these are the elements `forEachRun(query, ...)` gives, in its order: a cell
  /// that meets `query` meets that box. Queries close together may so share one list,
  /// each testing it eight elements at a time, without a branch, instead of walking the
  /// tree. Only elements of id `fromId` or more are written, for a caller that keeps no
  /// others: the same test drops them.
  static std::size_t elementsAmong(std::span<const NearBlock> near, const Rectangle<float> &query,
                                   TYPE *out, std::uint32_t fromId = 0);

  /// The number of cells; the root is cell 0.
  std::size_t cellCount() const { return cells_.size(); }
  /// The region cell `c` covers.
  const Rectangle<float> &box(std::uint32_t c) const { return cells_[c].box; }
  /// Child `i` (0 to 3, as `QuadTreeNode::getChildBox` numbers them) of cell `c`, or
  /// `noCell` when the tree has none there.
  std::uint32_t child(std::uint32_t c, int i) const {
    return links_[c].children[static_cast<std::size_t>(i)];
  }
  /// The elements stored in cell `c`, in insertion order.
  std::vector<TYPE> elementsOf(std::uint32_t c) const;
  /// The cell item `i` of the last `build` rests in; `noCell` for a point box.
  std::uint32_t cellOfItem(std::size_t i) const { return cellOfItem_[i]; }

private:
  // What a query reads of a cell, apart from what it seldom needs (`Links`).
  struct Cell {
    Rectangle<float> box;
    // This cell's elements are elements_[firstElement, lastElement), then those inserted
    // since the layout (`Links`).
    std::uint32_t firstElement;
    std::uint32_t lastElement;
    // One past the last cell of this cell's sub-tree, while `inserted_` is empty.
    std::uint32_t subtreeEnd;
  };
  struct Links {
    std::array<std::uint32_t, 4> children{noCell, noCell, noCell, noCell};
    // The first and last of this cell's inserted elements in `inserted_`; `noCell`: none.
    std::uint32_t firstInserted = noCell;
    std::uint32_t lastInserted = noCell;
  };
  struct Inserted {
    TYPE element;
    std::uint32_t next;
  };
  // What one sub-tree below the upper levels lays out, with cell indexes of its own; on
  // cache lines of its own, as the threads lay out neighbouring sub-trees at once.
  struct alignas(64) Subtree {
    std::vector<Cell> cells;
    std::vector<Links> links;
    // The range being partitioned: where each element goes, and the ids in their new order.
    std::vector<std::uint8_t> where;
    std::vector<std::uint32_t> scratch;
    std::uint32_t offset = 0;
  };

  std::uint32_t add(const QuadTreeNode<TYPE> &cell);
  void clear();
  // Lays out the sub-tree of the cell over `box` whose elements are the items
  // order_[first, last), in their order, partitioning that range in place; returns the
  // cell's index in `into`.
  std::uint32_t layOut(const Rectangle<float> &box, std::uint32_t first, std::uint32_t last,
                       Subtree &into);
  // Lays out the upper cell `slot` at `level` over `box` into `upper_` at index `next`,
  // and places the sub-trees below it at their offsets, moving `next` past its sub-tree;
  // returns its index.
  std::uint32_t layOutUpper(std::size_t slot, int level, const Rectangle<float> &box,
                            std::uint32_t &next);
  template <typename Run>
  void forEachRunByChildren(std::uint32_t c, const Rectangle<float> &query, Run &run) const;
  static bool isInside(const Rectangle<float> &inner, const Rectangle<float> &outer) {
    return outer.contains(inner.min) && outer.contains(inner.max);
  }
  // A query's two tests of a cell's box, `intersects` and `isInside`, each with its four
  // or eight comparisons made at once in packed floats where the processor has them, and
  // a single branch; the same answers for every box, NaN corners included.
  class QueryBox {
  public:
    explicit QueryBox(const Rectangle<float> &query) {
#if defined(__SSE2__)
      // A box misses the query where min > query.max, or -max > -query.min.
      missBound_ = _mm_setr_ps(query.max.x, query.max.y, -query.min.x, -query.min.y);
      lowest_ = _mm_setr_ps(query.min.x, query.min.y, query.min.x, query.min.y);
      highest_ = _mm_setr_ps(query.max.x, query.max.y, query.max.x, query.max.y);
#else
      query_ = query;
#endif
    }
    // `box.intersects(query)`.
    bool meets(const Rectangle<float> &box) const {
#if defined(__SSE2__)
      const __m128 corners = load(box);
      const __m128 flipped = _mm_xor_ps(corners, _mm_setr_ps(0.f, 0.f, -0.f, -0.f));
      return _mm_movemask_ps(_mm_cmpgt_ps(flipped, missBound_)) == 0;
#else
      return box.intersects(query_);
#endif
    }
    // `isInside(box, query)`.
    bool holds(const Rectangle<float> &box) const {
#if defined(__SSE2__)
      const __m128 corners = load(box);
      return _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(corners, lowest_),
                                        _mm_cmple_ps(corners, highest_))) == 0xf;
#else
      return isInside(box, query_);
#endif
    }

  private:
#if defined(__SSE2__)
    static __m128 load(const Rectangle<float> &box) {
      static_assert(sizeof(Rectangle<float>) == 4 * sizeof(float));
      return _mm_loadu_ps(&box.min.x);
    }
    __m128 missBound_, lowest_, highest_;
#else
    Rectangle<float> query_;
#endif
  };

  // A cell as the walk of a nested tree reads it, with the sub-tree's elements and its end
  // among the walk's cells.
  struct WalkCell {
    Rectangle<float> box;
    std::uint32_t firstElement;
    std::uint32_t lastElement;
    // The end of the elements of this cell's sub-tree.
    std::uint32_t subtreeLastElement;
    std::uint32_t subtreeEnd;
  };
  // Lays out `walk_` from `cells_` and `links_`, spread over threads by `parallel`.
  void layOutWalk(const ParallelFor &parallel);

  std::vector<Cell> cells_;
  std::vector<Links> links_;
  // While the tree is nested: its cells in pre-order, less those without elements that
  // have one child. Such a cell meets a query whenever its child does, its child's box
  // lying inside its own, so that its test decides nothing its child's does not.
  std::vector<WalkCell> walk_;
  // By cell, and by chunk of cells: how many cells before it the walk keeps.
  std::vector<std::uint32_t> walkRank_, walkChunkKept_;
  std::vector<TYPE> elements_;
  // Elements inserted since the last layout, each cell's chained in insertion order.
  std::vector<Inserted> inserted_;
  // True when every cell's box lies inside its parent's, so that a query may take the
  // whole sub-tree of a cell inside it at once.
  bool nested_ = false;

  // Buffers of `build`, kept for the next one; the boxes it was given, while it runs.
  std::span<const Rectangle<float>> boxes_;
  std::vector<std::uint32_t> cellOfItem_;
  // The items in the order of the elements, point boxes left out.
  std::vector<std::uint32_t> order_;
  // By item: its upper slot.
  std::vector<std::uint16_t> slotOfItem_;
  // By chunk of items and slot: how many items; then where the chunk's first goes.
  std::vector<std::uint32_t> slotCounts_;
  // Where each slot's items begin in `order_`, and the end of the last.
  std::vector<std::uint32_t> slotBegin_;
  // By slot of the lowest upper level.
  std::vector<Subtree> subtrees_;
  // The upper cells of a build, each with its index in `cells_`.
  struct UpperCell {
    std::uint32_t at;
    Cell cell;
    Links links;
  };
  std::vector<UpperCell> upper_;
};

template <typename TYPE>
template <typename Run>
void FlatQuadTree<TYPE>::forEachRun(const Rectangle<float> &query, Run &&run) const {
  if (!inserted_.empty()) {
    if (!cells_.empty()) forEachRunByChildren(0, query, run);
    return;
  }
  const TYPE *elements = elements_.data();
  const QueryBox test(query);
  if (nested_) {
    // Pre-order over the walk's cells: a cell that misses the query skips its sub-tree,
    // whose boxes lie inside it. A cell inside the query gives its whole sub-tree, every
    // cell of which meets the query, and whose elements lie together.
    const WalkCell *cells = walk_.data();
    const std::size_t end = walk_.size();
    std::size_t at = 0;
    while (at < end) {
      const WalkCell &cell = cells[at];
      if (!test.meets(cell.box)) {
        at = cell.subtreeEnd;
        continue;
      }
      if (cell.subtreeEnd > at + 1 && test.holds(cell.box)) {
        if (cell.subtreeLastElement > cell.firstElement)
          run(elements + cell.firstElement, elements + cell.subtreeLastElement);
        at = cell.subtreeEnd;
        continue;
      }
      if (cell.lastElement > cell.firstElement)
        run(elements + cell.firstElement, elements + cell.lastElement);
      ++at;
    }
    return;
  }
  // Pre-order over every cell, a cell that misses the query skipping its sub-tree.
  const std::size_t end = cells_.size();
  std::size_t at = 0;
  while (at < end) {
    const Cell &cell = cells_[at];
    if (!test.meets(cell.box)) {
      at = cell.subtreeEnd;
      continue;
    }
    if (cell.lastElement > cell.firstElement)
      run(elements + cell.firstElement, elements + cell.lastElement);
    ++at;
  }
}

template <typename TYPE>
template <typename Run>
void FlatQuadTree<TYPE>::forEachRunByChildren(std::uint32_t c, const Rectangle<float> &query,
                                              Run &run) const {
  const Cell &cell = cells_[c];
  if (!cell.box.intersects(query)) return;
  if (cell.lastElement > cell.firstElement)
    run(elements_.data() + cell.firstElement, elements_.data() + cell.lastElement);
  for (std::uint32_t i = links_[c].firstInserted; i != noCell; i = inserted_[i].next)
    run(&inserted_[i].element, &inserted_[i].element + 1);
  for (std::uint32_t child : links_[c].children)
    if (child != noCell) forEachRunByChildren(child, query, run);
}

extern template class QuadTreeNode<node>;
extern template class QuadTreeNode<edge>;
extern template class FlatQuadTree<node>;
extern template class FlatQuadTree<edge>;

} // namespace grv
