#pragma once

#include <grevel/Graph.h>

#include <string>

// What the fuzz targets compare of two graphs, as text.
namespace grv::fuzz {

/// The elements in order with their ends, positions, sizes and bends, and each node's id
/// where the ids of `original` name that node alone (a writer replaces empty and repeated
/// ids by generated names, which then name one node each in the file read back); with
/// `attributes`, every attribute's values as text as well; without `bendZ`, bends in the
/// plane only. `graph` and `original` have the same nodes in the same order.
std::string drawingText(const Graph &graph, const Graph &original, bool attributes,
                        bool bendZ = true);

/// Stops the run with both texts on standard error when they differ.
void requireSame(const std::string &what, const std::string &expected, const std::string &got);

} // namespace grv::fuzz
