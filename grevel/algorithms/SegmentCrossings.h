#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace grv::detail {

/// A straight segment of the plane between two float points. Source and target may
/// coincide: such a segment is a point and crosses nothing.
struct PlaneSegment {
  float sourceX = 0.f;
  float sourceY = 0.f;
  float targetX = 0.f;
  float targetY = 0.f;
};

/// A crossing point, rounded to the nearest float in each coordinate (ties to even).
struct CrossingPoint {
  float x = 0.f;
  float y = 0.f;
};

/// The proper crossings of a set of segments and where each segment is cut.
///
/// A crossing is a point that lies in the relative interior (ends excluded) of two or
/// more segments that are not all on one line. So no crossing is made where segments
/// only touch at ends, where an end of one segment lies on another (a T), or where
/// collinear segments overlap; a point where a third segment properly crosses two
/// overlapping ones is one crossing, and cuts all three.
///
/// `points` holds the crossings in increasing lexicographic order (x, then y) of their
/// exact positions, which is also the order in which callers create nodes for them.
/// The crossings on segment `s` are `cuts[cutBegin[s] .. cutBegin[s + 1])`: indices into
/// `points`, ordered from the segment's source to its target.
struct SegmentCrossings {
  std::vector<CrossingPoint> points;
  std::vector<std::uint32_t> cutBegin;
  std::vector<std::uint32_t> cuts;

  /// The crossing indices on segment `s`, from its source to its target.
  std::span<const std::uint32_t> cutsOf(std::size_t s) const {
    return std::span<const std::uint32_t>(cuts).subspan(cutBegin[s], cutBegin[s + 1] - cutBegin[s]);
  }
};

/// The box pairs the search for crossing pairs may test before it gives up, for m
/// segments: 64 m, and never fewer than 2^25 (a fraction of a second of float tests),
/// so that a drawing of a few thousand long edges crossing all over (a tree drawn at
/// random, say) is solved pair by pair and not by the arrangement, which costs several
/// times the time and gigabytes of memory there.
std::size_t defaultBoxPairBudget(std::size_t m);

/// Computes the crossings of `segments` (all coordinates finite).
///
/// Cost, for m segments and k pairs that cross: a search by overlapping bounding boxes lists
/// the pairs of segments that cross (O(m log^2 m + k) at worst, and at most `boxPairBudget`
/// box pairs tested); each pair's crossing point is bounded in interval arithmetic and the
/// points are sorted, O(k log k), equal points making one crossing; a pair's point is
/// constructed exactly only where the bounds cannot order, group or round it. A drawing
/// without crossings thus never builds exact points. Past the box budget the search is
/// given up and every segment goes into an exact arrangement instead, O((m + k) log m).
/// Both ways give the same result.
///
/// The coordinates are taken as exact rationals: every orientation and intersection
/// test is exact and every crossing point is known exactly (its bounds, or its exact
/// construction where they do not suffice), then rounded once to float at the end. Two distinct exact crossings may thus round to the same float
/// point; they stay two crossings.
SegmentCrossings computeSegmentCrossings(std::span<const PlaneSegment> segments,
                                         std::size_t boxPairBudget);
SegmentCrossings computeSegmentCrossings(std::span<const PlaneSegment> segments);

} // namespace grv::detail
