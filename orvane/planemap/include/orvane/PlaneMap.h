#pragma once

#include <grevel/Graph.h>
#include <grevel/MutableContainer.h>
#include <grevel/Property.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

/// The faces of a straight-line plane drawing, its connected components, which face of
/// which component holds which other component, and the regions of the plane that
/// combine a face with the borders of the components inside it.
namespace PlMap {

struct ConnComp;

/// One edge as seen from one of its end nodes.
struct IncidentEdge {
  /// The edge.
  grv::edge edge;
  /// Direction of the edge at the node holding this entry, in [0, 2π); −1 when both
  /// ends share a position (and so for every self-loop).
  double angle;
  /// The edge's other end; the node itself for a self-loop.
  grv::node far;
  /// Whether the node holding this entry is the edge's source.
  bool fromSource = false;

  IncidentEdge(grv::edge e, double a, grv::node f = grv::node(), bool s = false)
      : edge(e), angle(a), far(f), fromSource(s) {}

  /// Orders by increasing angle.
  static bool angleComparator(const IncidentEdge &a, const IncidentEdge &b) {
    return a.angle < b.angle;
  }
};

/// One face of one component: the closed walk around it.
struct Face {
  /// The nodes in the order of the walk; a cut node occurs once per passage.
  std::vector<grv::node> nodes;
  /// `edges[k]` joins `nodes[k]` to `nodes[k + 1]`, the last one back to `nodes[0]`. An
  /// edge with this face on both sides occurs twice. Empty for an isolated node.
  std::vector<grv::edge> edges;
  /// The components lying directly inside this face.
  std::vector<ConnComp *> innerComps;
  /// Absolute area of the polygon `nodes`.
  double area = 0.0;

  /// Orders faces by decreasing area.
  static bool areaComparator(const Face *a, const Face *b) { return a->area > b->area; }
};

/// One connected component of the drawing.
struct ConnComp {
  /// The component's nodes.
  std::vector<grv::node> nodes;
  /// The component's edges.
  std::vector<grv::edge> edges;
  /// The face surrounding the component.
  Face *externalFace = nullptr;
  /// The component's other faces, largest area first.
  std::vector<Face *> internalFaces;

  /// Orders components by decreasing area of their external face.
  static bool areaComparator(const ConnComp *a, const ConnComp *b) {
    return a->externalFace->area > b->externalFace->area;
  }
};

/// A region of the plane: a face together with the external walks of the components
/// lying directly inside it.
struct ExtendedFace {
  /// The nodes on the region's border, whichever component they belong to, in increasing
  /// id without repeats.
  std::vector<grv::node> nodes;
  /// The edges on the region's border, in increasing id without repeats.
  std::vector<grv::edge> edges;
  /// The face's area minus the external areas of the components inside it.
  double area = 0.0;
};

/// The edges around each node, in increasing angle, with the first entry repeated at the
/// end so that every entry but the last has a successor. The lists lie end to end in one
/// array, found by node id: a face walk reads one per step. Each entry keeps its edge's
/// far end beside it, so that a step needs nothing else; the angles the lists were sorted
/// by are not kept.
class Rotation {
public:
  /// A copy of the list of `n`; throws `std::out_of_range` when `n` has none.
  std::vector<grv::edge> at(grv::node n) const;
  /// The number of nodes that have a list.
  std::size_t size() const { return listed_; }
  /// Makes room for lists of nodes with ids below `idBound` and for `entries` entries in
  /// all, so that a large map is not built by doubling.
  void reserve(std::size_t idBound, std::size_t entries);
  /// Gives `n`, which has no list yet, the list of the edges of `around` in its order,
  /// with their far ends.
  void add(grv::node n, std::span<const IncidentEdge> around);
  /// Makes room for lists of the given lengths for `nodes`, none of which has a list yet,
  /// end to end in that order; `fill` then writes each, in any order and from any thread.
  void allocate(std::span<const grv::node> nodes, std::span<const std::uint32_t> lengths);
  /// Writes the list of `n`, made room for by `allocate` at the length of `around`.
  void fill(grv::node n, std::span<const IncidentEdge> around);

  /// One step of a face walk: the edge taken, its end reached, and whether the edge is
  /// walked from its source.
  struct Turn {
    grv::edge edge;
    grv::node to;
    bool fromSource;
  };
  /// The step after arriving at `n`, which has a list, along `e`, which is in it: the
  /// entry after the first one of `e`. Unchecked, for the walks.
  Turn turnAfter(grv::node n, grv::edge e) const { return entry(indexAfter(n, e)); }

  /// The lists' entries lie end to end, numbered from 0; the repeated last entry of a list
  /// shares the number of its first. Each number is one side of an edge: the edge as it
  /// leaves the node of that list. Unchecked, for the walks.
  std::size_t entryCount() const { return entries_.size(); }
  /// The number of the first entry of the list of `n`, and the entries of that list, the
  /// repeated one left out.
  std::uint32_t firstEntry(grv::node n) const { return ranges_[n.id].begin; }
  std::uint32_t sidesAt(grv::node n) const {
    const std::uint32_t count = ranges_[n.id].count;
    return count == 0 ? 0 : count - 1;
  }
  /// Entry `i`, read as the step it makes.
  Turn entry(std::uint32_t i) const {
    const Entry &at = entries_[i];
    return {at.edge, grv::node(at.far & ~sourceBit), (at.far & sourceBit) != 0};
  }
  /// The number of the entry after the first one of `e` in the list of `n`.
  std::uint32_t indexAfter(grv::node n, grv::edge e) const {
    const Range &r = ranges_[n.id];
    const Entry *first = entries_.data() + r.begin;
    const auto next = static_cast<std::uint32_t>(
        std::find_if(first, first + r.count, [e](const Entry &entry) { return entry.edge == e; }) -
        first + 1);
    // The repeated last entry is the first one.
    return r.begin + (next + 1 == r.count ? 0 : next);
  }

private:
  static constexpr std::uint32_t unlisted = 0xFFFFFFFFu;
  // Marks, in `Entry::far`, the entries whose edge leaves the node from its source.
  static constexpr std::uint32_t sourceBit = 0x80000000u;
  struct Range {
    std::uint32_t begin = unlisted;
    std::uint32_t count = 0;
  };
  // An edge and its far end, with `sourceBit`: a walk reads both at once.
  struct Entry {
    grv::edge edge;
    std::uint32_t far;
  };
  std::vector<Range> ranges_;
  std::vector<Entry> entries_;
  std::size_t listed_ = 0;
};
/// Runs `task(i)` for every i below `count`, perhaps on several threads at once, and
/// returns when all are done.
using ParallelFor =
    std::function<void(std::size_t count, const std::function<void(std::size_t)> &task)>;

/// Per edge: 1 once walked from source to target, 2 from target to source, 3 both ways.
using TraversalMarks = grv::MutableContainer<unsigned>;

/// The plane map of a straight-line drawing, built entirely by the constructor.
///
/// The drawing must be plane (edges meet only at common ends); this is not checked. Where
/// edges cross, the walks still end but the faces describe no region of the plane.
///
/// The map owns every component, face and extended face it hands out; callers keep plain
/// pointers, which die with the map. The map must be destroyed before the graph and the
/// layout. The graph is only read, except for the host's "Connected Component" run on it.
class PlaneMap {
public:
  /// Builds the map of `graph` drawn by `layout`; a null `layout` stands for the graph's
  /// "viewLayout", which is created when the graph has none. `parallel`, when given,
  /// spreads the rotation and the faces' areas over threads; the map is the same either way.
  PlaneMap(grv::Graph *graph, grv::LayoutProperty *layout, ParallelFor parallel = {});
  ~PlaneMap();
  PlaneMap(const PlaneMap &) = delete;
  PlaneMap &operator=(const PlaneMap &) = delete;

  /// Fills `rotation` with the edges around every node of `g`, ordered by their
  /// direction in `positions`. Entries of equal angle keep no defined order.
  static void getEdgeOrdering(grv::Graph *g, grv::LayoutProperty *positions, Rotation &rotation);

  /// Appends to `faces` every face of `g`, walked along `rotation`; the marks must be 0 on
  /// entry and are 3 on every edge of `g` afterwards. The faces belong to the map.
  void getFaces(grv::Graph *g, Rotation &rotation, TraversalMarks &marks,
                std::vector<Face *> &faces);

  /// The edge that follows `e` in the walk that has just reached `n` along `e`, after
  /// recording the direction in which it will be walked. A self-loop is listed once
  /// around its node, so one passage along it walks both its sides: it is marked 3 at
  /// once, and it occurs in exactly one face.
  static grv::edge visitNextEdge(grv::Graph *g, grv::edge e, grv::node n, Rotation &rotation,
                                 TraversalMarks &marks);

  /// Computes the faces' areas, sorts them largest first and moves the face that
  /// surrounds the component to the front.
  void identifyExternalFace(std::vector<Face *> &faces);

  /// Splits the graph into `connComps` by the host's "Connected Component" numbers.
  void getConnComps();

  /// Sorts `connComps` largest external face first and lists every component in the
  /// `innerComps` of the face that directly contains it, or of `outerFace`.
  void verifyInclusions();

  /// Lists `comp` in the first internal face of `container` (largest first) that is
  /// larger than `comp`'s external face and holds `comp`: its first node off the face's
  /// border lies inside, exactly. Returns whether some face took it.
  bool placeInsideInternalFace(ConnComp *comp, ConnComp *container);

  /// Rebuilds `extendedFaces`: the unbounded region first, then depth first, parent
  /// before children, the region of every internal face of every component reached.
  void getExtendedFaces();

  /// Appends the extended face of `face`, then those of the faces of the components in it.
  void getExtendedFaces_recursion(Face *face);

  /// Makes the regions of `getExtendedFaces` one at a time, in the same order, and hands
  /// each to `visit`, which may take its lists; the map keeps none of them. For callers
  /// that keep only part of each region. When `wanted` is given, the region of a face that
  /// holds no component and that `wanted` refuses is left out, its lists never made.
  void visitExtendedFaces(const std::function<void(ExtendedFace &)> &visit,
                          const std::function<bool(const Face &)> &wanted = {}) const;

  /// The graph of the drawing; not owned.
  grv::Graph *graph;
  /// The positions; not owned.
  grv::LayoutProperty *layout;
  /// The face around the whole drawing: no nodes, no edges, area 0. Its `innerComps` are
  /// the components lying inside no other component.
  Face *outerFace = nullptr;
  /// All components, largest external face first.
  std::vector<ConnComp *> connComps;
  /// Filled by `getExtendedFaces`; empty until then.
  std::vector<ExtendedFace *> extendedFaces;

private:
  Face *newFace();
  // `region` is the buffer each region is made in, reused from one to the next unless
  // `visit` takes its lists.
  static void visitExtendedFaces(const Face *face, ExtendedFace &region,
                                 const std::function<void(ExtendedFace &)> &visit,
                                 const std::function<bool(const Face &)> &wanted = {});
  // Makes room in `rotation` for the lists of every node of `g`.
  static void reserveFor(const grv::Graph &g, Rotation &rotation);
  // Adds to `rotation` the lists of `nodes`, whose incident edges are read in `g`; with
  // `parallel`, block by block on several threads, added in the same order.
  static void orderEdgesAround(const grv::Graph &g, const std::vector<grv::node> &nodes,
                               grv::LayoutProperty *positions, Rotation &rotation,
                               const ParallelFor &parallel = {});
  // The edges around `n` in `g`, in increasing angle, the first repeated at the end.
  static void listAround(const grv::Graph &g, grv::node n, grv::LayoutProperty *positions,
                         std::vector<IncidentEdge> &around);

  ParallelFor parallel_;
  // Appends the faces of the component with the edges `edges`, whose ends are all in
  // `nodes` (`nodes` alone when it has no edge). `walked` marks, by entry number, the sides
  // walked so far: none of the component's on entry, all of them afterwards.
  void walkFaces(const std::vector<grv::node> &nodes,
                 const std::vector<grv::edge> &edges, const Rotation &rotation,
                 std::vector<std::uint8_t> &walked, std::vector<Face *> &faces);

  // Faces by the block rather than one allocation each: a drawing may have as many faces
  // as edges. A deque keeps them in place as it grows.
  std::deque<Face> faceStore_;
  std::vector<std::unique_ptr<ConnComp>> compStore_;
  std::vector<std::unique_ptr<ExtendedFace>> extendedFaceStore_;
};

} // namespace PlMap
