#include <orvane/QuadTreeNode.h>

#include <grevel/Log.h>
#include <orvane/CountingSort.h>
#include <orvane/PackedLanes.h>
#include <orvane/ProcessorFeatures.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// The box of child `i` (0 to 3) of a cell over `box` with centre `c`, as `getChildBox`
// gives it.
Rectangle<float> childBoxOf(const Rectangle<float> &box, const Vec2<float> &c, int i) {
  switch (i) {
  case 0:
    return {box.min.x, box.min.y, c.x, c.y};
  case 1:
    return {c.x, box.min.y, box.max.x, c.y};
  case 2:
    return {c.x, c.y, box.max.x, box.max.y};
  default:
    return {box.min.x, c.y, c.x, box.max.y};
  }
}

// True when every cell below a root over `root` lies inside its parent, borders included:
// so it does when the root's corners are in order and its coordinates finite and small
// enough that the sum of two does not overflow (the centre then lies between the corners).
bool areCellsNested(const Rectangle<float> &root) {
  constexpr float largest = 1e38f;
  const auto isSmall = [](float v) { return v >= -largest && v <= largest; };
  return isSmall(root.min.x) && isSmall(root.min.y) && isSmall(root.max.x) && isSmall(root.max.y) &&
         root.min.x <= root.max.x && root.min.y <= root.max.y;
}

// What the descent needs of a cell, whatever the element: whether it can be divided (its
// centre meets neither corner), the boxes of its children, and which of those would be
// the cell's own box.
struct Division {
  Rectangle<float> box;
  Vec2<float> centre;
  bool divisible;
  std::array<Rectangle<float>, 4> children;
  std::array<bool, 4> isOwnBox;
};

Division divide(const Rectangle<float> &box) {
  Division d{};
  const Vec2<float> c = centreOf(box);
  d.box = box;
  d.centre = c;
  d.divisible = !(areCornersEqual(c, box.min) || areCornersEqual(c, box.max));
  for (int i = 0; i < 4; ++i) {
    const auto at = static_cast<std::size_t>(i);
    d.children[at] = childBoxOf(box, c, i);
    d.isOwnBox[at] = areBoxesEqual(d.children[at], box);
  }
  return d;
}

// The child of a cell divided as `d` that an element of box `element` goes down into: the
// first child whose box holds it or equals it; -1 when it stays in the cell, because the
// cell cannot be divided (its centre meets a corner, or the child's box would be the
// cell's own) or no child holds it. It reads nothing but the two boxes: where an element
// rests depends only on its box and the root's, which lets `FlatQuadTree::build` sort the
// elements into their cells instead of inserting them one by one.
int childToDescend(const Division &d, const Rectangle<float> &element) {
  if (!d.divisible) return -1;
  // A child holds the element when both its corners lie in the child's ranges on both
  // axes: the four children share two ranges on each axis, tested once here.
  const auto within = [](float a, float b, float lo, float hi) {
    return a >= lo && a <= hi && b >= lo && b <= hi;
  };
  const Rectangle<float> &e = element;
  const bool left = within(e.min.x, e.max.x, d.box.min.x, d.centre.x);
  const bool right = within(e.min.x, e.max.x, d.centre.x, d.box.max.x);
  const bool lower = within(e.min.y, e.max.y, d.box.min.y, d.centre.y);
  const bool upper = within(e.min.y, e.max.y, d.centre.y, d.box.max.y);
  const std::array<bool, 4> holds{left && lower, right && lower, right && upper, left && upper};
  for (std::size_t i = 0; i < 4; ++i)
    if (holds[i] || areBoxesEqual(element, d.children[i]))
      return d.isOwnBox[i] ? -1 : static_cast<int>(i);
  return -1;
}

int childToDescend(const Rectangle<float> &box, const Rectangle<float> &element) {
  return childToDescend(divide(box), element);
}

// How many levels the upper cells of `FlatQuadTree::build` span: 4^4 sub-trees below
// them, so that many threads share them out evenly even where the elements are uneven.
constexpr int upperLevels = 4;
// The upper cells, numbered in the pre-order of the full tree of `upperLevels` levels
// below the root: a cell at level l (the root at 0) heads `slotsBelow[l]` slots, itself
// included, so that its child i is slot + 1 + i * slotsBelow[l + 1].
constexpr std::array<std::size_t, upperLevels + 1> slotsBelow{341, 85, 21, 5, 1};
constexpr std::size_t upperSlots = slotsBelow[0];
// The slot of a point box, which is not stored.
constexpr std::uint16_t noSlot = 0xffff;
static_assert(upperSlots < noSlot);
// Items per chunk of the counting sort and of the copies.
constexpr std::size_t sortChunk = 1024;

// Runs `task(i)` for every i below `count`, by `parallel` when it is set.
void forEach(const ParallelFor &parallel, std::size_t count,
             const std::function<void(std::size_t)> &task) {
  if (parallel && count > 1) {
    parallel(count, task);
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    task(i);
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
  for (int i = childToDescend(cell->box, elementBox); i >= 0;
       i = childToDescend(cell->box, elementBox))
    cell = cell->getChild(i);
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
  if (i >= 0 && i <= 3) return childBoxOf(box, centreOf(box), i);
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
  nested_ = areCellsNested(root.box);
  layOutWalk({});
}

template <typename TYPE> void FlatQuadTree<TYPE>::clear() {
  cells_.clear();
  links_.clear();
  walk_.clear();
  elements_.clear();
  inserted_.clear();
  cellOfItem_.clear();
}

template <typename TYPE> void FlatQuadTree<TYPE>::assign(const QuadTreeNode<TYPE> &root) {
  clear();
  add(root);
  nested_ = areCellsNested(root.box);
  layOutWalk({});
}

template <typename TYPE> void FlatQuadTree<TYPE>::layOutWalk(const ParallelFor &parallel) {
  if (!nested_) {
    walk_.clear();
    return;
  }
  const std::size_t count = cells_.size();
  const std::size_t chunks = (count + sortChunk - 1) / sortChunk;
  const auto isKept = [this](std::size_t c) {
    const Cell &cell = cells_[c];
    const auto children =
        std::count_if(links_[c].children.begin(), links_[c].children.end(),
                      [](std::uint32_t child) { return child != noCell; });
    return cell.lastElement > cell.firstElement || children != 1;
  };
  // By cell: how many cells before it the walk keeps; counted by chunk, then in place.
  walkRank_.resize(count + 1);
  walkChunkKept_.assign(chunks + 1, 0);
  forEach(parallel, chunks, [&](std::size_t chunk) {
    std::uint32_t kept = 0;
    for (std::size_t c = chunk * sortChunk; c < std::min(count, (chunk + 1) * sortChunk); ++c)
      kept += isKept(c) ? 1 : 0;
    walkChunkKept_[chunk + 1] = kept;
  });
  for (std::size_t chunk = 0; chunk < chunks; ++chunk)
    walkChunkKept_[chunk + 1] += walkChunkKept_[chunk];
  forEach(parallel, chunks, [&](std::size_t chunk) {
    std::uint32_t kept = walkChunkKept_[chunk];
    for (std::size_t c = chunk * sortChunk; c < std::min(count, (chunk + 1) * sortChunk); ++c) {
      walkRank_[c] = kept;
      kept += isKept(c) ? 1 : 0;
    }
  });
  walkRank_[count] = walkChunkKept_[chunks];
  walk_.resize(walkRank_[count]);
  forEach(parallel, chunks, [&](std::size_t chunk) {
    for (std::size_t c = chunk * sortChunk; c < std::min(count, (chunk + 1) * sortChunk); ++c) {
      if (walkRank_[c + 1] == walkRank_[c]) continue;
      const Cell &cell = cells_[c];
      // A sub-tree's elements run up to those of the first cell after it.
      const std::uint32_t subtreeLast = cell.subtreeEnd < count
                                            ? cells_[cell.subtreeEnd].firstElement
                                            : static_cast<std::uint32_t>(elements_.size());
      walk_[walkRank_[c]] = {cell.box, cell.firstElement, cell.lastElement, subtreeLast,
                             walkRank_[cell.subtreeEnd]};
    }
  });
}

template <typename TYPE> std::uint32_t FlatQuadTree<TYPE>::add(const QuadTreeNode<TYPE> &cell) {
  const auto at = static_cast<std::uint32_t>(cells_.size());
  cells_.push_back({cell.box, static_cast<std::uint32_t>(elements_.size()),
                    static_cast<std::uint32_t>(elements_.size() + cell.elements.size()), 0});
  links_.emplace_back();
  elements_.insert(elements_.end(), cell.elements.begin(), cell.elements.end());
  for (std::size_t i = 0; i < 4; ++i)
    if (cell.children[i] != nullptr) {
      const std::uint32_t child = add(*cell.children[i]);
      links_[at].children[i] = child;
    }
  cells_[at].subtreeEnd = static_cast<std::uint32_t>(cells_.size());
  return at;
}

template <typename TYPE>
void FlatQuadTree<TYPE>::build(const Rectangle<float> &root,
                               std::span<const Rectangle<float>> boxes, std::span<const TYPE> items,
                               const ParallelFor &parallel) {
  // The tables are resized rather than cleared, and every entry written anew: cleared,
  // they would be filled with defaults on this thread at every build, while the threads
  // wait.
  inserted_.clear();
  nested_ = areCellsNested(root);
  boxes_ = boxes;

  const std::size_t count = items.size();
  const std::size_t chunks = (count + sortChunk - 1) / sortChunk;
  slotOfItem_.resize(count);
  slotCounts_.assign(chunks * upperSlots, 0);

  // The boxes of the upper cells, as the descent computes them, and their divisions.
  std::array<Rectangle<float>, upperSlots> slotBox{};
  std::array<Division, upperSlots> slotDivision{};
  const std::function<void(std::size_t, int, const Rectangle<float> &)> boxesBelow =
      [&](std::size_t slot, int level, const Rectangle<float> &box) {
        slotBox[slot] = box;
        slotDivision[slot] = divide(box);
        if (level == upperLevels) return;
        const Vec2<float> c = centreOf(box);
        for (int i = 0; i < 4; ++i)
          boxesBelow(slot + 1 + static_cast<std::size_t>(i) * slotsBelow[level + 1], level + 1,
                     childBoxOf(box, c, i));
      };
  boxesBelow(0, 0, root);

  // Each item's upper slot: the upper cell it rests in, or the cell of the lowest upper
  // level whose sub-tree takes it.
  forEach(parallel, chunks, [&](std::size_t chunk) {
    std::uint32_t *counts = slotCounts_.data() + chunk * upperSlots;
    const std::size_t end = std::min(count, (chunk + 1) * sortChunk);
    for (std::size_t k = chunk * sortChunk; k < end; ++k) {
      const Rectangle<float> &element = boxes[k];
      if (areCornersEqual(element.min, element.max)) {
        slotOfItem_[k] = noSlot;
        continue;
      }
      std::size_t slot = 0;
      for (int level = 0; level < upperLevels; ++level) {
        const int i = childToDescend(slotDivision[slot], element);
        if (i < 0) break;
        slot += 1 + static_cast<std::size_t>(i) * slotsBelow[level + 1];
      }
      slotOfItem_[k] = static_cast<std::uint16_t>(slot);
      ++counts[slot];
    }
  });
  // A stable counting sort by slot: the slots are in pre-order, so the items come out in
  // the order of the elements of the finished tree, except below the upper levels.
  placeByGroupAndPart(slotCounts_, chunks, upperSlots, slotBegin_);
  const std::uint32_t placed = slotBegin_[upperSlots];
  order_.resize(placed);
  forEach(parallel, chunks, [&](std::size_t chunk) {
    std::uint32_t *next = slotCounts_.data() + chunk * upperSlots;
    const std::size_t end = std::min(count, (chunk + 1) * sortChunk);
    for (std::size_t k = chunk * sortChunk; k < end; ++k)
      if (slotOfItem_[k] != noSlot) order_[next[slotOfItem_[k]]++] = static_cast<std::uint32_t>(k);
  });

  // The sub-trees below the upper levels share no element: each is laid out on its own.
  subtrees_.resize(upperSlots);
  std::vector<std::size_t> lowest;
  const std::function<void(std::size_t, int)> collectLowest = [&](std::size_t slot, int level) {
    if (level == upperLevels) {
      if (slotBegin_[slot + 1] > slotBegin_[slot]) lowest.push_back(slot);
      return;
    }
    for (std::size_t i = 0; i < 4; ++i)
      collectLowest(slot + 1 + i * slotsBelow[static_cast<std::size_t>(level) + 1], level + 1);
  };
  collectLowest(0, 0);
  forEach(parallel, lowest.size(), [&](std::size_t at) {
    const std::size_t slot = lowest[at];
    Subtree &subtree = subtrees_[slot];
    subtree.cells.clear();
    subtree.links.clear();
    layOut(slotBox[slot], slotBegin_[slot], slotBegin_[slot + 1], subtree);
  });

  upper_.clear();
  std::uint32_t cellCount = 0;
  layOutUpper(0, 0, root, cellCount);
  cells_.resize(cellCount);
  links_.resize(cellCount);
  for (const UpperCell &upper : upper_) {
    cells_[upper.at] = upper.cell;
    links_[upper.at] = upper.links;
  }
  forEach(parallel, lowest.size(), [&](std::size_t at) {
    const Subtree &subtree = subtrees_[lowest[at]];
    const std::uint32_t offset = subtree.offset;
    for (std::size_t j = 0; j < subtree.cells.size(); ++j) {
      Cell cell = subtree.cells[j];
      cell.subtreeEnd += offset;
      cells_[offset + j] = cell;
      Links links = subtree.links[j];
      for (std::uint32_t &child : links.children)
        if (child != noCell) child += offset;
      links_[offset + j] = links;
    }
  });

  elements_.resize(order_.size());
  cellOfItem_.resize(count);
  forEach(parallel, chunks, [&](std::size_t chunk) {
    std::fill(cellOfItem_.begin() + static_cast<std::ptrdiff_t>(chunk * sortChunk),
              cellOfItem_.begin() + static_cast<std::ptrdiff_t>(std::min(count, (chunk + 1) * sortChunk)),
              noCell);
  });
  const std::size_t elementChunks = (order_.size() + sortChunk - 1) / sortChunk;
  forEach(parallel, elementChunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(order_.size(), (chunk + 1) * sortChunk);
    for (std::size_t p = chunk * sortChunk; p < end; ++p)
      elements_[p] = items[order_[p]];
  });
  const std::size_t cellChunks = (cells_.size() + sortChunk - 1) / sortChunk;
  forEach(parallel, cellChunks, [&](std::size_t chunk) {
    const std::size_t end = std::min(cells_.size(), (chunk + 1) * sortChunk);
    for (std::size_t c = chunk * sortChunk; c < end; ++c)
      for (std::uint32_t p = cells_[c].firstElement; p < cells_[c].lastElement; ++p)
        cellOfItem_[order_[p]] = static_cast<std::uint32_t>(c);
  });
  layOutWalk(parallel);
  boxes_ = {};
}

template <typename TYPE>
std::uint32_t FlatQuadTree<TYPE>::layOut(const Rectangle<float> &box, std::uint32_t first,
                                         std::uint32_t last, Subtree &into) {
  const auto at = static_cast<std::uint32_t>(into.cells.size());
  into.cells.push_back({box, first, last, 0});
  into.links.emplace_back();
  const Division division = divide(box);
  if (!division.divisible) {
    into.cells[at].subtreeEnd = at + 1;
    return at;
  }
  // Where each element goes: 0 stays here, 1 + i down into child i.
  std::array<std::uint32_t, 5> counts{};
  into.where.resize(last - first);
  for (std::uint32_t p = first; p < last; ++p) {
    const auto where = static_cast<std::uint8_t>(childToDescend(division, boxes_[order_[p]]) + 1);
    into.where[p - first] = where;
    ++counts[where];
  }
  if (counts[0] == last - first) {
    into.cells[at].subtreeEnd = at + 1;
    return at;
  }
  // A stable partition: this cell's elements, then each child's, each in their order.
  std::array<std::uint32_t, 5> next{};
  for (std::size_t j = 1; j < 5; ++j)
    next[j] = next[j - 1] + counts[j - 1];
  into.scratch.resize(last - first);
  for (std::uint32_t p = first; p < last; ++p)
    into.scratch[next[into.where[p - first]]++] = order_[p];
  std::copy(into.scratch.begin(), into.scratch.begin() + (last - first), order_.begin() + first);
  into.cells[at].lastElement = first + counts[0];
  std::uint32_t begin = first + counts[0];
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t n = counts[static_cast<std::size_t>(i) + 1];
    if (n == 0) continue;
    const std::uint32_t child =
        layOut(division.children[static_cast<std::size_t>(i)], begin, begin + n, into);
    into.links[at].children[static_cast<std::size_t>(i)] = child;
    begin += n;
  }
  into.cells[at].subtreeEnd = static_cast<std::uint32_t>(into.cells.size());
  return at;
}

template <typename TYPE>
std::uint32_t FlatQuadTree<TYPE>::layOutUpper(std::size_t slot, int level,
                                              const Rectangle<float> &box, std::uint32_t &next) {
  const std::uint32_t at = next;
  if (level == upperLevels) {
    // Room for the sub-tree, which is copied in afterwards.
    Subtree &subtree = subtrees_[slot];
    subtree.offset = at;
    next += static_cast<std::uint32_t>(subtree.cells.size());
    return at;
  }
  ++next;
  const std::size_t own = upper_.size();
  upper_.push_back({at, {box, slotBegin_[slot], slotBegin_[slot + 1], 0}, {}});
  const Vec2<float> c = centreOf(box);
  const std::size_t below = slotsBelow[static_cast<std::size_t>(level) + 1];
  for (int i = 0; i < 4; ++i) {
    const std::size_t childSlot = slot + 1 + static_cast<std::size_t>(i) * below;
    // A cell exists where an element passed: its sub-tree holds one.
    if (slotBegin_[childSlot + below] == slotBegin_[childSlot]) continue;
    const std::uint32_t child = layOutUpper(childSlot, level + 1, childBoxOf(box, c, i), next);
    upper_[own].links.children[static_cast<std::size_t>(i)] = child;
  }
  upper_[own].cell.subtreeEnd = next;
  return at;
}

template <typename TYPE>
std::uint32_t FlatQuadTree<TYPE>::insert(const Rectangle<float> &elementBox, const TYPE &element) {
  if (cells_.empty() || areCornersEqual(elementBox.min, elementBox.max)) return noCell;
  std::uint32_t cell = 0;
  for (int i = childToDescend(cells_[cell].box, elementBox); i >= 0;
       i = childToDescend(cells_[cell].box, elementBox)) {
    std::uint32_t child = links_[cell].children[static_cast<std::size_t>(i)];
    if (child == noCell) {
      const Rectangle<float> &box = cells_[cell].box;
      child = static_cast<std::uint32_t>(cells_.size());
      cells_.push_back({childBoxOf(box, centreOf(box), i), 0, 0, child + 1});
      links_.emplace_back();
      links_[cell].children[static_cast<std::size_t>(i)] = child;
    }
    cell = child;
  }
  const auto at = static_cast<std::uint32_t>(inserted_.size());
  inserted_.push_back({element, noCell});
  Links &links = links_[cell];
  if (links.lastInserted == noCell)
    links.firstInserted = at;
  else
    inserted_[links.lastInserted].next = at;
  links.lastInserted = at;
  return cell;
}

template <typename TYPE>
void FlatQuadTree<TYPE>::getElements(const Rectangle<float> &query, std::vector<TYPE> &out) const {
  forEachRun(query,
             [&out](const TYPE *first, const TYPE *last) { out.insert(out.end(), first, last); });
}

template <typename TYPE>
bool FlatQuadTree<TYPE>::getElementsNear(const Rectangle<float> &around, std::size_t most,
                                         std::vector<NearBlock> &out) const {
  if (!nested_ || !inserted_.empty()) return false;
  const std::size_t before = out.size();
  std::size_t lane = 8;
  const auto take = [&](const Rectangle<float> &box, const TYPE &element) {
    if (lane == 8) {
      out.emplace_back();
      lane = 0;
    }
    NearBlock &block = out.back();
    block.minX[lane] = box.min.x;
    block.minY[lane] = box.min.y;
    block.maxX[lane] = box.max.x;
    block.maxY[lane] = box.max.y;
    block.elements[lane] = element;
    ++lane;
  };
  // The walk of `forEachRun`, keeping each element's cell box beside it.
  const QueryBox test(around);
  const WalkCell *cells = walk_.data();
  const std::size_t end = walk_.size();
  std::size_t at = 0;
  while (at < end) {
    const WalkCell &cell = cells[at];
    if (!test.meets(cell.box)) {
      at = cell.subtreeEnd;
      continue;
    }
    const std::size_t last =
        cell.subtreeEnd > at + 1 && test.holds(cell.box) ? cell.subtreeEnd : at + 1;
    for (; at < last; ++at)
      for (std::uint32_t i = cells[at].firstElement; i < cells[at].lastElement; ++i)
        take(cells[at].box, elements_[i]);
    if ((out.size() - before) * 8 - (8 - lane) > most) {
      out.resize(before);
      return false;
    }
  }
  // The lanes left over get a box beyond every finite query, on every side.
  constexpr float beyond = std::numeric_limits<float>::infinity();
  for (; lane < 8; ++lane) {
    NearBlock &block = out.back();
    block.minX[lane] = beyond;
    block.minY[lane] = beyond;
    block.maxX[lane] = -beyond;
    block.maxY[lane] = -beyond;
    block.elements[lane] = TYPE();
  }
  return true;
}

namespace {

// `box.intersects(query)` of the cell box of one lane, with the comparisons of
// `QueryBox::meets`: a NaN on either side decides nothing.
bool laneMeets(float minX, float minY, float maxX, float maxY, const Rectangle<float> &query) {
  return !(minX > query.max.x) & !(minY > query.max.y) & !(maxX < query.min.x) &
         !(maxY < query.min.y);
}

#if defined(__x86_64__)
// The lanes of a block that meet `query`, as `laneMeets` decides, eight at once; the
// elements are four-byte ids.
// `blocks` blocks from `first`, `stride` bytes apart, each eight minimum x, minimum y,
// maximum x and maximum y, then the eight ids; ids below `fromId` are dropped.
__attribute__((target("avx2"))) std::size_t
elementsAmongEightAtATime(const unsigned char *first, std::size_t blocks, std::size_t stride,
                          const Rectangle<float> &query, std::uint32_t fromId,
                          unsigned char *out) {
  const __m256 highX = _mm256_set1_ps(query.max.x), highY = _mm256_set1_ps(query.max.y);
  const __m256 lowX = _mm256_set1_ps(query.min.x), lowY = _mm256_set1_ps(query.min.y);
  // Unsigned ids compared as signed ones, both moved by 2^31.
  const __m256i signBit = _mm256_set1_epi32(std::int32_t(0x80000000u));
  const __m256i from = _mm256_xor_si256(_mm256_set1_epi32(std::int32_t(fromId)), signBit);
  std::size_t k = 0;
  for (const unsigned char *block = first; block != first + blocks * stride; block += stride) {
    const float *lanes = reinterpret_cast<const float *>(block);
    const __m256 miss =
        _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(_mm256_loadu_ps(lanes), highX, _CMP_GT_OQ),
                                  _mm256_cmp_ps(_mm256_loadu_ps(lanes + 8), highY, _CMP_GT_OQ)),
                     _mm256_or_ps(_mm256_cmp_ps(_mm256_loadu_ps(lanes + 16), lowX, _CMP_LT_OQ),
                                  _mm256_cmp_ps(_mm256_loadu_ps(lanes + 24), lowY, _CMP_LT_OQ)));
    const __m256i elements = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 128));
    const __m256i below = _mm256_cmpgt_epi32(from, _mm256_xor_si256(elements, signBit));
    const unsigned meets =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_or_ps(miss, _mm256_castsi256_ps(below)))) &
        0xffu;
    const __m256i kept = _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(packedLanes.lanes[meets].data())));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * k),
                        _mm256_permutevar8x32_epi32(elements, kept));
    k += static_cast<std::size_t>(std::popcount(meets));
  }
  return k;
}
#endif

} // namespace

template <typename TYPE>
std::size_t FlatQuadTree<TYPE>::elementsAmong(std::span<const NearBlock> near,
                                              const Rectangle<float> &query, TYPE *out,
                                              std::uint32_t fromId) {
#if defined(__x86_64__)
  static_assert(sizeof(TYPE) == 4 && offsetof(NearBlock, minY) == 32 &&
                offsetof(NearBlock, maxX) == 64 && offsetof(NearBlock, maxY) == 96 &&
                offsetof(NearBlock, elements) == 128 && sizeof(NearBlock) == 160);
  if (hasAvx2())
    return elementsAmongEightAtATime(reinterpret_cast<const unsigned char *>(near.data()),
                                     near.size(), sizeof(NearBlock), query, fromId,
                                     reinterpret_cast<unsigned char *>(out));
#endif
  std::size_t k = 0;
  for (const NearBlock &block : near)
    for (std::size_t lane = 0; lane < 8; ++lane) {
      out[k] = block.elements[lane];
      const bool kept =
          laneMeets(block.minX[lane], block.minY[lane], block.maxX[lane], block.maxY[lane],
                    query) &&
          block.elements[lane].id >= fromId;
      k += kept ? 1 : 0;
    }
  return k;
}

template <typename TYPE> std::vector<TYPE> FlatQuadTree<TYPE>::elementsOf(std::uint32_t c) const {
  std::vector<TYPE> out(elements_.begin() + cells_[c].firstElement,
                        elements_.begin() + cells_[c].lastElement);
  for (std::uint32_t i = links_[c].firstInserted; i != noCell; i = inserted_[i].next)
    out.push_back(inserted_[i].element);
  return out;
}

template class QuadTreeNode<node>;
template class QuadTreeNode<edge>;
template class FlatQuadTree<node>;
template class FlatQuadTree<edge>;

} // namespace grv
