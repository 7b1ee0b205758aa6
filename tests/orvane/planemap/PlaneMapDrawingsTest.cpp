// Property checks of the plane map on generated plane drawings: Delaunay triangulations
// of random points, random plane subgraphs of them, and smaller triangulations placed
// inside triangles of larger ones, several levels deep.
#include "Drawing.h"

#include <orvane/PlaneMap.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using grv::edge;
using grv::node;
using planemap_test::Drawing;
using PlMap::ConnComp;
using PlMap::Face;
using PlMap::PlaneMap;

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<std::size_t, Kernel>;
using DataStructure =
    CGAL::Triangulation_data_structure_2<VertexBase, CGAL::Triangulation_face_base_2<Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;

struct Point {
  float x, y;
  friend bool operator<(const Point &a, const Point &b) {
    return std::make_pair(a.x, a.y) < std::make_pair(b.x, b.y);
  }
};

// Uniform in [0, 1) from the top 24 bits, so that the drawings are the same on every
// standard library.
double unit(std::mt19937 &random) { return (random() >> 8) * (1.0 / 16777216.0); }

std::vector<Point> pointsInDisk(std::mt19937 &random, Point centre, double radius,
                                std::size_t count) {
  std::set<Point> points;
  while (points.size() < count) {
    const double dx = 2 * unit(random) - 1, dy = 2 * unit(random) - 1;
    if (dx * dx + dy * dy >= 1) continue;
    points.insert(
        {static_cast<float>(centre.x + radius * dx), static_cast<float>(centre.y + radius * dy)});
  }
  return {points.begin(), points.end()};
}

struct Triangle {
  std::array<node, 3> corners;
  Point incentre;
  double inradius;
};

// Adds the Delaunay triangulation of `points` to the drawing, keeping each edge with
// probability `keep`; returns the triangles of the full triangulation.
std::vector<Triangle> addTriangulation(Drawing &d, std::mt19937 &random,
                                       const std::vector<Point> &points, double keep) {
  std::vector<std::pair<Kernel::Point_2, std::size_t>> sites;
  std::vector<node> nodes;
  for (std::size_t i = 0; i < points.size(); ++i) {
    sites.emplace_back(Kernel::Point_2(points[i].x, points[i].y), i);
    nodes.push_back(d.add(points[i].x, points[i].y));
  }
  Delaunay dt(sites.begin(), sites.end());

  std::vector<std::pair<std::size_t, std::size_t>> links;
  for (auto it = dt.finite_edges_begin(); it != dt.finite_edges_end(); ++it) {
    const auto face = it->first;
    const std::size_t a = face->vertex(Delaunay::cw(it->second))->info();
    const std::size_t b = face->vertex(Delaunay::ccw(it->second))->info();
    links.emplace_back(std::min(a, b), std::max(a, b));
  }
  // CGAL's iteration order is its own; sorting makes the graph depend on the points only.
  std::sort(links.begin(), links.end());
  for (const auto &[a, b] : links)
    if (unit(random) < keep) d.link(nodes[a], nodes[b]);

  std::vector<Triangle> triangles;
  for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
    std::array<std::size_t, 3> ids{f->vertex(0)->info(), f->vertex(1)->info(),
                                   f->vertex(2)->info()};
    std::sort(ids.begin(), ids.end());
    const Point &p = points[ids[0]], &q = points[ids[1]], &r = points[ids[2]];
    const double a = std::hypot(q.x - r.x, q.y - r.y), b = std::hypot(p.x - r.x, p.y - r.y),
                 c = std::hypot(p.x - q.x, p.y - q.y);
    const double doubleArea = std::abs((double(q.x) - p.x) * (double(r.y) - p.y) -
                                       (double(r.x) - p.x) * (double(q.y) - p.y));
    const double perimeter = a + b + c;
    triangles.push_back({{nodes[ids[0]], nodes[ids[1]], nodes[ids[2]]},
                         {static_cast<float>((a * p.x + b * q.x + c * r.x) / perimeter),
                          static_cast<float>((a * p.y + b * q.y + c * r.y) / perimeter)},
                         doubleArea / perimeter});
  }
  std::sort(triangles.begin(), triangles.end(),
            [](const Triangle &s, const Triangle &t) { return s.corners < t.corners; });
  return triangles;
}

// A triangulation of `count` points in the disk, with smaller ones inside up to three of
// its roomiest triangles, `depth` levels down. Two levels down the edges are still about
// a unit long: much smaller features would fall below the tolerances of the geometry's
// inside test and the float rounding of its areas.
void addNested(Drawing &d, std::mt19937 &random, Point centre, double radius, std::size_t count,
               int depth, double keep) {
  std::vector<Triangle> triangles =
      addTriangulation(d, random, pointsInDisk(random, centre, radius, count), keep);
  if (depth == 0) return;
  std::stable_sort(triangles.begin(), triangles.end(),
                   [](const Triangle &s, const Triangle &t) { return s.inradius > t.inradius; });
  for (std::size_t i = 0; i < std::min<std::size_t>(3, triangles.size()); ++i)
    addNested(d, random, triangles[i].incentre, 0.6 * triangles[i].inradius,
              std::max<std::size_t>(4, count / 4), depth - 1, keep);
}

// Winding number of the closed walk around `p`, as an independent inside test.
int winding(const grv::LayoutProperty &layout, const std::vector<node> &walk, Point p) {
  int turns = 0;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const grv::Coord &a = layout.getNodeValue(walk[i]);
    const grv::Coord &b = layout.getNodeValue(walk[(i + 1) % walk.size()]);
    const double side =
        (double(b.x) - a.x) * (double(p.y) - a.y) - (double(p.x) - a.x) * (double(b.y) - a.y);
    if (a.y <= p.y && b.y > p.y && side > 0) ++turns;
    if (a.y > p.y && b.y <= p.y && side < 0) --turns;
  }
  return turns;
}

// The face that directly holds `comp`: the smallest internal face of another component
// around its first node, or the outer face.
const Face *expectedContainer(const PlaneMap &map, const ConnComp *comp) {
  const grv::Coord &at = map.layout->getNodeValue(comp->nodes.front());
  const Face *best = map.outerFace;
  for (const ConnComp *other : map.connComps) {
    if (other == comp) continue;
    for (const Face *face : other->internalFaces)
      if (winding(*map.layout, face->nodes, {at.x, at.y}) != 0 &&
          (best == map.outerFace || face->area < best->area))
        best = face;
  }
  return best;
}

// Largest error of a shoelace area whose products are each rounded to float.
double shoelaceRounding(const grv::LayoutProperty &layout, const std::vector<node> &walk) {
  double products = 0;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const grv::Coord &a = layout.getNodeValue(walk[i]);
    const grv::Coord &b = layout.getNodeValue(walk[(i + 1) % walk.size()]);
    products += std::abs(double(a.x) * b.y) + std::abs(double(a.y) * b.x);
  }
  return 0.5 * products * 0x1p-24;
}

void checkFaces(const grv::Graph &graph, const PlaneMap &map) {
  std::map<edge, std::pair<int, int>> walked;
  for (const Face *face : planemap_test::allFaces(map)) {
    const std::size_t length = face->nodes.size();
    for (std::size_t k = 0; k < face->edges.size(); ++k) {
      const edge e = face->edges[k];
      const auto [from, to] = std::make_pair(face->nodes[k], face->nodes[(k + 1) % length]);
      ASSERT_TRUE((from == graph.source(e) && to == graph.target(e)) ||
                  (from == graph.target(e) && to == graph.source(e)))
          << "edge " << e.id << " does not join the walk's nodes";
      ++(from == graph.source(e) ? walked[e].first : walked[e].second);
    }
  }
  ASSERT_EQ(walked.size(), graph.edgeCount());
  for (const auto &[e, count] : walked)
    ASSERT_EQ(count, std::make_pair(1, 1)) << "edge " << e.id;

  for (const ConnComp *comp : map.connComps) {
    const long faces = 1 + static_cast<long>(comp->internalFaces.size());
    EXPECT_EQ(static_cast<long>(comp->nodes.size()) - static_cast<long>(comp->edges.size()) + faces,
              2);
  }
}

void checkNesting(const PlaneMap &map) {
  for (const ConnComp *comp : map.connComps) {
    const std::vector<const Face *> listing = planemap_test::facesListing(map, comp);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0], expectedContainer(map, comp))
        << "component of node " << comp->nodes.front().id;
  }
}

void checkExtendedFaces(const grv::Graph &graph, const PlaneMap &map) {
  std::size_t regions = 1;
  for (const ConnComp *comp : map.connComps)
    regions += comp->internalFaces.size();
  ASSERT_EQ(map.extendedFaces.size(), regions);

  double bounded = 0;
  for (std::size_t i = 1; i < map.extendedFaces.size(); ++i)
    bounded += map.extendedFaces[i]->area;
  double topLevel = 0;
  for (const ConnComp *comp : map.outerFace->innerComps)
    topLevel += comp->externalFace->area;
  // The two sums agree exactly on the exact areas; the areas' products are rounded to
  // float, which bounds how far apart the computed ones may be.
  double rounding = 0;
  for (const Face *face : planemap_test::allFaces(map))
    rounding += shoelaceRounding(*map.layout, face->nodes);
  EXPECT_NEAR(bounded, topLevel, rounding);

  for (const PlMap::ExtendedFace *region : map.extendedFaces) {
    for (node n : region->nodes)
      ASSERT_TRUE(graph.contains(n));
    for (edge e : region->edges)
      ASSERT_TRUE(graph.contains(e));
    // Increasing ids, each once.
    EXPECT_TRUE(std::adjacent_find(region->nodes.begin(), region->nodes.end(),
                                   std::greater_equal<>()) == region->nodes.end());
    EXPECT_TRUE(std::adjacent_find(region->edges.begin(), region->edges.end(),
                                   std::greater_equal<>()) == region->edges.end());
  }
}

struct Family {
  const char *name;
  std::size_t points;
  int depth;
  double keep;
};

class PlaneMapDrawings : public testing::TestWithParam<Family> {};

TEST_P(PlaneMapDrawings, FacesNestingAndRegionsAreConsistent) {
  const Family &family = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    Drawing d;
    addNested(d, random, {0, 0}, 500, family.points, family.depth, family.keep);

    PlaneMap map(d.graph.get(), d.layout);
    map.getExtendedFaces();

    EXPECT_EQ(d.graph->numberOfSubGraphs(), 0u);
    checkFaces(*d.graph, map);
    checkNesting(map);
    checkExtendedFaces(*d.graph, map);
    if (family.depth > 0) {
      EXPECT_LT(map.outerFace->innerComps.size(), map.connComps.size());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, PlaneMapDrawings,
                         testing::Values(Family{"Triangulation", 300, 0, 1.0},
                                         Family{"SparseSubgraph", 300, 0, 0.45},
                                         Family{"DenseSubgraph", 300, 0, 0.75},
                                         Family{"Nested", 120, 2, 1.0},
                                         Family{"NestedSubgraph", 120, 2, 0.7}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
