#pragma once

#include <grevel/Plugin.h>

namespace grv {

/// Numbers the connected components of a graph, its edges taken as undirected.
///
/// Every node and every edge of the graph gets, in the result property, the number of
/// its component: 0, 1, 2, ... in the order in which `nodes()` first meets each
/// component; an edge gets its ends' number. On a sub-graph only its own nodes and
/// edges are seen and written. O(n + m) up to the inverse-Ackermann factor of the
/// union-find, plus a table as long as the largest node id.
class ConnectedComponent final : public DoubleAlgorithm {
public:
  explicit ConnectedComponent(const PluginContext *context);

  std::string name() const override { return "Connected Component"; }
  std::string group() const override { return "Component"; }
  std::string author() const override { return "Grevel developers"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override;
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override;

  bool run() override;
};

} // namespace grv
