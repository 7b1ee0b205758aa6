#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/PluginLister.h>
#include <grevel/Property.h>

#include "SegmentCrossings.h"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/intersections.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using grv::edge;
using grv::node;
using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using ExactPoint = Kernel::Point_2;
using ExactSegment = Kernel::Segment_2;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float largestFloat = std::numeric_limits<float>::max();

struct Drawing {
  std::vector<std::array<float, 2>> nodes;
  std::vector<std::pair<unsigned, unsigned>> edges;
};

// A drawing made into a graph and augmented, as the layout plug-in does it: on a full
// sub-graph, with free-standing properties on the root.
struct Augmented {
  std::unique_ptr<grv::Graph> root;
  grv::Graph *graph = nullptr;
  std::unique_ptr<grv::LayoutProperty> layout;
  std::unique_ptr<grv::IntegerProperty> originals;
  std::vector<node> nodes;
  std::vector<edge> edges;
  bool ok = false;
  std::string error;
};

Augmented augment(const Drawing &d, bool onSubGraph = true) {
  Augmented a;
  a.root = grv::newGraph();
  a.layout = std::make_unique<grv::LayoutProperty>(a.root.get());
  a.originals = std::make_unique<grv::IntegerProperty>(a.root.get());
  for (const auto &[x, y] : d.nodes) {
    a.nodes.push_back(a.root->addNode());
    a.layout->setNodeValue(a.nodes.back(), grv::Coord(x, y, 0.f));
  }
  for (const auto &[s, t] : d.edges)
    a.edges.push_back(a.root->addEdge(a.nodes[s], a.nodes[t]));
  a.graph = onSubGraph ? a.root->addFullSubGraph("unnamed") : a.root.get();
  grv::DataSet parameters;
  parameters.set("coordinates", a.layout.get());
  parameters.set("original elts", a.originals.get());
  a.ok = a.graph->applyAlgorithm("Planar Augmentation", a.error, &parameters);
  return a;
}

ExactPoint exactPoint(const std::array<float, 2> &p) { return {p[0], p[1]}; }

ExactSegment exactSegment(const Drawing &d, std::size_t i) {
  return {exactPoint(d.nodes[d.edges[i].first]), exactPoint(d.nodes[d.edges[i].second])};
}

// The point where two segments meet in the interiors of both, if there is one.
std::optional<ExactPoint> properCrossing(const ExactSegment &a, const ExactSegment &b) {
  if (a.is_degenerate() || b.is_degenerate() || !CGAL::do_intersect(a, b)) return {};
  const auto meeting = CGAL::intersection(a, b);
  const ExactPoint *p = meeting ? boost::get<ExactPoint>(&*meeting) : nullptr;
  if (p == nullptr || *p == a.source() || *p == a.target() || *p == b.source() || *p == b.target())
    return {};
  return *p;
}

struct LexicographicLess {
  bool operator()(const ExactPoint &a, const ExactPoint &b) const {
    return CGAL::compare_xy(a, b) == CGAL::SMALLER;
  }
};

// The crossings found pair by pair, in O(m^2): the points in lexicographic order, and
// per edge the indices of its crossings from source to target.
struct Reference {
  std::vector<ExactPoint> points;
  std::vector<std::vector<std::size_t>> along;
};

Reference referenceCrossings(const Drawing &d) {
  std::map<ExactPoint, std::set<std::size_t>, LexicographicLess> edgesAt;
  for (std::size_t i = 0; i < d.edges.size(); ++i)
    for (std::size_t j = i + 1; j < d.edges.size(); ++j)
      if (auto p = properCrossing(exactSegment(d, i), exactSegment(d, j)))
        edgesAt[*p].insert({i, j});
  Reference r;
  r.along.resize(d.edges.size());
  for (const auto &[p, edges] : edgesAt) {
    for (std::size_t e : edges)
      r.along[e].push_back(r.points.size());
    r.points.push_back(p);
  }
  for (std::size_t e = 0; e < d.edges.size(); ++e) {
    const ExactPoint from = exactSegment(d, e).source();
    std::sort(r.along[e].begin(), r.along[e].end(), [&](std::size_t a, std::size_t b) {
      return CGAL::compare_distance_to_point(from, r.points[a], r.points[b]) == CGAL::SMALLER;
    });
  }
  return r;
}

bool isNearestFloat(const Kernel::FT &exact, float f) {
  const Kernel::FT gap = CGAL::abs(exact - f);
  for (float neighbour : {std::nextafter(f, -inf), std::nextafter(f, inf)})
    if (std::isfinite(neighbour) && CGAL::abs(exact - neighbour) < gap) return false;
  return true;
}

// Pairs of edges of `g` that cross with the positions of `layout`, other than those that
// rounding the crossing points explains: after rounding, an added node may have moved by
// up to `rounding` across a nearby edge, so a remaining crossing is allowed only where
// one of the two is a piece (id from `firstPiece`) and an end of one lies within
// `rounding` of the other.
std::vector<std::pair<edge, edge>> crossingsBeyondRounding(const grv::Graph &g,
                                                           const grv::LayoutProperty &layout,
                                                           std::uint32_t firstPiece,
                                                           float rounding) {
  std::vector<edge> edges = g.edges().toVector();
  std::vector<ExactSegment> segments;
  std::vector<CGAL::Bbox_2> boxes;
  for (edge e : edges) {
    const grv::Coord &a = layout.getNodeValue(g.source(e));
    const grv::Coord &b = layout.getNodeValue(g.target(e));
    segments.emplace_back(ExactPoint(a.x, a.y), ExactPoint(b.x, b.y));
    boxes.push_back(CGAL::Bbox_2(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                 std::max(a.y, b.y)));
  }
  const Kernel::FT limit = Kernel::FT(rounding) * Kernel::FT(rounding);
  auto near = [&](const ExactSegment &s, const ExactSegment &t) {
    return CGAL::squared_distance(s.source(), t) <= limit ||
           CGAL::squared_distance(s.target(), t) <= limit;
  };
  std::vector<std::pair<edge, edge>> out;
  for (std::size_t i = 0; i < edges.size(); ++i)
    for (std::size_t j = i + 1; j < edges.size(); ++j) {
      if (!CGAL::do_overlap(boxes[i], boxes[j]) || !properCrossing(segments[i], segments[j]))
        continue;
      const bool pieceInvolved = edges[i].id >= firstPiece || edges[j].id >= firstPiece;
      if (pieceInvolved && (near(segments[i], segments[j]) || near(segments[j], segments[i])))
        continue;
      out.emplace_back(edges[i], edges[j]);
    }
  return out;
}

// Twice the float spacing below the largest coordinate of `d`: a bound on how far
// rounding moves a crossing point, which is no farther from 0 than the ends.
float roundingDistance(const Drawing &d) {
  float largest = 1.f;
  for (const auto &[x, y] : d.nodes)
    largest = std::max({largest, std::fabs(x), std::fabs(y)});
  return 2.f * (largest - std::nextafter(largest, 0.f));
}

// Compares an augmented drawing with the reference: the same crossing points as new
// nodes in lexicographic order, the same pieces per edge in order, the original-element
// map, nothing lost in the root, and a planar result.
void expectMatchesReference(const Drawing &d, const Augmented &a) {
  ASSERT_TRUE(a.ok) << a.error;
  const Reference ref = referenceCrossings(d);
  const std::uint32_t firstAdded = static_cast<std::uint32_t>(d.nodes.size());
  const std::uint32_t firstPiece = static_cast<std::uint32_t>(d.edges.size());
  ASSERT_EQ(a.graph->nodeCount(), d.nodes.size() + ref.points.size());
  for (node n : a.nodes)
    EXPECT_EQ(a.originals->getNodeValue(n), static_cast<int>(n.id));
  for (std::size_t k = 0; k < ref.points.size(); ++k) {
    const node n(firstAdded + static_cast<std::uint32_t>(k));
    ASSERT_TRUE(a.graph->contains(n));
    const grv::Coord &p = a.layout->getNodeValue(n);
    EXPECT_TRUE(isNearestFloat(ref.points[k].x(), p.x) && isNearestFloat(ref.points[k].y(), p.y))
        << "crossing " << k << " at " << p << ", exactly " << ref.points[k];
    EXPECT_EQ(a.originals->getNodeValue(n), -1);
  }

  std::map<int, std::vector<edge>> piecesOf;
  std::size_t expectedEdges = 0;
  for (edge e : a.graph->edges()) {
    if (e.id >= firstPiece) {
      piecesOf[a.originals->getEdgeValue(e)].push_back(e);
      EXPECT_TRUE(a.graph->source(e).id >= firstAdded || a.graph->target(e).id >= firstAdded)
          << "piece " << e.id << " ends at no added node";
    }
  }
  for (std::size_t i = 0; i < d.edges.size(); ++i) {
    const edge e = a.edges[i];
    if (a.graph != a.root.get()) {
      EXPECT_TRUE(a.root->contains(e)) << "edge " << i << " left the root";
    }
    if (ref.along[i].empty()) {
      EXPECT_TRUE(a.graph->contains(e)) << "uncrossed edge " << i << " was removed";
      EXPECT_EQ(a.originals->getEdgeValue(e), static_cast<int>(e.id));
      ++expectedEdges;
      continue;
    }
    EXPECT_FALSE(a.graph->contains(e)) << "crossed edge " << i << " is still there";
    const std::vector<edge> &pieces = piecesOf[static_cast<int>(e.id)];
    ASSERT_EQ(pieces.size(), ref.along[i].size() + 1) << "edge " << i;
    expectedEdges += pieces.size();
    node at = a.graph->source(pieces.front());
    EXPECT_EQ(at, a.nodes[d.edges[i].first]);
    for (std::size_t t = 0; t < pieces.size(); ++t) {
      EXPECT_EQ(a.graph->source(pieces[t]), at) << "edge " << i << " piece " << t;
      at = a.graph->target(pieces[t]);
      const node expected = t + 1 < pieces.size()
                                ? node(firstAdded + static_cast<std::uint32_t>(ref.along[i][t]))
                                : a.nodes[d.edges[i].second];
      EXPECT_EQ(at, expected) << "edge " << i << " piece " << t;
    }
  }
  EXPECT_EQ(a.graph->edgeCount(), expectedEdges);
  EXPECT_EQ(crossingsBeyondRounding(*a.graph, *a.layout, firstPiece, roundingDistance(d)).size(),
            0u);
}

// Random drawings rich in the cases that break sweeps: shared ends, horizontal and
// vertical edges, near-parallel edges crossing at a shallow angle and three edges
// through one point. Only raw engine output is used, so the drawings are the same on
// every standard library.
class DrawingMaker {
public:
  DrawingMaker(unsigned seed, float extent, float reach)
      : rng_(seed), extent_(extent), reach_(reach) {}

  Drawing make(std::size_t edgeCount) {
    Drawing d;
    while (d.edges.size() < edgeCount) {
      switch (rng_() % 8) {
      case 0: // two nodes already there: shared ends
        if (d.nodes.size() >= 2) {
          d.edges.emplace_back(pick(d), pick(d));
          break;
        }
        [[fallthrough]];
      case 1:
      case 2: { // from a node already there, or a new one, to a new node nearby
        const unsigned a =
            d.nodes.empty() || rng_() % 2 ? add(d, coordinate(), coordinate()) : pick(d);
        const auto [x, y] = d.nodes[a];
        d.edges.emplace_back(a, add(d, x + offset(), y + offset()));
        break;
      }
      case 3: { // horizontal
        const unsigned a = d.nodes.empty() ? add(d, coordinate(), coordinate()) : pick(d);
        const auto [x, y] = d.nodes[a];
        d.edges.emplace_back(a, add(d, x + offset(), y));
        break;
      }
      case 4: { // vertical
        const unsigned a = d.nodes.empty() ? add(d, coordinate(), coordinate()) : pick(d);
        const auto [x, y] = d.nodes[a];
        d.edges.emplace_back(a, add(d, x, y + offset()));
        break;
      }
      case 5: { // two near-parallel edges crossing at a shallow angle
        const float x = coordinate(), y = coordinate(), dx = offset(), dy = offset();
        const float tiny = 0.001f * static_cast<float>(1 + rng_() % 4);
        d.edges.emplace_back(add(d, x, y), add(d, x + dx, y + dy));
        d.edges.emplace_back(add(d, x, y + tiny), add(d, x + dx, y + dy - tiny));
        break;
      }
      case 6: { // three edges through one grid point, each the point's mirror pair
        const float cx = grid(), cy = grid();
        for (int k = 0; k < 3; ++k) {
          const float dx = step(), dy = step();
          d.edges.emplace_back(add(d, cx - dx, cy - dy), add(d, cx + dx, cy + dy));
        }
        break;
      }
      default: // a new node at the position of one already there
        if (!d.nodes.empty()) {
          const auto [x, y] = d.nodes[pick(d)];
          d.edges.emplace_back(add(d, x, y), add(d, x + offset(), y + offset()));
        }
        break;
      }
    }
    d.edges.resize(edgeCount);
    return d;
  }

private:
  static unsigned add(Drawing &d, float x, float y) {
    d.nodes.push_back({x, y});
    return static_cast<unsigned>(d.nodes.size() - 1);
  }
  unsigned pick(const Drawing &d) { return static_cast<unsigned>(rng_() % d.nodes.size()); }
  float unit() { return static_cast<float>(rng_() % 1000003u) / 1000003.f; }
  // Half the coordinates on a quarter grid, where exact degeneracies abound.
  float coordinate() { return rng_() % 2 ? grid() : unit() * extent_; }
  float grid() { return static_cast<float>(rng_() % static_cast<unsigned>(4 * extent_)) / 4.f; }
  float offset() { return (unit() * 2.f - 1.f) * reach_; }
  float step() {
    const int s = static_cast<int>(rng_() % 17) - 8;
    return static_cast<float>(s == 0 ? 1 : s) * reach_ / 16.f;
  }

  std::mt19937 rng_;
  float extent_;
  float reach_;
};

TEST(PlanarAugmentation, IsAHostAlgorithmOfRelease11) {
  const grv::PluginInfo *info = grv::PluginLister::instance().pluginInfo("Planar Augmentation");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->release, "1.1");
  EXPECT_EQ(info->library, "");
}

TEST(PlanarAugmentation, SmallRandomDrawingsMatchTheReference) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Drawing d = DrawingMaker(seed, 8.f, 6.f).make(4 + seed % 13);
    expectMatchesReference(d, augment(d));
    if (HasFatalFailure()) return;
  }
}

TEST(PlanarAugmentation, MediumRandomDrawingsMatchTheReference) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Drawing d = DrawingMaker(1000 + seed, 100.f, 12.f).make(300);
    const Augmented a = augment(d, seed % 2 == 0);
    expectMatchesReference(d, a);
    EXPECT_GT(a.graph->nodeCount(), d.nodes.size()) << "a drawing without crossings tests little";
  }
}

// Long parallel edges, whose boxes all overlap, cut by two transversal edges, the
// search for crossing pairs wading through every pair of them.
TEST(PlanarAugmentation, ManyOverlappingBoxesMatchTheReference) {
  for (unsigned parallels : {60u, 200u}) {
    SCOPED_TRACE(std::to_string(parallels) + " parallel edges");
    Drawing d;
    for (unsigned i = 0; i < parallels; ++i) {
      const float shift = 0.37f * static_cast<float>(i);
      d.nodes.push_back({0.f, shift});
      d.nodes.push_back({50.f, 50.f + shift});
      d.edges.emplace_back(2 * i, 2 * i + 1);
    }
    const auto first = static_cast<unsigned>(d.nodes.size());
    d.nodes.insert(d.nodes.end(), {{1.f, 130.f}, {49.f, -3.f}, {3.f, 140.f}, {47.f, 20.f}});
    d.edges.emplace_back(first, first + 1);
    d.edges.emplace_back(first + 2, first + 3);
    expectMatchesReference(d, augment(d));
  }
}

// The same random drawings as above, beside long parallel edges whose boxes all overlap
// (the drawings that once exceeded the box search's budget and went to the arrangement).
TEST(PlanarAugmentation, RandomDrawingsBesideManyOverlappingBoxesMatchTheReference) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Drawing d = DrawingMaker(seed, 8.f, 6.f).make(4 + seed % 13);
    for (unsigned i = 0; i < 200; ++i) {
      const auto first = static_cast<unsigned>(d.nodes.size());
      const float shift = 0.37f * static_cast<float>(i);
      d.nodes.push_back({1000.f, shift});
      d.nodes.push_back({1050.f, 50.f + shift});
      d.edges.emplace_back(first, first + 1);
    }
    expectMatchesReference(d, augment(d));
    if (HasFatalFailure()) return;
  }
}

// The crossing search by box pairs and the arrangement it falls back on past its budget
// give the same crossings, in the same order, and cut every segment at the same places:
// random drawings rich in degeneracies, long parallels whose boxes all overlap, and a tree
// of long edges drawn at random (18,638 crossings of 399 edges).
TEST(PlanarAugmentation, CrossingSearchGivesTheArrangementsAnswer) {
  std::vector<std::pair<std::string, Drawing>> drawings;
  for (unsigned seed = 1; seed <= 12; ++seed)
    drawings.emplace_back("random " + std::to_string(seed),
                          DrawingMaker(seed, 8.f, 6.f).make(20 + 7 * seed));
  Drawing parallels = DrawingMaker(99, 8.f, 6.f).make(30);
  for (unsigned i = 0; i < 200; ++i) {
    const auto first = static_cast<unsigned>(parallels.nodes.size());
    const float shift = 0.37f * static_cast<float>(i);
    parallels.nodes.push_back({0.f, shift});
    parallels.nodes.push_back({8.f, 5.f + shift});
    parallels.edges.emplace_back(first, first + 1);
  }
  drawings.emplace_back("parallels", parallels);
  Drawing tree;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.f, 1000.f);
  for (unsigned i = 0; i < 400; ++i) {
    tree.nodes.push_back({unit(rng), unit(rng)});
    if (i > 0) tree.edges.emplace_back(static_cast<unsigned>(rng() % i), i);
  }
  drawings.emplace_back("random tree", tree);

  for (const auto &[name, d] : drawings) {
    SCOPED_TRACE(name);
    std::vector<grv::detail::PlaneSegment> segments;
    for (const auto &[s, t] : d.edges)
      segments.push_back({d.nodes[s][0], d.nodes[s][1], d.nodes[t][0], d.nodes[t][1]});
    const auto byPairs = grv::detail::computeSegmentCrossings(
        segments, std::numeric_limits<std::size_t>::max());
    const auto byArrangement = grv::detail::computeSegmentCrossings(segments, 0);
    ASSERT_EQ(byPairs.points.size(), byArrangement.points.size());
    for (std::size_t i = 0; i < byPairs.points.size(); ++i) {
      EXPECT_EQ(byPairs.points[i].x, byArrangement.points[i].x) << "crossing " << i;
      EXPECT_EQ(byPairs.points[i].y, byArrangement.points[i].y) << "crossing " << i;
    }
    EXPECT_EQ(byPairs.cutBegin, byArrangement.cutBegin);
    EXPECT_EQ(byPairs.cuts, byArrangement.cuts);
  }
}

struct DegenerateCase {
  const char *name;
  Drawing drawing;
  std::vector<std::array<float, 2>> crossings;
  std::vector<std::size_t> piecesPerEdge;
};

TEST(PlanarAugmentation, DegenerateCases) {
  const std::vector<DegenerateCase> cases = {
      {"no edges", {{{0, 0}, {1, 1}}, {}}, {}, {}},
      {"a plain X", {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}}, {{1, 1}}, {2, 2}},
      {"touching at a common end", {{{0, 0}, {2, 0}, {0, 2}}, {{0, 1}, {0, 2}}}, {}, {1, 1}},
      {"ends of coincident nodes touching",
       {{{0, 0}, {2, 2}, {0, 0}, {2, -1}}, {{0, 1}, {2, 3}}},
       {},
       {1, 1}},
      {"an end on another edge's interior",
       {{{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 1}, {2, 3}}},
       {},
       {1, 1}},
      {"an end on another edge's interior, across",
       {{{0, 0}, {2, 0}, {1, -1}, {1, 0}, {1, 1}}, {{0, 1}, {2, 3}, {3, 4}}},
       {},
       {1, 1, 1}},
      {"collinear overlap", {{{0, 0}, {2, 0}, {1, 0}, {3, 0}}, {{0, 1}, {2, 3}}}, {}, {1, 1}},
      {"one edge containing another",
       {{{0, 0}, {3, 3}, {1, 1}, {2, 2}}, {{0, 1}, {2, 3}}},
       {},
       {1, 1}},
      {"parallel edges", {{{0, 0}, {2, 2}}, {{0, 1}, {1, 0}}}, {}, {1, 1}},
      {"parallel edges crossed by a third",
       {{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {1, 0}, {2, 3}}},
       {{1, 1}},
       {2, 2, 2}},
      {"overlap crossed by a third",
       {{{0, 0}, {3, 0}, {1, 0}, {4, 0}, {2, -1}, {2, 1}}, {{0, 1}, {2, 3}, {4, 5}}},
       {{2, 0}},
       {2, 2, 2}},
      {"three edges through one point",
       {{{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, 1}}, {{0, 1}, {2, 3}, {4, 5}}},
       {{0, 0}},
       {2, 2, 2}},
      {"a crossing where a third edge ends",
       {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {1, 5}}, {{0, 1}, {2, 3}, {4, 5}}},
       {{1, 1}},
       {2, 2, 1}},
      {"a crossing on an isolated node",
       {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}}, {{0, 1}, {2, 3}}},
       {{1, 1}},
       {2, 2}},
      {"self-loops and a zero-length edge at a crossing",
       {{{0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {1, 1}}, {{0, 1}, {2, 3}, {4, 4}, {4, 5}, {0, 0}}},
       {{1, 1}},
       {2, 2, 1, 1, 1}},
      {"a self-loop on an edge's interior",
       {{{0, 0}, {2, 0}, {1, 0}}, {{0, 1}, {2, 2}}},
       {},
       {1, 1}},
      {"one edge crossing several, in order from its source",
       {{{4, 1}, {0, 1}, {1, 0}, {1, 2}, {3, 0}, {3, 2}, {2, 0}, {2, 2}},
        {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
       {{1, 1}, {2, 1}, {3, 1}},
       {4, 2, 2, 2}},
      {"vertical and horizontal",
       {{{0, 1}, {4, 1}, {3, 0}, {3, 5}}, {{0, 1}, {2, 3}}},
       {{3, 1}},
       {2, 2}},
      {"a crossing between floats, rounded to the nearest",
       {{{0, 0}, {1, 1}, {0, 1}, {1, -1}}, {{0, 1}, {2, 3}}},
       {{1.f / 3.f, 1.f / 3.f}},
       {2, 2}},
      {"a crossing rounded to the largest float",
       {{{std::nextafter(largestFloat, 0.f), -1},
         {largestFloat, 1.f / 3.f},
         {0, 0},
         {largestFloat, 0}},
        {{0, 1}, {2, 3}}},
       {{largestFloat, 0}},
       {2, 2}},
      // Their x differ by a third of the float spacing at 1e-10, far below what doubles
      // tell apart near 2/3: only exact arithmetic orders them along the long edge.
      {"two crossings closer than doubles tell, both rounded to one float",
       {{{-10, 0}, {10, 0}, {1, -1}, {1e-10f, 2}, {std::nextafter(1e-10f, 1.f), 2}},
        {{0, 1}, {2, 3}, {2, 4}}},
       {{2.f / 3.f, 0}, {2.f / 3.f, 0}},
       {3, 2, 2}},
      {"an end on the interior of parallel edges",
       {{{0, 0}, {2, 0}, {1, 0}, {1, 1}}, {{0, 1}, {0, 1}, {2, 3}}},
       {},
       {1, 1, 1}},
  };
  for (const DegenerateCase &c : cases) {
    SCOPED_TRACE(c.name);
    const Augmented a = augment(c.drawing);
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_EQ(a.graph->nodeCount(), c.drawing.nodes.size() + c.crossings.size());
    for (std::size_t k = 0; k < c.crossings.size(); ++k) {
      const grv::Coord &p =
          a.layout->getNodeValue(node(static_cast<std::uint32_t>(c.drawing.nodes.size() + k)));
      EXPECT_EQ(p.x, c.crossings[k][0]);
      EXPECT_EQ(p.y, c.crossings[k][1]);
    }
    std::vector<std::size_t> pieces(c.drawing.edges.size(), 0);
    for (edge e : a.graph->edges())
      ++pieces[static_cast<std::size_t>(a.originals->getEdgeValue(e))];
    EXPECT_EQ(pieces, c.piecesPerEdge);
    expectMatchesReference(c.drawing, a);
  }
}

TEST(PlanarAugmentation, RunsOnARootGraphToo) {
  const Drawing x{{{0, 0}, {2, 2}, {0, 2}, {2, 0}}, {{0, 1}, {2, 3}}};
  const Augmented a = augment(x, false);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.root->nodeCount(), 5u);
  EXPECT_EQ(a.root->edgeCount(), 4u);
  EXPECT_FALSE(a.root->contains(a.edges[0]));
}

TEST(PlanarAugmentation, NonFiniteCoordinatesFailAndAddNothing) {
  const std::vector<std::array<float, 2>> bad = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}};
  for (const auto &p : bad) {
    SCOPED_TRACE(std::to_string(p[0]) + ", " + std::to_string(p[1]));
    // The bad node is node 4, on no edge; the X alone would get a crossing.
    const Drawing d{{{0, 0}, {2, 2}, {0, 2}, {2, 0}, p}, {{0, 1}, {2, 3}}};
    const Augmented a = augment(d);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find("node 4"), std::string::npos) << a.error;
    EXPECT_EQ(a.root->nodeCount(), 5u);
    EXPECT_EQ(a.graph->nodeCount(), 5u);
    EXPECT_EQ(a.graph->edgeCount(), 2u);
    EXPECT_EQ(a.originals->getNonDefaultValuatedNodes().toVector().size(), 0u);
  }
}

TEST(PlanarAugmentation, FallsBackToTheViewLayout) {
  auto g = grv::newGraph();
  auto *layout = g->getProperty<grv::LayoutProperty>("viewLayout");
  const std::vector<grv::Coord> at = {{0, 0}, {2, 2}, {0, 2}, {2, 0}};
  std::vector<node> n;
  for (const grv::Coord &p : at) {
    n.push_back(g->addNode());
    layout->setNodeValue(n.back(), p);
  }
  g->addEdge(n[0], n[1]);
  g->addEdge(n[2], n[3]);
  std::string error;
  ASSERT_TRUE(g->applyAlgorithm("Planar Augmentation", error)) << error;
  EXPECT_EQ(g->nodeCount(), 5u);
  EXPECT_EQ(layout->getNodeValue(node(4)), grv::Coord(1, 1, 0));
}

TEST(PlanarAugmentation, FailsWithoutPositions) {
  auto g = grv::newGraph();
  g->addNode();
  std::string error;
  EXPECT_FALSE(g->applyAlgorithm("Planar Augmentation", error));
  EXPECT_NE(error.find("coordinates"), std::string::npos) << error;
}

} // namespace
