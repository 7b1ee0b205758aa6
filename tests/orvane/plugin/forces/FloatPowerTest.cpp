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

// Every power of `xs` to `e` the same float as the reference, to the bit (any NaN for NaN).
void expectSame(const std::vector<double> &xs, double e) {
  std::vector<float> out(xs.size());
  floatpower::powers(xs.data(), xs.size(), e, out.data());
  for (std::size_t k = 0; k < xs.size(); ++k) {
    const float expected = reference(xs[k], e);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(out[k])) << "x=" << xs[k] << " e=" << e;
      continue;
    }
    ASSERT_EQ(std::bit_cast<std::uint32_t>(out[k]), std::bit_cast<std::uint32_t>(expected))
        << std::hexfloat << "x=" << xs[k] << " e=" << e << " got " << out[k] << " expected "
        << expected;
  }
}

// Special bases beside ordinary ones in the same run of four, and runs not a multiple of
// four long.
TEST(FloatPower, SpecialValuesGiveTheLibraryFloat) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> xs{0.0,
                               2.0,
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
                               nan,
                               0.5,
                               3.0};
  const std::vector<double> es{0.0, -0.0, 1.0, 2.0, 2.5, 3.7, 5.0, -3.7, 0.4, 1e-300,
                               1024.0, 1025.0, -1e6, inf, -inf, nan};
  for (double e : es)
    for (std::size_t length : {xs.size(), std::size_t(3), std::size_t(4), std::size_t(1)})
      expectSame(std::vector<double>(xs.begin(), xs.begin() + std::ptrdiff_t(length)), e);
}

// The exponents of the force step lie in [2, 5], the bases far below and above 1; others
// too, as a margin.
TEST(FloatPower, RandomPowersGiveTheLibraryFloat) {
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> logBase(-160, 160), exponent(-6, 6), near1(-1e-3, 1e-3);
  std::vector<double> xs(1001);
  for (int round = 0; round < 200; ++round) {
    for (std::size_t k = 0; k < xs.size(); ++k)
      xs[k] = k % 5 == 0 ? 1 + near1(random) : std::exp2(logBase(random));
    const double e = round % 3 == 0 ? std::round(exponent(random) * 4) / 4 : exponent(random);
    expectSame(xs, e);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Powers within two units of the last double place of a point halfway between two floats,
// where no approximation may decide the rounding.
TEST(FloatPower, PowersNextToAFloatRoundingPointGiveTheLibraryFloat) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> logValue(-140, 120), exponent(0.4, 5);
  std::vector<double> xs;
  for (int round = 0; round < 100; ++round) {
    const double e = exponent(random);
    xs.clear();
    for (int i = 0; i < 200; ++i) {
      const auto below = static_cast<float>(std::exp2(logValue(random)));
      const double halfway =
          (double(below) + double(std::nextafter(below, std::numeric_limits<float>::max()))) / 2;
      const double x = std::pow(halfway, 1 / e);
      for (double nudge : {-2.0, -1.0, 0.0, 1.0, 2.0})
        xs.push_back(x + nudge * std::numeric_limits<double>::epsilon() * x);
    }
    expectSame(xs, e);
    if (testing::Test::HasFatalFailure()) return;
  }
}

} // namespace
