// The one translation unit that instantiates the exact geometry: keep the heavy
// templates out of every other file.
#include "SegmentCrossings.h"

#include <CGAL/Arr_consolidated_curve_data_traits_2.h>
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Arrangement_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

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

// A vertex of the arrangement lying in the interiors of several segments that do not
// all lie on one line: the segments `through[first .. first + count)` of the caller.
struct Crossing {
  Point point;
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

} // namespace

SegmentCrossings computeSegmentCrossings(std::span<const PlaneSegment> segments) {
  const std::size_t m = segments.size();
  std::vector<Point> sources;
  std::vector<Point> targets;
  sources.reserve(m);
  targets.reserve(m);
  std::vector<Curve> curves;
  curves.reserve(m);
  for (std::size_t s = 0; s < m; ++s) {
    const PlaneSegment &seg = segments[s];
    sources.emplace_back(seg.sourceX, seg.sourceY);
    targets.emplace_back(seg.targetX, seg.targetY);
    // A segment reduced to a point cannot cross; the sweep also refuses it.
    if (seg.sourceX == seg.targetX && seg.sourceY == seg.targetY) continue;
    curves.emplace_back(Kernel::Segment_2(sources.back(), targets.back()),
                        static_cast<std::uint32_t>(s));
  }

  // The arrangement's sweep cuts the segments into pieces disjoint in their interiors;
  // an overlapping stretch is one piece that lists every segment it belongs to. The
  // full arrangement is built because the lighter sweeps that only report pieces or
  // points fail a precondition on some inputs with three segments through one point.
  Traits traits;
  Arrangement arrangement(&traits);
  CGAL::insert(arrangement, curves.begin(), curves.end());

  // A vertex lies in the interior of every segment through it of which it is not an end.
  std::vector<std::uint32_t> through;
  std::vector<Crossing> crossings;
  for (auto v = arrangement.vertices_begin(); v != arrangement.vertices_end(); ++v) {
    if (v->is_isolated()) continue;
    const Point &p = v->point();
    const std::size_t first = through.size();
    auto around = v->incident_halfedges();
    const auto start = around;
    do {
      for (std::uint32_t s : around->curve().data())
        if (p != sources[s] && p != targets[s]) through.push_back(s);
    } while (++around != start);
    // Each segment through the vertex comes twice, once on either side.
    std::sort(through.begin() + first, through.end());
    through.erase(std::unique(through.begin() + first, through.end()), through.end());
    const std::span<const std::uint32_t> here(through.data() + first, through.size() - first);
    if (here.size() >= 2 && spansTwoLines(here, sources, targets))
      crossings.push_back({p, first, here.size()});
    else
      through.resize(first);
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing &a, const Crossing &b) {
    return lexicographicallyLess(a.point, b.point);
  });

  SegmentCrossings result;
  result.points.reserve(crossings.size());
  // (segment, crossing) pairs, produced in increasing crossing order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cutList;
  for (const Crossing &c : crossings) {
    const auto index = static_cast<std::uint32_t>(result.points.size());
    result.points.push_back({nearestFloat(c.point.x()), nearestFloat(c.point.y())});
    for (std::size_t i = c.first; i < c.first + c.count; ++i)
      cutList.emplace_back(through[i], index);
  }

  // Bucket the cuts by segment. A stable sort keeps each segment's cuts in increasing
  // lexicographic order, which runs from source to target unless the target comes
  // first; those lists are reversed.
  std::stable_sort(cutList.begin(), cutList.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  result.cutBegin.assign(m + 1, 0);
  result.cuts.reserve(cutList.size());
  for (const auto &[segment, index] : cutList) {
    ++result.cutBegin[segment + 1];
    result.cuts.push_back(index);
  }
  for (std::size_t s = 0; s < m; ++s)
    result.cutBegin[s + 1] += result.cutBegin[s];
  for (std::size_t s = 0; s < m; ++s)
    if (lexicographicallyLess(targets[s], sources[s]))
      std::reverse(result.cuts.begin() + result.cutBegin[s],
                   result.cuts.begin() + result.cutBegin[s + 1]);
  return result;
}

} // namespace grv::detail
