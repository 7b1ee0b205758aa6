// The one translation unit that instantiates the exact geometry: keep the heavy
// templates out of every other file.
#include "SegmentCrossings.h"

#include <CGAL/Arr_consolidated_curve_data_traits_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/intersections.h>
#include <CGAL/version.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>

namespace grv::detail {

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Number = Kernel::FT;
using Point = Kernel::Point_2;
using SegmentTraits = CGAL::Arr_segment_traits_2<Kernel>;
// Each curve carries the index of its segment; overlapping parts carry all of them.
using Traits = CGAL::Arr_consolidated_curve_data_traits_2<SegmentTraits, std::uint32_t>;
using Curve = Traits::Curve_2;
using Arrangement = CGAL::Arrangement_2<Traits>;

// A point lying in the interiors of several segments that do not all lie on one line,
// rounded to float: the segments `through[first .. first + count)` of the caller.
struct Crossing {
  float x;
  float y;
  std::size_t first;
  std::size_t count;
};

bool lexicographicallyLess(const Point &a, const Point &b) {
  return CGAL::compare_xy(a, b) == CGAL::SMALLER;
}

bool hasEvenMantissa(float f) { return (std::bit_cast<std::uint32_t>(f) & 1u) == 0u; }

// The exact midpoint of two floats: their sum halves exactly in double.
Number midpoint(float a, float b) {
  return Number((static_cast<double>(a) + static_cast<double>(b)) / 2);
}

// An interval known to hold an exact coordinate, as CGAL keeps it beside the exact value.
struct Bounds {
  double low;
  double high;
};

Bounds xBounds(const Point &p) {
  const auto &x = CGAL::approx(p).x();
  return {x.inf(), x.sup()};
}
Bounds yBounds(const Point &p) {
  const auto &y = CGAL::approx(p).y();
  return {y.inf(), y.sup()};
}

// The float nearest to the value within `bounds` when both bounds round to it with room to
// spare: the value then lies strictly between the midpoints to its neighbours, and no
// exact number is needed. None when the bounds are too wide to tell.
std::optional<float> nearestFloatOf(Bounds bounds) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float f = static_cast<float>(bounds.low);
  const float below = std::nextafter(f, -inf);
  const float above = std::nextafter(f, inf);
  // Zero is left to the exact rounding, which alone settles its sign.
  if (f == 0.f || !std::isfinite(f) || !std::isfinite(below) || !std::isfinite(above))
    return std::nullopt;
  // The midpoints of floats are exact in double.
  const double lowMid = (static_cast<double>(below) + static_cast<double>(f)) / 2;
  const double highMid = (static_cast<double>(f) + static_cast<double>(above)) / 2;
  if (lowMid < bounds.low && bounds.high < highMid) return f;
  return std::nullopt;
}

float nearestFloat(const Number &value);

// The float nearest to each coordinate of `p`, read from its bounds where they tell.
std::pair<float, float> nearestFloats(const Point &p) {
  const auto x = nearestFloatOf(xBounds(p));
  const auto y = nearestFloatOf(yBounds(p));
  return {x ? *x : nearestFloat(p.x()), y ? *y : nearestFloat(p.y())};
}

// The float nearest to `value`, ties to even. Converting through double could round
// twice, so the first guess is checked against the exact midpoints to its neighbours.
// A crossing lies between finite ends, so the result is finite; the largest floats have
// no finite neighbour beyond them to compare with.
float nearestFloat(const Number &value) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float largest = std::numeric_limits<float>::max();
  float f = std::clamp(static_cast<float>(CGAL::to_double(value)), -largest, largest);
  for (;;) {
    const float below = std::nextafter(f, -inf);
    const float above = std::nextafter(f, inf);
    const bool hasBelow = std::isfinite(below);
    const bool hasAbove = std::isfinite(above);
    if (hasBelow && value < midpoint(below, f)) {
      f = below;
    } else if (hasAbove && value > midpoint(f, above)) {
      f = above;
    } else {
      if (!hasEvenMantissa(f)) {
        if (hasBelow && value == midpoint(below, f)) return below;
        if (hasAbove && value == midpoint(f, above)) return above;
      }
      return f;
    }
  }
}

// True when some segment of `segmentsThrough` leaves the line of the first: then the
// segments through their common point are not all collinear and cross there.
bool spansTwoLines(std::span<const std::uint32_t> segmentsThrough,
                   const std::vector<Point> &sources, const std::vector<Point> &targets) {
  const Point &a = sources[segmentsThrough.front()];
  const Point &b = targets[segmentsThrough.front()];
  for (std::uint32_t s : segmentsThrough.subspan(1))
    if (!CGAL::collinear(a, b, sources[s]) || !CGAL::collinear(a, b, targets[s])) return true;
  return false;
}

// Exact predicates without constructions suffice to tell whether two segments cross.
using FilterKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SegmentBox =
    CGAL::Box_intersection_d::Box_with_handle_d<double, 2, const PlaneSegment *,
                                                CGAL::Box_intersection_d::ID_FROM_HANDLE>;

// True when the segments meet in exactly one point, interior to both: each one's ends lie
// strictly on the two sides of the other's line.
bool crossProperly(const PlaneSegment &s, const PlaneSegment &t) {
  const FilterKernel::Point_2 a(s.sourceX, s.sourceY), b(s.targetX, s.targetY);
  const FilterKernel::Point_2 c(t.sourceX, t.sourceY), d(t.targetX, t.targetY);
  const CGAL::Orientation abc = CGAL::orientation(a, b, c), abd = CGAL::orientation(a, b, d);
  if (abc == CGAL::COLLINEAR || abd == CGAL::COLLINEAR || abc == abd) return false;
  const CGAL::Orientation cda = CGAL::orientation(c, d, a), cdb = CGAL::orientation(c, d, b);
  return cda != CGAL::COLLINEAR && cdb != CGAL::COLLINEAR && cda != cdb;
}

// Thrown out of the box enumeration when it meets more pairs than it may test.
struct TooManyPairs {};

bool isPoint(const PlaneSegment &s) { return s.sourceX == s.targetX && s.sourceY == s.targetY; }

// Every pair of segments (by index, the smaller first) that meet in exactly one point
// interior to both. Boxes that overlap without their segments crossing are paid for one by
// one, so the search gives up (no result) past `pairBudget` overlapping pairs.
std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>>
crossingPairs(std::span<const PlaneSegment> segments, std::size_t pairBudget) {
  std::vector<SegmentBox> boxes;
  boxes.reserve(segments.size());
  for (const PlaneSegment &s : segments) {
    if (isPoint(s)) continue;
    const CGAL::Bbox_2 box(std::min(s.sourceX, s.targetX), std::min(s.sourceY, s.targetY),
                           std::max(s.sourceX, s.targetX), std::max(s.sourceY, s.targetY));
    boxes.emplace_back(box, &s);
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::size_t tested = 0;
  try {
    // Closed boxes: segments that cross have boxes sharing at least that point.
    CGAL::box_self_intersection_d(
        boxes.begin(), boxes.end(), [&](const SegmentBox &p, const SegmentBox &q) {
          if (++tested > pairBudget) throw TooManyPairs{};
          if (!crossProperly(*p.handle(), *q.handle())) return;
          const auto a = static_cast<std::uint32_t>(p.handle() - segments.data());
          const auto b = static_cast<std::uint32_t>(q.handle() - segments.data());
          pairs.emplace_back(std::min(a, b), std::max(a, b));
        });
  } catch (const TooManyPairs &) {
    return std::nullopt;
  }
  return pairs;
}

// The exact ends of the segments; those reduced to a point, which cross nothing, are
// left out (`keep` false) and get none.
struct ExactEnds {
  std::vector<Point> sources;
  std::vector<Point> targets;

  ExactEnds(std::span<const PlaneSegment> segments, const std::vector<bool> &keep)
      : sources(segments.size()), targets(segments.size()) {
    for (std::size_t s = 0; s < segments.size(); ++s) {
      if (!keep[s]) continue;
      sources[s] = Point(segments[s].sourceX, segments[s].sourceY);
      targets[s] = Point(segments[s].targetX, segments[s].targetY);
    }
  }
};

// The bounds of a point's coordinates, kept beside it so that most comparisons read no
// exact number.
struct PointBounds {
  Bounds x;
  Bounds y;
};

// Whether the exact value of `a` lies below that of `b`, if the bounds tell; none when
// they overlap.
std::optional<bool> boundedLess(Bounds a, Bounds b) {
  if (a.high < b.low) return true;
  if (b.high < a.low) return false;
  return std::nullopt;
}
// True when both bounds are one and the same double: the values are equal.
bool exactlyEqual(Bounds a, Bounds b) {
  return a.low == a.high && b.low == b.high && a.low == b.low;
}

// The lexicographic order of two points as far as their bounds tell it; none when only
// the exact points can.
std::optional<bool> boundedLexicographicallyLess(const PointBounds &a, const PointBounds &b) {
  if (const auto less = boundedLess(a.x, b.x)) return less;
  if (!exactlyEqual(a.x, b.x)) return std::nullopt;
  if (const auto less = boundedLess(a.y, b.y)) return less;
  if (exactlyEqual(a.y, b.y)) return false;
  return std::nullopt;
}

// Bounds of the common point of the lines of two segments crossing properly, in interval
// arithmetic on their float ends (the caller protects the rounding mode). The line
// through p and q is a x + b y + c = 0 with a = py - qy, b = qx - px, c = px qy - qx py;
// two such lines meet at ((b1 c2 - b2 c1) / d, (a2 c1 - a1 c2) / d), d = a1 b2 - a2 b1.
// Bounds of d that hold 0 give unbounded coordinates, left to the exact point.
PointBounds crossingBounds(const PlaneSegment &s, const PlaneSegment &t) {
  using I = CGAL::Interval_nt<false>;
  const I a1 = I(s.sourceY) - I(s.targetY), b1 = I(s.targetX) - I(s.sourceX);
  const I c1 = I(s.sourceX) * I(s.targetY) - I(s.targetX) * I(s.sourceY);
  const I a2 = I(t.sourceY) - I(t.targetY), b2 = I(t.targetX) - I(t.sourceX);
  const I c2 = I(t.sourceX) * I(t.targetY) - I(t.targetX) * I(t.sourceY);
  const I d = a1 * b2 - a2 * b1;
  const I x = (b1 * c2 - b2 * c1) / d;
  const I y = (a2 * c1 - a1 * c2) / d;
  return {{x.inf(), x.sup()}, {y.inf(), y.sup()}};
}

// The crossings from the pairs of segments that cross properly. A point interior to
// segments not all on one line is interior to two of them that cross properly (each
// segment through it leaves the line of another), so every crossing is the common point of
// some pair, and every segment through it belongs to such a pair there: grouping the pairs
// by their exact common point finds each crossing and all its segments.
//
// The pairs' points are sorted and grouped on bounds of their coordinates; a pair's exact
// point is constructed only where bounds do not tell two points apart, or do not round to
// one float. The order found is the exact lexicographic order.
std::vector<Crossing> crossingsOfPairs(std::span<const PlaneSegment> segments,
                                       std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                                       const ExactEnds &ends, std::vector<std::uint32_t> &through) {
  struct PairPoint {
    PointBounds bounds;
    std::uint32_t pair;
  };
  std::vector<PairPoint> points;
  points.reserve(pairs.size());
  {
    const CGAL::Protect_FPU_rounding<true> upward;
    for (std::size_t i = 0; i < pairs.size(); ++i)
      points.push_back({crossingBounds(segments[pairs[i].first], segments[pairs[i].second]),
                        static_cast<std::uint32_t>(i)});
  }

  std::vector<std::optional<Kernel::Line_2>> lines(ends.sources.size());
  auto lineOf = [&](std::uint32_t s) -> const Kernel::Line_2 & {
    if (!lines[s]) lines[s].emplace(ends.sources[s], ends.targets[s]);
    return *lines[s];
  };
  std::vector<std::optional<Point>> exact(pairs.size());
  auto exactPointOf = [&](std::uint32_t pair) -> const Point & {
    if (!exact[pair]) {
      const auto meet = CGAL::intersection(lineOf(pairs[pair].first), lineOf(pairs[pair].second));
      // Two segments crossing properly lie on distinct lines that meet in one point.
#if CGAL_VERSION_NR >= 1060000000
      exact[pair] = *std::get_if<Point>(&*meet);
#else
      exact[pair] = *boost::get<Point>(&*meet);
#endif
    }
    return *exact[pair];
  };

  std::sort(points.begin(), points.end(), [&](const PairPoint &p, const PairPoint &q) {
    if (const auto less = boundedLexicographicallyLess(p.bounds, q.bounds)) return *less;
    return lexicographicallyLess(exactPointOf(p.pair), exactPointOf(q.pair));
  });
  auto samePosition = [&](const PairPoint &p, const PairPoint &q) {
    if (boundedLess(p.bounds.x, q.bounds.x).has_value() ||
        boundedLess(p.bounds.y, q.bounds.y).has_value())
      return false;
    if (exactlyEqual(p.bounds.x, q.bounds.x) && exactlyEqual(p.bounds.y, q.bounds.y)) return true;
    return exactPointOf(p.pair) == exactPointOf(q.pair);
  };

  std::vector<Crossing> crossings;
  for (std::size_t i = 0; i < points.size();) {
    const std::size_t first = through.size();
    std::size_t j = i;
    through.push_back(pairs[points[i].pair].first);
    through.push_back(pairs[points[i].pair].second);
    for (++j; j < points.size() && samePosition(points[j], points[i]); ++j) {
      through.push_back(pairs[points[j].pair].first);
      through.push_back(pairs[points[j].pair].second);
    }
    std::sort(through.begin() + first, through.end());
    through.erase(std::unique(through.begin() + first, through.end()), through.end());
    const auto x = nearestFloatOf(points[i].bounds.x);
    const auto y = nearestFloatOf(points[i].bounds.y);
    const float rx = x ? *x : nearestFloat(exactPointOf(points[i].pair).x());
    const float ry = y ? *y : nearestFloat(exactPointOf(points[i].pair).y());
    crossings.push_back({rx, ry, first, through.size() - first});
    i = j;
  }
  return crossings;
}

// The crossings of the segments `keep` marks, found in their exact arrangement, whose sweep
// cuts the segments into pieces disjoint in their interiors; an overlapping stretch is one
// piece that lists every segment it belongs to. The full arrangement is built because the
// lighter sweeps that only report pieces or points fail a precondition on some inputs with
// three segments through one point.
std::vector<Crossing> crossingsOfArrangement(const std::vector<bool> &keep, const ExactEnds &ends,
                                             std::vector<std::uint32_t> &through) {
  std::vector<Curve> curves;
  for (std::size_t s = 0; s < keep.size(); ++s)
    if (keep[s])
      curves.emplace_back(Kernel::Segment_2(ends.sources[s], ends.targets[s]),
                          static_cast<std::uint32_t>(s));
  Traits traits;
  Arrangement arrangement(&traits);
  CGAL::insert(arrangement, curves.begin(), curves.end());

  // A vertex lies in the interior of every segment through it of which it is not an end.
  struct ExactCrossing {
    Point point;
    std::size_t first;
    std::size_t count;
  };
  std::vector<ExactCrossing> found;
  for (auto v = arrangement.vertices_begin(); v != arrangement.vertices_end(); ++v) {
    if (v->is_isolated()) continue;
    const Point &p = v->point();
    const std::size_t first = through.size();
    auto around = v->incident_halfedges();
    const auto start = around;
    do {
      for (std::uint32_t s : around->curve().data())
        if (p != ends.sources[s] && p != ends.targets[s]) through.push_back(s);
    } while (++around != start);
    // Each segment through the vertex comes twice, once on either side.
    std::sort(through.begin() + first, through.end());
    through.erase(std::unique(through.begin() + first, through.end()), through.end());
    const std::span<const std::uint32_t> here(through.data() + first, through.size() - first);
    if (here.size() >= 2 && spansTwoLines(here, ends.sources, ends.targets))
      found.push_back({p, first, here.size()});
    else
      through.resize(first);
  }
  std::sort(found.begin(), found.end(), [](const ExactCrossing &a, const ExactCrossing &b) {
    return lexicographicallyLess(a.point, b.point);
  });
  std::vector<Crossing> crossings;
  crossings.reserve(found.size());
  for (const ExactCrossing &c : found) {
    const auto [x, y] = nearestFloats(c.point);
    crossings.push_back({x, y, c.first, c.count});
  }
  return crossings;
}

} // namespace

std::size_t defaultBoxPairBudget(std::size_t m) {
  return std::max<std::size_t>(64 * m, std::size_t{1} << 25);
}

SegmentCrossings computeSegmentCrossings(std::span<const PlaneSegment> segments) {
  return computeSegmentCrossings(segments, defaultBoxPairBudget(segments.size()));
}

SegmentCrossings computeSegmentCrossings(std::span<const PlaneSegment> segments,
                                         std::size_t boxPairBudget) {
  const std::size_t m = segments.size();
  // Box pairs are cheap next to the exact geometry, up to the budget; beyond it the search
  // is given up, and every segment goes into the arrangement.
  const auto pairs = crossingPairs(segments, boxPairBudget);
  // The segments that get exact ends: those of some crossing pair, or, without the pairs,
  // all but the points (the sweep also refuses those).
  std::vector<bool> keep(m, false);
  if (pairs) {
    for (const auto &[a, b] : *pairs)
      keep[a] = keep[b] = true;
  } else {
    for (std::size_t s = 0; s < m; ++s)
      keep[s] = !isPoint(segments[s]);
  }
  const ExactEnds ends(segments, keep);
  // The segments through each crossing, in increasing order; each crossing names its stretch.
  std::vector<std::uint32_t> through;
  const std::vector<Crossing> crossings = pairs ? crossingsOfPairs(segments, *pairs, ends, through)
                                                : crossingsOfArrangement(keep, ends, through);

  SegmentCrossings result;
  result.points.reserve(crossings.size());
  for (const Crossing &c : crossings)
    result.points.push_back({c.x, c.y});

  // Bucket the cuts by segment, counting first: each segment's cuts come in increasing
  // crossing order, so in increasing lexicographic order, which runs from source to target
  // unless the target comes first; those lists are reversed.
  result.cutBegin.assign(m + 1, 0);
  for (const Crossing &c : crossings)
    for (std::size_t i = c.first; i < c.first + c.count; ++i)
      ++result.cutBegin[through[i] + 1];
  for (std::size_t s = 0; s < m; ++s)
    result.cutBegin[s + 1] += result.cutBegin[s];
  result.cuts.resize(result.cutBegin[m]);
  {
    std::vector<std::uint32_t> next(result.cutBegin.begin(), result.cutBegin.end() - 1);
    for (std::size_t k = 0; k < crossings.size(); ++k) {
      const Crossing &c = crossings[k];
      for (std::size_t i = c.first; i < c.first + c.count; ++i)
        result.cuts[next[through[i]]++] = static_cast<std::uint32_t>(k);
    }
  }
  for (std::size_t s = 0; s < m; ++s)
    if (result.cutBegin[s + 1] > result.cutBegin[s] &&
        lexicographicallyLess(ends.targets[s], ends.sources[s]))
      std::reverse(result.cuts.begin() + result.cutBegin[s],
                   result.cuts.begin() + result.cutBegin[s + 1]);
  return result;
}

} // namespace grv::detail
