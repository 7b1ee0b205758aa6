/*
 * Straightens polyline edges one bend at a time, working directly on the caller's points. Segments
 * and node boxes go into two uniform grids, which supply the candidates near the triangle formed
 * by a bend and its two neighbours. Exact orientation tests then decide whether crossings survive,
 * and rounded distances decide whether nodes keep their clearance. Each removal retires two
 * segments and adds a straight one, so later tests see the drawing as it stands. Passes over the
 * edges repeat until one removes nothing.
 */
#include "BendRemoval.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace grv::detail {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;

// The kernel stores its coordinates as doubles, so this conversion rounds nothing and the
// predicates see the caller's exact values.
Point cgal(const PlanePoint &p) { return Point(p.x, p.y); }

// The side of c from the line a-b: 1 to the left, -1 to the right, 0 on it. Exact.
int side(const PlanePoint &a, const PlanePoint &b, const PlanePoint &c) {
  switch (CGAL::orientation(cgal(a), cgal(b), cgal(c))) {
  case CGAL::LEFT_TURN:
    return 1;
  case CGAL::RIGHT_TURN:
    return -1;
  default:
    return 0;
  }
}

struct Box {
  double minX, minY, maxX, maxY;
  // Boxes are closed: two that share only a border or a corner still meet, so a mere touch reaches
  // the exact tests.
  bool meets(const Box &o) const {
    return minX <= o.maxX && o.minX <= maxX && minY <= o.maxY && o.minY <= maxY;
  }
  Box grown(double by) const { return {minX - by, minY - by, maxX + by, maxY + by}; }
};

Box boxOf(const PlanePoint &a, const PlanePoint &b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Box boxOf(const NodeBox &n) {
  return {n.centre.x - n.halfWidth, n.centre.y - n.halfHeight, n.centre.x + n.halfWidth,
          n.centre.y + n.halfHeight};
}

// The triangle p, d, q, not degenerate, with its sides taken counter-clockwise.
struct Triangle {
  PlanePoint p, d, q;
  int turn; // side(p, d, q): 1 or -1

  // Whether `w` lies in the closed triangle.
  bool holds(const PlanePoint &w) const {
    // Multiplying by `turn` makes inside positive for either orientation, and 0 (on a side) counts
    // as inside. With p (0,0), d (2,2), q (4,0) the turn is -1; for w (2,1) all three sides are
    // -1, so each product is 1 and w is held.
    return side(p, d, w) * turn >= 0 && side(d, q, w) * turn >= 0 && side(q, p, w) * turn >= 0;
  }
  // Whether `w` lies in the closed angle of the triangle at its corner `corner` (p or q).
  bool isInCornerAngle(const PlanePoint &corner, const PlanePoint &w) const {
    // Corners are told apart by position, which works because isNeedless rejects p == q before it
    // builds a triangle.
    if (corner == p) return side(p, d, w) * turn >= 0 && side(q, p, w) * turn >= 0;
    return side(d, q, w) * turn >= 0 && side(q, p, w) * turn >= 0;
  }
};

// How a segment and one side of the triangle meet.
enum class Contact { None, Proper, Other };

Contact contact(const PlanePoint &a, const PlanePoint &b, const PlanePoint &u,
                const PlanePoint &v) {
  const int s1 = side(a, b, u), s2 = side(a, b, v);
  const int s3 = side(u, v, a), s4 = side(u, v, b);
  // Each segment has its ends strictly on both sides of the other's line, so they meet in one
  // point interior to both.
  if (s1 * s2 < 0 && s3 * s4 < 0) return Contact::Proper;
  // Only a bounding-box test; it means "on the segment" because it is used below just for points
  // already found collinear with e-f.
  const auto within = [](const PlanePoint &x, const PlanePoint &e, const PlanePoint &f) {
    return std::min(e.x, f.x) <= x.x && x.x <= std::max(e.x, f.x) && std::min(e.y, f.y) <= x.y &&
           x.y <= std::max(e.y, f.y);
  };
  if ((s1 == 0 && within(u, a, b)) || (s2 == 0 && within(v, a, b)) ||
      (s3 == 0 && within(a, u, v)) || (s4 == 0 && within(b, u, v)))
    return Contact::Other;
  return Contact::None;
}

// Whether straightening the triangle keeps every crossing with segment u-v (not one of
// the two segments being replaced).
bool keepsCrossings(const Triangle &t, const PlanePoint &u, const PlanePoint &v) {
  // A zero-length segment has no direction to cross with, so it counts as a point that must stay
  // out of the triangle, except at p or q.
  if (u == v) return !t.holds(u) || u == t.p || u == t.q;
  for (const auto &[end, other] : {std::pair{u, v}, std::pair{v, u}}) {
    // The straightened edge would leave d, so a segment ending there would lose its contact.
    if (end == t.d) return false;
    // From a corner: the triangle is convex and lies in its angle at the corner, so a
    // segment leaving the corner outside that angle meets it nowhere else.
    if (end == t.p || end == t.q) return !t.isInCornerAngle(end, other);
  }
  // From here on u-v shares no corner with the triangle, and with both ends outside it can only
  // pass through or miss.
  if (t.holds(u) || t.holds(v)) return false;
  const Contact withPD = contact(t.p, t.d, u, v), withDQ = contact(t.d, t.q, u, v),
                withPQ = contact(t.p, t.q, u, v);
  if (withPD == Contact::Other || withDQ == Contact::Other || withPQ == Contact::Other)
    return false;
  // With p (0,0), d (2,2), q (4,0), the segment (1,-1)-(1,3) crosses p-d and p-q: 1 before, 1
  // after, so it is kept. The segment (0,1)-(4,1) crosses p-d and d-q but not p-q: 2 before, 0
  // after, so the bend stays.
  const int before = (withPD == Contact::Proper) + (withDQ == Contact::Proper);
  const int after = withPQ == Contact::Proper;
  return before == after;
}

double pointSegmentDistance(const PlanePoint &w, const PlanePoint &a, const PlanePoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // The projection of w on the line, as a fraction of a-b; clamping it next picks the nearer end
  // when it falls outside. A zero-length segment uses a.
  double t = length2 > 0 ? ((w.x - a.x) * dx + (w.y - a.y) * dy) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(w.x - (a.x + t * dx), w.y - (a.y + t * dy));
}

// The gap between a node's box and a segment: 0 when they meet. Not exact; it measures a
// clearance, not a crossing.
double gap(const NodeBox &n, const PlanePoint &a, const PlanePoint &b) {
  const Box box = boxOf(n);
  const PlanePoint corners[4] = {
      {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
  const auto inside = [&](const PlanePoint &w) {
    return box.minX <= w.x && w.x <= box.maxX && box.minY <= w.y && w.y <= box.maxY;
  };
  if (inside(a) || inside(b)) return 0;
  for (int i = 0; i < 4; ++i)
    if (contact(a, b, corners[i], corners[(i + 1) % 4]) != Contact::None) return 0;
  // The two are now disjoint, so the smallest distance is reached at a corner of the box or at an
  // end of the segment; both kinds are tried.
  double best = std::numeric_limits<double>::max();
  for (const PlanePoint &c : corners)
    best = std::min(best, pointSegmentDistance(c, a, b));
  for (const PlanePoint &end : {a, b})
    for (int i = 0; i < 4; ++i)
      best = std::min(best, pointSegmentDistance(end, corners[i], corners[(i + 1) % 4]));
  return best;
}

// A uniform grid of boxes, for the searches around each triangle.
class BoxGrid {
public:
  explicit BoxGrid(double cell) : cell_(cell > 0 && std::isfinite(cell) ? cell : 1) {}

  // A box covering more than 4096 cells is put in a list that every query reads, which spares
  // filling all those cells.
  void insert(std::uint32_t id, const Box &box) {
    const auto [x0, y0, x1, y1] = cells(box);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4096) {
      large_.push_back(id);
      return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
      for (std::int64_t y = y0; y <= y1; ++y)
        cells_[key(x, y)].push_back(id);
  }

  // The ids of the boxes in the cells that `box` meets, each once.
  void query(const Box &box, std::vector<std::uint32_t> &out) {
    out.clear();
    // A new stamp makes all earlier marks stale, so `seen_` needs no clearing between queries.
    ++stamp_;
    const auto mark = [&](std::uint32_t id) {
      if (id >= seen_.size()) seen_.resize(id + 1, 0);
      if (seen_[id] == stamp_) return;
      seen_[id] = stamp_;
      out.push_back(id);
    };
    for (std::uint32_t id : large_)
      mark(id);
    const auto [x0, y0, x1, y1] = cells(box);
    // When the area has over four times as many cells as are occupied, walking the occupied ones
    // is cheaper. This can report boxes far from `box`, so callers must test the candidates
    // themselves.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<std::int64_t>(cells_.size()) * 4) {
      for (const auto &[k, ids] : cells_)
        for (std::uint32_t id : ids)
          mark(id);
      return;
    }
    for (std::int64_t x = x0; x <= x1; ++x)
      for (std::int64_t y = y0; y <= y1; ++y)
        if (auto it = cells_.find(key(x, y)); it != cells_.end())
          for (std::uint32_t id : it->second)
            mark(id);
  }

private:
  struct Span {
    std::int64_t x0, y0, x1, y1;
  };
  Span cells(const Box &b) const {
    const auto at = [&](double v) {
      // Clamping keeps the quotient within the range of the integer type before the cast.
      return static_cast<std::int64_t>(std::floor(std::clamp(v / cell_, -1e15, 1e15)));
    };
    return {at(b.minX), at(b.minY), at(b.maxX), at(b.maxY)};
  }
  // Distinct cells may share a key; their lists then merge, which only adds candidates to a query.
  static std::int64_t key(std::int64_t x, std::int64_t y) {
    return (x * 73856093) ^ (y * 19349663);
  }

  double cell_;
  std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> large_;
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

// Its index in `segments_` is its id in the grid. The grid cannot erase, so a replaced segment
// stays there with `alive` false and is skipped.
struct Segment {
  PlanePoint a, b;
  bool alive = true;
};

class Reducer {
public:
  Reducer(std::vector<DrawnEdge> &edges, std::span<const NodeBox> nodes, double gamma)
      : edges_(edges), nodes_(nodes), gamma_(std::max(0.0, gamma)), segmentGrid_(cellSize()),
        nodeGrid_(cellSize()) {
    for (std::size_t e = 0; e < edges_.size(); ++e) {
      std::vector<std::uint32_t> ids;
      const auto &points = edges_[e].points;
      for (std::size_t i = 0; i + 1 < points.size(); ++i)
        ids.push_back(addSegment(points[i], points[i + 1]));
      segmentsOf_.push_back(std::move(ids));
    }
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      nodeGrid_.insert(static_cast<std::uint32_t>(n), boxOf(nodes_[n]));
      largestHalfSide_ =
          std::max(largestHalfSide_, std::max(nodes_[n].halfWidth, nodes_[n].halfHeight));
    }
  }

  // Removing a bend can clear the way for one tested earlier, on this edge or another, hence the
  // repeated passes. Every pass but the last removes at least one bend, so the loop ends.
  std::size_t run() {
    std::size_t removed = 0;
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t e = 0; e < edges_.size(); ++e) {
        if (!edges_[e].reducible) continue;
        const std::size_t now = reduceEdge(e);
        removed += now;
        changed = changed || now > 0;
      }
    }
    return removed;
  }

private:
  // The median keeps a few very long segments from stretching the cells: lengths 1, 2, 3, 100 give
  // 3.
  double cellSize() const {
    std::vector<double> lengths;
    for (const DrawnEdge &e : edges_)
      for (std::size_t i = 0; i + 1 < e.points.size(); ++i)
        lengths.push_back(std::hypot(e.points[i + 1].x - e.points[i].x,
                                     e.points[i + 1].y - e.points[i].y));
    if (lengths.empty()) return 1;
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    return std::max(lengths[lengths.size() / 2], 1e-9);
  }

  std::uint32_t addSegment(const PlanePoint &a, const PlanePoint &b) {
    const auto id = static_cast<std::uint32_t>(segments_.size());
    segments_.push_back({a, b, true});
    segmentGrid_.insert(id, boxOf(a, b));
    return id;
  }

  std::size_t reduceEdge(std::size_t e) {
    std::vector<PlanePoint> &points = edges_[e].points;
    std::vector<std::uint32_t> &ids = segmentsOf_[e];
    std::size_t removed = 0;
    // `i` is the bend tested; points[i - 1] is p, the last point kept before it.
    for (std::size_t i = 1; i + 1 < points.size();) {
      if (!isNeedless(points[i - 1], points[i], points[i + 1], ids[i - 1], ids[i])) {
        ++i;
        continue;
      }
      // Points A B C D with segments 0, 1, 2 become, when B goes, A C D with segments 3, 2. The
      // new segment is added before the erase, which shifts the points it is read from.
      segments_[ids[i - 1]].alive = false;
      segments_[ids[i]].alive = false;
      const std::uint32_t straight = addSegment(points[i - 1], points[i + 1]);
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
      ids[i - 1] = straight;
      ++removed;
    }
    return removed;
  }

  bool isNeedless(const PlanePoint &p, const PlanePoint &d, const PlanePoint &q,
                  std::uint32_t first, std::uint32_t second) {
    // Without d the two segments would shrink to a single point.
    if (p == q) return false;
    const int turn = side(p, d, q);
    if (turn == 0) {
      // On the line: between its neighbours it changes nothing; beyond them it is a needle.
      return std::min(p.x, q.x) <= d.x && d.x <= std::max(p.x, q.x) &&
             std::min(p.y, q.y) <= d.y && d.y <= std::max(p.y, q.y);
    }
    const Triangle t{p, d, q, turn};
    Box area = boxOf(p, d);
    const Box other = boxOf(d, q);
    area = {std::min(area.minX, other.minX), std::min(area.minY, other.minY),
            std::max(area.maxX, other.maxX), std::max(area.maxY, other.maxY)};
    segmentGrid_.query(area, found_);
    for (std::uint32_t s : found_) {
      const Segment &segment = segments_[s];
      if (!segment.alive || s == first || s == second) continue;
      if (!boxOf(segment.a, segment.b).meets(area)) continue;
      if (!keepsCrossings(t, segment.a, segment.b)) return false;
    }
    // Reuses `found_`, whose segment ids are no longer needed.
    nodeGrid_.query(area.grown(gamma_ + largestHalfSide_), found_);
    for (std::uint32_t n : found_) {
      const NodeBox &node = nodes_[n];
      if (node.centre == p || node.centre == q) continue;
      if (t.holds(node.centre)) return false;
      // A box beyond the grown area is farther than gamma from p-q, so neither test below could
      // keep the bend.
      if (!boxOf(node).meets(area.grown(gamma_))) continue;
      const double after = gap(node, p, q);
      const double before = std::min(gap(node, p, d), gap(node, d, q));
      // With gamma 5, a gap going from 3 to 2 keeps the bend, but 3 to 4 does not, as the node
      // gets no closer.
      if (after < gamma_ && after < before) return false;
      // Needed for gamma 0, where the test above never holds.
      if (after == 0 && before > 0) return false;
    }
    return true;
  }

  // The grids take their cell size from `edges_` while being constructed, so `edges_` must stay
  // declared before them.
  std::vector<DrawnEdge> &edges_;
  std::span<const NodeBox> nodes_;
  double gamma_;
  std::vector<Segment> segments_;
  // Entry i of an edge's list is the segment from its point i to point i + 1, so each list is one
  // shorter than the points.
  std::vector<std::vector<std::uint32_t>> segmentsOf_;
  BoxGrid segmentGrid_;
  BoxGrid nodeGrid_;
  double largestHalfSide_ = 0;
  std::vector<std::uint32_t> found_;
};

} // namespace

std::size_t removeNeedlessBends(std::vector<DrawnEdge> &edges, std::span<const NodeBox> nodes,
                                double gamma) {
  return Reducer(edges, nodes, gamma).run();
}

} // namespace grv::detail
