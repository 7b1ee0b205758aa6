#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <cstdint>
#include <memory>
#include <set>
#include <utility>

/// Generated drawings for whole-run tests and benchmarks, and the measures that tell
/// whether a layout kept the drawing's crossings. Every generator fills the graph's
/// "viewLayout" (positions and bends, z = 0) and gives every node the size (1, 1, 1) in
/// "viewSize" unless it says otherwise; the same seed always gives the same drawing.
namespace drawings {

/// The Delaunay triangulation of `points` random points in the square [0, side]^2.
std::unique_ptr<grv::Graph> triangulation(unsigned points, std::uint32_t seed, float side);

/// `nodes` random points in [0, side]^2 joined by `edges` random straight edges (no
/// loop, no parallel edge), so that many edges cross; some nodes stay isolated.
std::unique_ptr<grv::Graph> randomGraph(unsigned nodes, unsigned edges, std::uint32_t seed,
                                        float side);

/// A random tree (each node hangs from a random earlier one) on random points in
/// [0, side]^2: its straight edges cross each other.
std::unique_ptr<grv::Graph> randomTree(unsigned nodes, std::uint32_t seed, float side);

/// A random tree drawn by a spring embedder, the way a user's tree usually arrives.
std::unique_ptr<grv::Graph> springTree(unsigned nodes, std::uint32_t seed);

/// `points` random points in [0, side]^2, each joined to its `k` nearest others (one edge per
/// pair), straight.
std::unique_ptr<grv::Graph> nearestNeighbours(unsigned points, unsigned k, std::uint32_t seed,
                                              float side);

/// A `columns` x `rows` grid of nodes `spacing` apart, each joined to its right and upper
/// neighbour.
std::unique_ptr<grv::Graph> grid(unsigned columns, unsigned rows, float spacing);

/// A path of `nodes` nodes zig-zagging along the x axis, `spacing` apart, each turn
/// `height` high: one face whose border is the whole path.
std::unique_ptr<grv::Graph> zigzagPath(unsigned nodes, float spacing, float height);

/// Two nodes joined by one edge drawn with `bends` bends zig-zagging between them,
/// `spacing` apart and `height` high.
std::unique_ptr<grv::Graph> bentEdge(unsigned bends, float spacing, float height);

/// A triangulation whose larger faces each hold a small component of its own (a cycle, a
/// small triangulation, a star), one of which holds a component in turn.
std::unique_ptr<grv::Graph> nestedComponents(std::uint32_t seed);

/// Gives about `share` of the edges 1 to `maxBends` bends near their straight line.
void addBends(grv::Graph &graph, double share, unsigned maxBends, std::uint32_t seed);

/// Sets the edge property `name` to true on about `share` of the edges.
grv::BooleanProperty *selectEdges(grv::Graph &graph, const std::string &name, double share,
                                  std::uint32_t seed);

/// Gives every node a random size, each side in [low, high], in "viewSize".
void randomSizes(grv::Graph &graph, float low, float high, std::uint32_t seed);

/// Fills the property "strength" with random values in [low, high] on nodes and edges.
grv::DoubleProperty *randomStrengths(grv::Graph &graph, double low, double high,
                                     std::uint32_t seed);

/// A pair of edges, the smaller id first.
using EdgePair = std::pair<std::uint32_t, std::uint32_t>;

/// The pairs of edges, both outside `crossable` (may be null), whose polylines (source,
/// bends, target) meet at a point inside both: a touch at an end node does not count, an
/// overlap of collinear pieces does. Exact arithmetic on the float coordinates.
std::set<EdgePair> crossingPairs(const grv::Graph &graph, const grv::LayoutProperty &layout,
                                 const grv::BooleanProperty *crossable);

/// Sum, over all pairs of nodes, of the area shared by their boxes (centre from `layout`,
/// width and height from `sizes`).
double boxOverlap(const grv::Graph &graph, const grv::LayoutProperty &layout,
                  const grv::SizeProperty &sizes);

/// True when every coordinate of every node position and every bend is finite.
bool allFinite(const grv::Graph &graph, const grv::LayoutProperty &layout);

} // namespace drawings
