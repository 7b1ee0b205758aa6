#pragma once

#include "StepThreads.h"

#include <orvane/QuadTreeNode.h>

#include <grevel/Elements.h>
#include <grevel/Vector.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

/// The nodes of the node tree near groups of nodes that lie close together, for the force
/// step's node queries. Each group lists, with their cells' boxes, the elements of every
/// cell that meets the smallest box holding its nodes' query boxes; the query of one of
/// its nodes then tests them eight at a time (`FlatQuadTree::elementsAmong`) instead of
/// walking the tree, and lists the same nodes in the same order.
///
/// The groups are runs of at least four nodes along a curve through the drawing, grown
/// while the box they share stays within twice the side of their own boxes, and whose
/// list stays short: nodes far apart, nodes so close together that each query lists many,
/// and boxes that are not finite get no group and walk the tree.
class NodeQueryGroups {
public:
  using Near = grv::FlatQuadTree<grv::node>::NearBlock;
  using BoxOf = std::function<grv::Rectangle<float>(grv::node)>;

  /// Groups the nodes of `order` for the queries `boxOf` gives, and lists what `tree` holds
  /// near each group, on `threads`; `idBound` is above every node id. Nothing is grouped
  /// when the tree cannot answer so (`FlatQuadTree::getElementsNear`).
  void build(const grv::FlatQuadTree<grv::node> &tree, std::span<const grv::node> order,
             std::size_t idBound, const BoxOf &boxOf, StepThreads &threads);

  /// What is listed near the group of `n`, or nothing when `n` has no group.
  std::optional<std::span<const Near>> of(grv::node n) const {
    const std::uint32_t g = groupOf_[n.id];
    if (g == noGroup) return std::nullopt;
    const Group &group = groups_[g];
    return std::span<const Near>(near_[group.thread].near.data() + group.first, group.count);
  }

private:
  static constexpr std::uint32_t noGroup = 0xffffffffu;
  struct Group {
    unsigned thread;
    std::uint32_t first, count;
  };
  // The lists of the groups one thread made, one after the other; on cache lines of their
  // own, as the threads fill them at once.
  struct alignas(64) Lists {
    std::vector<Near> near;
  };
  // By node id, the group; by the place of a group's first node in the order, the group.
  std::vector<std::uint32_t> groupOf_;
  std::vector<Group> groups_;
  std::vector<Lists> near_;
};
