#include "FloatPower.h"

#include <orvane/ProcessorFeatures.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace floatpower {

namespace {

void powersOneByOne(const double *x, std::size_t count, double e, float *out) {
  for (std::size_t k = 0; k < count; ++k)
    out[k] = clampToFloat(std::pow(x[k], e));
}

#if defined(__x86_64__)

// 1/c and -log2(1/c) for the centres c of the 128 parts of [1, 2), side by side, and
// 2^(i/128); each entry computed in long double and rounded to double once.
struct Tables {
  struct alignas(16) Centre {
    double inverse;
    double log;
  };
  std::array<Centre, 128> centre;
  std::array<double, 128> exp2;
};

Tables makeTables() {
  Tables t{};
  for (int j = 0; j < 128; ++j) {
    const long double centre = 1.0L + (j + 0.5L) / 128;
    t.centre[j].inverse = static_cast<double>(1.0L / centre);
    t.centre[j].log =
        static_cast<double>(-std::log2(static_cast<long double>(t.centre[j].inverse)));
    t.exp2[j] = static_cast<double>(std::exp2(static_cast<long double>(j) / 128));
  }
  return t;
}

const Tables &tables() {
  static const Tables made = makeTables();
  return made;
}

// The table entries of the part of [1, 2) that x's mantissa falls in, as a pair.
inline __m128d centreOf(const Tables &t, double x) {
  return _mm_load_pd(&t.centre[(std::bit_cast<std::uint64_t>(x) >> 45) & 127].inverse);
}

// `out[k] = clampToFloat(std::pow(x[k], e))` for k below 4, for |e| <= 1024. The tables
// are read by single loads rather than gathers, which took about twice as long for the
// whole run of four on the processors measured.
__attribute__((target("avx2,fma"), always_inline)) inline void
fourPowers(const Tables &t, const double *x, double e, float *out) {
  const __m256i fractionBits = _mm256_set1_epi64x(0x000fffffffffffffLL);
  const __m256i oneBits = _mm256_set1_epi64x(0x3ff0000000000000LL);
  const __m256i low7 = _mm256_set1_epi64x(127);
  // 2^52 as bits, to turn the exponent bits into a double; 1.5 * 2^52, whose sum with a
  // double below 2^51 rounds it to the nearest integer, held in the low bits.
  const __m256i twoTo52Bits = _mm256_set1_epi64x(0x4330000000000000LL);
  const __m256d exponentOffset = _mm256_set1_pd(4503599627370496.0 + 1023);
  const __m256d shifter = _mm256_set1_pd(6755399441055744.0);
  const __m256i shifterBits = _mm256_set1_epi64x(0x4338000000000000LL);
  const __m256i exponentBias = _mm256_set1_epi64x(1023LL << 52);
  const __m256d exponent = _mm256_set1_pd(e);
  const __m256d largestFloat = _mm256_set1_pd(std::numeric_limits<float>::max());
  constexpr double margin = 2.3283064365386963e-10; // 2^-32
  const __m256i bits = _mm256_castpd_si256(_mm256_loadu_pd(x));
  const __m256i exponentBits = _mm256_srli_epi64(bits, 52);
  const __m256d m =
      _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, fractionBits), oneBits));
  const __m128d c0 = centreOf(t, x[0]), c1 = centreOf(t, x[1]);
  const __m128d c2 = centreOf(t, x[2]), c3 = centreOf(t, x[3]);
  const __m256d inverseCentre =
      _mm256_set_m128d(_mm_unpacklo_pd(c2, c3), _mm_unpacklo_pd(c0, c1));
  const __m256d logCentre = _mm256_set_m128d(_mm_unpackhi_pd(c2, c3), _mm_unpackhi_pd(c0, c1));
  const __m256d r = _mm256_fmsub_pd(m, inverseCentre, _mm256_set1_pd(1.0));
  // log(1 + r), r^7 last.
  __m256d series = _mm256_set1_pd(1.0 / 7);
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(-1.0 / 6));
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(0.2));
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(-0.25));
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(1.0 / 3));
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(-0.5));
  series = _mm256_fmadd_pd(series, r, _mm256_set1_pd(1.0));
  series = _mm256_mul_pd(series, r);
  const __m256d k2 = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(exponentBits, twoTo52Bits)), exponentOffset);
  const __m256d log2x = _mm256_fmadd_pd(series, _mm256_set1_pd(1.4426950408889634),
                                        _mm256_add_pd(k2, logCentre));
  const __m256d y = _mm256_mul_pd(exponent, log2x);
  // Positive normal x (exponent bits 1 to 0x7fe, sign clear) and |y| <= 200.
  const __m256i normal =
      _mm256_and_si256(_mm256_cmpgt_epi64(exponentBits, _mm256_setzero_si256()),
                       _mm256_cmpgt_epi64(_mm256_set1_epi64x(0x7ff), exponentBits));
  const __m256d moderate = _mm256_and_pd(_mm256_cmp_pd(y, _mm256_set1_pd(200.0), _CMP_LE_OQ),
                                         _mm256_cmp_pd(y, _mm256_set1_pd(-200.0), _CMP_GE_OQ));
  const int usable = _mm256_movemask_pd(_mm256_and_pd(_mm256_castsi256_pd(normal), moderate));
  const __m256d held =
      _mm256_max_pd(_mm256_min_pd(y, _mm256_set1_pd(200.0)), _mm256_set1_pd(-200.0));
  // 128 y = 128 K + i + 128 t, the rest taken exactly.
  const __m256d scaled = _mm256_mul_pd(held, _mm256_set1_pd(128.0));
  const __m256d shifted = _mm256_add_pd(scaled, shifter);
  const __m256d nearest = _mm256_sub_pd(shifted, shifter);
  const __m256d rest = _mm256_mul_pd(_mm256_sub_pd(scaled, nearest), _mm256_set1_pd(1.0 / 128));
  const __m256i n = _mm256_sub_epi64(_mm256_castpd_si256(shifted), shifterBits);
  const __m256i i = _mm256_and_si256(n, low7);
  // 2^K as bits: (n - i) / 128 + 1023 in the exponent field.
  const __m256i twoToK =
      _mm256_add_epi64(_mm256_slli_epi64(_mm256_sub_epi64(n, i), 45), exponentBias);
  const __m256d s = _mm256_mul_pd(rest, _mm256_set1_pd(0.6931471805599453));
  __m256d expS = _mm256_set1_pd(1.0 / 120);
  expS = _mm256_fmadd_pd(expS, s, _mm256_set1_pd(1.0 / 24));
  expS = _mm256_fmadd_pd(expS, s, _mm256_set1_pd(1.0 / 6));
  expS = _mm256_fmadd_pd(expS, s, _mm256_set1_pd(0.5));
  expS = _mm256_fmadd_pd(expS, s, _mm256_set1_pd(1.0));
  expS = _mm256_fmadd_pd(expS, s, _mm256_set1_pd(1.0));
  alignas(32) std::int64_t parts[4];
  _mm256_store_si256(reinterpret_cast<__m256i *>(parts), i);
  const __m256d table = _mm256_set_pd(t.exp2[parts[3]], t.exp2[parts[2]], t.exp2[parts[1]],
                                      t.exp2[parts[0]]);
  const __m256d a =
      _mm256_mul_pd(_mm256_mul_pd(table, expS), _mm256_castsi256_pd(twoToK));
  // a is positive: only the upper clamp can act. The conversion rounds to nearest.
  const __m128 low =
      _mm256_cvtpd_ps(_mm256_min_pd(_mm256_mul_pd(a, _mm256_set1_pd(1 - margin)), largestFloat));
  const __m128 high =
      _mm256_cvtpd_ps(_mm256_min_pd(_mm256_mul_pd(a, _mm256_set1_pd(1 + margin)), largestFloat));
  _mm_storeu_ps(out, low);
  const int decided =
      usable & _mm_movemask_ps(_mm_castsi128_ps(
                   _mm_cmpeq_epi32(_mm_castps_si128(low), _mm_castps_si128(high))));
  if (decided != 0xf)
    for (int lane = 0; lane < 4; ++lane)
      if (!(decided >> lane & 1)) out[lane] = clampToFloat(std::pow(x[lane], e));
}

__attribute__((target("avx2,fma"))) void powersFourAtATime(const double *x, std::size_t count,
                                                           double e, float *out) {
  const Tables &t = tables();
  if (!(std::fabs(e) <= 1024)) {
    powersOneByOne(x, count, e, out);
    return;
  }
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4)
    fourPowers(t, x + k, e, out + k);
  // The last one to three go through a run of four too, filled up with ones, whose powers
  // are computed and dropped: most calls have a few powers, and `std::pow` costs many
  // times a lane of the run.
  if (k < count) {
    double rest[4] = {1.0, 1.0, 1.0, 1.0};
    float restPowers[4];
    std::copy(x + k, x + count, rest);
    fourPowers(t, rest, e, restPowers);
    std::copy(restPowers, restPowers + (count - k), out + k);
  }
}

#endif

} // namespace

void powers(const double *x, std::size_t count, double e, float *out) {
#if defined(__x86_64__)
  if (grv::hasAvx2AndFma()) {
    powersFourAtATime(x, count, e, out);
    return;
  }
#endif
  powersOneByOne(x, count, e, out);
}

} // namespace floatpower
