#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grv {

/// The middle step of a stable counting sort done in parts on several threads. The parts
/// have counted their items by group in `counts`, part after part (`parts` rows of
/// `groups`). Makes each count the place where that part's first item of that group goes
/// (the groups one after the other, in each group the parts in order) and `groupStart`
/// where each group starts, with the total last.
inline void placeByGroupAndPart(std::vector<std::uint32_t> &counts, std::size_t parts,
                                std::size_t groups, std::vector<std::uint32_t> &groupStart) {
  groupStart.resize(groups + 1);
  std::uint32_t placed = 0;
  for (std::size_t group = 0; group < groups; ++group) {
    groupStart[group] = placed;
    for (std::size_t part = 0; part < parts; ++part) {
      std::uint32_t &n = counts[part * groups + group];
      const std::uint32_t here = n;
      n = placed;
      placed += here;
    }
  }
  groupStart[groups] = placed;
}

} // namespace grv
