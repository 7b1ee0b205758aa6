#pragma once

#include "RunArrays.h"
#include "StepThreads.h"

#include <grevel/Elements.h>

#include <cstdint>
#include <vector>

/// The place of the cell (`x`, `y`) of a 65536 x 65536 grid along a Hilbert curve through
/// all its cells: cells one apart along the curve share a side, and the cells of any stretch
/// of the curve lie close together.
std::uint32_t hilbertIndex(std::uint32_t x, std::uint32_t y);

/// Puts the nodes of `run` into `out` in the order of their positions along a Hilbert curve
/// over the square around them (nodes in one cell of the curve in the order of
/// `run.nodes`), on `threads`; `keys` is a buffer. Passes whose result is the same in any
/// order of the nodes visit them so: a visit then meets the neighbours, grid cells and
/// segments of the visits just before it, still in the cache. A position that is not a
/// number goes to the curve's first cell.
void orderAlongCurve(const RunArrays &run, StepThreads &threads, std::vector<std::uint64_t> &keys,
                     std::vector<grv::node> &out);

/// Puts the segments of `run` into `out` in the order of their sources in `nodes` (each
/// node's in the order of `run.edges`): each segment once, in the order of a curve when
/// `nodes` follow one.
void orderBySource(const RunArrays &run, const std::vector<grv::node> &nodes,
                   std::vector<grv::edge> &out);
