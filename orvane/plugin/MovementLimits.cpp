#include "Orvane.h"
#include "ProximityGrids.h"
#include "RunArrays.h"
#include "SpatialOrder.h"
#include "StepWorkspace.h"

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

using grv::edge;
using grv::node;
using grv::Vector;

namespace {

constexpr int sectorCount = 8;

// The eight sector limits of a node.
using Limits = std::array<double, sectorCount>;
constexpr double quarterPi = 0.7853981633974483;

// Each pair may close at most 0.8 of its gap in one iteration: both sides may move 1/2.5
// of it towards each other.
constexpr double gapShare = 2.5;

// The sector count is a power of two: the low bits of a two's complement int are its
// residue, negative ones included.
static_assert(sectorCount == 8);
int sectorModulo(int sector) { return sector & (sectorCount - 1); }

// The limits are lowered from many threads at once: a pair lowers the limits of its node
// and of both ends of its segment, which other nodes' pairs lower too. Every limit ends as
// the least of its bounds (or 0 where a node was found on a segment, and no bound is below
// 0) whatever the order, so the threads need only read, lower and clear each limit
// atomically. A value read while others lower it is never below the final one, which is
// all that the shortcuts below rely on. On one thread the same is done with plain reads
// and writes, which cost far less than the atomic exchange.
template <bool Shared> struct LimitAccess {
  static double read(const double &limit) {
    if constexpr (Shared)
      return std::atomic_ref<double>(const_cast<double &>(limit)).load(std::memory_order_relaxed);
    else
      return limit;
  }
  // Lowers `limit` to `bound` when that is less (never to a bound that is not a number).
  static void lower(double &limit, double bound) {
    if constexpr (Shared) {
      std::atomic_ref<double> atomic(limit);
      double present = atomic.load(std::memory_order_relaxed);
      while (bound < present &&
             !atomic.compare_exchange_weak(present, bound, std::memory_order_relaxed)) {
      }
    } else {
      // The lesser of the two, the limit where they are equal or the bound is a NaN,
      // without a branch: whether a bound lowers its limit follows no pattern.
      limit = std::min(limit, bound);
    }
  }
  static void clear(double &limit) {
    if constexpr (Shared)
      std::atomic_ref<double>(limit).store(0, std::memory_order_relaxed);
    else
      limit = 0;
  }
  // The largest of a node's eight limits. No limit is a NaN unless all eight are (they
  // start equal, and a NaN bound never lowers one), so the order of the comparisons does
  // not change the answer: they are taken in pairs, which shortens the chain.
  [[gnu::always_inline]] static double largest(const Limits &limits) {
    const auto max = [](double a, double b) { return std::max(a, b); };
    return max(max(max(read(limits[0]), read(limits[1])), max(read(limits[2]), read(limits[3]))),
               max(max(read(limits[4]), read(limits[5])), max(read(limits[6]), read(limits[7]))));
  }
};

// The directions of a vector and of its reverse, as `Geom2D::calculateAngle` measures
// them: both from one arctangent, taken when first needed. Their sectors come from
// comparisons of the vector's coordinates wherever those tell, so that a direction whose
// angle only its sector needs takes no arctangent: the reverse of a direction clear of
// the borders is clear of them too, four sectors on.
class Bearing {
public:
  explicit Bearing(const Vector &v) : v_(v) {}
  double forward() {
    measure();
    return angles_.first;
  }
  double backward() {
    measure();
    return angles_.second;
  }
  // The sector of the direction, or of its reverse, modulo the sector count.
  int sector(bool reversed) {
    if (clearSector_ == unclassified) clearSector_ = Geom2D::getClearSectorOfEight(v_);
    if (clearSector_ >= 0) return sectorModulo(clearSector_ + (reversed ? 4 : 0));
    return sectorModulo(Geom2D::getSector(reversed ? backward() : forward(), sectorCount));
  }

private:
  static constexpr int unclassified = -2;
  void measure() {
    if (measured_) return;
    angles_ = Geom2D::calculateAngles(v_);
    measured_ = true;
  }
  Vector v_;
  std::pair<double, double> angles_{0, 0};
  bool measured_ = false;
  int clearSector_ = unclassified;
};

// A direction of a `Bearing`: the vector's own or its reverse.
class Direction {
public:
  Direction(Bearing &bearing, bool reversed) : bearing_(&bearing), reversed_(reversed) {}
  double angle() const { return reversed_ ? bearing_->backward() : bearing_->forward(); }
  int sector() const { return bearing_->sector(reversed_); }

private:
  Bearing *bearing_;
  bool reversed_;
};

// The largest limit of each node of a pair, or more, as the pair's first test read them.
struct LargestLimits {
  double node, source, target;
};

template <bool Shared> LargestLimits largestOf(const Limits &n, const Limits &s, const Limits &t) {
  using Access = LimitAccess<Shared>;
  return {Access::largest(n), Access::largest(s), Access::largest(t)};
}

// `Orvane::getMinSecant`, where the limit step can take it in line.
inline double minSecant(double angle, int offset, int sector) {
  if (offset == 0) return 1;
  // The border of the sector nearest to the direction: its lower border when it lies
  // counter-clockwise of the direction, its upper border otherwise.
  const double border = (offset > 0 ? sector : sector + 1) * quarterPi;
  const double factor = 1 / std::cos(angle - border);
  // A border turned more than a right angle away never reaches the obstacle's line.
  if (factor < 1) return std::numeric_limits<double>::max();
  return factor;
}

// What an obstacle at `distance` sets on the five sectors facing it: the sector of
// `sectorOf` turned by `sectorShift` sectors, and its neighbours, each bounded by the
// distance stretched by its secant towards `towards`. Two nodes faced the same way (both
// ends of a segment towards the node on its normal; the near and the far end towards a
// node beyond the near end) share one, so that each angle, sector and secant is found
// once, when first needed.
class Facing {
public:
  Facing(Direction sectorOf, int sectorShift, Direction towards, double obstacleDistance)
      : distance(obstacleDistance), sectorOf_(sectorOf), towards_(towards), shift_(sectorShift) {}

  const double distance;

  // The facing sector, turned by the shift and not reduced again modulo the sector count.
  int centre() {
    if (!centred_) {
      centre_ = sectorOf_.sector() + shift_;
      centred_ = true;
    }
    return centre_;
  }
  // The bound on `sector`, `offset` sectors from the centre (not 0).
  double bound(int offset, int sector) {
    const int slot = offset + 2;
    if (!(known_ & (1u << slot))) {
      bounds_[slot] = distance * minSecant(towards_.angle(), offset, sector);
      known_ |= 1u << slot;
    }
    return bounds_[slot];
  }

private:
  Direction sectorOf_, towards_;
  int shift_;
  int centre_ = 0;
  bool centred_ = false;
  unsigned known_ = 0;
  // Read only where `known_` has the slot's bit: left unset until then.
  std::array<double, 5> bounds_;
};

// Lowers the limits of the five sectors facing an obstacle as `facing` bounds them; the
// three sectors facing away keep theirs. A bound that is not a number, or is infinite,
// never replaces a limit.
//
// A bound is the distance stretched by a factor of at least 1, so where the distance
// already reaches a limit that limit stays: such sectors, and nodes whose every limit is
// that low, are passed over before any angle is measured. The result is the same.
//
// The direction to the obstacle lies in the centre sector (up to a rounding of its angle,
// or exactly opposite it, turned by 4), so the secant of a sector two away is at least
// sqrt 2: where the distance stretched by 1.4 reaches a limit there, so does the bound,
// and the cosine is not taken. The centre sector's own bound is the distance itself, which
// needs no angle at all.
//
// A distance is never negative nor a NaN (a room is the larger of 0 and a gap), so where
// the distance stretched by 1.4 lies below a limit the distance does too.
//
// `largest` is the largest of the limits, or more: a value read before other bounds lowered
// them only passes fewer sectors over.
template <bool Shared> void limitTowards(Limits &limits, Facing &facing, double largest) {
  using Access = LimitAccess<Shared>;
  const double distance = facing.distance;
  if (!(distance < largest)) return;
  const int centreSector = facing.centre();
  Access::lower(limits[sectorModulo(centreSector)], distance);
  for (const int offset : {-1, 1}) {
    const int sector = sectorModulo(centreSector + offset);
    if (distance < Access::read(limits[sector]))
      Access::lower(limits[sector], facing.bound(offset, sector));
  }
  for (const int offset : {-2, 2}) {
    const int sector = sectorModulo(centreSector + offset);
    if (distance * 1.4 < Access::read(limits[sector]))
      Access::lower(limits[sector], facing.bound(offset, sector));
  }
}

// True when the planar distance from `p` to the segment from `a` to `b`, taken as
// `std::hypot` of the offsets to the nearest point, is at most `reach`. The sum of their
// squares, within a few units of rounding of the squared distance, decides wherever it
// lies more than a millionth from the squared reach, in the range of doubles where that
// holds; only the rest asks `std::hypot`, which is within an ulp of the distance.
bool isWithinDistance(const Vector &p, const Vector &a, const Vector &b, double reach) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double px = double(p.x) - a.x, py = double(p.y) - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  const double t =
      lengthSquared > 0 ? std::clamp((px * dx + py * dy) / lengthSquared, 0.0, 1.0) : 0;
  const double u = px - t * dx, v = py - t * dy;
  const double squared = u * u + v * v, limit = reach * reach;
  if (reach >= 0 && limit >= 1e-200 && limit <= 1e200) {
    if (squared < limit * 0.999999) return true;
    if (squared > limit * 1.000001) return false;
  }
  return std::hypot(u, v) <= reach;
}

// True when no bound the pair of a node at `p` and the segment from `a` to `b` sets can
// lower a limit of the three: every room the pair measures is at least the segment's box
// gap less the node's and the larger end's half extent, over the gap share, and a bound
// is never below its room. `margin` covers the rounding of the distances.
bool cannotLowerAnyLimit(const Vector &p, const Vector &a, const Vector &b, double halfExtents,
                         double margin, const LargestLimits &largest) {
  const double lowestRoom = (boxGap(p, a, b) - halfExtents - margin) / gapShare;
  return lowestRoom >= largest.node && lowestRoom >= largest.source &&
         lowestRoom >= largest.target;
}

// How far the node may move in this iteration: its force cut to the limit of the force's
// sector, as the move step does. An upper bound while limits are still being lowered.
double largestMove(const Vector &force, const Limits &limits) {
  if (force == Vector()) return 0;
  const int clear = Geom2D::getClearSectorOfEight(force);
  const int sector = clear >= 0 ? clear : sectorModulo(Geom2D::getSector(force, sectorCount));
  return std::min(Geom2D::module(force), limits[sector]);
}

// Appends to `out`, in the order first met, the segments that `SegmentGrid::forEachNear`
// lists within `reach` of node `n` and that `keep(segment, gap)` keeps, each once, for
// passes whose result is the same in any order: a segment through several cells is met in
// each of them. `scratch`'s stamps by segment id mark those met in this visit, which
// spares a sort of every visit's segments.
//
// Whether a segment met is new and kept follows no pattern: each is written at the end of
// `out` and counted only if so, without a branch.
template <typename Keep>
void gatherNearOnce(const SegmentGrid &grid, StepWorkspace::Scratch &scratch,
                    const RunArrays &run, node n, double reach, std::vector<edge> &out,
                    Keep keep) {
  std::vector<std::uint32_t> &metAt = scratch.stamps;
  if (metAt.size() < run.ends.size()) metAt.resize(run.ends.size(), 0);
  if (++scratch.stamp == 0) {
    std::fill(metAt.begin(), metAt.end(), 0);
    scratch.stamp = 1;
  }
  const std::uint32_t stamp = scratch.stamp;
  std::size_t count = out.size();
  grid.forEachNear(run.at(n), reach, [&](edge e, double gap) {
    if (count == out.size()) out.resize(std::max<std::size_t>(64, 2 * count));
    const bool fresh = metAt[e.id] != stamp;
    const bool kept = keep(e, gap);
    metAt[e.id] = stamp;
    out[count] = e;
    count += static_cast<std::size_t>(fresh & kept);
  });
  out.resize(count);
}

// True when `e` is among `segments`: a node's few boundary segments, a few dozen at most,
// compared all without a branch.
bool isAmong(std::span<const edge> segments, edge e) {
  bool among = false;
  for (const edge f : segments)
    among |= f == e;
  return among;
}

// Calls `visit(item, thread)` for every item, on the workspace's threads.
template <typename Item, typename Visit>
void forEachOnThreads(StepWorkspace &ws, const std::vector<Item> &items, Visit visit) {
  ws.threads.forChunks(items.size(), 16, [&](std::size_t first, std::size_t last, unsigned thread) {
    for (std::size_t i = first; i < last; ++i)
      visit(items[i], thread);
  });
}

// What bounds the rooms of every pair from below: the largest half extent of any node at
// its current size, and the rounding margin.
struct RoomFloor {
  double largestExtent;
  double margin;

  explicit RoomFloor(const RunArrays &run)
      : largestExtent(run.largestHalfExtent), margin(roundingMargin(run.magnitude)) {}

  // How far a segment may lie from a node, box gap measured, and still give a pair a room
  // below `limit`; widened a little for the float rounding of query boxes.
  double reachBelow(double limit, double ownExtent) const {
    return 1.01 * (gapShare * limit + ownExtent + largestExtent + margin) + 0.01;
  }
};

// The gap between two nodes at `a` and `b` of half extents `ha` and `hb`, as
// `Geom2D::getNodeNodeDist` measures it: the differences in float, the length in double.
double nodeGap(const Vector &a, const Vector &b, float ha, float hb) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  return d - static_cast<double>(ha) - static_cast<double>(hb);
}

// True when `from`, measured afresh, has exactly the angles of the reverse of `to`: where
// each is the other turned half round. A difference of two floats is exactly the negative
// of the reverse difference unless it is zero; a zero x has no sign that an angle sees, a
// zero y has (atan of -0 is -0), and a NaN is equal to nothing.
bool isReverseOf(const Vector &from, const Vector &to) {
  return from.x == -to.x && from.y == -to.y && to.y != 0;
}

// Lowers the limits of the node at `pn` towards the segment from `ps` to `pt`, and those
// of the segment's ends towards the node; `hn`, `hs` and `ht` are their half extents. Each
// node's first bound starts from `largest`; a node bounded twice reads its limits again
// for the second, as the first may have lowered them.
template <bool Shared>
void limitPair(const Vector &pn, const Vector &ps, const Vector &pt, float hn, float hs, float ht,
               Limits &nData, Limits &sData, Limits &tData, const LargestLimits &largest) {
  using Access = LimitAccess<Shared>;
  // Where the node lies along the segment and how far from its line, in double on the
  // float positions. The float foot of the perpendicular will not do: far from the origin
  // it lies off the line by more than the geometry's tolerance, so a node facing the
  // segment would be taken for one beyond its ends; and a node a few float steps from the
  // segment has a float vector to its foot that points a sector or more astray.
  const double dx = double(pt.x) - ps.x, dy = double(pt.y) - ps.y;
  const double wx = double(pn.x) - ps.x, wy = double(pn.y) - ps.y;
  const double lengthSquared = dx * dx + dy * dy;
  const double along = lengthSquared > 0 ? (wx * dx + wy * dy) / lengthSquared : -1;

  if (along >= 0 && along <= 1) {
    // The segment lies on a line square to the direction from the node to its foot: the
    // normal of the segment, turned towards it.
    const double length = std::sqrt(lengthSquared);
    const double side = dx * wy - dy * wx;
    // A node exactly on the segment has no side to be kept on: its own edges, and the
    // faces around, would pass to either side as it left. Such touches are joined before
    // the run; one that a move makes by accident holds all three where they are.
    if (std::abs(side) <= 1e-12 * (std::abs(dx * wy) + std::abs(dy * wx)) &&
        Geom2D::orientation(ps, pt, pn) == 0) {
      for (Limits *limits : {&nData, &sData, &tData})
        for (double &limit : *limits)
          LimitAccess<Shared>::clear(limit);
      return;
    }
    const double turn = side >= 0 ? 1 : -1;
    const Vector towardsSegment(static_cast<float>(turn * dy / length),
                                static_cast<float>(-turn * dx / length), 0.f);
    // An overlap (negative gap) counts as no room at all.
    const double gap = std::abs(side) / length + double(-hn);
    const double room = std::max(0.0, gap) / gapShare;
    Bearing normal(towardsSegment);
    const Direction alongNormal(normal, false);
    Facing node(alongNormal, 0, alongNormal, room);
    limitTowards<Shared>(nData, node, largest.node);
    // The ends face the node from the opposite sector, with the secant factors of the
    // reverse direction (the normal times -1, whose angle is the bearing's backward one, a
    // NaN's sign aside, which no sector or secant sees); both ends alike.
    Facing ends(alongNormal, 4, Direction(normal, true), room);
    limitTowards<Shared>(sData, ends, largest.source);
    limitTowards<Shared>(tData, ends, largest.target);
    return;
  }

  // The foot misses the segment: its nearest parts are its ends, each bounding the node
  // with its own gap and direction.
  const double sourceRoom = std::max(0.0, nodeGap(pn, ps, hn, hs)) / gapShare;
  const double targetRoom = std::max(0.0, nodeGap(pn, pt, hn, ht)) / gapShare;
  const Vector toSource = ps - pn, toTarget = pt - pn;
  const Vector fromSource = pn - ps, fromTarget = pn - pt;
  Bearing towardsSource(toSource), towardsTarget(toTarget);
  Bearing ownFromSource(fromSource), ownFromTarget(fromTarget);
  const Direction source(towardsSource, false), target(towardsTarget, false);
  const Direction backFromSource = isReverseOf(fromSource, toSource)
                                       ? Direction(towardsSource, true)
                                       : Direction(ownFromSource, false);
  const Direction backFromTarget = isReverseOf(fromTarget, toTarget)
                                       ? Direction(towardsTarget, true)
                                       : Direction(ownFromTarget, false);
  Facing nodeToSource(source, 0, source, sourceRoom);
  Facing nodeToTarget(target, 0, target, targetRoom);
  Facing sourceToNode(source, 4, backFromSource, sourceRoom);
  Facing targetToNode(target, 4, backFromTarget, targetRoom);
  limitTowards<Shared>(nData, nodeToSource, largest.node);
  limitTowards<Shared>(nData, nodeToTarget, Access::largest(nData));
  limitTowards<Shared>(sData, sourceToNode, largest.source);
  limitTowards<Shared>(tData, targetToNode, largest.target);

  // The bounds above keep each end from reaching the node, but not the segment: the far
  // end may still swing sideways (across its own direction to the node) while the near
  // end slides back along the segment's line, and the segment then sweeps over the node.
  // The whole segment lies beyond the line through the near end square to the node's
  // direction to it; bounding the far end towards the node across that same line, with
  // the near end's room, keeps the segment there, as in the case above: the far end is
  // faced as the near one is.
  const bool sourceIsNear = along < 0;
  Limits &far = sourceIsNear ? tData : sData;
  limitTowards<Shared>(far, sourceIsNear ? sourceToNode : targetToNode, Access::largest(far));
}

template <bool Shared>
void limitPair(const RunArrays &run, std::vector<Limits> &limits, node n, node s, node t,
               const LargestLimits &largest) {
  limitPair<Shared>(run.at(n), run.at(s), run.at(t), run.halfExtent[n.id], run.halfExtent[s.id],
                    run.halfExtent[t.id], limits[n.id], limits[s.id], limits[t.id], largest);
}

template <bool Shared>
void limitPair(const RunArrays &run, std::vector<Limits> &limits, node n, node s, node t) {
  limitPair<Shared>(run, limits, n, s, t, largestOf<Shared>(limits[n.id], limits[s.id], limits[t.id]));
}

// Bounds every node by the segments of its boundary edges that the index lists within
// 2.1 times the largest move of it; every limit is the least bound of all those pairs.
//
// Most such pairs lie too far to lower anything, and are never looked at: a pair's rooms
// are at least its box gap less the half extents, over the gap share, and a bound is never
// below its room, so a pair can lower a limit of its node only within `reachBelow` of that
// node's largest limit, and a limit of a segment's end only within `reachBelow` of the
// end's. The near pairs go first, over all nodes, so that most limits are already low.
// Then each node takes the pairs within reach of its own largest limit, from the index,
// and each segment the pairs within reach of its ends' largest limits, from the nodes
// near it, keeping only those that the node's query lists. Taking a pair twice changes
// nothing; every pair left out could not have lowered a limit; limits only ever go down,
// so the order does not change the result.
// `fresh` is a segment grid on the present positions, or none. Returns the segment grid it
// searched, on the present positions, or else `fresh`.
template <bool Shared>
const SegmentGrid *boundByBoundarySegments(OrvaneData &data, StepWorkspace &ws,
                                           const SegmentGrid *fresh) {
  using Access = LimitAccess<Shared>;
  const RunArrays &run = ws.run;
  std::vector<Limits> &limits = ws.limits;
  const double radius = 2.1 * data.maxMovement;
  const RoomFloor floor(run);
  const auto extent = [&run](node m) { return double(run.halfExtent[m.id]); };
  // Takes the pair of `n` and segment `e`, from `s` to `t`, neither of them `n`, if it may
  // lower a limit; `bounding` when `e` is known to be a segment of one of `n`'s boundary
  // edges.
  const auto takeApart = [&](node n, edge e, node s, node t, bool bounding) {
    const Vector &p = run.at(n);
    const Vector &ps = run.at(s), &pt = run.at(t);
    const LargestLimits largest = largestOf<Shared>(limits[n.id], limits[s.id], limits[t.id]);
    if (cannotLowerAnyLimit(p, ps, pt, extent(n) + std::max(extent(s), extent(t)), floor.margin,
                            largest))
      return;
    if (!bounding && !run.of(n).boundaryEdges.containsEdge(run.owner[e.id])) return;
    limitPair<Shared>(run, limits, n, s, t, largest);
  };
  // The same for any segment `e`, if the pair is one.
  const auto take = [&](node n, edge e, bool bounding) {
    // A segment merged or split away since the index was built is no segment of anything.
    if (!run.isPresent(e)) return;
    const auto [s, t] = run.ends[e.id];
    if (n == s || n == t) return;
    takeApart(n, e, s, t, bounding);
  };

  // A node bounded by few segments takes its pairs from them, each one the query lists:
  // fewer than any search near it would find. The others search, as below.
  std::vector<unsigned char> &searches = ws.searches;
  searches.assign(run.record.size(), 0);
  // (A node on no face's boundary has no segments in the table, and does not search.)
  forEachOnThreads(ws, ws.limitOrder, [&](node n, unsigned) {
    const auto few = ws.boundarySegments.of(n);
    if (!few) {
      searches[n.id] = 1;
      return;
    }
    if (few->empty()) return;
    const grv::Rectangle<float> box = OrvaneData::proximityBox(run.at(n), radius);
    // About half of them end at the node, which bounds nothing of it (`take`'s first test):
    // the table's ends, read in order beside the segments, pass over those before the
    // segment's index entry, met at random, is read. Which ones do follows no pattern, so
    // the others' places are listed first without a branch. The table is gathered with the
    // run's graph, so its ends are the run's: a segment no longer present (`take`'s test)
    // has none there either.
    const auto terms = ws.boundarySegments.termsOf(n);
    std::array<std::uint8_t, fewBoundarySegments> apart;
    std::size_t count = 0;
    for (std::size_t k = 0; k < few->size(); ++k) {
      const bool present = terms[k].source.isValid();
      const bool fromN = terms[k].source == n, toN = terms[k].target == n;
      apart[count] = static_cast<std::uint8_t>(k);
      count += static_cast<std::size_t>(present & !fromN & !toN);
    }
    // The index entries of the segments, by id, lie at random: all are read before the first
    // pair, so that their loads overlap instead of each waiting for the pairs before it.
    std::array<bool, fewBoundarySegments> listed;
    for (std::size_t i = 0; i < count; ++i) {
      const edge e = (*few)[apart[i]];
      listed[i] = data.isIndexedSEdge(e) && data.isInProximityBox(box, e);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k = apart[i];
      if (listed[i]) takeApart(n, (*few)[k], terms[k].source, terms[k].target, true);
    }
  });

  // Without room to move there is nothing to bound, and no scale for the shortcuts: every
  // pair the query lists.
  if (!(radius > 0) || !std::isfinite(radius)) {
    forEachOnThreads(ws, ws.limitOrder, [&](node n, unsigned thread) {
      if (!searches[n.id]) return;
      std::vector<edge> &candidates = ws.scratch[thread].edges;
      candidates.clear();
      data.getNearbySEdges(n, radius, candidates, false);
      for (edge e : candidates)
        take(n, e, false);
    });
    return fresh;
  }
  if (std::find(searches.begin(), searches.end(), 1) == searches.end()) return fresh;

  const double nearReach = 0.25 * radius;
  // A grid of the force step serves where its cells are the size this one's would be: on a
  // tree, whose segments are long beside the reaches, both take the mean segment length.
  const SegmentGrid *built = fresh && fresh->isBuiltFor(nearReach) ? fresh : nullptr;
  if (!built) {
    ws.segmentGrid.build(run, nearReach, ws.threads);
    built = &ws.segmentGrid;
  }
  const SegmentGrid &segments = *built;
  // Takes every pair of `n` with a segment passing within `r` of it that the query lists:
  // from the grid, also where `r` reaches beyond the query's square, since a listed
  // segment farther than `r` cannot lower a limit of `n` (its ends' limits are the segments'
  // pass below). On a long thin drawing the query lists thousands of segments of the
  // shallow cells, most of them far. Only a reach so wide that the grid would visit too
  // many cells takes the query's list.
  //
  // A pair's bounds depend on the positions and sizes alone, and limits only go down: a
  // pair taken once, whether it lowered a limit or could not, lowers nothing when taken
  // again. Each search notes the segments it took (`taken`, appended to its chunk's list),
  // and the passes after it pass over those (`tookBefore`): on a tree, whose every node
  // lies on the one face, most pairs of the wider search and of the segments' pass are
  // pairs of a search before them.
  std::vector<StepWorkspace::TakenRanges> &ranges = ws.takenRanges;
  ranges.resize(run.record.size());
  ws.takenByChunk.resize((ws.limitOrder.size() + StepWorkspace::searchChunk - 1) /
                         StepWorkspace::searchChunk);
  const auto tookBefore = [&](node n, edge e, bool wider) {
    const StepWorkspace::TakenRanges &r = ranges[n.id];
    const edge *list = ws.takenByChunk[r.chunk].segments.data();
    // Whether it is among them follows no pattern: compared without a branch.
    bool found = false;
    for (std::uint32_t i = r.nearFirst; i < r.nearFirst + r.nearCount; ++i)
      found |= list[i] == e;
    if (wider)
      for (std::uint32_t i = r.widerFirst; i < r.widerFirst + r.widerCount; ++i)
        found |= list[i] == e;
    return found;
  };
  const auto takeWithin = [&](node n, double r, bool wider, std::uint32_t chunk,
                              unsigned thread) {
    if (!searches[n.id]) return;
    std::vector<edge> &taken = ws.takenByChunk[chunk].segments;
    const auto first = static_cast<std::uint32_t>(taken.size());
    const auto note = [&](edge e) {
      if (wider && tookBefore(n, e, false)) return;
      taken.push_back(e);
      take(n, e, false);
    };
    std::vector<edge> &candidates = ws.scratch[thread].edges;
    candidates.clear();
    if (r < 2 * radius) {
      gatherNearOnce(segments, ws.scratch[thread], run, n, r, candidates,
                     [](edge, double) { return true; });
      const grv::Rectangle<float> box = OrvaneData::proximityBox(run.at(n), radius);
      for (edge e : candidates)
        if (data.isIndexedSEdge(e) && data.isInProximityBox(box, e)) note(e);
    } else {
      data.getNearbySEdges(n, radius, candidates, false);
      for (edge e : candidates)
        note(e);
    }
    StepWorkspace::TakenRanges &own = ranges[n.id];
    const auto count = static_cast<std::uint32_t>(taken.size()) - first;
    if (wider) {
      own.widerFirst = first;
      own.widerCount = count;
    } else {
      own = {chunk, first, count, 0, 0};
    }
  };
  // The searches, by chunk of the order; the wider one's chunks are those of the near one.
  const auto searchAll = [&](bool wider) {
    ws.threads.forChunks(ws.limitOrder.size(), StepWorkspace::searchChunk,
                         [&](std::size_t first, std::size_t last, unsigned thread) {
                           const auto chunk =
                               static_cast<std::uint32_t>(first / StepWorkspace::searchChunk);
                           if (!wider) ws.takenByChunk[chunk].segments.clear();
                           for (std::size_t i = first; i < last; ++i) {
                             const node n = ws.limitOrder[i];
                             const double r =
                                 wider ? floor.reachBelow(Access::largest(limits[n.id]), extent(n))
                                       : nearReach;
                             takeWithin(n, r, wider, chunk, thread);
                           }
                         });
  };
  searchAll(false);
  searchAll(true);

  // The segments' pass looks for searching nodes alone: on a tree most nodes walk their
  // few segments, and would only be met to be passed over. The cells are as much wider as
  // these nodes lie farther apart, so that each holds about as many as a grid of all nodes
  // would, and the grid keeps its table of cells.
  std::vector<node> &searching = ws.searchingNodes;
  searching.clear();
  for (const node n : run.nodes)
    if (searches[n.id]) searching.push_back(n);
  const double sparseness = std::sqrt(double(run.nodes.size()) / double(searching.size()));
  ws.nodeGrid.build(run, searching, nearReach * sparseness, ws.threads);
  const NodeGrid &grid = ws.nodeGrid;
  forEachOnThreads(ws, ws.limitSegmentOrder, [&](edge e, unsigned) {
    if (!data.isIndexedSEdge(e)) return;
    const auto [s, t] = run.ends[e.id];
    const double endLimit = std::max(Access::largest(limits[s.id]), Access::largest(limits[t.id]));
    const double reach = floor.reachBelow(endLimit, floor.largestExtent);
    grid.forEachNear(run.at(s), run.at(t), reach, [&](node n) {
      if (data.isNearbySEdge(n, radius, e) && !tookBefore(n, e, true)) take(n, e, false);
    });
  });
  return built;
}

// A node's boundary edges, taken once from the faces of the initial drawing, are the
// edges it could reach first. They are not enough on their own: three edges crossing close
// together may flip the small triangle they enclose, with no node crossing anything, and
// then an edge that bounded none of a node's faces comes to face it directly. So, once the
// boundary segments have set the limits, every other segment that may not be crossed and
// that the node could still reach in this iteration bounds it as well.
//
// Reach is measured with the forces of the iteration, which the main cycle computes before
// the limits: the node moves at most its force cut to its sector's limit, and each point
// of a segment at most the larger such move of its ends, so a segment farther than their
// sum cannot be met and is passed over. In most iterations that is every one of them and
// the limits are those of the boundary segments alone; with no forces (node growth), no
// other segment takes part. Limits only ever go down, so the order of the pairs does not
// change the result.
//
// The few nodes that may move far (on the outer face, in large faces) would make every
// node look far around itself. So each node looks only as far as its own move and that of
// all but the fastest twentieth of the nodes; the segments with a faster end look for the
// nodes near them themselves. A pair found both ways is bounded twice, which changes
// nothing.
// `fresh` is a segment grid on the present positions, or none.
template <bool Shared>
void boundByReachableSegments(OrvaneData &data, StepWorkspace &ws, const SegmentGrid *fresh) {
  const RunArrays &run = ws.run;
  std::vector<Limits> &limits = ws.limits;
  // Moves by node id: looked up for every candidate segment.
  std::vector<double> &moves = ws.moves;
  moves.assign(run.record.size(), 0);
  std::vector<double> &ranked = ws.rankedMoves;
  ranked.resize(run.nodes.size());
  const std::size_t chunk = ws.threads.evenChunk(run.nodes.size());
  ws.threads.forChunks(run.nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const node n = run.nodes[i];
      ranked[i] = moves[n.id] = largestMove(run.of(n).force, limits[n.id]);
    }
  });
  const double largest =
      std::max(0.0, ranked.empty() ? 0.0 : *std::max_element(ranked.begin(), ranked.end()));
  if (!(largest > 0)) return;
  // The move that only the fastest twentieth of the nodes exceed: its place in the sorted
  // moves is all that is needed, not the whole order.
  const auto usualAt = ranked.end() - 1 - static_cast<std::ptrdiff_t>(ranked.size() / 20);
  std::nth_element(ranked.begin(), usualAt, ranked.end());
  const double usual = *usualAt;

  // The larger move of the ends of every segment that may stop a node, by id, read for
  // every segment a node meets: a segment is met at random, its ends more so. A segment
  // the index does not hold, or a crossable one, has none, and minus infinity there is
  // reached by no move: both passes below pass over such segments on it alone, so that
  // they need not read the segment's record. A pair's reach is the node's move and its
  // segment's end move.
  std::vector<double> &endMoves = ws.endMoves;
  endMoves.assign(run.ends.size(), -std::numeric_limits<double>::infinity());
  ws.threads.forChunks(run.edges.size(), 1024, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const edge e = run.edges[i];
      if (!data.isIndexedSEdge(e) || run.of(e).crossable) continue;
      const auto [s, t] = run.ends[e.id];
      endMoves[e.id] = std::max(moves[s.id], moves[t.id]);
    }
  });

  // Nothing has moved since the grid the boundary pass searched, or the force step's, was
  // built: it serves where its cells are the size this one's would be.
  const SegmentGrid *built = fresh && fresh->isBuiltFor(usual) ? fresh : nullptr;
  if (!built) {
    ws.segmentGrid.build(run, usual, ws.threads);
    built = &ws.segmentGrid;
  }
  const SegmentGrid &segments = *built;
  // Each node keeps, of the segments the grid lists near it, those whose box gap is within
  // its reach, once each: the grid measures the gap as `boxGap` does, from the same
  // positions. Only its own segments and the distance are left to test.
  //
  // A pair's bounds depend on the positions and sizes alone, so a pair taken again lowers
  // nothing. The boundary pass took every pair of a node bounded by few segments with each
  // of them that is indexed, present and in the query's square, or passed it over as unable
  // to lower any limit then, and so now; most segments a node reaches are such, and are
  // passed over here before the distance is measured.
  const double radius = 2.1 * data.maxMovement;
  forEachOnThreads(ws, ws.limitOrder, [&](node n, unsigned thread) {
    std::vector<edge> &reached = ws.scratch[thread].edges;
    reached.clear();
    const double move = moves[n.id];
    gatherNearOnce(segments, ws.scratch[thread], run, n, move + usual, reached,
                   [&](edge e, double gap) { return gap <= move + endMoves[e.id]; });
    const Vector &p = run.at(n);
    const auto few = ws.boundarySegments.of(n);
    const grv::Rectangle<float> box = OrvaneData::proximityBox(p, radius);
    for (edge e : reached) {
      const auto [s, t] = run.ends[e.id];
      if (n == s || n == t) continue;
      if (few && isAmong(*few, e) && data.isIndexedSEdge(e) && data.isInProximityBox(box, e))
        continue;
      if (isWithinDistance(p, run.at(s), run.at(t), move + endMoves[e.id]))
        limitPair<Shared>(run, limits, n, s, t);
    }
  });

  ws.nodeGrid.build(run, std::max(largest, 1e-3), ws.threads);
  const NodeGrid &grid = ws.nodeGrid;
  forEachOnThreads(ws, ws.limitSegmentOrder, [&](edge e, unsigned) {
    const double endMove = endMoves[e.id];
    if (!(endMove > usual)) return;
    // Named apart, not bound as a pair: the visit below captures them.
    const node s = run.ends[e.id].first, t = run.ends[e.id].second;
    const Vector &ps = run.at(s), &pt = run.at(t);
    grid.forEachNear(ps, pt, 1.01 * (largest + endMove) + 0.01, [&](node n) {
      if (n == s || n == t) return;
      // The node's reach: its move and the larger of the ends' (`endMove`).
      const double reach = moves[n.id] + endMove;
      const Vector &p = run.at(n);
      // The box gap is never more than the distance: a quick way to pass over most.
      if (!(boxGap(p, ps, pt) <= reach)) return;
      if (isWithinDistance(p, ps, pt, reach)) limitPair<Shared>(run, limits, n, s, t);
    });
  });
}

} // namespace

void Orvane::calculateMaxMovements(OrvaneData &data, grv::SizeProperty *currentSizes) {
  std::optional<StepWorkspace> own;
  StepWorkspace &ws = workspace_ ? *workspace_ : own.emplace(1);
  // Right after the force step the arrays hold this step's state already, and its segment
  // grid, where it built one, is on the same positions.
  const SegmentGrid *fresh = ws.runCurrent && ws.pushGridCurrent ? &ws.pushGrid : nullptr;
  if (!ws.runCurrent) ws.gather(data, currentSizes);
  ws.runCurrent = false;
  const RunArrays &run = ws.run;
  // The passes visit the nodes along a curve through the drawing, and the segments by their
  // sources in that order, so that each visit finds the records, limits and grid cells of
  // its neighbours where the visits before it left them.
  ws.refreshCurveOrder();
  // The limits are lowered in an array by id for the step: a pair lowers those of three
  // nodes met at random, whose records lie apart.
  std::vector<Limits> &limits = ws.limits;
  limits.resize(run.record.size());
  const std::size_t chunk = ws.threads.evenChunk(run.nodes.size());
  ws.threads.forChunks(run.nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      limits[run.nodes[i].id] = run.of(run.nodes[i]).maxMovements;
  });
  if (ws.threads.count() > 1) {
    fresh = boundByBoundarySegments<true>(data, ws, fresh);
    boundByReachableSegments<true>(data, ws, fresh);
  } else {
    fresh = boundByBoundarySegments<false>(data, ws, fresh);
    boundByReachableSegments<false>(data, ws, fresh);
  }
  ws.threads.forChunks(run.nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      run.of(run.nodes[i]).maxMovements = limits[run.nodes[i].id];
  });
}

void Orvane::updateInstanceMaxMovements(OrvaneData &data, node n, edge e,
                                        grv::SizeProperty *currentSizes) {
  const auto [s, t] = data.segmentedGraph->ends(e);
  const grv::LayoutProperty *layout = data.segmentedLayout;
  const auto extent = [currentSizes](node m) {
    const grv::Size &size = currentSizes->getNodeValue(m);
    return std::max(size.y, size.x) * 0.5f;
  };
  Limits &nData = data.sNodeData.at(n)->maxMovements;
  Limits &sData = data.sNodeData.at(s)->maxMovements;
  Limits &tData = data.sNodeData.at(t)->maxMovements;
  limitPair<false>(layout->getNodeValue(n), layout->getNodeValue(s), layout->getNodeValue(t),
                   extent(n), extent(s), extent(t), nData, sData, tData,
                   largestOf<false>(nData, sData, tData));
}

double Orvane::getMinSecant(double angle, int offset, int sector) {
  return minSecant(angle, offset, sector);
}
