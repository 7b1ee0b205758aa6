/*
 * Builds drawings for tests and measures them. The generators start from an empty graph with unit
 * node sizes, write positions into its "viewLayout" property and then add edges by geometry, at
 * random or in a fixed pattern. Those that use chance take their numbers from a local seeded
 * engine, so each extra or omitted draw shifts what later draws produce. Bends, selections, sizes
 * and strengths are put on an already built graph with a seed of their own. The measures at the
 * end only read a graph and its layout, and crossings are decided in exact arithmetic so that
 * rounding cannot invent or hide one.
 */
#include "Drawings.h"

// The optimiser's null-pointer analysis sees through CGAL's containers and flags paths
// that CGAL's own invariants rule out.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace drawings {

namespace {

using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Epick>;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;

// Uniform floats from a fixed-seed engine. The distribution is written out so that the
// drawings do not depend on the standard library's choice of algorithm.
class Random {
public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // The engine gives whole numbers from 0 to 2^32 - 1, so the quotient lies in [0, 1) and never
  // reaches 1. Code that compares it with a share relies on this: a share of 1 accepts every draw
  // and a share of 0 none.
  double unit() { return static_cast<double>(engine_()) / 4294967296.0; }
  // Narrowing to float can round a draw just below 1 up to 1, so high itself is a possible result.
  float uniform(float low, float high) { return low + static_cast<float>(unit()) * (high - low); }
  // Truncation gives 0 to n - 1: with n = 3, a draw of 0.999 becomes 2.997 and then 2. For n = 0
  // the result is 0, so a caller indexing with it needs n to be at least 1.
  unsigned below(unsigned n) { return static_cast<unsigned>(unit() * n); }

private:
  std::mt19937 engine_;
};

// A new graph whose nodes have the host's usual size (1, 1, 1) until told otherwise.
std::unique_ptr<grv::Graph> newDrawing() {
  auto graph = grv::newGraph();
  graph->getProperty<grv::SizeProperty>("viewSize")->setAllNodeValue(grv::Size(1, 1, 1));
  return graph;
}

grv::LayoutProperty *viewLayout(grv::Graph &graph) {
  return graph.getProperty<grv::LayoutProperty>("viewLayout");
}

std::vector<grv::node> addRandomNodes(grv::Graph &graph, unsigned count, Random &random,
                                      float side) {
  grv::LayoutProperty *layout = viewLayout(graph);
  std::vector<grv::node> nodes;
  for (unsigned i = 0; i < count; ++i) {
    grv::node n = graph.addNode();
    layout->setNodeValue(n, grv::Coord(random.uniform(0, side), random.uniform(0, side), 0));
    nodes.push_back(n);
  }
  return nodes;
}

// Adds the Delaunay triangulation of the given nodes' positions to the graph.
void triangulate(grv::Graph &graph, const std::vector<grv::node> &nodes) {
  // Only the given nodes take part; other nodes of the graph are neither triangulated nor joined.
  // That lets a component be added to a graph that already holds others.
  grv::LayoutProperty *layout = viewLayout(graph);
  Delaunay delaunay;
  // Serves only for lookup, because the order of handles says nothing stable about the nodes.
  std::map<Delaunay::Vertex_handle, grv::node> nodeOf;
  for (grv::node n : nodes) {
    const grv::Coord &p = layout->getNodeValue(n);
    // Inserting a point that is already present returns its existing vertex, so a later node at
    // the same position gets no edge here.
    Delaunay::Vertex_handle v = delaunay.insert(Delaunay::Point(p.x, p.y));
    nodeOf.emplace(v, n); // a repeated point keeps its first node
  }
  // The triangulation's own order of edges changes from run to run (its point location
  // walks at random), so the edges are added in the order of their ends.
  std::vector<std::pair<grv::node, grv::node>> edges;
  for (auto it = delaunay.finite_edges_begin(); it != delaunay.finite_edges_end(); ++it) {
    // An edge is given as a face and the index of the corner opposite to it; its ends are the two
    // other corners, found at cw(i) and ccw(i).
    Delaunay::Face_handle f = it->first;
    const int i = it->second;
    grv::node a = nodeOf.at(f->vertex(Delaunay::cw(i)));
    grv::node b = nodeOf.at(f->vertex(Delaunay::ccw(i)));
    // The smaller node goes first, so the direction of the edge does not depend on which face
    // reported it: ends 7 and 3 are stored as (3, 7).
    edges.emplace_back(std::min(a, b), std::max(a, b));
  }
  std::sort(edges.begin(), edges.end());
  for (auto [a, b] : edges)
    graph.addEdge(a, b);
}

// A small component drawn inside the disc of centre (cx, cy) and radius r.
void addSmallComponent(grv::Graph &graph, unsigned kind, float cx, float cy, float r,
                       Random &random) {
  grv::LayoutProperty *layout = viewLayout(graph);
  // Places a node at the given angle, at a distance of share times r from the centre. Shares below
  // 1 keep the component inside its disc.
  auto place = [&](float angle, float share) {
    grv::node n = graph.addNode();
    layout->setNodeValue(
        n, grv::Coord(cx + share * r * std::cos(angle), cy + share * r * std::sin(angle), 0));
    return n;
  };
  switch (kind % 3) {
  case 0: { // a cycle
    std::vector<grv::node> cycle;
    for (int i = 0; i < 5; ++i)
      cycle.push_back(place(static_cast<float>(i) * 1.2566f, 0.8f));
    // The remainder closes the ring: for i = 4 the neighbour is (4 + 1) % 5 = 0.
    for (std::size_t i = 0; i < cycle.size(); ++i)
      graph.addEdge(cycle[i], cycle[(i + 1) % cycle.size()]);
    break;
  }
  case 1: { // a small triangulation
    std::vector<grv::node> nodes;
    // The only shape that uses random draws, so the choice of kind also affects what is drawn
    // after it.
    for (int i = 0; i < 7; ++i)
      nodes.push_back(place(random.uniform(0, 6.283f), random.uniform(0.1f, 0.8f)));
    triangulate(graph, nodes);
    break;
  }
  default: { // a star
    grv::node centre = place(0, 0);
    for (int i = 0; i < 4; ++i)
      graph.addEdge(centre, place(static_cast<float>(i) * 1.5708f, 0.7f));
    break;
  }
  }
}

// Planar Fruchterman-Reingold iterations with a cooling step; all pairs repel.
void springLayout(grv::Graph &graph, unsigned iterations, float edgeLength) {
  // Works on copies of the positions in double and writes them back once at the end. Bends are not
  // touched, and z becomes 0.
  grv::LayoutProperty *layout = viewLayout(graph);
  std::vector<grv::node> nodes = graph.nodes().toVector();
  std::vector<std::pair<std::size_t, std::size_t>> edges;
  std::map<grv::node, std::size_t> index;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    index[nodes[i]] = i;
  for (grv::edge e : graph.edges())
    edges.emplace_back(index[graph.source(e)], index[graph.target(e)]);
  std::vector<double> x(nodes.size()), y(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    x[i] = layout->getNodeValue(nodes[i]).x;
    y[i] = layout->getNodeValue(nodes[i]).y;
  }
  const double k = edgeLength;
  // The longest move a node may make in one iteration. For 100 nodes and k = 10 it starts at 100,
  // the side of a square with an area of k * k for each node.
  double step = k * std::sqrt(static_cast<double>(nodes.size()));
  std::vector<double> dx(nodes.size()), dy(nodes.size());
  for (unsigned it = 0; it < iterations; ++it) {
    // Forces are summed from zero for all nodes before any node moves, so an iteration sees one
    // consistent set of positions.
    std::fill(dx.begin(), dx.end(), 0.0);
    std::fill(dy.begin(), dy.end(), 0.0);
    // Each pair is visited once and pushes both nodes by opposite amounts, which makes the cost
    // quadratic in the number of nodes.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      for (std::size_t j = i + 1; j < nodes.size(); ++j) {
        const double ddx = x[i] - x[j], ddy = y[i] - y[j];
        // The lower bound avoids a division by zero. Nodes at exactly the same place still do not
        // repel each other, since their difference is zero in both directions.
        const double d2 = std::max(ddx * ddx + ddy * ddy, 1e-6);
        // Multiplied by the difference vector this is a push of k * k / d. The pull along an edge
        // below is d * d / k, so the two balance at d = k: with k = 10, both are 10 at distance
        // 10, but 5 against 40 at distance 20.
        const double f = k * k / d2;
        dx[i] += ddx * f, dy[i] += ddy * f;
        dx[j] -= ddx * f, dy[j] -= ddy * f;
      }
    for (auto [a, b] : edges) {
      const double ddx = x[a] - x[b], ddy = y[a] - y[b];
      const double d = std::sqrt(ddx * ddx + ddy * ddy);
      const double f = d / k;
      dx[a] -= ddx * f, dy[a] -= ddy * f;
      dx[b] += ddx * f, dy[b] += ddy * f;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const double d = std::sqrt(dx[i] * dx[i] + dy[i] * dy[i]);
      // A node without net force has no direction to move in, and dividing by d would give NaN.
      if (d > 0) {
        const double move = std::min(d, step);
        x[i] += dx[i] / d * move;
        y[i] += dy[i] / d * move;
      }
    }
    // Moves shrink by 7 % per iteration but stay possible up to a twentieth of k, which is 0.5 for
    // k = 10.
    step = std::max(step * 0.93, k * 0.05);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i)
    layout->setNodeValue(nodes[i],
                         grv::Coord(static_cast<float>(x[i]), static_cast<float>(y[i]), 0));
}

Epeck::Point_2 point(const grv::Coord &c) { return Epeck::Point_2(c.x, c.y); }

// The two end points are kept apart from the segments because a meeting at an end is judged
// differently from one at a bend.
struct Polyline {
  std::vector<Epeck::Segment_2> segments;
  Epeck::Point_2 sourcePoint, targetPoint;
  CGAL::Bbox_2 box;
};

// An edge with n bends gives n + 1 segments, from source to target.
Polyline polylineOf(const grv::Graph &graph, const grv::LayoutProperty &layout, grv::edge e) {
  std::vector<grv::Coord> points;
  points.push_back(layout.getNodeValue(graph.source(e)));
  for (const grv::Coord &bend : layout.getEdgeValue(e))
    points.push_back(bend);
  points.push_back(layout.getNodeValue(graph.target(e)));
  Polyline line;
  line.sourcePoint = point(points.front());
  line.targetPoint = point(points.back());
  // The box starts as the first point and grows by each later one, since bends may lie outside the
  // box spanned by the ends.
  line.box = CGAL::Bbox_2(points[0].x, points[0].y, points[0].x, points[0].y);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    line.segments.emplace_back(point(points[i]), point(points[i + 1]));
    line.box += CGAL::Bbox_2(points[i + 1].x, points[i + 1].y, points[i + 1].x, points[i + 1].y);
  }
  return line;
}

// Exact equality is enough, because both the ends and the intersection points are exact. Bends do
// not count as ends.
bool isEndOf(const Epeck::Point_2 &p, const Polyline &line) {
  return p == line.sourcePoint || p == line.targetPoint;
}

// Two edges cross if they meet anywhere but in a point that is an end of either one. So
// (0,0)-(10,0) and (5,0)-(5,5) do not cross, while (0,0)-(10,0) and (5,-5)-(5,5) do.
bool polylinesCross(const Polyline &a, const Polyline &b) {
  if (!CGAL::do_overlap(a.box, b.box)) return false;
  for (const auto &sa : a.segments)
    for (const auto &sb : b.segments) {
      // The box tests are cheap and rule out most distant pieces before any exact construction is
      // made.
      if (!CGAL::do_overlap(sa.bbox(), sb.bbox()) || !CGAL::do_intersect(sa, sb)) continue;
      auto meet = CGAL::intersection(sa, sb);
      if (!meet) continue;
      // The intersection is either a point or a segment. A meeting at an end only skips this pair
      // of pieces, as other pieces of the same edges may still cross; a shared segment counts even
      // if the edges have an end in common.
      if (const auto *p = boost::get<Epeck::Point_2>(&*meet)) {
        if (isEndOf(*p, a) || isEndOf(*p, b)) continue;
        return true;
      }
      return true; // collinear pieces that overlap
    }
  return false;
}

} // namespace

// The edges are straight and come from a triangulation of the very positions stored, so no two of
// them cross.
std::unique_ptr<grv::Graph> triangulation(unsigned points, std::uint32_t seed, float side) {
  auto graph = newDrawing();
  Random random(seed);
  triangulate(*graph, addRandomNodes(*graph, points, random, side));
  return graph;
}

std::unique_ptr<grv::Graph> randomGraph(unsigned nodeCount, unsigned edgeCount, std::uint32_t seed,
                                        float side) {
  auto graph = newDrawing();
  Random random(seed);
  std::vector<grv::node> nodes = addRandomNodes(*graph, nodeCount, random, side);
  // The last few nodes stay isolated.
  const unsigned joined = nodeCount > 4 ? nodeCount - 3 : nodeCount;
  // The limit of 20 tries per wanted edge ends the loop when the graph cannot hold that many, so
  // the result may have fewer edges than asked for. With 5 nodes only 2 are joined; a request for
  // 3 edges stops after 60 tries. A single node could only be paired with itself.
  for (unsigned tries = 0; graph->edgeCount() < edgeCount && tries < edgeCount * 20 && joined > 1;
       ++tries) {
    grv::node a = nodes[random.below(joined)], b = nodes[random.below(joined)];
    if (a == b || graph->findEdge(a, b, true).isValid()) continue;
    graph->addEdge(a, b);
  }
  return graph;
}

std::unique_ptr<grv::Graph> randomTree(unsigned nodeCount, std::uint32_t seed, float side) {
  auto graph = newDrawing();
  Random random(seed);
  std::vector<grv::node> nodes = addRandomNodes(*graph, nodeCount, random, side);
  // Each node is joined to one with a smaller index, which makes the graph connected and free of
  // cycles, with nodeCount - 1 edges. Starting at 1 ensures that there is an earlier node to draw.
  for (unsigned i = 1; i < nodeCount; ++i)
    graph->addEdge(nodes[random.below(i)], nodes[i]);
  return graph;
}

std::unique_ptr<grv::Graph> springTree(unsigned nodeCount, std::uint32_t seed) {
  // Leaves an area of 100 per node, in keeping with the edge length of 10 given to the spring
  // layout.
  const float side = 10.f * std::sqrt(static_cast<float>(nodeCount));
  auto graph = randomTree(nodeCount, seed, side);
  springLayout(*graph, 60, 10.f);
  return graph;
}

// Joins each point to its k nearest others; k must be at least 1. A node may end up with more than
// k edges, because others can choose it too.
std::unique_ptr<grv::Graph> nearestNeighbours(unsigned points, unsigned k, std::uint32_t seed,
                                              float side) {
  auto graph = newDrawing();
  Random random(seed);
  const std::vector<grv::node> nodes = addRandomNodes(*graph, points, random, side);
  grv::LayoutProperty *layout = viewLayout(*graph);
  // Points bucketed in square cells holding about two each; rings of cells around a point
  // are searched until the k nearest found are nearer than any unsearched cell.
  const double cell = std::max(1e-3, side * std::sqrt(2.0 / std::max(1u, points)));
  const int cells = std::max(1, static_cast<int>(std::ceil(side / cell)));
  std::vector<std::vector<std::size_t>> buckets(static_cast<std::size_t>(cells) * cells);
  // A coordinate equal to the side would fall one cell too far, 100 / 25 = 4 in the example above,
  // and is put into the last cell, 3.
  const auto bucketOf = [&](double v) { return std::clamp(static_cast<int>(v / cell), 0, cells - 1); };
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const grv::Coord &p = layout->getNodeValue(nodes[i]);
    buckets[static_cast<std::size_t>(bucketOf(p.y)) * cells + bucketOf(p.x)].push_back(i);
  }
  // With the smaller index first, two points that choose each other yield one pair and so one
  // edge. The set also fixes the order in which the edges are added.
  std::set<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const grv::Coord &p = layout->getNodeValue(nodes[i]);
    const int cx = bucketOf(p.x), cy = bucketOf(p.y);
    std::vector<std::pair<double, std::size_t>> found;
    // The bound lets the rings reach every cell from any start, so the search also ends when there
    // are fewer than k other points.
    for (int ring = 0; ring <= cells; ++ring) {
      for (int y = cy - ring; y <= cy + ring; ++y)
        for (int x = cx - ring; x <= cx + ring; ++x) {
          // Only the border of the square is new; its inner cells were searched by the smaller
          // rings.
          if (std::max(std::abs(x - cx), std::abs(y - cy)) != ring) continue;
          if (x < 0 || y < 0 || x >= cells || y >= cells) continue;
          for (std::size_t j : buckets[static_cast<std::size_t>(y) * cells + x]) {
            if (j == i) continue;
            const grv::Coord &q = layout->getNodeValue(nodes[j]);
            const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
            found.emplace_back(dx * dx + dy * dy, j);
          }
        }
      // Equal distances are ordered by index, so ties are always settled the same way.
      std::sort(found.begin(), found.end());
      // The point lies somewhere in its own cell, so after a ring only that many whole cells are
      // sure to separate it from unsearched ones. After ring 0 this is 0, and the search goes on
      // unless k other points coincide with this one.
      const double searched = ring * cell;
      if (found.size() >= k && found[k - 1].first <= searched * searched) break;
    }
    for (std::size_t m = 0; m < std::min<std::size_t>(k, found.size()); ++m)
      pairs.emplace(std::min(i, found[m].second), std::max(i, found[m].second));
  }
  for (auto [a, b] : pairs)
    graph->addEdge(nodes[a], nodes[b]);
  return graph;
}

// Nodes are stored row by row: with 3 columns, row 1 and column 2 is index 1 * 3 + 2 = 5. Each
// node is joined to its right and upper neighbour where there is one, so 3 columns and 2 rows give
// 4 + 3 = 7 edges.
std::unique_ptr<grv::Graph> grid(unsigned columns, unsigned rows, float spacing) {
  auto graph = newDrawing();
  grv::LayoutProperty *layout = viewLayout(*graph);
  std::vector<grv::node> nodes;
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < columns; ++c) {
      nodes.push_back(graph->addNode());
      layout->setNodeValue(nodes.back(), grv::Coord(c * spacing, r * spacing, 0));
    }
  for (unsigned r = 0; r < rows; ++r)
    for (unsigned c = 0; c < columns; ++c) {
      if (c + 1 < columns) graph->addEdge(nodes[r * columns + c], nodes[r * columns + c + 1]);
      if (r + 1 < rows) graph->addEdge(nodes[r * columns + c], nodes[(r + 1) * columns + c]);
    }
  return graph;
}

std::unique_ptr<grv::Graph> zigzagPath(unsigned nodeCount, float spacing, float height) {
  auto graph = newDrawing();
  grv::LayoutProperty *layout = viewLayout(*graph);
  grv::node previous;
  for (unsigned i = 0; i < nodeCount; ++i) {
    const grv::node n = graph->addNode();
    // Even nodes lie at y = 0 and odd ones at the given height.
    layout->setNodeValue(n, grv::Coord(i * spacing, (i % 2) * height, 0));
    if (i > 0) graph->addEdge(previous, n);
    previous = n;
  }
  return graph;
}

std::unique_ptr<grv::Graph> bentEdge(unsigned bends, float spacing, float height) {
  auto graph = newDrawing();
  grv::LayoutProperty *layout = viewLayout(*graph);
  const grv::node a = graph->addNode(), b = graph->addNode();
  layout->setNodeValue(a, grv::Coord(0, 0, 0));
  // One spacing beyond the last bend: with 3 bends and a spacing of 10, the bends are at x = 10,
  // 20 and 30 and the target at 40. Their y values are height, 0 and height.
  layout->setNodeValue(b, grv::Coord((bends + 1) * spacing, 0, 0));
  std::vector<grv::Coord> points;
  for (unsigned i = 1; i <= bends; ++i)
    points.emplace_back(i * spacing, (i % 2) * height, 0);
  layout->setEdgeValue(graph->addEdge(a, b), points);
  return graph;
}

std::unique_ptr<grv::Graph> nestedComponents(std::uint32_t seed) {
  auto graph = newDrawing();
  Random random(seed);
  triangulate(*graph, addRandomNodes(*graph, 12, random, 400));
  grv::LayoutProperty *layout = viewLayout(*graph);

  // The faces of the outer triangulation, largest inscribed disc first.
  struct Disc {
    float cx, cy, r;
  };
  std::vector<Disc> discs;
  // The graph keeps only the edges, so the faces are found by triangulating the same positions
  // again. This has to happen before the small components are added, or their nodes would take
  // part.
  Delaunay delaunay;
  for (grv::node n : graph->nodes())
    delaunay.insert(Delaunay::Point(layout->getNodeValue(n).x, layout->getNodeValue(n).y));
  for (auto f = delaunay.finite_faces_begin(); f != delaunay.finite_faces_end(); ++f) {
    const Epick::Point_2 a = f->vertex(0)->point(), b = f->vertex(1)->point(),
                         c = f->vertex(2)->point();
    // Each length is named after the corner opposite to it, as the weights of the incentre below
    // require.
    const double la = std::sqrt(CGAL::squared_distance(b, c)),
                 lb = std::sqrt(CGAL::squared_distance(a, c)),
                 lc = std::sqrt(CGAL::squared_distance(a, b));
    const double perimeter = la + lb + lc;
    const double area = std::abs(CGAL::area(a, b, c));
    const double cx = (la * a.x() + lb * b.x() + lc * c.x()) / perimeter;
    const double cy = (la * a.y() + lb * b.y() + lc * c.y()) / perimeter;
    // The radius of the inscribed circle is twice the area over the perimeter: a triangle with
    // sides 3, 4 and 5 has 2 * 6 / 12 = 1.
    discs.push_back(
        {static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(2 * area / perimeter)});
  }
  std::sort(discs.begin(), discs.end(), [](const Disc &a, const Disc &b) { return a.r > b.r; });
  const std::size_t holders = std::min<std::size_t>(4, discs.size());
  // The kinds in turn are cycle, triangulation, star and cycle. The factor 0.7 keeps them clear of
  // the face's sides. The first cycle has its nodes at 0.8 * 0.7 = 0.56 of the disc's radius and
  // its edges no nearer than about 0.45, so the star added last, which reaches 0.7 * 0.2 = 0.14,
  // fits inside.
  for (std::size_t i = 0; i < holders; ++i)
    addSmallComponent(*graph, static_cast<unsigned>(i), discs[i].cx, discs[i].cy, discs[i].r * 0.7f,
                      random);
  // A component inside the cycle of the first holder.
  if (holders > 0)
    addSmallComponent(*graph, 2, discs[0].cx, discs[0].cy, discs[0].r * 0.2f, random);
  return graph;
}

// Replaces the bends of the chosen edges and leaves the others as they are. The new bends may make
// edges cross, even in a drawing that had no crossings.
void addBends(grv::Graph &graph, double share, unsigned maxBends, std::uint32_t seed) {
  Random random(seed);
  grv::LayoutProperty *layout = viewLayout(graph);
  for (grv::edge e : graph.edges().toVector()) {
    if (random.unit() >= share) continue;
    const grv::Coord a = layout->getNodeValue(graph.source(e));
    const grv::Coord b = layout->getNodeValue(graph.target(e));
    // Gives 1 to maxBends bends, so a chosen edge has at least one.
    const unsigned count = 1 + random.below(maxBends);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    std::vector<grv::Coord> bends;
    for (unsigned k = 1; k <= count; ++k) {
      // Spreads the bends evenly before they are shifted: 3 bends start at 0.25, 0.5 and 0.75 of
      // the way. Each is then moved along both axes by up to 15 % of the distance between the
      // ends.
      const float t = static_cast<float>(k) / static_cast<float>(count + 1);
      const float wobble = 0.15f * length;
      bends.emplace_back(a.x + t * (b.x - a.x) + random.uniform(-wobble, wobble),
                         a.y + t * (b.y - a.y) + random.uniform(-wobble, wobble), 0.f);
    }
    layout->setEdgeValue(e, bends);
  }
}

grv::BooleanProperty *selectEdges(grv::Graph &graph, const std::string &name, double share,
                                  std::uint32_t seed) {
  Random random(seed);
  auto *selection = graph.getProperty<grv::BooleanProperty>(name);
  // Every edge gets a value, true or false, so an earlier selection under the same name does not
  // survive.
  for (grv::edge e : graph.edges())
    selection->setEdgeValue(e, random.unit() < share);
  return selection;
}

void randomSizes(grv::Graph &graph, float low, float high, std::uint32_t seed) {
  Random random(seed);
  auto *sizes = graph.getProperty<grv::SizeProperty>("viewSize");
  for (grv::node n : graph.nodes())
    sizes->setNodeValue(n, grv::Size(random.uniform(low, high), random.uniform(low, high), 1));
}

grv::DoubleProperty *randomStrengths(grv::Graph &graph, double low, double high,
                                     std::uint32_t seed) {
  Random random(seed);
  auto *strength = graph.getProperty<grv::DoubleProperty>("strength");
  strength->setAllNodeValue(1);
  strength->setAllEdgeValue(1);
  // Nodes draw before edges from the same sequence, so one more node changes the strengths of all
  // edges.
  for (grv::node n : graph.nodes())
    strength->setNodeValue(n, low + random.unit() * (high - low));
  for (grv::edge e : graph.edges())
    strength->setEdgeValue(e, low + random.unit() * (high - low));
  return strength;
}

// Crossable edges are left out altogether, so a pair is not reported if either edge is crossable.
// Without a selection all edges are compared.
std::set<EdgePair> crossingPairs(const grv::Graph &graph, const grv::LayoutProperty &layout,
                                 const grv::BooleanProperty *crossable) {
  std::vector<grv::edge> edges;
  for (grv::edge e : graph.edges())
    if (crossable == nullptr || !crossable->getEdgeValue(e)) edges.push_back(e);
  // Each polyline is built once, because every edge is compared with all later ones.
  std::vector<Polyline> lines;
  lines.reserve(edges.size());
  for (grv::edge e : edges)
    lines.push_back(polylineOf(graph, layout, e));
  std::set<EdgePair> pairs;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j)
      if (polylinesCross(lines[i], lines[j]))
        pairs.emplace(std::min(edges[i].id, edges[j].id), std::max(edges[i].id, edges[j].id));
  return pairs;
}

// Sums the shared area over pairs of node boxes, so a place covered by several boxes counts once
// per pair: three equal boxes of area 1 give 3.
double boxOverlap(const grv::Graph &graph, const grv::LayoutProperty &layout,
                  const grv::SizeProperty &sizes) {
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  for (grv::node n : graph.nodes()) {
    const grv::Coord &p = layout.getNodeValue(n);
    const grv::Size &s = sizes.getNodeValue(n);
    boxes.push_back({p.x - s.x / 2.0, p.y - s.y / 2.0, p.x + s.x / 2.0, p.y + s.y / 2.0});
  }
  // Sorted by left side, the inner loop can stop at the first box that starts at or beyond the
  // right side of box i, as all later ones do too.
  std::sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.x0 < b.x0; });
  double total = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j].x0 < boxes[i].x1; ++j) {
      // Box j starts no further left than box i, so its left side bounds the overlap. Boxes from
      // (0,0) to (2,2) and from (1,1) to (3,3) give w = 2 - 1 and h = 2 - 1, an area of 1; boxes
      // that merely touch add nothing.
      const double w = std::min(boxes[i].x1, boxes[j].x1) - boxes[j].x0;
      const double h = std::min(boxes[i].y1, boxes[j].y1) - std::max(boxes[i].y0, boxes[j].y0);
      if (w > 0 && h > 0) total += w * h;
    }
  return total;
}

// Covers all three coordinates of nodes and bends; an empty graph passes.
bool allFinite(const grv::Graph &graph, const grv::LayoutProperty &layout) {
  auto finite = [](const grv::Coord &c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
  };
  for (grv::node n : graph.nodes())
    if (!finite(layout.getNodeValue(n))) return false;
  for (grv::edge e : graph.edges())
    for (const grv::Coord &bend : layout.getEdgeValue(e))
      if (!finite(bend)) return false;
  return true;
}

} // namespace drawings
