#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

/// What the exact arrangement of a drawing says about its crossings and faces, for
/// telling whether a layout kept them. It is computed from the drawn polylines alone
/// (source, bends, target of every edge outside a crossable selection) with exact
/// arithmetic on the float coordinates, and shares nothing with the layout's own plane
/// geometry.
namespace drawings {

struct Topology {
  /// For every pair of edges (smaller id first) that crosses: at how many places. A place
  /// is a connected piece where the two polylines meet (a point, or a stretch where they
  /// overlap); it is a crossing when neither polyline ends there and one passes from one
  /// side of the other to the other side. Touching, overlapping without changing sides,
  /// and meeting at an end do not count.
  std::map<std::pair<std::uint32_t, std::uint32_t>, unsigned> crossings;
  /// For every edge whose polyline crosses itself: at how many points two of its segments
  /// that are not neighbours cross inside both.
  std::map<std::uint32_t, unsigned> selfCrossings;
  /// Every face of the arrangement as the sorted ids of the nodes on its border or lying
  /// alone inside it; a face without nodes is an empty list.
  std::multiset<std::vector<std::uint32_t>> faces;
};

/// The topology of `graph` drawn by `layout`, leaving out the edges `crossable` selects
/// (may be null).
Topology topologyOf(const grv::Graph &graph, const grv::LayoutProperty &layout,
                    const grv::BooleanProperty *crossable);

/// A readable account of how `after` differs from `before`; empty when they agree.
std::string topologyChanges(const Topology &before, const Topology &after);

} // namespace drawings
