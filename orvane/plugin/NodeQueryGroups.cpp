#include "NodeQueryGroups.h"

#include <algorithm>
#include <cmath>

namespace {

// Groups of at most this many nodes: a group's list is read once per node of it. A
// group's walk costs more than one query's, with its larger box and every element kept,
// so fewer nodes than the smallest walk apart.
constexpr std::size_t largestGroup = 32;
constexpr std::size_t smallestGroup = 4;
// A group keeps a list of at most this many elements per node of it, so that a run's
// lists take no more than a few hundred bytes per node, and walk the tree otherwise: where
// the nodes lie so close together that each query lists many, the walk costs little
// beside the pairs.
constexpr std::size_t mostPerNode = 32;

bool isFinite(const grv::Rectangle<float> &box) {
  return std::isfinite(box.min.x) && std::isfinite(box.min.y) && std::isfinite(box.max.x) &&
         std::isfinite(box.max.y);
}

double largerSide(const grv::Rectangle<float> &box) {
  return std::max(double(box.max.x) - double(box.min.x), double(box.max.y) - double(box.min.y));
}

grv::Rectangle<float> merged(const grv::Rectangle<float> &a, const grv::Rectangle<float> &b) {
  return {std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::max(a.max.x, b.max.x),
          std::max(a.max.y, b.max.y)};
}

} // namespace

void NodeQueryGroups::build(const grv::FlatQuadTree<grv::node> &tree,
                            std::span<const grv::node> order, std::size_t idBound,
                            const BoxOf &boxOf, StepThreads &threads) {
  groupOf_.assign(idBound, noGroup);
  groups_.resize(order.size());
  near_.resize(threads.count());
  for (Lists &lists : near_)
    lists.near.clear();
  threads.forChunks(order.size(), 1024, [&](std::size_t first, std::size_t last, unsigned thread) {
    std::vector<Near> &near = near_[thread].near;
    std::size_t i = first;
    while (i < last) {
      const grv::Rectangle<float> start = boxOf(order[i]);
      if (!isFinite(start)) {
        ++i;
        continue;
      }
      // The group grows while the box holding its nodes' boxes stays within twice their
      // larger side: beyond, its list would be much longer than what each query lists.
      grv::Rectangle<float> around = start;
      double side = largerSide(start);
      std::size_t end = i + 1;
      for (; end < last && end - i < largestGroup; ++end) {
        const grv::Rectangle<float> box = boxOf(order[end]);
        if (!isFinite(box)) break;
        const grv::Rectangle<float> grown = merged(around, box);
        const double grownSide = std::max(side, largerSide(box));
        if (!(largerSide(grown) <= 2 * grownSide)) break;
        around = grown;
        side = grownSide;
      }
      if (end - i >= smallestGroup) {
        const std::size_t before = near.size();
        if (tree.getElementsNear(around, mostPerNode * (end - i), near)) {
          groups_[i] = {thread, static_cast<std::uint32_t>(before),
                        static_cast<std::uint32_t>(near.size() - before)};
          for (std::size_t k = i; k < end; ++k)
            groupOf_[order[k].id] = static_cast<std::uint32_t>(i);
        }
      }
      i = end;
    }
  });
}
