#include "Orvane.h"
#include "FloatPower.h"
#include "NodeQueryGroups.h"
#include "ProximityGrids.h"
#include "RunArrays.h"
#include "StepWorkspace.h"

#include <orvane/ExtGraph.h>
#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>
#include <orvane/PackedLanes.h>
#include <orvane/ProcessorFeatures.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

using grv::edge;
#if defined(__x86_64__)
using grv::hasAvx;
using grv::hasAvx2;
#endif
using grv::node;
using grv::Vector;

namespace {

constexpr float largestFloat = std::numeric_limits<float>::max();

// Gaps that divide are raised to this, so that touching or overlapping nodes push hard
// but finitely.
constexpr double smallestGap = 0.001;

// `std::clamp(v, -largestFloat, largestFloat)` for every float, NaN included, with one
// comparison that is nearly always false, on a value rather than through references, so
// that sums held in registers stay there.
float clampToFinite(float v) {
  return std::fabs(v) > largestFloat ? std::copysign(largestFloat, v) : v;
}

// Forces must stay finite whatever the parameters: a "delta" of 0 or huge strengths
// give rest lengths whose powers overflow. A component that overflows is held at the
// largest float, so that later sums and the clipping to sector limits never meet an
// infinity (whose product with a zero factor would be NaN).
Vector clampToFinite(const Vector &v) {
  return {clampToFinite(v.x), clampToFinite(v.y), clampToFinite(v.z)};
}

// Scales a float vector by a factor computed in double, rounded to float once. A factor
// that is not a number (the power of a negative rest length, say) gives no force at all.
Vector scaled(const Vector &v, double factor) {
  if (std::isnan(factor)) return {};
  const float f =
      static_cast<float>(std::clamp(factor, -double(largestFloat), double(largestFloat)));
  return clampToFinite(v * f);
}

// `scaled(v, factor)` for a factor already rounded to float as `scaled` rounds it.
Vector scaledByFloat(const Vector &v, float factor) {
  if (std::isnan(factor)) return {};
  return clampToFinite(v * factor);
}

void addForce(Vector &force, const Vector &contribution) {
  force = clampToFinite(force + contribution);
}

void subtractForce(Vector &force, const Vector &contribution) {
  force = clampToFinite(force - contribution);
}

#if defined(__SSE2__)
// The operations above on a vector held in packed floats, x, y and z in the low three
// lanes: each lane is the float operation of its axis, rounded as it, so the results are
// the same to the bit. The fourth lane is never written anywhere.

// Three floats from memory, and 0.
__m128 loadVector(const Vector &v) {
  const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64 *>(&v.x));
  return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}
void storeVector(Vector &to, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64 *>(&to.x), v);
  _mm_store_ss(&to.z, _mm_movehl_ps(v, v));
}
// `clampToFinite`, lane by lane, for `largest` and `lowest` holding the largest float and
// its negative in every lane: only the infinities lie beyond the largest float, and the
// minimum and maximum give their second operand where the first is not less or greater,
// so a NaN comes through as it is. The bounds are the caller's, so that a loop keeps them
// in registers instead of making them again at every use.
__m128 clampToFinite(__m128 v, __m128 lowest, __m128 largest) {
  return _mm_min_ps(largest, _mm_max_ps(lowest, v));
}
// `scaledByFloat`: nothing where the factor is not a number.
__m128 scaledByFloat(__m128 v, float factor, __m128 lowest, __m128 largest) {
  const __m128 f = _mm_set1_ps(factor);
  return _mm_and_ps(clampToFinite(_mm_mul_ps(v, f), lowest, largest), _mm_cmpord_ps(f, f));
}
// `addForce` and `subtractForce`, for the ledger's loop that gives the vectors.
void addForcePacked(Vector &force, const Vector &contribution) {
  const __m128 largest = _mm_set1_ps(largestFloat), lowest = _mm_set1_ps(-largestFloat);
  storeVector(force, clampToFinite(_mm_add_ps(loadVector(force), loadVector(contribution)),
                                   lowest, largest));
}
void subtractForcePacked(Vector &force, const Vector &contribution) {
  const __m128 largest = _mm_set1_ps(largestFloat), lowest = _mm_set1_ps(-largestFloat);
  storeVector(force, clampToFinite(_mm_sub_ps(loadVector(force), loadVector(contribution)),
                                   lowest, largest));
}
#endif

// The planar distance of two positions: the differences in float, squared and summed in
// double (as the geometry library measures it).
double planarDistance(const Vector &a, const Vector &b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

// The gap between two nodes at `a` and `b` of half extents `ha` and `hb`, as
// `Geom2D::getNodeNodeDist` measures it.
double nodeGap(const Vector &a, const Vector &b, float ha, float hb) {
  return planarDistance(a, b) - static_cast<double>(ha) - static_cast<double>(hb);
}

// The pulls of the segments `run.edges[first, last)` on their sources towards their
// targets, as `Orvane::getAdjacentNodeActraction` computes them, into `pulls` at the same
// places. The quotients come first, in two runs, one for each exponent (bendable segments
// use the mirrored one), and then their powers, a run at a time.
void attractions(const OrvaneData &data, const RunArrays &run, std::size_t first,
                 std::size_t last, StepWorkspace::Scratch &scratch, std::vector<Vector> &pulls) {
  std::vector<double> &ratios = scratch.ratios, &bentRatios = scratch.bentRatios;
  std::vector<std::uint32_t> &ranks = scratch.ranks, &bentRanks = scratch.bentRanks;
  ratios.clear();
  bentRatios.clear();
  ranks.clear();
  bentRanks.clear();
  for (std::size_t i = first; i < last; ++i) {
    const edge e = run.edges[i];
    const SEdgeData &segment = run.of(e);
    const auto [s, t] = run.ends[e.id];
    const double restLength =
        segment.strength * data.delta + run.allowance[s.id] + run.allowance[t.id];
    // A rest length of 0 or less gives no pull.
    if (!(restLength > 0)) {
      pulls[i] = {};
      continue;
    }
    const double gap = std::max(
        smallestGap, nodeGap(run.at(s), run.at(t), run.halfExtent[s.id], run.halfExtent[t.id]));
    (segment.bendable ? bentRatios : ratios).push_back(gap / restLength);
    (segment.bendable ? bentRanks : ranks).push_back(static_cast<std::uint32_t>(i));
  }
  const auto pull = [&](const std::vector<double> &quotients,
                        const std::vector<std::uint32_t> &at, double exponent) {
    scratch.factors.resize(quotients.size());
    floatpower::powers(quotients.data(), quotients.size(), exponent, scratch.factors.data());
    for (std::size_t k = 0; k < at.size(); ++k) {
      const auto [s, t] = run.ends[run.edges[at[k]].id];
      pulls[at[k]] = scaledByFloat(run.at(t) - run.at(s), scratch.factors[k]);
    }
  };
  pull(ratios, ranks, data.attractionExponent);
  pull(bentRatios, bentRanks, 2 - data.attractionExponent);
}

// Which of the nodes listed near `n` it repels: each unordered pair is met once, from the
// node of smaller id; two original nodes repel even when joined, but a dummy node does not
// repel the nodes it is joined to.
class RepelledBy {
public:
  RepelledBy(const RunArrays &run, node n)
      : run_(run), originals_(run.original.data()), n_(n), original_(run.original[n.id] != 0),
        neighbours_(run.neighbours(n)), fewNeighbours_(neighbours_.size() <= 8) {}

  /// Whether the visited node is an original one.
  bool isOriginal() const { return original_; }
  /// Whether `m` is an original node.
  bool isOriginal(node m) const { return originals_[m.id] != 0; }

  bool operator()(node m) const {
    if (!(m.id > n_.id)) return false;
    if (original_ && originals_[m.id]) return true;
    // A node of few segments looks among its own neighbours; one of many asks for each
    // pair whichever of the two has fewer.
    if (fewNeighbours_)
      return std::find(neighbours_.begin(), neighbours_.end(), m) == neighbours_.end();
    return !run_.areAdjacent(n_, m);
  }

private:
  const RunArrays &run_;
  const unsigned char *originals_;
  node n_;
  bool original_;
  std::span<const node> neighbours_;
  bool fewNeighbours_;
};

#if defined(__x86_64__)
// Writes to `out`, in their order, the nodes of `in[0, count)` of id above `above` and other
// than `except` and `alsoExcept`, and returns how many: eight at a time, each eight written
// at once and the place advanced by their number, so that `out` needs room for seven more.
// `out` may be `in` itself: each eight are read before any of their places is written.
__attribute__((target("avx2"))) std::size_t
keepAboveEightAtATime(const node *in, std::size_t count, std::uint32_t above,
                      std::uint32_t except, std::uint32_t alsoExcept, node *out) {
  static_assert(sizeof(node) == 4);
  // Unsigned ids compared as signed ones, both moved by 2^31.
  const __m256i signBit = _mm256_set1_epi32(std::int32_t(0x80000000u));
  const __m256i low = _mm256_xor_si256(_mm256_set1_epi32(std::int32_t(above)), signBit);
  const __m256i first = _mm256_set1_epi32(std::int32_t(except));
  const __m256i second = _mm256_set1_epi32(std::int32_t(alsoExcept));
  std::size_t i = 0, kept = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i ids = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + i));
    const __m256i exceptions =
        _mm256_or_si256(_mm256_cmpeq_epi32(ids, first), _mm256_cmpeq_epi32(ids, second));
    const __m256i kept8 =
        _mm256_andnot_si256(exceptions, _mm256_cmpgt_epi32(_mm256_xor_si256(ids, signBit), low));
    const auto keep = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(kept8)));
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(
        reinterpret_cast<const __m128i *>(grv::packedLanes.lanes[keep].data())));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + kept),
                        _mm256_permutevar8x32_epi32(ids, lanes));
    kept += static_cast<std::size_t>(std::popcount(keep));
  }
  for (; i < count; ++i) {
    const node m = in[i];
    out[kept] = m;
    kept += static_cast<std::size_t>((m.id > above) & (m.id != except) & (m.id != alsoExcept));
  }
  return kept;
}
#endif

// Keeps, from the start of `out`, the nodes of `runs` (`listed` in all) that `n` repels,
// in their order, and returns how many: one loop over arrays, `out` growing as needed,
// keeping its size, and written without checking for room. A run may lie in `out` itself,
// from its start, `out` then holding `listed` and room for seven more already: each node
// is read before its place is written.
//
// Where no neighbour is kept apart but by the ids (`allOriginal`: the working graph has no
// dummy nodes), or `n` has at most two neighbours, as the dummy nodes of a chain have,
// `n` repels every node of greater id but the neighbours it does not repel: these are
// dropped by their ids, eight at a time where the processor can.
std::size_t keepRepelled(std::span<const StepWorkspace::NodeRun> runs, std::size_t listed,
                         const RunArrays &run, node n, bool allOriginal, std::vector<node> &out) {
  if (out.size() < listed + 7) out.resize(std::max(listed + 7, 2 * out.size()));
  const RepelledBy repelled(run, n);
  node *to = out.data();
  std::size_t kept = 0;
  const std::span<const node> neighbours = run.neighbours(n);
  if (allOriginal || neighbours.size() <= 2) {
    // A neighbour is dropped unless both are original nodes; `n` stands for the others,
    // which the ids drop anyway.
    std::uint32_t except[2] = {n.id, n.id};
    if (!allOriginal)
      for (std::size_t i = 0; i < neighbours.size(); ++i)
        if (!(repelled.isOriginal() && repelled.isOriginal(neighbours[i])))
          except[i] = neighbours[i].id;
    for (const StepWorkspace::NodeRun &r : runs) {
      const auto length = static_cast<std::size_t>(r.last - r.first);
#if defined(__x86_64__)
      // The walk's runs are mostly of a few nodes, a group's list is one long run.
      if (length >= 8 && hasAvx2()) {
        kept += keepAboveEightAtATime(r.first, length, n.id, except[0], except[1], to + kept);
        continue;
      }
#endif
      for (const node *m = r.first; m != r.last; ++m) {
        const node other = *m;
        to[kept] = other;
        kept += static_cast<std::size_t>((other.id > n.id) & (other.id != except[0]) &
                                         (other.id != except[1]));
      }
    }
    return kept;
  }
  if (repelled.isOriginal()) {
    // Two original nodes repel whenever the other has the greater id: counted without a
    // branch on the ids, whose order in a listing follows no pattern.
    for (const StepWorkspace::NodeRun &r : runs)
      for (const node *m = r.first; m != r.last; ++m) {
        const node other = *m;
        to[kept] = other;
        if (repelled.isOriginal(other))
          kept += static_cast<std::size_t>(other.id > n.id);
        else if (repelled(other))
          ++kept;
      }
    return kept;
  }
  for (const StepWorkspace::NodeRun &r : runs)
    for (const node *m = r.first; m != r.last; ++m) {
      const node other = *m;
      to[kept] = other;
      if (repelled(other)) ++kept;
    }
  return kept;
}

// Writes into `out`, from its start, the nodes the node tree lists in `box` that `n`
// repels, in the order of the listing, and returns how many. The listing is taken from
// what lies near `n`'s group where it has one, and by the walk otherwise, which only notes
// the runs of the listing, in `runs`, so that it calls nothing per run. `allOriginal` says
// that the working graph has no dummy nodes: then every node of greater id is repelled.
std::size_t listRepelled(const grv::FlatQuadTree<node> &tree, const NodeQueryGroups &groups,
                         const grv::Rectangle<float> &box, const RunArrays &run, node n,
                         bool allOriginal, std::vector<node> &out,
                         std::vector<StepWorkspace::NodeRun> &runs) {
  std::size_t listed = 0;
  if (const auto near = groups.of(n)) {
    // Room for the eight of every block, and the seven more `keepRepelled` may write
    // beyond what it keeps: it keeps from this list in place, and must not move it.
    const std::size_t room = 8 * near->size() + 7;
    if (out.size() < room) out.resize(std::max(room, 2 * out.size()));
    // Only nodes of greater id, taken by the test of the listing itself.
    listed = tree.elementsAmong(*near, box, out.data(), n.id + 1);
    if (allOriginal) return listed;
    runs.assign(1, {out.data(), out.data() + listed});
  } else {
    runs.clear();
    tree.forEachRun(box, [&](const node *first, const node *last) {
      runs.push_back({first, last});
      listed += static_cast<std::size_t>(last - first);
    });
  }
  return keepRepelled(runs, listed, run, n, allOriginal, out);
}

#if defined(__x86_64__)
// `restOverGap` of the first pairs, four at a time, and how many it took (a multiple of
// four). Each lane makes the operations of one pair in the same order, rounded as they are:
// the coordinates' differences in float, then in double the distance, the gap and its
// floor, the root of the strengths (taken anew for every pair, the same root), the rest
// length and the quotient. No contracted multiply-add can arise: the target has none.
__attribute__((target("avx2"))) std::size_t
restOverGapFourAtATime(const RunArrays::PairTerms &pa, const RunArrays::PairTerms *terms,
                       std::span<const node> others, double delta, double *ratios) {
  const __m128 ownX = _mm_set1_ps(pa.position.x), ownY = _mm_set1_ps(pa.position.y);
  const __m256d ownHalfExtent = _mm256_set1_pd(double(pa.halfExtent));
  const __m256d ownAllowance = _mm256_set1_pd(pa.allowance);
  const __m256d ownStrength = _mm256_set1_pd(pa.strength);
  const __m256d deltas = _mm256_set1_pd(delta);
  const __m256d smallest = _mm256_set1_pd(smallestGap);
  static_assert(offsetof(RunArrays::PairTerms, position) == 0 &&
                offsetof(RunArrays::PairTerms, halfExtent) == 12 &&
                offsetof(RunArrays::PairTerms, strength) ==
                    offsetof(RunArrays::PairTerms, allowance) + 8);
  std::size_t k = 0;
  for (; k + 4 <= others.size(); k += 4) {
    const RunArrays::PairTerms &p0 = terms[others[k].id], &p1 = terms[others[k + 1].id],
                               &p2 = terms[others[k + 2].id], &p3 = terms[others[k + 3].id];
    // x, y, z and the half extent of each, turned into each of them for the four.
    __m128 x = _mm_loadu_ps(&p0.position.x), y = _mm_loadu_ps(&p1.position.x),
           z = _mm_loadu_ps(&p2.position.x), halfExtent = _mm_loadu_ps(&p3.position.x);
    _MM_TRANSPOSE4_PS(x, y, z, halfExtent);
    const __m256d dx = _mm256_cvtps_pd(_mm_sub_ps(x, ownX));
    const __m256d dy = _mm256_cvtps_pd(_mm_sub_ps(y, ownY));
    const __m256d distance =
        _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)));
    const __m256d rawGap =
        _mm256_sub_pd(_mm256_sub_pd(distance, ownHalfExtent), _mm256_cvtps_pd(halfExtent));
    // `std::max(smallestGap, rawGap)`: the second operand where the first is not greater,
    // a NaN gap included.
    const __m256d gap = _mm256_max_pd(rawGap, smallest);
    // The allowances and strengths, side by side in each.
    const __m256d terms02 =
        _mm256_set_m128d(_mm_loadu_pd(&p2.allowance), _mm_loadu_pd(&p0.allowance));
    const __m256d terms13 =
        _mm256_set_m128d(_mm_loadu_pd(&p3.allowance), _mm_loadu_pd(&p1.allowance));
    const __m256d allowance = _mm256_unpacklo_pd(terms02, terms13);
    const __m256d strength = _mm256_unpackhi_pd(terms02, terms13);
    const __m256d root = _mm256_sqrt_pd(_mm256_mul_pd(ownStrength, strength));
    const __m256d restLength =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(root, deltas), ownAllowance), allowance);
    _mm256_storeu_pd(ratios + k, _mm256_div_pd(restLength, gap));
  }
  return k;
}
#endif

// The quotients of rest length over gap of the pairs of the node of terms `pa` with each
// node of `others`, as `Orvane::getNodeRepulsion` takes them, into `ratios`. Four or two
// pairs at a time where the processor has packed doubles: a packed square root or division
// costs about what one of a single lane costs, and each lane rounds as the single operation
// does.
void restOverGap(const RunArrays::PairTerms &pa, const RunArrays::PairTerms *terms,
                 std::span<const node> others, double delta, double *ratios) {
  // Most drawings give many nodes one strength: the root of the product is then the one
  // taken for the previous node.
  std::uint64_t lastStrength =
      std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  double lastRoot = std::numeric_limits<double>::quiet_NaN();
  const auto rootWith = [&](const RunArrays::PairTerms &pb) {
    const std::uint64_t strength = std::bit_cast<std::uint64_t>(pb.strength);
    if (strength != lastStrength) {
      lastStrength = strength;
      lastRoot = std::sqrt(pa.strength * pb.strength);
    }
    return lastRoot;
  };
  const std::size_t count = others.size();
  std::size_t k = 0;
#if defined(__x86_64__)
  if (hasAvx2()) k = restOverGapFourAtATime(pa, terms, others, delta, ratios);
#endif
#if defined(__SSE2__)
  const __m128d ownHalfExtent = _mm_set1_pd(double(pa.halfExtent));
  const __m128d ownAllowance = _mm_set1_pd(pa.allowance);
  const __m128d deltas = _mm_set1_pd(delta);
  const __m128d smallest = _mm_set1_pd(smallestGap);
  for (; k + 2 <= count; k += 2) {
    const RunArrays::PairTerms &p0 = terms[others[k].id];
    const RunArrays::PairTerms &p1 = terms[others[k + 1].id];
    const double root0 = rootWith(p0);
    const double root1 = rootWith(p1);
    // As `nodeGap`: the differences in float, squared and summed in double.
    const __m128d dx = _mm_set_pd(double(p1.position.x - pa.position.x),
                                  double(p0.position.x - pa.position.x));
    const __m128d dy = _mm_set_pd(double(p1.position.y - pa.position.y),
                                  double(p0.position.y - pa.position.y));
    const __m128d distance = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)));
    const __m128d rawGap =
        _mm_sub_pd(_mm_sub_pd(distance, ownHalfExtent),
                   _mm_set_pd(double(p1.halfExtent), double(p0.halfExtent)));
    // `std::max(smallestGap, rawGap)`: the second operand where the first is not greater,
    // a NaN gap included.
    const __m128d gap = _mm_max_pd(rawGap, smallest);
    const __m128d restLength =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set_pd(root1, root0), deltas), ownAllowance),
                   _mm_set_pd(p1.allowance, p0.allowance));
    _mm_storeu_pd(ratios + k, _mm_div_pd(restLength, gap));
  }
#endif
  for (; k < count; ++k) {
    const RunArrays::PairTerms &pb = terms[others[k].id];
    const double restLength = rootWith(pb) * delta + pa.allowance + pb.allowance;
    const double gap = std::max(
        smallestGap, nodeGap(pa.position, pb.position, pa.halfExtent, pb.halfExtent));
    ratios[k] = restLength / gap;
  }
}

// The factors of the pushes on `a` away from each node of `others`, as
// `Orvane::getNodeRepulsion` computes them, into `factors`: the quotients of all pairs are
// taken first, in a loop of their own, so that their square roots and divisions overlap,
// then their powers, four at a time.
void repulsionFactors(const OrvaneData &data, const RunArrays &run, node a,
                      std::span<const node> others, std::vector<double> &ratios,
                      std::vector<float> &factors) {
  const std::size_t count = others.size();
  ratios.resize(count);
  factors.resize(count);
  restOverGap(run.pairTerms[a.id], run.pairTerms.data(), others, data.delta, ratios.data());
  floatpower::powers(ratios.data(), count, data.repulsionExponent, factors.data());
}

using SegmentPush = StepWorkspace::SegmentPush;

// Decides, for one node `n`, whether a segment pushes it, as `Orvane::computeEdgeRepulsion`
// decides it; if so, `push` gets the foot and the gap and `base` the power's base, the zone
// less the gap. What the node contributes is read once for all its segments, and the
// root of the strengths is taken again only when a segment's strength differs from the
// previous one's: most drawings give many segments one strength.
//
// Most segments listed near a node lie beyond its zone, and are passed over before the
// foot is measured: no gap is below the smallest, and a segment that pushes has the foot
// on it (within the line tolerance of 0.01 and the rounding of the positions, both inside
// the margin), so the gap is at least the segment's box gap less the margin.
class SegmentPusher {
public:
  /// `margin` is `roundingMargin` of the run's positions.
  SegmentPusher(const OrvaneData &data, const RunArrays &run, node n, double margin)
      : run_(run), n_(n), position_(run.at(n)), strength_(run.pairTerms[n.id].strength),
        gamma_(data.gamma), allowance_(run.allowance[n.id]),
        halfExtent_(double(run.halfExtent[n.id])), margin_(margin) {}

  /// Whether the segment from `s` to `t` of strength `segmentStrength` pushes the node;
  /// if so, sets `push` and `base`.
  bool operator()(node s, node t, double segmentStrength, SegmentPush &push, double &base) {
    return mayPush(s, t, segmentStrength) && pushes(s, t, segmentStrength, push, base);
  }
  /// The same for a segment of the working graph, its ends and strength read by id.
  bool operator()(edge e, SegmentPush &push, double &base) {
    const auto [s, t] = run_.ends[e.id];
    return (*this)(s, t, run_.segmentStrength[e.id], push, base);
  }

  /// The first part of the test, by the positions of the ends alone, which passes over
  /// most segments: false when the segment cannot push the node.
  bool mayPush(node s, node t, double segmentStrength) {
    if (n_ == s || n_ == t) return false;
    const double zone = rootWith(segmentStrength) * gamma_ + allowance_;
    if (!(zone > smallestGap)) return false;
    return zone > boxGap(position_, run_.at(s), run_.at(t)) - margin_ - halfExtent_;
  }
  /// The rest of the test, for a segment that `mayPush`.
  bool pushes(node s, node t, double segmentStrength, SegmentPush &push, double &base) {
    const double zone = rootWith(segmentStrength) * gamma_ + allowance_;
    const Vector &ps = run_.at(s), &pt = run_.at(t);
    Vector foot;
    // As `Geom2D::getNodeEdgeDist`: no gap when the foot misses the segment.
    const double rawGap = Geom2D::projectOnSegment(position_, ps, pt, foot)
                              ? planarDistance(position_, foot) + (-halfExtent_)
                              : std::numeric_limits<double>::max();
    const double gap = std::max(smallestGap, rawGap);
    if (!(zone > gap)) return false;
    push = {s, t, foot, gap};
    base = zone - gap;
    return true;
  }

private:
  double rootWith(double segmentStrength) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(segmentStrength);
    if (bits != lastStrength_) {
      lastStrength_ = bits;
      lastRoot_ = std::sqrt(strength_ * segmentStrength);
    }
    return lastRoot_;
  }

  const RunArrays &run_;
  node n_;
  Vector position_;
  double strength_, gamma_, allowance_, halfExtent_, margin_;
  std::uint64_t lastStrength_ = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  double lastRoot_ = std::numeric_limits<double>::quiet_NaN();
};

// The push on `n` away from the segment of `push` and the reactions of its ends, as
// `Orvane::computeEdgeRepulsion` computes them, for the power `strength` of the zone less
// the gap, rounded as `floatpower::powers` rounds it.
void segmentReactions(const RunArrays &run, node n, const SegmentPush &push, float strength,
                      Vector (&out)[3]) {
  const Vector &ps = run.at(push.source), &pt = run.at(push.target);
  const Vector onNode =
      clampToFinite(scaledByFloat(run.at(n) - push.foot, strength) / static_cast<float>(push.gap));
  // `Geom2D::module` of the differences, as `computeEdgeRepulsion` takes them: the same
  // float differences, squared and summed in double.
  const double length = planarDistance(pt, ps);
  const double sourceShare = length == 0 ? 0.5 : planarDistance(pt, push.foot) / length;
  out[0] = onNode;
  out[1] = scaled(onNode, sourceShare);
  out[2] = scaled(onNode, 1 - sourceShare);
}

// Finds, for each node, the boundary segments the query of radius 3 gamma lists, in
// the query's order, leaving out only segments too far to push the node: a segment
// pushes only within its zone of the node's side, and no zone is wider than the largest
// strength allows. The quadtree lists every segment of every cell its square meets, the
// cells above included, so a small zone is searched in a grid and the query's own
// answer is asked segment by segment; a zone as wide as the query uses the query.
class NearSegmentFinder {
public:
  /// Builds `grid` on `threads` when some node will search it: most drawings need none.
  NearSegmentFinder(OrvaneData &data, const RunArrays &run, const BoundarySegmentTable &few,
                    SegmentGrid &grid, StepThreads &threads)
      : data_(data), run_(run), few_(few), radius_(3 * data.gamma),
        margin_(roundingMargin(run.magnitude)), strongest_(run.strongestSegment), grid_(grid) {
    searchable_ = radius_ > 0 && std::isfinite(radius_);
    if (!searchable_) return;
    std::atomic<bool> needed{false};
    threads.forChunks(run.nodes.size(), 1024, [&](std::size_t first, std::size_t last, unsigned) {
      for (std::size_t i = first; i < last && !needed.load(std::memory_order_relaxed); ++i)
        if (searchesGrid(run.nodes[i])) needed.store(true, std::memory_order_relaxed);
    });
    if (needed.load()) {
      grid_.build(run_, radius_ / 3, threads);
      builtGrid_ = true;
    }
  }

  /// Whether it built the grid, on the positions of `run`.
  bool builtGrid() const { return builtGrid_; }

  /// The square the query of `n` searches.
  grv::Rectangle<float> queryBox(node n) const {
    return OrvaneData::proximityBox(run_.at(n), radius_);
  }
  /// Whether the query in `box` of `queryBox` lists segment `e` (`isNearbySEdge`).
  bool lists(const grv::Rectangle<float> &box, edge e) const {
    return data_.isIndexedSEdge(e) && data_.isInProximityBox(box, e);
  }

  /// Appends to `out` the segments that may push `n`, in the query's order, for a node
  /// whose boundary segments are not few; `scratch` is the caller's, so that threads may
  /// search at once.
  void getPushing(node n, std::vector<edge> &out, std::vector<edge> &scratch) {
    const SNodeData &record = run_.of(n);
    const double reach = reachOf(n);
    if (!searchable_ || !(reach < radius_)) {
      data_.getNearbySEdges(n, radius_, out, true);
      return;
    }
    if (record.boundaryEdges.empty()) return;
    scratch.clear();
    grid_.getNear(run_.at(n), reach, scratch);
    const grv::Rectangle<float> box = queryBox(n);
    for (edge e : scratch) {
      if (!lists(box, e)) continue;
      if (run_.isPresent(e) && record.boundaryEdges.containsEdge(run_.owner[e.id]))
        out.push_back(e);
    }
  }

private:
  // How far a segment may lie from `n` and still push it: the widest zone of the node (its
  // strength with the strongest segment's, and its growth), its half extent and the
  // rounding margin, widened against float rounding.
  double reachOf(node n) const {
    const double zone =
        std::max(0.0, data_.gamma) * std::sqrt(std::max(0.0, run_.of(n).strength) * strongest_) +
        run_.allowance[n.id];
    return 1.01 * (zone + double(run_.halfExtent[n.id]) + margin_) + 0.01;
  }
  // Whether `getPushing` searches the grid for `n`.
  bool searchesGrid(node n) const {
    return !few_.of(n) && reachOf(n) < radius_ && !run_.of(n).boundaryEdges.empty();
  }

  OrvaneData &data_;
  const RunArrays &run_;
  const BoundarySegmentTable &few_;
  double radius_;
  double margin_;
  double strongest_;
  bool searchable_ = false;
  bool builtGrid_ = false;
  SegmentGrid &grid_;
};

// The visit of a node on one thread: it adds to the node's own sum and subtracts from the
// others' forces as it goes, in an array by id for the pass (the others are met at random,
// and their records lie apart). The own sum is kept apart from the array while the visit
// runs; a visit never subtracts from its own node, so the order of the additions to each
// force is that of the visits.
struct DirectVisit {
  Vector *forces;
  Vector own;
  void add(const Vector &v) { addForce(own, v); }
  void subtract(node target, const Vector &v) const { subtractForce(forces[target.id], v); }
};

// Pushes the visited node `a` and each node of `others` apart, `others[k]` by the factor
// `factors[k]` (`Orvane::getNodeRepulsion`): adds each push to `a`'s force and subtracts it
// from the other's, in order.
void pushApart(ForceLedger::Visit &visit, const RunArrays &run, node a,
               std::span<const node> others, const float *factors) {
  const RunArrays::PairTerms *terms = run.pairTerms.data();
#if defined(__SSE2__)
  // Each push in packed floats, as the one-thread loop makes it.
  const __m128 position = loadVector(terms[a.id].position);
  const __m128 largest = _mm_set1_ps(largestFloat), lowest = _mm_set1_ps(-largestFloat);
  for (std::size_t k = 0; k < others.size(); ++k) {
    Vector push;
    storeVector(push, scaledByFloat(_mm_sub_ps(position, loadVector(terms[others[k].id].position)),
                                    factors[k], lowest, largest));
    visit.add(push);
    visit.subtract(others[k], push);
  }
#else
  const Vector &position = terms[a.id].position;
  for (std::size_t k = 0; k < others.size(); ++k) {
    const Vector push = scaledByFloat(position - terms[others[k].id].position, factors[k]);
    visit.add(push);
    visit.subtract(others[k], push);
  }
#endif
}
#if defined(__SSE2__)
// The loop of `pushApart` on one thread, in packed floats.
__attribute__((always_inline)) inline void
pushApartPacked(DirectVisit &visit, const RunArrays::PairTerms *terms, node a,
                std::span<const node> others, const float *factors) {
  const __m128 position = loadVector(terms[a.id].position);
  const __m128 largest = _mm_set1_ps(largestFloat), lowest = _mm_set1_ps(-largestFloat);
  const __m128 start = loadVector(visit.own);
  const auto pushOf = [&](std::size_t k) {
    return scaledByFloat(_mm_sub_ps(position, loadVector(terms[others[k].id].position)),
                         factors[k], lowest, largest);
  };
  // The own sum is added up without its clamps, which then stay off the chain of additions
  // from pair to pair. The start and every push are finite or NaN, and once a sum is
  // infinite or NaN so are all after it: where the last sum is finite, every sum was, each
  // clamp left its sum as it was, and the sums are those of the clamped loop. Otherwise
  // the clamped loop adds them up again.
  __m128 own = start;
  Vector *forces = visit.forces;
  for (std::size_t k = 0; k < others.size(); ++k) {
    const __m128 push = pushOf(k);
    own = _mm_add_ps(own, push);
    Vector &force = forces[others[k].id];
    storeVector(force, clampToFinite(_mm_sub_ps(loadVector(force), push), lowest, largest));
  }
  // x - x is NaN exactly where x is infinite or NaN.
  if (_mm_movemask_ps(_mm_cmpunord_ps(_mm_sub_ps(own, own), own)) != 0) {
    own = start;
    for (std::size_t k = 0; k < others.size(); ++k)
      own = clampToFinite(_mm_add_ps(own, pushOf(k)), lowest, largest);
  }
  storeVector(visit.own, own);
}
#endif

#if defined(__x86_64__)
// The same loop in the three-operand forms of AVX, which spare the copies of the bounds
// that the two-operand forms make before every use: the same operations.
__attribute__((noinline, target("avx"))) void
pushApartThreeOperand(DirectVisit &visit, const RunArrays::PairTerms *terms, node a,
                      std::span<const node> others, const float *factors) {
  pushApartPacked(visit, terms, a, others, factors);
}
#endif

// The same on one thread, with the own sum held in registers: the visit's, whose address
// the caller holds, would go through memory at every pair, as the writes to the others'
// forces might reach it. In packed floats where the processor has them, lane by lane the
// same operations. Not inlined: inside the visit, short of registers, the compiler made
// the clamping bounds anew at every pair.
__attribute__((noinline)) void pushApart(DirectVisit &visit, const RunArrays &run, node a,
                                         std::span<const node> others, const float *factors) {
  const RunArrays::PairTerms *terms = run.pairTerms.data();
#if defined(__x86_64__)
  if (hasAvx()) {
    pushApartThreeOperand(visit, terms, a, others, factors);
    return;
  }
#endif
#if defined(__SSE2__)
  pushApartPacked(visit, terms, a, others, factors);
#else
  const Vector &position = terms[a.id].position;
  float x = visit.own.x, y = visit.own.y, z = visit.own.z;
  for (std::size_t k = 0; k < others.size(); ++k) {
    const Vector push = scaledByFloat(position - terms[others[k].id].position, factors[k]);
    x = clampToFinite(x + push.x);
    y = clampToFinite(y + push.y);
    z = clampToFinite(z + push.z);
    subtractForce(visit.forces[others[k].id], push);
  }
  visit.own = {x, y, z};
#endif
}

// Adds to every node's force what its visits in `visitNode` give: directly, in the order
// of the nodes, on one thread (`DirectVisit`); through the ledger, in the same order per
// node, on more.
template <typename VisitNode>
void forEachVisit(StepWorkspace &ws, ForceLedger::History &history, VisitNode visitNode) {
  const RunArrays &run = ws.run;
  if (ws.threads.count() == 1) {
    std::vector<Vector> &forces = ws.forces;
    forces.resize(run.record.size());
    for (node n : run.nodes)
      forces[n.id] = run.of(n).force;
    for (node n : run.nodes) {
      DirectVisit direct{forces.data(), forces[n.id]};
      visitNode(n, direct, 0u);
      forces[n.id] = direct.own;
    }
    for (node n : run.nodes)
      run.of(n).force = forces[n.id];
    return;
  }
  const auto visitOnThread = [&](node n, ForceLedger::Visit &visit, unsigned thread) {
    visitNode(n, visit, thread);
  };
#if defined(__SSE2__)
  ws.ledger.pass<addForcePacked, subtractForcePacked>(history, run, ws.threads, visitOnThread);
#else
  ws.ledger.pass<addForce, subtractForce>(history, run, ws.threads, visitOnThread);
#endif
}

} // namespace

void Orvane::calculateForces(OrvaneData &data, grv::SizeProperty *currentSizes) {
  std::optional<StepWorkspace> own;
  StepWorkspace &ws = workspace_ ? *workspace_ : own.emplace(1);
  ws.gather(data, currentSizes);
  ws.runCurrent = true;
  RunArrays &run = ws.run;

  // Gravity, then the pulls of the segments in their order; each node takes the pulls of
  // its own segments in that order, so that its sum is the same on any thread.
  ws.pulls.resize(run.edges.size());
  // Each pull and each node's sum is written alone, so the chunks' bounds change nothing:
  // a few chunks for every thread, so that none waits long for the last.
  ws.threads.forChunks(run.edges.size(), ws.threads.evenChunk(run.edges.size()),
                       [&](std::size_t first, std::size_t last, unsigned thread) {
                         attractions(data, run, first, last, ws.scratch[thread], ws.pulls);
                       });
  const std::size_t chunk = ws.threads.evenChunk(run.nodes.size());
  ws.threads.forChunks(run.nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i) {
      const node n = run.nodes[i];
      Vector &force = run.of(n).force;
      addForce(force, getGravityActraction(data, n));
      for (auto [at, end] = run.incidences(n); at != end; ++at) {
        if (at->source)
          addForce(force, ws.pulls[at->edgeRank]);
        else
          subtractForce(force, ws.pulls[at->edgeRank]);
      }
    }
  });

  // Each unordered pair is met once: the query keeps only nodes of greater id. Two
  // original nodes repel even when an edge joins them; a dummy node does not repel the
  // neighbours it is joined to along its chain.
  // The search reaches 3 delta beyond the sides of the node and of the largest node, so
  // that nodes larger than 3 delta still push away the nodes that touch or overlap them.
  const double largestHalfSide = run.largestHalfExtent;
  if (data.nodeQuadTree != nullptr) {
    const grv::FlatQuadTree<node> &nodeTree = *data.nodeQuadTree;
    const auto queryBox = [&](node n) {
      const double reach = 3 * data.delta + double(run.halfExtent[n.id]) + largestHalfSide;
      return OrvaneData::proximityBox(run.at(n), reach);
    };
    // Nodes close together share what lies near them: each query then tests a short list
    // instead of walking the tree from its root.
    ws.refreshCurveOrder();
    const bool allOriginal = std::all_of(run.nodes.begin(), run.nodes.end(),
                                         [&](node n) { return run.original[n.id] != 0; });
    ws.nodeQueryGroups.build(nodeTree, ws.limitOrder, run.record.size(), queryBox, ws.threads);
    forEachVisit(ws, ws.nodePass, [&](node n, auto &visit, unsigned thread) {
      StepWorkspace::Scratch &scratch = ws.scratch[thread];
      const std::size_t count = listRepelled(nodeTree, ws.nodeQueryGroups, queryBox(n), run, n,
                                             allOriginal, scratch.nodes, scratch.nodeRuns);
      const std::span<const node> pairs(scratch.nodes.data(), count);
      repulsionFactors(data, run, n, pairs, scratch.ratios, scratch.factors);
      pushApart(visit, run, n, pairs, scratch.factors.data());
    });
  }

  NearSegmentFinder near(data, run, ws.boundarySegments, ws.pushGrid, ws.threads);
  ws.pushGridCurrent = near.builtGrid();
  const double margin = roundingMargin(run.magnitude);
  forEachVisit(ws, ws.segmentPass, [&](node n, auto &visit, unsigned thread) {
    StepWorkspace::Scratch &scratch = ws.scratch[thread];
    // The segments that push first, then the powers of all, then the pushes in the same
    // order.
    std::vector<SegmentPush> &pushes = scratch.segmentPushes;
    std::vector<double> &bases = scratch.ratios;
    SegmentPusher pusher(data, run, n, margin);
    std::size_t count = 0;
    if (const auto few = ws.boundarySegments.of(n)) {
      // A node bounded by few segments looks at each of them, in the query's order, keeping
      // those the query lists that push it. Their ends and strengths lie beside them in the
      // table. The tests are pure and the order of the segments is kept, so they are taken
      // in rounds: first by the ends' positions, which passes over most; then whether the
      // query lists them, which reads each segment's cell, met at random among all, so
      // that these reads are made one after the other, not each behind the last one's
      // arithmetic; then the rest.
      const std::span<const BoundarySegmentTable::Terms> terms = ws.boundarySegments.termsOf(n);
      std::vector<std::uint32_t> &nearby = scratch.ranks;
      nearby.resize(few->size());
      std::size_t kept = 0;
      for (std::size_t k = 0; k < few->size(); ++k) {
        nearby[kept] = static_cast<std::uint32_t>(k);
        kept += pusher.mayPush(terms[k].source, terms[k].target, terms[k].strength);
      }
      const grv::Rectangle<float> box = near.queryBox(n);
      std::size_t listed = 0;
      for (std::size_t i = 0; i < kept; ++i) {
        nearby[listed] = nearby[i];
        listed += near.lists(box, (*few)[nearby[i]]);
      }
      pushes.resize(listed);
      bases.resize(listed);
      for (std::size_t i = 0; i < listed; ++i) {
        const std::uint32_t k = nearby[i];
        if (pusher.pushes(terms[k].source, terms[k].target, terms[k].strength, pushes[count],
                          bases[count]))
          ++count;
      }
    } else {
      std::vector<edge> &nearbySegments = scratch.edges;
      nearbySegments.clear();
      near.getPushing(n, nearbySegments, scratch.candidates);
      pushes.resize(nearbySegments.size());
      bases.resize(nearbySegments.size());
      for (edge e : nearbySegments)
        if (pusher(e, pushes[count], bases[count])) ++count;
    }
    scratch.factors.resize(count);
    floatpower::powers(bases.data(), count, data.repulsionExponent, scratch.factors.data());
    Vector reaction[3];
    for (std::size_t k = 0; k < count; ++k) {
      segmentReactions(run, n, pushes[k], scratch.factors[k], reaction);
      visit.add(reaction[0]);
      visit.subtract(pushes[k].source, reaction[1]);
      visit.subtract(pushes[k].target, reaction[2]);
    }
  });
}

Vector Orvane::getGravityActraction(OrvaneData &data, node n) {
  const Vector toCentre = data.gravCentre - data.segmentedLayout->getNodeValue(n);
  const double distance = Geom2D::module(toCentre);
  // A node on the centre itself has no direction to be pulled in.
  if (distance == 0) return {};
  const double factor = data.sNodeData.at(n)->strength * data.delta * 0.5 / distance;
  const float rounded = static_cast<float>(factor);
  // So close to the centre that the float factor overflows: scale in double instead,
  // which keeps the pull's direction and its constant length.
  if (!std::isfinite(rounded) && std::isfinite(factor))
    return clampToFinite(Vector(static_cast<float>(toCentre.x * factor),
                                static_cast<float>(toCentre.y * factor),
                                static_cast<float>(toCentre.z * factor)));
  return scaled(toCentre, factor);
}

Vector Orvane::getAdjacentNodeActraction(OrvaneData &data, edge e,
                                         grv::SizeProperty *currentSizes) {
  const auto [s, t] = data.segmentedGraph->ends(e);
  const SEdgeData *eData = data.sEdgeData.at(e);
  const double restLength = eData->strength * data.delta + sizeDifference(data, s, currentSizes) +
                            sizeDifference(data, t, currentSizes);
  // A rest length of 0 (strength 0, or a "delta" of 0 once both ends are grown) would ask
  // for an infinite pull; a negative one has no meaningful power. Such an edge does not
  // attract.
  if (!(restLength > 0)) return {};
  const double gap =
      std::max(smallestGap, Geom2D::getNodeNodeDist(s, t, data.segmentedLayout, currentSizes));
  // Bendable chains use the mirrored exponent: slack segments pull more weakly and
  // stretched ones more strongly than ordinary edges, which lets the chain bend.
  const double exponent = eData->bendable ? 2 - data.attractionExponent : data.attractionExponent;
  const double factor = std::pow(gap / restLength, exponent);
  const grv::LayoutProperty *layout = data.segmentedLayout;
  return scaled(layout->getNodeValue(t) - layout->getNodeValue(s), factor);
}

Vector Orvane::getNodeRepulsion(OrvaneData &data, node a, node b, grv::SizeProperty *currentSizes) {
  if (a == b) return {};
  const double restLength =
      std::sqrt(data.sNodeData.at(a)->strength * data.sNodeData.at(b)->strength) * data.delta +
      sizeDifference(data, a, currentSizes) + sizeDifference(data, b, currentSizes);
  const double gap =
      std::max(smallestGap, Geom2D::getNodeNodeDist(a, b, data.segmentedLayout, currentSizes));
  const double factor = std::pow(restLength / gap, data.repulsionExponent);
  const grv::LayoutProperty *layout = data.segmentedLayout;
  return scaled(layout->getNodeValue(a) - layout->getNodeValue(b), factor);
}

void Orvane::computeEdgeRepulsion(OrvaneData &data, node n, edge e, grv::SizeProperty *currentSizes,
                                  std::vector<Vector> &out) {
  grv::Graph *sGraph = data.segmentedGraph;
  const auto [s, t] = sGraph->ends(e);
  if (n == s || n == t) return;
  grv::LayoutProperty *layout = data.segmentedLayout;
  const Vector foot = Geom2D::getPointOnLineProjection(n, e, sGraph, layout);
  // Only the node's own growth allowance widens the zone: the segment's ends keep theirs
  // through their own pairs.
  const double zone =
      std::sqrt(data.sNodeData.at(n)->strength * data.sEdgeData.at(e)->strength) * data.gamma +
      sizeDifference(data, n, currentSizes);
  // A foot outside the segment gives the largest double as gap, so no push. The strict
  // test also drops every zone that is not positive (a negative "gamma").
  const double gap =
      std::max(smallestGap, Geom2D::getNodeEdgeDist(sGraph, n, e, layout, currentSizes));
  if (!(zone > gap)) return;
  const double strength = std::pow(zone - gap, data.repulsionExponent);
  const Vector push =
      clampToFinite(scaled(layout->getNodeValue(n) - foot, strength) / static_cast<float>(gap));

  // The reaction is shared between the ends by how close the foot lies to each. A
  // segment whose ends coincide has no such measure and splits it evenly.
  const Vector ps = layout->getNodeValue(s);
  const Vector pt = layout->getNodeValue(t);
  const double length = Geom2D::module(ps - pt);
  const double sourceShare = length == 0 ? 0.5 : Geom2D::module(foot - pt) / length;
  out.push_back(push);
  out.push_back(scaled(push, sourceShare));
  out.push_back(scaled(push, 1 - sourceShare));
}

double Orvane::sizeDifference(OrvaneData &data, node n, grv::SizeProperty *currentSizes) {
  const grv::Size current = currentSizes->getNodeValue(n);
  const grv::Size full =
      data.sNodeData.at(n)->original ? data.sizes->getNodeValue(n) : finalBendSize;
  // Sides are compared in float, as stored; only their difference is taken in double.
  const float largestFullSide = std::max(full.x, full.y);
  const float smallestCurrentSide = std::min(current.x, current.y);
  return std::max(0.0, double(largestFullSide) - double(smallestCurrentSide));
}
