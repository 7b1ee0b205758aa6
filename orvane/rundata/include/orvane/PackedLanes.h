#pragma once

#include <array>
#include <cstdint>

namespace grv {

/// By a mask of eight lanes, the lanes set in it in increasing order, then zeros: the
/// permutation that packs the lanes a packed test kept to the front, so that a loop writes
/// them all at once and advances by their number.
struct PackedLanes {
  std::array<std::array<std::uint8_t, 8>, 256> lanes{};
  constexpr PackedLanes() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned k = 0;
      for (unsigned lane = 0; lane < 8; ++lane)
        if (mask >> lane & 1) lanes[mask][k++] = static_cast<std::uint8_t>(lane);
    }
  }
};
inline constexpr PackedLanes packedLanes;

} // namespace grv
