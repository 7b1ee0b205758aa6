#pragma once

#include <grevel/Plugin.h>

namespace grv {

/// Removes the bends of a drawing's edges that are not needed, so that a layout that
/// leaves its bendable edges zigzagging in the open can be followed by a clean-up.
///
/// Parameters (data set):
/// - "layout" (`LayoutProperty*`): the drawing; the graph's "viewLayout" when absent. It is
///   copied into the result, which loses the bends.
/// - "size" (`SizeProperty*`): the node sizes; "viewSize" when absent, 1 × 1 without it.
/// - "edges" (`BooleanProperty*`, optional): the edges whose bends may go; every edge when
///   absent.
/// - "gamma" (double, 0 or more, default 0): the distance to a node that a straightened
///   edge keeps, unless the node was already closer.
/// - "removed bends" (unsigned int, out): how many bends went.
///
/// A bend goes when straightening it changes no crossing of any pair of edges (checked
/// exactly), sweeps over no node, brings no node closer to the edge than "gamma" and
/// makes no node overlap the edge; see `detail::removeNeedlessBends`. Fails, changing
/// nothing, for a non-finite coordinate or a negative "gamma".
class BendReduction final : public LayoutAlgorithm {
public:
  explicit BendReduction(const PluginContext *context);

  std::string name() const override { return "Bend Reduction"; }
  std::string group() const override { return "Topology Update"; }
  std::string author() const override { return "Grevel developers"; }
  std::string date() const override { return "2026-12-26"; }
  std::string info() const override;
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override;

  bool run() override;
};

} // namespace grv
