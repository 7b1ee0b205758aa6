#include "FloatPower.h"

namespace floatpower {

namespace {

// Each entry is computed in long double and rounded to double once.
Tables makeTables() {
  Tables t{};
  for (int j = 0; j < 128; ++j) {
    const long double centre = 1.0L + (j + 0.5L) / 128;
    t.inverseCentre[j] = static_cast<double>(1.0L / centre);
    t.logCentre[j] = static_cast<double>(-std::log2(static_cast<long double>(t.inverseCentre[j])));
    t.exp2[j] = static_cast<double>(std::exp2(static_cast<long double>(j) / 128));
  }
  return t;
}

} // namespace

const Tables &tables() {
  static const Tables made = makeTables();
  return made;
}

} // namespace floatpower
