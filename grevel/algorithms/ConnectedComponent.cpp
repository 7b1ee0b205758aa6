#include "ConnectedComponent.h"

#include <grevel/Property.h>
#include <grevel/Release.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace grv {

namespace {

// Union-find over dense indices, with path halving and union by size.
class DisjointSets {
public:
  explicit DisjointSets(std::size_t n) : parent_(n), size_(n, 1) {
    std::iota(parent_.begin(), parent_.end(), std::uint32_t{0});
  }
  std::uint32_t find(std::uint32_t i) {
    while (parent_[i] != i) {
      parent_[i] = parent_[parent_[i]];
      i = parent_[i];
    }
    return i;
  }
  void unite(std::uint32_t a, std::uint32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
  }

private:
  std::vector<std::uint32_t> parent_;
  std::vector<std::uint32_t> size_;
};

} // namespace

ConnectedComponent::ConnectedComponent(const PluginContext *context) : DoubleAlgorithm(context) {}

std::string ConnectedComponent::info() const {
  return "Gives every node and edge the number of its connected component, counted from 0 "
         "in node order; edges are taken as undirected.";
}

std::string ConnectedComponent::grevelRelease() const { return GREVEL_RELEASE; }

bool ConnectedComponent::run() {
  if (graph == nullptr || result == nullptr) {
    if (pluginProgress != nullptr) pluginProgress->setError("no graph or no result property given");
    return false;
  }
  const std::vector<node> nodes = graph->nodes().toVector();
  const std::vector<edge> edges = graph->edges().toVector();

  // Dense indices by node id: the result property is as long as the largest id anyway. A
  // graph whose nodes are numbered 0, 1, 2, ... in order (a root graph nothing was deleted
  // from) has its ids as indices, and each lookup is one random read fewer.
  std::uint32_t largestId = 0;
  bool idsAreIndices = true;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    largestId = std::max(largestId, nodes[i].id);
    idsAreIndices = idsAreIndices && nodes[i].id == i;
  }
  std::vector<std::uint32_t> indexOf;
  if (!idsAreIndices) {
    indexOf.resize(nodes.empty() ? 0 : std::size_t{largestId} + 1);
    for (std::uint32_t i = 0; i < nodes.size(); ++i)
      indexOf[nodes[i].id] = i;
  }
  const auto index = [&](node n) { return idsAreIndices ? n.id : indexOf[n.id]; };

  DisjointSets components(nodes.size());
  for (edge e : edges) {
    const auto [s, t] = graph->ends(e);
    components.unite(index(s), index(t));
  }

  constexpr std::uint32_t unnumbered = 0xFFFFFFFFu;
  std::vector<std::uint32_t> numberOfRoot(nodes.size(), unnumbered);
  std::vector<std::uint32_t> numberOfNode(nodes.size());
  std::uint32_t next = 0;
  for (std::uint32_t i = 0; i < nodes.size(); ++i) {
    std::uint32_t &number = numberOfRoot[components.find(i)];
    if (number == unnumbered) number = next++;
    numberOfNode[i] = number;
    result->setNodeValue(nodes[i], number);
  }
  for (edge e : edges)
    result->setEdgeValue(e, numberOfNode[index(graph->source(e))]);
  return true;
}

} // namespace grv
