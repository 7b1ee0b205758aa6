#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

/// `std::pow(x, e)` as the force step uses it: held within the float range and rounded to
/// float, `float(std::clamp(std::pow(x, e), -FLT_MAX, FLT_MAX))`, NaN where the power is NaN.
/// The same float, for every input, as that expression, and several times faster.
///
/// For positive normal `x` and |e| <= 1024 it takes the power from tables and polynomials
/// that bound their own error, and keeps that only where every double within the bound
/// rounds to one float; otherwise, and for every other input, it calls `std::pow`:
///
/// - x = 2^k m, m in [1, 2): log2 x = k - log2(invc) + log2(1 + r), r = m invc - 1, with
///   invc the double nearest the inverse of the centre of m's 1/128 of [1, 2) and
///   |r| < 1/255; log(1 + r) by its series to r^7 (remainder below 1e-20). The product m
///   invc is rounded once and the subtraction is exact (Sterbenz), so r is within
///   1.02 * 2^-53 of m invc - 1; the tables are rounded once from long double. The error
///   of L = log2 x is at most 3e-16 + 2.3e-16 |L|, that of y = e L at most
///   3e-16 |e| + 3.4e-16 |y|: at most 3.8e-13 for |e| <= 1024 and |y| <= 200.
/// - 2^y = 2^K T[i] 2^t with 128 K + i the integer nearest 128 y and |t| <= 1/256 taken
///   exactly; 2^t = exp(t ln 2) by its series to the fifth power (remainder below 1e-18),
///   evaluated to within 5e-16; T[i] = 2^(i/128) rounded once from long double. So the
///   result is within 7e-16 of 2^y relatively, and within 3e-13 of x^e once the error of
///   y is added (a relative error of ln 2 times that of y).
/// - `std::pow` of the C library is within 1 unit in the last place (2^-52 relatively) of
///   x^e for results in the double range.
///
/// So both the approximation a and `std::pow` lie within 4e-13 of x^e relatively. Every
/// double in [a (1 - 2^-32), a (1 + 2^-32)] then holds `std::pow`'s result, and rounding
/// to float after clamping is monotonic: where both ends give one float, so does
/// `std::pow`. Where they do not (about one power in a hundred), `std::pow` is called.
/// Beyond |y| > 200 the power is far below half the smallest float (0) or above the
/// largest (clamped), whatever the error.
namespace floatpower {

/// The tables: 1/c, -log2(1/c) for the centres c of the 128 parts of [1, 2), and 2^(i/128).
struct Tables {
  std::array<double, 128> inverseCentre;
  std::array<double, 128> logCentre;
  std::array<double, 128> exp2;
};

/// The tables, made on first use.
const Tables &tables();

inline float clampToFloat(double v) {
  constexpr double largest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -largest, largest));
}

/// The power rounded as above; `t` is `tables()`, taken once by the caller's loop.
inline float power(double x, double e, const Tables &t) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t exponentBits = bits >> 52;
  // Positive normal x only (the sign bit set makes the exponent bits exceed 0x7fe), and
  // exponents of moderate size (NaN fails the test).
  if (exponentBits - 1 >= 0x7fe || !(std::fabs(e) <= 1024)) return clampToFloat(std::pow(x, e));
  const int k = static_cast<int>(exponentBits) - 1023;
  const std::size_t j = (bits >> 45) & 127;
  const double m = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
  const double r = m * t.inverseCentre[j] - 1.0;
  // log(1 + r), r^7 last.
  const double series =
      r * (1.0 +
           r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6 + r * (1.0 / 7)))))));
  constexpr double inverseLn2 = 1.4426950408889634;
  const double log2x = (static_cast<double>(k) + t.logCentre[j]) + series * inverseLn2;
  const double y = e * log2x;
  if (!(y <= 200)) return clampToFloat(std::numeric_limits<double>::max());
  if (!(y >= -200)) return 0.f;
  // The integer nearest 128 y by the shifter trick (round to nearest, |128 y| < 2^51),
  // and what is left of 128 y, exactly.
  constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52
  const double scaled = y * 128;
  const double shifted = scaled + shifter;
  const double nearest = shifted - shifter;
  const double rest = (scaled - nearest) * (1.0 / 128);
  const auto n = static_cast<std::int64_t>(nearest);
  const std::size_t i = static_cast<std::size_t>(n & 127);
  const std::int64_t whole = (n - static_cast<std::int64_t>(i)) / 128;
  constexpr double ln2 = 0.6931471805599453;
  const double s = rest * ln2;
  const double expS =
      1.0 + s * (1.0 + s * (0.5 + s * (1.0 / 6 + s * (1.0 / 24 + s * (1.0 / 120)))));
  const double twoToWhole = std::bit_cast<double>(static_cast<std::uint64_t>(whole + 1023) << 52);
  const double a = t.exp2[i] * expS * twoToWhole;
  constexpr double margin = 2.3283064365386963e-10; // 2^-32
  const float low = clampToFloat(a * (1 - margin));
  const float high = clampToFloat(a * (1 + margin));
  if (low == high) return low;
  return clampToFloat(std::pow(x, e));
}

/// The power rounded as above, with the tables looked up.
inline float power(double x, double e) { return power(x, e, tables()); }

} // namespace floatpower
