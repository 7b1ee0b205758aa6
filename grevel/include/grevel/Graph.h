#pragma once

#include <grevel/DataSet.h>
#include <grevel/Elements.h>
#include <grevel/Iterator.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace grv {

class PropertyInterface;
class PluginProgress;

namespace detail {

/// The elements of one graph in insertion order, with O(1) membership, removal by
/// tombstone and amortised compaction. Root graphs index positions by id in a vector;
/// sub-graphs, which may be many and small, in a hash map until they hold at least a
/// quarter of the ids up to their largest, and from then on in a vector too (a few bytes
/// per id instead of a hash entry per element).
template <typename T> class ElementList {
public:
  explicit ElementList(bool dense) : dense_(dense) {}

  bool contains(T e) const { return position(e) != npos; }
  std::uint32_t size() const { return live_; }
  const std::vector<T> &items() const { return items_; }

  void add(T e);
  void remove(T e);
  /// Makes room for `more` elements, with ids below `idBound`.
  void reserve(std::size_t more, std::size_t idBound);
  /// The first element still present, or the invalid handle.
  T first() const;

private:
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;
  std::uint32_t position(T e) const;
  void setPosition(T e, std::uint32_t p);
  void compact();
  void becomeDenseIfFull();

  bool dense_;
  std::uint32_t largestId_ = 0;
  std::vector<T> items_;
  std::vector<std::uint32_t> densePos_;
  std::unordered_map<std::uint32_t, std::uint32_t> sparsePos_;
  std::uint32_t live_ = 0;
  mutable std::size_t firstLive_ = 0;
};

/// Values by id for the elements of one sub-graph, such as its degrees: in a hash map
/// while few or sparse, in a vector once they cover a quarter of the ids up to the largest
/// (the same rule as `ElementList`'s positions).
template <typename V> class IdMap {
public:
  /// The value of `id`, or null when it has none.
  const V *find(std::uint32_t id) const {
    if (!dense_) {
      auto it = sparse_.find(id);
      return it == sparse_.end() ? nullptr : &it->second;
    }
    return id < present_.size() && present_[id] ? &values_[id] : nullptr;
  }
  /// The value of `id`, a default one when it had none.
  V &operator[](std::uint32_t id);
  void erase(std::uint32_t id);
  /// Makes room for values of ids below `idBound` once they are held by id.
  void reserve(std::size_t idBound);

private:
  void becomeDenseIfFull();

  bool dense_ = false;
  std::uint32_t largestId_ = 0;
  std::unordered_map<std::uint32_t, V> sparse_;
  std::vector<V> values_;
  std::vector<bool> present_;
};

} // namespace detail

/// A graph of the host: either a root graph, made by `newGraph()`, or a sub-graph,
/// which holds some of its parent's elements under the same ids.
///
/// Ids are given 0, 1, 2, ... in order of creation by the root and are never reused.
/// Adding an element to a sub-graph adds it to every ancestor; removing it from a
/// sub-graph removes it from that sub-graph's descendants. Deleting a graph deletes its
/// sub-graphs and its local properties.
///
/// Costs: `contains`, `source`, `target`, `degree` in O(1); incidence walks in
/// O(degree) on a root graph (a sub-graph filters its root's incidence list); `findEdge`
/// in O(smaller degree); additions in amortised O(1).
class Graph {
public:
  ~Graph();
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;

  // --- Elements -------------------------------------------------------------------

  /// Creates a node in the root and adds it to this graph and its ancestors.
  node addNode();
  /// Adds `n`, an element of the parent graph, to this sub-graph.
  void addNode(node n);
  /// Creates an edge from `source` to `target`, both elements of this graph, and adds
  /// it to this graph and its ancestors.
  edge addEdge(node source, node target);
  /// Adds `e`, an element of the parent graph, to this sub-graph, with its ends.
  void addEdge(edge e);
  /// Creates an edge for each (source, target) of `ends`, as `addEdge` called on each in
  /// turn would, and returns the first (the invalid handle if `ends` is empty); the
  /// others follow it in id. For large batches, whose ends lie all over the node table:
  /// their records are read ahead. A pair with a node not in this graph throws, after
  /// the edges of the pairs before it were made.
  edge addEdges(std::span<const std::pair<node, node>> ends);
  /// Makes room for `nodes` more nodes and `edges` more edges to be created here, in this
  /// graph and every ancestor, so that a large batch of additions takes no more memory
  /// than it needs (growing by doubling may hold up to twice as much).
  void reserve(std::size_t nodes, std::size_t edges);
  /// Makes room at `n`, a node of this graph, for `edges` incident edges in all, so that
  /// a node whose degree is known ahead is not grown by doubling.
  void reserveIncidence(node n, std::size_t edges);

  /// Deletes `n` with its incident edges. On a sub-graph with `everywhere` false, `n`
  /// leaves only this graph and its descendants; otherwise it is deleted from the root.
  void delNode(node n, bool everywhere = false);
  /// Deletes `e`, with the same rule as `delNode`.
  void delEdge(edge e, bool everywhere = false);
  void delNodes(const std::vector<node> &nodes, bool everywhere = false);
  void delEdges(const std::vector<edge> &edges, bool everywhere = false);

  // --- Iteration -------------------------------------------------------------------

  /// The nodes in the order they joined this graph (increasing ids on a root graph).
  Iterator<node> nodes() const;
  /// The edges in the order they joined this graph (increasing ids on a root graph).
  Iterator<edge> edges() const;
  /// The edges at `n`, in the order of their creation; a self-loop appears once.
  Iterator<edge> incidentEdges(node n) const;
  /// The edges whose source is `n`.
  Iterator<edge> outEdges(node n) const;
  /// The edges whose target is `n`.
  Iterator<edge> inEdges(node n) const;
  /// The direct sub-graphs, in order of creation.
  Iterator<Graph *> subGraphs() const;

  // --- Structure -------------------------------------------------------------------

  node source(edge e) const;
  node target(edge e) const;
  /// The ends of `e`, source first.
  std::pair<node, node> ends(edge e) const;
  /// The end of `e` other than `n` (`n` itself for a self-loop).
  node opposite(edge e, node n) const;
  /// The number of edges at `n` in this graph; a self-loop counts once.
  unsigned degree(node n) const;
  unsigned inDegree(node n) const;
  unsigned outDegree(node n) const;
  unsigned nodeCount() const { return nodes_.size(); }
  unsigned edgeCount() const { return edges_.size(); }
  /// True when the graph has no node.
  bool empty() const { return nodes_.size() == 0; }
  /// Some node of the graph (the earliest still present), or the invalid node.
  node oneNode() const { return nodes_.first(); }
  /// Some edge of the graph (the earliest still present), or the invalid edge.
  edge oneEdge() const { return edges_.first(); }
  bool contains(node n) const;
  bool contains(edge e) const;
  /// An edge from `a` to `b`, or when `undirected` also one from `b` to `a`; the
  /// earliest such edge at the end of smaller degree. The invalid edge when none.
  edge findEdge(node a, node b, bool undirected = true) const;

  // --- Hierarchy -------------------------------------------------------------------

  /// Adds an empty sub-graph whose attribute "name" is `name`.
  Graph *addSubGraph(const std::string &name = "unnamed");
  /// Adds a sub-graph holding every node and edge of this graph.
  Graph *addFullSubGraph(const std::string &name = "unnamed");
  /// Deletes the direct sub-graph `sub` with all its descendants.
  void removeSubGraph(Graph *sub);
  /// Deletes the direct sub-graph `sub`; its own sub-graphs become sub-graphs of this
  /// graph, keeping their elements and properties.
  void detachSubGraph(Graph *sub);
  unsigned numberOfSubGraphs() const { return static_cast<unsigned>(children_.size()); }
  /// The parent graph; a root graph is its own parent.
  Graph *getSuperGraph() const { return parent_ != nullptr ? parent_ : const_cast<Graph *>(this); }
  Graph *getRoot() const { return root_; }
  bool isRoot() const { return parent_ == nullptr; }
  /// True when `g` is this graph or one of its descendants.
  bool isDescendantGraph(const Graph *g) const;
  /// The value of the attribute "name", or "" when absent.
  std::string getName() const;

  // --- Attributes ------------------------------------------------------------------

  /// Sets `value` from the attribute `key` when it holds a T; otherwise leaves it.
  template <typename T> bool getAttribute(const std::string &key, T &value) const {
    return attributes_.get(key, value);
  }
  template <typename T> void setAttribute(const std::string &key, const T &value) {
    attributes_.set(key, value);
  }
  const DataSet &getAttributes() const { return attributes_; }
  DataSet &getAttributes() { return attributes_; }

  // --- Properties ------------------------------------------------------------------

  /// The visible property `name` (local, else inherited from the nearest ancestor)
  /// when it is a P; a new local P when no property of that name is visible; null when
  /// the visible one is of another type.
  template <typename P> P *getProperty(const std::string &name);
  /// The local property `name` when it is a P, a new local P when there is none, null
  /// when the local one is of another type.
  template <typename P> P *getLocalProperty(const std::string &name);
  /// The visible property `name`, local or inherited, or null.
  PropertyInterface *propertyByName(const std::string &name) const;
  bool existProperty(const std::string &name) const { return propertyByName(name) != nullptr; }
  bool existLocalProperty(const std::string &name) const { return properties_.count(name) != 0; }
  /// Registers `property` as the local property `name`, replacing any earlier one.
  PropertyInterface *addLocalProperty(const std::string &name,
                                      std::unique_ptr<PropertyInterface> property);
  void delLocalProperty(const std::string &name);
  /// The names of the local properties, in increasing order.
  std::vector<std::string> localPropertyNames() const;
  /// The names of every visible property, local and inherited, in increasing order.
  std::vector<std::string> propertyNames() const;

  // --- Algorithms ------------------------------------------------------------------

  /// Runs the registered algorithm `name` on this graph. Returns false, with a message
  /// in `errorMessage`, when there is no such algorithm, its check fails or its run
  /// fails. A null `progress` runs it with a silent reporter.
  bool applyAlgorithm(const std::string &name, std::string &errorMessage,
                      DataSet *dataSet = nullptr, PluginProgress *progress = nullptr);
  /// Runs the registered property algorithm `name` on this graph into `result`.
  bool applyPropertyAlgorithm(const std::string &name, PropertyInterface *result,
                              std::string &errorMessage, DataSet *dataSet = nullptr,
                              PluginProgress *progress = nullptr);

private:
  friend std::unique_ptr<Graph> newGraph();

  struct NodeRecord {
    std::vector<edge> incidence;
    std::uint32_t inDegree = 0;
    std::uint32_t outDegree = 0;
    bool alive = false;
  };
  struct EdgeRecord {
    node source;
    node target;
    bool alive = false;
  };
  struct Degrees {
    std::uint32_t total = 0;
    std::uint32_t in = 0;
    std::uint32_t out = 0;
  };

  explicit Graph(Graph *parent);

  void attachNode(node n);
  void attachEdge(edge e);
  // `addEdge` once its ends are known to be in this graph.
  edge createEdge(node source, node target);
  void detachNodeHere(node n);
  void detachEdgeHere(edge e);
  void removeNodeFromTree(node n);
  void removeEdgeFromTree(edge e);
  void eraseNodeInRoot(node n);
  void eraseEdgeInRoot(edge e);
  void requireNode(node n, const char *what) const;
  void requireEdge(edge e, const char *what) const;
  const Degrees *subDegrees(node n) const;

  Graph *parent_;
  Graph *root_;
  detail::ElementList<node> nodes_;
  detail::ElementList<edge> edges_;
  // Root graphs only.
  std::vector<NodeRecord> nodeRecords_;
  std::vector<EdgeRecord> edgeRecords_;
  // Sub-graphs only.
  detail::IdMap<Degrees> degrees_;
  std::vector<std::unique_ptr<Graph>> children_;
  std::map<std::string, std::unique_ptr<PropertyInterface>> properties_;
  DataSet attributes_;
};

/// A new, empty root graph.
std::unique_ptr<Graph> newGraph();

} // namespace grv

#include <grevel/Property.h>
