#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <orvane/PlaneMap.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace planemap_test {

/// A graph with its "viewLayout", built node by node at given positions.
struct Drawing {
  std::unique_ptr<grv::Graph> graph = grv::newGraph();
  grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");

  grv::node add(float x, float y) {
    const grv::node n = graph->addNode();
    layout->setNodeValue(n, grv::Coord(x, y, 0.f));
    return n;
  }
  grv::edge link(grv::node a, grv::node b) { return graph->addEdge(a, b); }

  /// Adds a closed polygon through the given corners; returns its nodes in order.
  std::vector<grv::node> polygon(const std::vector<std::pair<float, float>> &corners) {
    std::vector<grv::node> nodes;
    for (const auto &[x, y] : corners)
      nodes.push_back(add(x, y));
    for (std::size_t i = 0; i < nodes.size(); ++i)
      link(nodes[i], nodes[(i + 1) % nodes.size()]);
    return nodes;
  }
};

/// True when `walk` is `expected` read from some starting point, in the same direction.
inline bool isRotationOf(const std::vector<grv::node> &walk,
                         const std::vector<grv::node> &expected) {
  if (walk.size() != expected.size()) return false;
  if (walk.empty()) return true;
  for (std::size_t shift = 0; shift < walk.size(); ++shift) {
    bool same = true;
    for (std::size_t k = 0; k < walk.size() && same; ++k)
      same = walk[(k + shift) % walk.size()] == expected[k];
    if (same) return true;
  }
  return false;
}

/// Every face of every component of the map: external first, then the internal ones.
inline std::vector<const PlMap::Face *> allFaces(const PlMap::PlaneMap &map) {
  std::vector<const PlMap::Face *> faces;
  for (const PlMap::ConnComp *comp : map.connComps) {
    faces.push_back(comp->externalFace);
    faces.insert(faces.end(), comp->internalFaces.begin(), comp->internalFaces.end());
  }
  return faces;
}

/// The faces, of the map's outer face included, whose `innerComps` list `comp`.
inline std::vector<const PlMap::Face *> facesListing(const PlMap::PlaneMap &map,
                                                     const PlMap::ConnComp *comp) {
  std::vector<const PlMap::Face *> faces = allFaces(map);
  faces.push_back(map.outerFace);
  std::vector<const PlMap::Face *> listing;
  for (const PlMap::Face *face : faces)
    listing.insert(listing.end(),
                   std::count(face->innerComps.begin(), face->innerComps.end(), comp), face);
  return listing;
}

} // namespace planemap_test
