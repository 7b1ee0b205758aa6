#pragma once

#include <grevel/Graph.h>

#include <string>

// What the fuzz targets compare of two graphs, as text.
namespace grv::fuzz {

/// What a format holds of a drawing written to it from another format.
struct Held {
  /// The nodes' ids (where they name the nodes one to one).
  bool ids = true;
  /// The z of bends; without it bends are compared in the plane.
  bool bendZ = true;
  /// Width and height apart; without it only the larger side of each node.
  bool sizes = true;
};

/// The elements in order with their ends, positions, sizes and bends, and each node's id
/// where the ids of `original` name that node alone (a writer replaces empty and repeated
/// ids by generated names, which then name one node each in the file read back), as far as
/// `held` says; with `attributes`, every attribute's values as text as well. `graph` and
/// `original` have the same nodes in the same order.
std::string drawingText(const Graph &graph, const Graph &original, bool attributes,
                        Held held = {});

/// Stops the run with both texts on standard error when they differ.
void requireSame(const std::string &what, const std::string &expected, const std::string &got);

} // namespace grv::fuzz
