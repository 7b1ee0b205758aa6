#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>

/// The powers of the force step, as it uses them: held within the float range and rounded
/// to float, `float(std::clamp(std::pow(x, e), -FLT_MAX, FLT_MAX))`, NaN where the power is
/// NaN. The force step computes one per pair of nodes, and nothing else there costs as
/// much; here they are taken four at a time, the same float for every input as that
/// expression.
namespace floatpower {

/// The power rounded as the force step rounds it: `std::pow`, clamped, rounded to float.
inline float clampToFloat(double v) {
  constexpr double largest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -largest, largest));
}

/// Sets `out[k]` to `clampToFloat(std::pow(x[k], e))` for every k below `count`.
///
/// On a processor with AVX2 and FMA, four powers at a time are approximated from tables
/// and series whose error is bounded, and an approximation is kept only where every
/// double within the bound rounds to one float; the others, about one in a hundred, and
/// every other processor, call `std::pow`:
///
/// - x = 2^k m, m in [1, 2): log2 x = k - log2(invc) + log2(1 + r), r = m invc - 1, with
///   invc the double nearest the inverse of the centre of m's 1/128 of [1, 2), so
///   |r| < 1/255; log(1 + r) by its series to r^7 (remainder below 1e-20). r is m invc - 1
///   rounded once (a fused multiply-add); the tables are rounded once from long double.
///   The error of L = log2 x is then at most 3e-16 + 2.3e-16 |L|, and that of y = e L at
///   most 3e-16 |e| + 3.4e-16 |y|: below 3.8e-13 for |e| <= 1024 and |y| <= 200.
/// - 2^y = 2^K T[i] 2^t with 128 K + i the integer nearest 128 y and |t| <= 1/256 taken
///   exactly; 2^t = exp(t ln 2) by its series to the fifth power (remainder below 1e-18),
///   evaluated to within 5e-16; T[i] = 2^(i/128) rounded once from long double. So the
///   result is within 7e-16 of 2^y relatively, and within 3e-13 of x^e once the error of
///   y is added (a relative error of ln 2 times that of y).
/// - `std::pow` of the C library is within 1 unit in the last place (2^-52 relatively)
///   of x^e for results in the double range.
///
/// So both the approximation a and `std::pow` lie within 4e-13 of x^e relatively, and
/// every double in [a (1 - 2^-32), a (1 + 2^-32)] holds `std::pow`'s result. Rounding to
/// float after clamping is monotonic: where both ends give one float, so does `std::pow`.
/// Positive normal x, |e| <= 1024 and |y| <= 200 only; every other power is `std::pow`'s.
void powers(const double *x, std::size_t count, double e, float *out);

} // namespace floatpower
