#include "FloatPower.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

// What the force step computed before: the C library's power, clamped, rounded to float.
float reference(double x, double e) { return floatpower::clampToFloat(std::pow(x, e)); }

// The same float to the bit (any NaN for a NaN).
void expectSame(double x, double e) {
  const float fast = floatpower::power(x, e);
  const float slow = reference(x, e);
  if (std::isnan(slow)) {
    EXPECT_TRUE(std::isnan(fast)) << "x=" << x << " e=" << e;
    return;
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(slow))
      << std::hexfloat << "x=" << x << " e=" << e << " fast=" << fast << " slow=" << slow;
}

TEST(FloatPower, SpecialValuesGiveTheLibraryFloat) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> xs{0.0,
                               -0.0,
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::min(),
                               std::nextafter(1.0, 0.0),
                               1.0,
                               std::nextafter(1.0, 2.0),
                               0.001,
                               1000.0,
                               1e150,
                               std::numeric_limits<double>::max(),
                               inf,
                               -1.0,
                               -2.5,
                               -inf,
                               nan};
  const std::vector<double> es{0.0, -0.0, 1.0, 2.0, 2.5, 3.7, 5.0, -3.7, 0.4, 1e-300,
                               1024.0, 1025.0, -1e6, inf, -inf, nan};
  for (double x : xs)
    for (double e : es)
      expectSame(x, e);
}

// The exponents of the force step lie in [0.4, 5] (and their mirror 2 - e), the bases from
// far below to far above 1.
TEST(FloatPower, RandomPowersGiveTheLibraryFloat) {
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> logBase(-160, 160), exponent(-6, 6), near1(-1e-3, 1e-3);
  for (int i = 0; i < 400000; ++i) {
    const double x = i % 5 == 0 ? 1 + near1(random) : std::exp2(logBase(random));
    const double e = i % 3 == 0 ? std::round(exponent(random) * 4) / 4 : exponent(random);
    expectSame(x, e);
    if (testing::Test::HasFailure()) return;
  }
}

// Powers that fall within a few units of the last double place of a point halfway between
// two floats, where no approximation may decide the rounding.
TEST(FloatPower, PowersNextToAFloatRoundingPointGiveTheLibraryFloat) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> logValue(-140, 120), exponent(0.4, 5);
  for (int i = 0; i < 20000; ++i) {
    const auto below = static_cast<float>(std::exp2(logValue(random)));
    const double halfway =
        (double(below) + double(std::nextafter(below, std::numeric_limits<float>::max()))) / 2;
    const double e = exponent(random);
    const double x = std::pow(halfway, 1 / e);
    for (double nudge : {-2.0, -1.0, 0.0, 1.0, 2.0})
      expectSame(x + nudge * std::numeric_limits<double>::epsilon() * x, e);
    if (testing::Test::HasFailure()) return;
  }
}

} // namespace
