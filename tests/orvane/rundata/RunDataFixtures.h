#pragma once

#include <orvane/OrvaneData.h>

#include <grevel/Graph.h>
#include <grevel/Property.h>

// CGAL's containers trip the null-dereference analysis of optimised builds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace rundata_test {

/// A graph with its "viewLayout" and "viewSize" (every node 1 × 1 unless set), and the
/// result layout that a run works on, filled from "viewLayout" as the driver does.
struct Drawing {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *view = graph->getProperty<grv::LayoutProperty>("viewLayout");
  grv::SizeProperty *sizes = graph->getProperty<grv::SizeProperty>("viewSize");
  grv::LayoutProperty result{graph.get(), ""};

  Drawing() { sizes->setAllNodeValue(grv::Size(1.f, 1.f, 1.f)); }

  grv::node add(float x, float y, float z = 0.f) {
    const grv::node n = graph->addNode();
    view->setNodeValue(n, grv::Coord(x, y, z));
    return n;
  }
  grv::edge link(grv::node a, grv::node b, std::vector<grv::Coord> bends = {}) {
    const grv::edge e = graph->addEdge(a, b);
    if (!bends.empty()) view->setEdgeValue(e, std::move(bends));
    return e;
  }
  /// A closed polygon through the corners; its nodes in order.
  std::vector<grv::node> polygon(const std::vector<std::pair<float, float>> &corners) {
    std::vector<grv::node> nodes;
    for (const auto &[x, y] : corners)
      nodes.push_back(add(x, y));
    for (std::size_t i = 0; i < nodes.size(); ++i)
      link(nodes[i], nodes[(i + 1) % nodes.size()]);
    return nodes;
  }

  /// The run state on this drawing, with the given selections.
  std::unique_ptr<OrvaneData> run(grv::BooleanProperty *crossable = nullptr,
                                  grv::BooleanProperty *bendable = nullptr,
                                  grv::DoubleProperty *strength = nullptr, double delta = 10,
                                  const std::string &planarisation = planarAugmentationName) {
    result = *view;
    return std::make_unique<OrvaneData>(graph.get(), &result, sizes, delta, 10.0, crossable,
                                        bendable, strength, planarisation);
  }
};

/// A Delaunay triangulation of `count` random points in a square of side 100·√count.
inline void addTriangulation(Drawing &d, int count, std::uint32_t seed) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  using Triangulation = CGAL::Delaunay_triangulation_2<Kernel>;
  std::mt19937 random(seed);
  const float side = 100.f * std::sqrt(static_cast<float>(count));
  std::uniform_real_distribution<float> coordinate(0.f, side);
  std::map<std::pair<float, float>, grv::node> nodes;
  Triangulation triangulation;
  while (static_cast<int>(nodes.size()) < count) {
    const float x = coordinate(random), y = coordinate(random);
    if (nodes.count({x, y}) != 0) continue;
    nodes.emplace(std::make_pair(x, y), d.add(x, y));
    triangulation.insert(Triangulation::Point(x, y));
  }
  auto nodeAt = [&](const Triangulation::Point &p) {
    return nodes.at({static_cast<float>(p.x()), static_cast<float>(p.y())});
  };
  // Edges in a fixed order, whatever order the triangulation lists them in.
  std::vector<std::pair<grv::node, grv::node>> edges;
  for (auto it = triangulation.finite_edges_begin(); it != triangulation.finite_edges_end(); ++it) {
    const auto face = it->first;
    const int i = it->second;
    grv::node a = nodeAt(face->vertex(Triangulation::cw(i))->point());
    grv::node b = nodeAt(face->vertex(Triangulation::ccw(i))->point());
    if (b < a) std::swap(a, b);
    edges.emplace_back(a, b);
  }
  std::sort(edges.begin(), edges.end());
  for (const auto &[a, b] : edges)
    d.link(a, b);
}

/// A random tree of `count` nodes (each node hangs below a random earlier one), drawn
/// without crossings: x is the node's place in a depth-first pre-order, y minus its depth.
/// Subtrees then occupy disjoint column ranges, so edges between two levels never cross.
inline void addTree(Drawing &d, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::vector<int>> children(static_cast<std::size_t>(count));
  std::vector<int> parent(static_cast<std::size_t>(count), -1);
  for (int i = 1; i < count; ++i) {
    parent[i] = std::uniform_int_distribution<int>(0, i - 1)(random);
    children[static_cast<std::size_t>(parent[i])].push_back(i);
  }
  std::vector<int> column(static_cast<std::size_t>(count)), depth(static_cast<std::size_t>(count));
  std::vector<int> stack{0};
  int next = 0;
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    column[v] = next++;
    for (auto c = children[v].rbegin(); c != children[v].rend(); ++c) {
      depth[*c] = depth[v] + 1;
      stack.push_back(*c);
    }
  }
  std::vector<grv::node> nodes;
  for (int i = 0; i < count; ++i)
    nodes.push_back(
        d.add(static_cast<float>(column[i]) * 10.f, static_cast<float>(-depth[i]) * 10.f));
  for (int i = 1; i < count; ++i)
    d.link(nodes[parent[i]], nodes[i]);
}

} // namespace rundata_test

#pragma GCC diagnostic pop
