#include <orvane/QuadTreeNode.h>

#include <grevel/Log.h>

#include <cstdlib>
#include <ostream>
#include <utility>

namespace grv {

namespace {

// The host's name of the element type, for the fatal report of a bad child index.
template <typename TYPE> const char *elementTypeName();
template <> const char *elementTypeName<node>() { return "grv::node"; }
template <> const char *elementTypeName<edge>() { return "grv::edge"; }

// The centre of a box, in float as the child boxes use it.
Vec2<float> centreOf(const Rectangle<float> &box) {
  return {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f};
}

// Both corners inside `outer`, borders included, in plain float comparisons.
bool isBoxInside(const Rectangle<float> &inner, const Rectangle<float> &outer) {
  return outer.contains(inner.min) && outer.contains(inner.max);
}

// The child of a cell over `cell` that an element of box `element` goes down into: the
// first child whose box holds it or equals it; -1 when it stays in the cell, because the
// cell cannot be divided (its centre meets a corner, or the child's box would be the
// cell's own) or no child holds it.
template <typename TYPE>
int childToDescend(const QuadTreeNode<TYPE> &cell, const Rectangle<float> &element) {
  const Rectangle<float> &box = cell.box;
  const Vec2<float> c = centreOf(box);
  if (areCornersEqual(c, box.min) || areCornersEqual(c, box.max)) return -1;
  // The boxes of `getChildBox`, in its order.
  const std::array<Rectangle<float>, 4> children{Rectangle<float>{box.min.x, box.min.y, c.x, c.y},
                                                 Rectangle<float>{c.x, box.min.y, box.max.x, c.y},
                                                 Rectangle<float>{c.x, c.y, box.max.x, box.max.y},
                                                 Rectangle<float>{box.min.x, c.y, c.x, box.max.y}};
  for (int i = 0; i < 4; ++i) {
    const Rectangle<float> &childBox = children[static_cast<std::size_t>(i)];
    if (isBoxInside(element, childBox) || areBoxesEqual(element, childBox))
      return areBoxesEqual(childBox, box) ? -1 : i;
  }
  return -1;
}

// How many levels the upper cells of `insertAll` span: 4^3 sub-trees below them.
constexpr int upperLevels = 3;

} // namespace

template <typename TYPE> QuadTreeNode<TYPE>::QuadTreeNode(const Rectangle<float> &b) : box(b) {}

template <typename TYPE> QuadTreeNode<TYPE>::~QuadTreeNode() {
  // Children go in index order, each with its whole sub-tree.
  for (auto &child : children)
    child.reset();
}

template <typename TYPE>
const QuadTreeNode<TYPE> *QuadTreeNode<TYPE>::insert(const Rectangle<float> &elementBox,
                                                     const TYPE &element) {
  // A point box is never stored: it would sink through every level down to where float
  // precision stops the division, and no neighbour query needs it.
  if (areCornersEqual(elementBox.min, elementBox.max)) return nullptr;
  QuadTreeNode *cell = this;
  for (int i = childToDescend(*cell, elementBox); i >= 0; i = childToDescend(*cell, elementBox))
    cell = cell->getChild(i);
  cell->elements.push_back(element);
  return cell;
}

template <typename TYPE>
void QuadTreeNode<TYPE>::insertAll(const std::vector<Rectangle<float>> &boxes,
                                   const std::vector<TYPE> &items,
                                   std::vector<const QuadTreeNode *> &cells,
                                   const ParallelFor &parallel) {
  const std::size_t count = items.size();
  cells.assign(count, nullptr);
  // The upper levels, in the order of the elements: each element either comes to rest
  // there or reaches a cell of the lowest upper level, whose sub-tree takes it below.
  // Those cells are told apart by their path from the root, a base-4 number.
  constexpr std::size_t lowestCells = std::size_t(1) << (2 * upperLevels);
  std::array<QuadTreeNode *, lowestCells> cellOfPath{};
  std::array<std::vector<std::size_t>, lowestCells> waitingOn;
  for (std::size_t k = 0; k < count; ++k) {
    const Rectangle<float> &elementBox = boxes[k];
    if (areCornersEqual(elementBox.min, elementBox.max)) continue;
    QuadTreeNode *cell = this;
    std::size_t path = 0;
    int level = 0;
    int i = childToDescend(*cell, elementBox);
    for (; i >= 0 && level < upperLevels; i = childToDescend(*cell, elementBox), ++level) {
      cell = cell->getChild(i);
      path = 4 * path + static_cast<std::size_t>(i);
    }
    if (i < 0) {
      cell->elements.push_back(items[k]);
      cells[k] = cell;
      continue;
    }
    cellOfPath[path] = cell;
    waitingOn[path].push_back(k);
  }
  std::vector<QuadTreeNode *> below;
  std::vector<const std::vector<std::size_t> *> waiting;
  for (std::size_t path = 0; path < lowestCells; ++path)
    if (cellOfPath[path] != nullptr) {
      below.push_back(cellOfPath[path]);
      waiting.push_back(&waitingOn[path]);
    }
  // Each sub-tree takes its elements in their order, as one by one insertion would.
  const auto fill = [&](std::size_t at) {
    for (std::size_t k : *waiting[at])
      cells[k] = below[at]->insert(boxes[k], items[k]);
  };
  if (parallel)
    parallel(below.size(), fill);
  else
    for (std::size_t at = 0; at < below.size(); ++at)
      fill(at);
}

template <typename TYPE> void QuadTreeNode<TYPE>::releaseChildren(const ParallelFor &parallel) {
  std::vector<std::unique_ptr<QuadTreeNode> *> lowest;
  std::vector<QuadTreeNode *> level{this};
  for (int depth = 0; depth < upperLevels; ++depth) {
    std::vector<QuadTreeNode *> next;
    for (QuadTreeNode *cell : level)
      for (auto &child : cell->children)
        if (child != nullptr) {
          next.push_back(child.get());
          if (depth + 1 == upperLevels) lowest.push_back(&child);
        }
    level = std::move(next);
  }
  const auto release = [&](std::size_t at) { lowest[at]->reset(); };
  if (parallel)
    parallel(lowest.size(), release);
  else
    for (std::size_t at = 0; at < lowest.size(); ++at)
      release(at);
  for (auto &child : children)
    child.reset();
}

template <typename TYPE>
void QuadTreeNode<TYPE>::getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const {
  // Boxes that touch meet.
  if (!box.intersects(query)) return;
  out.insert(out.end(), elements.begin(), elements.end());
  for (const auto &child : children)
    if (child != nullptr) child->getElements(query, out);
}

template <typename TYPE> Rectangle<float> QuadTreeNode<TYPE>::getChildBox(int i) const {
  const Vec2<float> c = centreOf(box);
  switch (static_cast<unsigned>(i)) {
  case 0:
    return {box.min.x, box.min.y, c.x, c.y};
  case 1:
    return {c.x, box.min.y, box.max.x, c.y};
  case 2:
    return {c.x, c.y, box.max.x, box.max.y};
  case 3:
    return {box.min.x, c.y, c.x, box.max.y};
  default:
    break;
  }
  // No caller passes another index; reaching this is a fault of the program itself.
  error() << "ERROR"
          << "Rectangle<float> grv::QuadTreeNode<" << elementTypeName<TYPE>()
          << ">::getChildBox(int) [TYPE = " << elementTypeName<TYPE>() << "]" << std::endl;
  std::exit(1);
}

template <typename TYPE> QuadTreeNode<TYPE> *QuadTreeNode<TYPE>::getChild(int i) {
  // The box comes first: it also rejects an index outside 0 to 3.
  const Rectangle<float> childBox = getChildBox(i);
  std::unique_ptr<QuadTreeNode> &child = children[static_cast<std::size_t>(i)];
  if (child != nullptr) return child.get();
  if (areBoxesEqual(childBox, box)) return nullptr;
  child = std::make_unique<QuadTreeNode>(childBox);
  return child.get();
}

template <typename TYPE> FlatQuadTree<TYPE>::FlatQuadTree(const QuadTreeNode<TYPE> &root) {
  add(root);
}

template <typename TYPE> void FlatQuadTree<TYPE>::assign(const QuadTreeNode<TYPE> &root) {
  cells_.clear();
  elements_.clear();
  add(root);
}

template <typename TYPE> void FlatQuadTree<TYPE>::add(const QuadTreeNode<TYPE> &cell) {
  const auto at = cells_.size();
  cells_.push_back({cell.box, static_cast<std::uint32_t>(elements_.size()),
                    static_cast<std::uint32_t>(elements_.size() + cell.elements.size()), 0});
  elements_.insert(elements_.end(), cell.elements.begin(), cell.elements.end());
  for (const auto &child : cell.children)
    if (child != nullptr) add(*child);
  cells_[at].subtreeEnd = static_cast<std::uint32_t>(cells_.size());
}

template <typename TYPE>
void FlatQuadTree<TYPE>::getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const {
  // Pre-order: a cell that misses the query skips its sub-tree, whose boxes lie inside it.
  std::size_t at = 0;
  while (at < cells_.size()) {
    const Cell &cell = cells_[at];
    if (!cell.box.intersects(query)) {
      at = cell.subtreeEnd;
      continue;
    }
    out.insert(out.end(), elements_.begin() + cell.firstElement,
               elements_.begin() + cell.lastElement);
    ++at;
  }
}

template class QuadTreeNode<node>;
template class QuadTreeNode<edge>;
template class FlatQuadTree<node>;
template class FlatQuadTree<edge>;

} // namespace grv
