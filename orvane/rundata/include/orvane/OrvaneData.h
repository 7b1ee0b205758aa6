#pragma once

#include <orvane/OEdgeSet.h>
#include <orvane/QuadTreeNode.h>
#include <orvane/RecordTable.h>

#include <grevel/Elements.h>
#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace PlMap {
class PlaneMap;
struct ExtendedFace;
} // namespace PlMap

/// The full size of a dummy node of an edge's chain.
inline constexpr grv::Size finalBendSize{1.f, 1.f, 1.f};

/// The name of the host algorithm that makes the initial drawing planar.
inline constexpr const char *planarAugmentationName = "Planar Augmentation";

/// The record of one edge of the original graph and of the chain of segments it has
/// become in the segmented graph.
struct OEdgeData {
  /// Stores the six values; the chain lists and the boundary set start empty.
  OEdgeData(grv::edge e, grv::node s, grv::node t, bool isCrossable, bool isBendable,
            double edgeStrength);

  /// The original edge; also an edge of the segmented graph while it is a single segment.
  grv::edge edge;
  grv::node source;
  grv::node target;
  /// In the "crossable edges" selection: bounds no face and never stops a node.
  bool crossable;
  /// In the "bendable edges" selection: its chain is re-segmented as the layout evolves.
  bool bendable;
  /// s(e) times the square root of the product of its end nodes' strengths.
  double strength;
  /// The dummy nodes of the chain, from the source side to the target side.
  std::list<grv::node> dummyNodes;
  /// The segment edges of the chain, from the source side; one more than `dummyNodes`.
  std::list<grv::edge> segments;
  /// How many dummy nodes the chain had when it was made from the edge's bends.
  std::size_t initialDummyCount = 0;
  /// Bendable edges only: the original edges of the faces the edge borders, itself
  /// included. New dummy nodes of the chain start from a copy of it.
  OEdgeSet boundaryEdges;
};

/// The record of one node of the segmented graph, original or dummy.
struct SNodeData {
  /// Stores the first three values, with a zero force and every sector limit at
  /// `maxMovement`; the boundary set starts empty.
  SNodeData(grv::node n, bool isOriginal, double nodeStrength, double maxMovement);

  /// Zeroes the force and sets the eight sector limits to `maxMovement`.
  void clear(double maxMovement);

  grv::node node;
  /// True for a node of the original graph, false for a dummy node.
  bool original;
  double strength;
  /// The displacement gathered during the current iteration.
  grv::Vector force;
  /// The largest movement allowed in each of the 8 direction sectors.
  std::array<double, 8> maxMovements;
  /// The original edges this node must not cross: those of every face it lies on.
  OEdgeSet boundaryEdges;
};

/// The record of one edge of the segmented graph. It copies its original edge's values at
/// construction; later changes to that record do not reach it.
struct SEdgeData {
  /// Stores both arguments and copies strength, crossable and bendable from `*o`.
  SEdgeData(grv::edge e, OEdgeData *o);

  grv::edge edge;
  /// The original edge that this edge is, or is a segment of; not owned.
  OEdgeData *oEdge;
  double strength;
  bool crossable;
  bool bendable;
};

/// The state of one layout run: the segmented working graph, one record per element, the
/// boundary edges of every node, the two quadtrees and the values of the cooling schedule.
///
/// The run's algorithms read and write the fields directly. `OrvaneData` owns the
/// segmented graph and every record of the three maps (the raw pointers below marked
/// "owned"), and both quadtrees; every other pointer refers to something it does not own.
/// Pointers to `OEdgeData` stay valid for the whole run. Whoever removes a dummy node or
/// a segment from the segmented graph deletes and unmaps its record.
///
/// The original graph and its properties are left as they were, except that `layout`
/// receives the positions of the dummy nodes under their own ids.
class OrvaneData {
public:
  /// Builds the segmented graph with all records and computes the boundary edges. The
  /// three selections may be null. When the planar augmentation of the drawing fails,
  /// `planarAugmentationFailed` is set with the reason, and everything built so far is
  /// released again: the segmented graph is null and the maps are empty, so the caller
  /// must end the run. `planarisation` names the host algorithm used for it. Parts of the
  /// plane map are built on `setupThreads` threads; the state is the same on any number.
  OrvaneData(grv::Graph *graph, grv::LayoutProperty *layout, grv::SizeProperty *sizes, double delta,
             double gamma, grv::BooleanProperty *crossableEdges,
             grv::BooleanProperty *bendableEdges, grv::DoubleProperty *strength,
             const std::string &planarisation = planarAugmentationName,
             unsigned setupThreads = 1);
  /// Deletes the node, segment and original-edge records, the quadtrees and the segmented
  /// graph, in that order. The original graph, the layout and the sizes are not touched.
  ~OrvaneData();
  OrvaneData(const OrvaneData &) = delete;
  OrvaneData &operator=(const OrvaneData &) = delete;

  // --- Segmented graph -------------------------------------------------------------

  /// Clones the graph with its ids, creates every record and divides each bent edge into
  /// a chain of segments through dummy nodes placed at its bends.
  void createSegmentedGraph(grv::BooleanProperty *crossableEdges,
                            grv::BooleanProperty *bendableEdges, grv::DoubleProperty *strength);
  /// Builds the chain of one original edge from its bends in `layout`.
  void divideEdgeInSegments(OEdgeData *o);

  // --- Boundary edges --------------------------------------------------------------

  /// Fills the boundary sets of every node and of the bendable edges from the faces of
  /// the planarised drawing without its crossable edges. Sets `planarAugmentationFailed`
  /// when the planarisation fails, and then leaves every boundary set empty.
  void getBoundaryEdges();
  /// The extended faces of a plane map in segmented-graph elements, end to end: face f's
  /// nodes are `nodes[nodeBegin[f] .. nodeBegin[f + 1])`, its edges likewise; each list in
  /// increasing id without repeats. A drawing may have as many faces as edges, so they are
  /// kept flat.
  struct SGraphFaces {
    std::vector<grv::node> nodes;
    std::vector<std::uint32_t> nodeBegin{0};
    std::vector<grv::edge> edges;
    std::vector<std::uint32_t> edgeBegin{0};

    std::size_t size() const { return nodeBegin.size() - 1; }
    std::span<const grv::node> nodesOf(std::size_t f) const {
      return std::span<const grv::node>(nodes).subspan(nodeBegin[f],
                                                       nodeBegin[f + 1] - nodeBegin[f]);
    }
    std::span<const grv::edge> edgesOf(std::size_t f) const {
      return std::span<const grv::edge>(edges).subspan(edgeBegin[f],
                                                       edgeBegin[f + 1] - edgeBegin[f]);
    }
  };
  /// The plane map's extended faces, their node and edge lists rewritten in terms of
  /// segmented-graph elements through the planarisation's `originalElements` map: the nodes
  /// it created (-1) are dropped, and the pieces of an edge become that edge. A face left
  /// without nodes and without a bendable edge bounds nothing and is left out.
  SGraphFaces getSGraphExtendedFaces(const PlMap::PlaneMap &planeMap,
                                     const grv::IntegerProperty &originalElements);
  /// Adds the original edges of each face to the boundary sets of its nodes and of its
  /// bendable edges.
  void writeBoundaryEdges(const SGraphFaces &faces);

  // --- Cooling ---------------------------------------------------------------------

  /// The cooling values of iteration `i` of `n`, then `reset()` of the per-node values
  /// and the quadtrees.
  void setTemperature(int i, int n);
  /// Zeroes every force, sets every sector limit to `maxMovement` and rebuilds the
  /// quadtrees; the cooling values stay.
  void reset();

  // --- Spatial index ---------------------------------------------------------------

  /// Replaces both quadtrees by new ones built from the present positions. A graph
  /// without nodes gets two empty root cells.
  void buildQuadTrees();
  /// The box of a node at its full size (`sizes`, or `finalBendSize` for a dummy node).
  grv::Rectangle<float> getSNodeBox(grv::node n) const;
  /// The box holding the boxes of both ends of a segmented-graph edge.
  grv::Rectangle<float> getSEdgeBox(grv::edge e) const;
  /// The smallest box holding both boxes.
  static grv::Rectangle<float> combineBoxes(const grv::Rectangle<float> &a,
                                            const grv::Rectangle<float> &b);
  /// Appends to `out` the indexed nodes in the cells meeting the square of half-side `r`
  /// around `n`'s position; with `onlyGreater`, only those with a greater id than `n`.
  void getNearbySNodes(grv::node n, double r, std::vector<grv::node> &out, bool onlyGreater) const;
  /// Appends to `out` the indexed edges in the cells meeting the square of half-side `r`
  /// around `n`'s position. With `onlyBoundary`, only the current segments of `n`'s
  /// boundary edges, in increasing id order.
  void getNearbySEdges(grv::node n, double r, std::vector<grv::edge> &out, bool onlyBoundary) const;
  /// True when `getNearbySEdges(n, r, out, false)` lists `e`: `e` is indexed and its cell
  /// meets the square of half-side `r` around `n`'s position. It answers for one segment
  /// what the query answers for all, so that a caller may find pairs from the segment's
  /// side and still take exactly the pairs the query gives.
  bool isNearbySEdge(grv::node n, double r, grv::edge e) const {
    if (!isIndexedSEdge(e)) return false;
    return isInProximityBox(proximityBox(segmentedLayout->getNodeValue(n), r), e);
  }
  /// `isNearbySEdge` of segments the tree holds, for the `proximityBox` of the query,
  /// made once for all the segments asked about.
  bool isInProximityBox(const grv::Rectangle<float> &box, grv::edge e) const {
    // A cell's box lies inside its parent's, so a cell meeting the square is reached by
    // the query's descent from the root.
    return indexedSegments_[e.id].cell.intersects(box);
  }
  /// True when the edge tree holds `e` (as of the last `buildQuadTrees`).
  bool isIndexedSEdge(grv::edge e) const {
    return e.id < indexedSegments_.size() && indexedSegments_[e.id].stored;
  }
  /// The box the proximity queries search around `p` for radius `r`: the square of
  /// half-side `r`, rounded to float once.
  static grv::Rectangle<float> proximityBox(const grv::Coord &p, double r) {
    const float half = static_cast<float>(r);
    return {p.x - half, p.y - half, p.x + half, p.y + half};
  }
  /// The order of `getNearbySEdges`: increasing edge id.
  static bool edgeComp(grv::edge a, grv::edge b) { return a.id < b.id; }
  /// The id of the original edge of a segment of the segmented graph, or none when `e` is
  /// no longer in it (merged or split away since the quadtrees were built).
  std::optional<std::uint32_t> currentOwnerOf(grv::edge e) const;

  // --- State -----------------------------------------------------------------------

  /// The original graph; not owned.
  grv::Graph *graph = nullptr;
  /// The working graph; owned.
  grv::Graph *segmentedGraph = nullptr;
  /// The layout the run works on (the algorithm's result); not owned.
  grv::LayoutProperty *layout = nullptr;
  /// The positions of the segmented graph's nodes: the same property as `layout`.
  grv::LayoutProperty *segmentedLayout = nullptr;
  /// The node sizes of the run (x = width, y = height); not owned.
  grv::SizeProperty *sizes = nullptr;
  /// One record per node of the segmented graph, by id; records owned.
  RecordTable<grv::node, SNodeData> sNodeData;
  /// One record per edge of the segmented graph, by id; records owned.
  RecordTable<grv::edge, SEdgeData> sEdgeData;
  /// One record per edge of the original graph, by id; records owned.
  RecordTable<grv::edge, OEdgeData> oEdgeData;
  /// The node index; null until the first `buildQuadTrees`, then rebuilt in place.
  std::unique_ptr<grv::FlatQuadTree<grv::node>> nodeQuadTree;
  /// The edge index; null until the first `buildQuadTrees`, then rebuilt in place.
  std::unique_ptr<grv::FlatQuadTree<grv::edge>> edgeQuadTree;
  /// How `buildQuadTrees` spreads its work over threads; empty: on the calling thread.
  /// The trees are the same either way.
  grv::ParallelFor parallelFor;
  /// The centre of gravity of the drawing.
  grv::Vector gravCentre{0.f, 0.f, 0.f};
  double delta = 0;
  double gamma = 0;
  /// (n - i) / n at iteration i of n.
  double temperature = 0;
  /// 5 · delta · temperature; 5 · delta after construction.
  double maxMovement = 0;
  double attractionExponent = 0;
  double repulsionExponent = 0;
  /// True when the planarisation of the drawing failed and the run state was released.
  bool planarAugmentationFailed = false;
  /// Why the planarisation failed, as the host reported it.
  std::string planarAugmentationError;

private:
  /// Deletes every record, both quadtrees and the segmented graph, in the order of the
  /// destructor, and leaves the maps empty and the pointers null.
  void release();
  /// Calls `body(first, last)` for the consecutive ranges of a few hundred items that
  /// cover [0, size), on the threads of `parallelFor` when it has them.
  void forChunks(std::size_t size, const std::function<void(std::size_t, std::size_t)> &body) const;
  /// What the last `buildQuadTrees` indexed of a segment, in one place for the queries
  /// that ask it segment by segment.
  struct IndexedSegment {
    /// The box of the cell holding the segment, when the edge tree holds it (`stored`).
    grv::Rectangle<float> cell;
    /// The id of the segment's original edge (`grv::edge::invalidId` for no segment of the
    /// graph then). It spares the boundary query a map lookup and a visit of a record per
    /// candidate. A segment removed since is recognised by its absence from the graph.
    std::uint32_t owner = grv::edge::invalidId;
    bool stored = false;
  };
  /// By segment id.
  std::vector<IndexedSegment> indexedSegments_;
  /// What `buildQuadTrees` gathers, kept for the next build: the elements in the order
  /// of the graph, the node boxes by id, and the boxes of one tree's elements.
  struct IndexBuffers {
    std::vector<grv::node> nodes;
    std::vector<grv::edge> edges;
    std::vector<grv::Rectangle<float>> nodeBoxes;
    std::vector<grv::Rectangle<float>> elementBoxes;
  };
  IndexBuffers index_;
  std::string planarisation_;
  /// The threads the plane map may use while the state is built.
  unsigned setupThreads_ = 1;
  /// Set once the multiple crossings have been joined, so that it happens only once.
  bool crossingsJoined_ = false;
};
