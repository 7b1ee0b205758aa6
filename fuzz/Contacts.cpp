/*
 * Splits every edge into straight pieces between its source, bends and target, then looks for a
 * contact that is not a proper crossing. Pairs of pieces are tested first, then each node against
 * the pieces, and the first hit ends the search. The work grows with the square of the number of
 * pieces, so this suits small drawings.
 */
#include "Contacts.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <vector>

namespace grv::fuzz {

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;

struct Piece {
  Kernel::Segment_2 segment;
  edge owner;
};

Kernel::Point_2 pointOf(const Coord &c) { return {c.x, c.y}; }

} // namespace

bool hasImproperContacts(const Graph &graph, const LayoutProperty &layout) {
  std::vector<Piece> pieces;
  for (edge e : graph.edges()) {
    std::vector<Coord> points{layout.getNodeValue(graph.source(e))};
    for (const Coord &bend : layout.getEdgeValue(e))
      points.push_back(bend);
    points.push_back(layout.getNodeValue(graph.target(e)));
    // An edge with two bends has four points and so gives three pieces.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      pieces.push_back({{pointOf(points[i]), pointOf(points[i + 1])}, e});
  }
  const auto sharedNode = [&](edge a, edge b, const Kernel::Point_2 &p) {
    // A common node excuses a contact only at that node's own position; two edges from one node
    // that touch again elsewhere still count.
    for (node n : {graph.source(a), graph.target(a)})
      if ((n == graph.source(b) || n == graph.target(b)) && pointOf(layout.getNodeValue(n)) == p)
        return true;
    return false;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i)
    for (std::size_t j = i + 1; j < pieces.size(); ++j) {
      const Piece &a = pieces[i], &b = pieces[j];
      // Pieces of one edge are never compared, so an edge that meets itself is not reported.
      if (a.owner == b.owner || !CGAL::do_intersect(a.segment, b.segment)) continue;
      const auto meet = CGAL::intersection(a.segment, b.segment);
      const auto *p = meet ? boost::get<Kernel::Point_2>(&*meet) : nullptr;
      if (p == nullptr) return true; // an overlap
      const bool atAnEnd = *p == a.segment.source() || *p == a.segment.target() ||
                           *p == b.segment.source() || *p == b.segment.target();
      // A point inside both pieces is a proper crossing and passes.
      if (atAnEnd && !sharedNode(a.owner, b.owner, *p)) return true;
    }
  for (node n : graph.nodes()) {
    const Kernel::Point_2 p = pointOf(layout.getNodeValue(n));
    for (const Piece &piece : pieces)
      if (graph.source(piece.owner) != n && graph.target(piece.owner) != n &&
          piece.segment.has_on(p))
        return true;
  }
  return false;
}

} // namespace grv::fuzz
