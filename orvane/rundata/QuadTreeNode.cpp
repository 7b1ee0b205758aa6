#include <orvane/QuadTreeNode.h>

#include <grevel/Log.h>

#include <cstdlib>
#include <ostream>

namespace grv {

bool areCoordinatesEqual(float a, float b) {
  const double difference = static_cast<double>(a) - static_cast<double>(b);
  return difference >= -quadTreeTolerance && difference <= quadTreeTolerance;
}

bool areCornersEqual(const Vec2<float> &a, const Vec2<float> &b) {
  return areCoordinatesEqual(a.x, b.x) && areCoordinatesEqual(a.y, b.y);
}

bool areBoxesEqual(const Rectangle<float> &a, const Rectangle<float> &b) {
  return areCornersEqual(a.min, b.min) && areCornersEqual(a.max, b.max);
}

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
  for (;;) {
    const Vec2<float> centre = centreOf(cell->box);
    if (areCornersEqual(centre, cell->box.min) || areCornersEqual(centre, cell->box.max)) break;
    int fitting = -1;
    for (int i = 0; i < 4 && fitting < 0; ++i) {
      const Rectangle<float> childBox = cell->getChildBox(i);
      if (areBoxesEqual(elementBox, childBox) || isBoxInside(elementBox, childBox)) fitting = i;
    }
    if (fitting < 0) break;
    QuadTreeNode *child = cell->getChild(fitting);
    if (child == nullptr) break;
    cell = child;
  }
  cell->elements.push_back(element);
  return cell;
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
