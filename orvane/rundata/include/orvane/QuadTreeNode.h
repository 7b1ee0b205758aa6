#pragma once

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
  /// Inserts `items[i]` under `boxes[i]` for every i, giving the tree that inserting
  /// them one by one in that order gives, and sets `cells[i]` to the cell of element i
  /// (null for a point box). The upper cells are filled first; then the sub-trees below
  /// them, which no element shares, are filled by `parallel` (on one thread when empty).
  void insertAll(const std::vector<Rectangle<float>> &boxes, const std::vector<TYPE> &items,
                 std::vector<const QuadTreeNode *> &cells, const ParallelFor &parallel);
  /// Deletes every cell below this one, the sub-trees below the upper levels of
  /// `insertAll` by `parallel` (on one thread when empty).
  void releaseChildren(const ParallelFor &parallel);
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

/// A quadtree laid out flat for queries: its cells in pre-order, each with its box, its
/// elements and where its sub-tree ends, so that a query walks contiguous arrays instead of
/// cells spread over the heap, and gives exactly what `QuadTreeNode::getElements` gives, in
/// the same order. It is a snapshot of the tree it was made from.
template <typename TYPE> class FlatQuadTree {
public:
  FlatQuadTree() = default;
  explicit FlatQuadTree(const QuadTreeNode<TYPE> &root);
  /// Lays out `root` in place of the present tree, keeping the buffers.
  void assign(const QuadTreeNode<TYPE> &root);

  /// As `QuadTreeNode::getElements` on the tree it was made from.
  void getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const;

private:
  struct Cell {
    Rectangle<float> box;
    std::uint32_t firstElement;
    std::uint32_t lastElement;
    // One past the last cell of this cell's sub-tree.
    std::uint32_t subtreeEnd;
  };
  void add(const QuadTreeNode<TYPE> &cell);

  std::vector<Cell> cells_;
  std::vector<TYPE> elements_;
};

extern template class QuadTreeNode<node>;
extern template class QuadTreeNode<edge>;
extern template class FlatQuadTree<node>;
extern template class FlatQuadTree<edge>;

} // namespace grv
