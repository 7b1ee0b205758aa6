/*
 * Keeps one graph and its tree of sub-graphs. The root owns the node and edge records, indexed by
 * id, and a sub-graph holds only membership lists and its own degree counts. Membership is
 * hereditary: adding walks up to the parents before the element is listed here, removing visits
 * the children first. Edges must leave a graph before their nodes, because taking an edge out
 * updates the counts of both ends. ElementList and IdMap start as hash maps or as tables by id,
 * and a hash map turns into a table once it is full enough.
 */
#include <grevel/Graph.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace grv {

namespace detail {

// Gives the index of the element in items_, or npos when it is absent; an id beyond the table
// counts as absent.
template <typename T> std::uint32_t ElementList<T>::position(T e) const {
  if (dense_) return e.id < densePos_.size() ? densePos_[e.id] : npos;
  auto it = sparsePos_.find(e.id);
  return it == sparsePos_.end() ? npos : it->second;
}

// Passing npos forgets the element: the hash map drops its entry, while the table keeps a slot
// marked npos.
template <typename T> void ElementList<T>::setPosition(T e, std::uint32_t p) {
  if (dense_) {
    if (e.id >= densePos_.size()) densePos_.resize(static_cast<std::size_t>(e.id) + 1, npos);
    densePos_[e.id] = p;
  } else if (p == npos) {
    sparsePos_.erase(e.id);
  } else {
    sparsePos_[e.id] = p;
  }
}

namespace {

// Whether `held` entries with ids up to `largestId` are better kept in a vector by id than
// in a hash map: once they cover a quarter of those ids. Small sets stay in the hash map,
// where a vector would cost as many entries as ids.
bool worthADenseTable(std::size_t held, std::uint32_t largestId) {
  constexpr std::size_t smallest = 1024;
  // With 1024 entries held, a largest id of 4095 passes (4095 < 4096) and 4096 does not.
  return held >= smallest && static_cast<std::size_t>(largestId) < 4 * held;
}

} // namespace

// Adding an element twice has no effect. The position is taken before the push, so it is the index
// the new item is about to get.
template <typename T> void ElementList<T>::add(T e) {
  if (contains(e)) return;
  setPosition(e, static_cast<std::uint32_t>(items_.size()));
  items_.push_back(e);
  ++live_;
  if (!dense_) {
    // Only the hash map needs the largest id, to decide on the switch to a table; no step here
    // switches back.
    largestId_ = std::max(largestId_, e.id);
    becomeDenseIfFull();
  }
}

template <typename T> void ElementList<T>::becomeDenseIfFull() {
  if (!worthADenseTable(sparsePos_.size(), largestId_)) return;
  densePos_.assign(static_cast<std::size_t>(largestId_) + 1, npos);
  for (const auto &[id, p] : sparsePos_)
    densePos_[id] = p;
  // Swapping with an empty map releases the buckets too, which clear() need not do.
  std::unordered_map<std::uint32_t, std::uint32_t>().swap(sparsePos_);
  dense_ = true;
}

template <typename T> void ElementList<T>::remove(T e) {
  const std::uint32_t p = position(e);
  if (p == npos) return;
  // An invalid element is left as a hole, so the others keep their order and their recorded
  // positions.
  items_[p] = T();
  setPosition(e, npos);
  --live_;
  // Compacting only when the holes outnumber the elements keeps removal amortised O(1)
  // and leaves read-only walks undisturbed.
  const std::size_t holes = items_.size() - live_;
  // With 64 live elements the 65th hole triggers compaction; with 100 live ones it takes 101
  // holes.
  if (holes > 64 && holes > live_) compact();
}

template <typename T> void ElementList<T>::reserve(std::size_t more, std::size_t idBound) {
  items_.reserve(items_.size() + more);
  if (dense_) densePos_.reserve(idBound);
}

// Slides the live elements down over the holes in their existing order, recording each new
// position. Indices into items_ taken earlier no longer hold afterwards.
template <typename T> void ElementList<T>::compact() {
  std::size_t out = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].isValid()) continue;
    items_[out] = items_[i];
    setPosition(items_[out], static_cast<std::uint32_t>(out));
    ++out;
  }
  items_.resize(out);
  firstLive_ = 0;
}

// The cursor firstLive_ remembers the holes already skipped, so repeated calls don't rescan them.
// That works because new elements go to the end and holes are not refilled; compact() resets it.
template <typename T> T ElementList<T>::first() const {
  while (firstLive_ < items_.size() && !items_[firstLive_].isValid()) ++firstLive_;
  return firstLive_ < items_.size() ? items_[firstLive_] : T();
}

// Returns the value of the id, creating a default one if there is none. A call that adds an id can
// move the storage, so references from earlier calls may not outlive it.
template <typename V> V &IdMap<V>::operator[](std::uint32_t id) {
  if (!dense_) {
    auto [it, added] = sparse_.try_emplace(id);
    if (!added) return it->second;
    largestId_ = std::max(largestId_, id);
    becomeDenseIfFull();
    // The switch to a table empties the hash map and with it the entry `it` points to, so the
    // value must be read from the table.
    if (!dense_) return it->second;
    return values_[id];
  }
  if (id >= values_.size()) {
    values_.resize(static_cast<std::size_t>(id) + 1);
    present_.resize(static_cast<std::size_t>(id) + 1, false);
  }
  if (!present_[id]) {
    present_[id] = true;
    // erase() only clears the presence flag and leaves the old value behind, so an id that returns
    // has to be reset here.
    values_[id] = V{};
  }
  return values_[id];
}

template <typename V> void IdMap<V>::erase(std::uint32_t id) {
  if (!dense_) {
    sparse_.erase(id);
  } else if (id < present_.size()) {
    present_[id] = false;
  }
}

template <typename V> void IdMap<V>::reserve(std::size_t idBound) {
  if (!dense_) return;
  values_.reserve(idBound);
  present_.reserve(idBound);
}

template <typename V> void IdMap<V>::becomeDenseIfFull() {
  if (!worthADenseTable(sparse_.size(), largestId_)) return;
  values_.assign(static_cast<std::size_t>(largestId_) + 1, V{});
  // Presence is kept apart from the values, since a default value in the table can't tell an
  // absent id from a present one.
  present_.assign(static_cast<std::size_t>(largestId_) + 1, false);
  for (const auto &[id, value] : sparse_) {
    values_[id] = value;
    present_[id] = true;
  }
  std::unordered_map<std::uint32_t, V>().swap(sparse_);
  dense_ = true;
}

// The member templates are defined in this source file, so other files can link against them only
// through these instantiations.
template class ElementList<node>;
template class ElementList<edge>;

} // namespace detail

namespace {

[[noreturn]] void fail(const std::string &what) { throw std::invalid_argument(what); }

// Asks for the memory at `p` ahead of its use; only a hint.
void fetchAhead(const void *p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  static_cast<void>(p);
#endif
}

} // namespace

std::unique_ptr<Graph> newGraph() { return std::unique_ptr<Graph>(new Graph(nullptr)); }

// Each sub-graph copies its parent's root pointer, which reaches the shared records in one step
// from any depth.
Graph::Graph(Graph *parent)
    : parent_(parent), root_(parent == nullptr ? this : parent->root_), nodes_(parent == nullptr),
      edges_(parent == nullptr) {}

Graph::~Graph() {
  // Sub-graphs and properties go before the storage they refer to.
  children_.clear();
  properties_.clear();
}

// --- Membership ------------------------------------------------------------------------

// A root graph holds exactly the elements whose records are alive: the record is read
// instead of the list's table of positions, and is the one the caller reads next anyway.
bool Graph::contains(node n) const {
  if (parent_ == nullptr) return n.id < nodeRecords_.size() && nodeRecords_[n.id].alive;
  return nodes_.contains(n);
}
bool Graph::contains(edge e) const {
  if (parent_ == nullptr) return e.id < edgeRecords_.size() && edgeRecords_[e.id].alive;
  return edges_.contains(e);
}

void Graph::requireNode(node n, const char *what) const {
  if (!contains(n)) fail(std::string(what) + ": node " + std::to_string(n.id) + " is not in the graph");
}
void Graph::requireEdge(edge e, const char *what) const {
  if (!contains(e)) fail(std::string(what) + ": edge " + std::to_string(e.id) + " is not in the graph");
}

// Only sub-graphs fill these counts; the root answers from its records.
const Graph::Degrees *Graph::subDegrees(node n) const {
  return degrees_.find(n.id);
}

// --- Adding ----------------------------------------------------------------------------

void Graph::attachNode(node n) {
  if (contains(n)) return;
  if (parent_ != nullptr) {
    parent_->attachNode(n);
    degrees_[n.id] = Degrees{};
  }
  nodes_.add(n);
}

// Brings in the ancestors first, then both end nodes, so a sub-graph that holds an edge also holds
// its ends. The edge's record must already exist in the root.
void Graph::attachEdge(edge e) {
  if (contains(e)) return;
  if (parent_ != nullptr) {
    parent_->attachEdge(e);
    const EdgeRecord &r = root_->edgeRecords_[e.id];
    attachNode(r.source);
    attachNode(r.target);
    Degrees &ds = degrees_[r.source.id];
    ++ds.total;
    ++ds.out;
    Degrees &dt = degrees_[r.target.id];
    // A self-loop counts once in the total but in both directions: alone on a node it gives total
    // 1, out 1, in 1.
    if (r.source != r.target) ++dt.total;
    ++dt.in;
  }
  edges_.add(e);
}

node Graph::addNode() {
  Graph *root = root_;
  // The id is the index of the new record. Records are only marked dead, not removed, so ids are
  // not reused.
  node n(static_cast<std::uint32_t>(root->nodeRecords_.size()));
  root->nodeRecords_.push_back(NodeRecord{{}, 0, 0, true});
  // The record is already alive, so attachNode() would see the root as holding the node and
  // return; the root's list has to be filled here.
  root->nodes_.add(n);
  attachNode(n);
  return n;
}

void Graph::reserve(std::size_t nodes, std::size_t edges) {
  Graph *root = root_;
  const std::size_t nodeBound = root->nodeRecords_.size() + nodes;
  const std::size_t edgeBound = root->edgeRecords_.size() + edges;
  root->nodeRecords_.reserve(nodeBound);
  root->edgeRecords_.reserve(edgeBound);
  // The ancestors reserve as well, because an element added here is listed in each of them.
  for (Graph *g = this; g != nullptr; g = g->parent_) {
    g->nodes_.reserve(nodes, nodeBound);
    g->edges_.reserve(edges, edgeBound);
    if (g->parent_ != nullptr) g->degrees_.reserve(nodeBound);
  }
}

// The number is the total capacity of the node's incidence list, not an amount on top of its
// present size.
void Graph::reserveIncidence(node n, std::size_t edges) {
  requireNode(n, "reserveIncidence");
  root_->nodeRecords_[n.id].incidence.reserve(edges);
}

// Brings an existing node into a sub-graph; the direct parent must hold it already. On the root
// this only checks that the node exists.
void Graph::addNode(node n) {
  if (isRoot()) {
    requireNode(n, "addNode");
    return;
  }
  parent_->requireNode(n, "addNode");
  attachNode(n);
}

edge Graph::addEdge(node source, node target) {
  requireNode(source, "addEdge");
  requireNode(target, "addEdge");
  return createEdge(source, target);
}

// Creates the edges in order with consecutive ids and returns the first: with 10 edge records so
// far, three pairs become edges 10, 11 and 12. An unknown node throws in mid-run, and the edges
// made before it stay.
edge Graph::addEdges(std::span<const std::pair<node, node>> ends) {
  // No first edge to name: the next id is not an edge, and would become another's.
  if (ends.empty()) return edge();
  Graph *root = root_;
  const edge first(static_cast<std::uint32_t>(root->edgeRecords_.size()));
  // Each end's record a few pairs ahead, and where its incidence list grows a few pairs
  // ahead of that, once the record is there to tell.
  constexpr std::size_t ahead = 8;
  const auto fetchRecords = [&](std::size_t i) {
    if (i >= ends.size()) return;
    // These ends haven't been checked yet, so the id is compared with the record count before it
    // is used as an index.
    for (node n : {ends[i].first, ends[i].second})
      if (n.id < root->nodeRecords_.size()) fetchAhead(&root->nodeRecords_[n.id]);
  };
  const auto fetchIncidence = [&](std::size_t i) {
    if (i >= ends.size()) return;
    for (node n : {ends[i].first, ends[i].second})
      if (n.id < root->nodeRecords_.size()) {
        const std::vector<edge> &incidence = root->nodeRecords_[n.id].incidence;
        fetchAhead(incidence.data() + incidence.size());
      }
  };
  for (std::size_t i = 0; i < std::min(ends.size(), ahead); ++i)
    fetchRecords(i);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    // Pair 16, for instance, has its records requested at i = 0, the ends of its incidence lists
    // at i = 8, and becomes an edge at i = 16.
    fetchRecords(i + 2 * ahead);
    fetchIncidence(i + ahead);
    const auto [source, target] = ends[i];
    requireNode(source, "addEdges");
    requireNode(target, "addEdges");
    createEdge(source, target);
  }
  return first;
}

// Expects both ends to have been checked by the caller, as they index the records directly. The
// new edge is entered in the root first and then in this graph and the ancestors between.
edge Graph::createEdge(node source, node target) {
  Graph *root = root_;
  edge e(static_cast<std::uint32_t>(root->edgeRecords_.size()));
  root->edgeRecords_.push_back(EdgeRecord{source, target, true});
  NodeRecord &rs = root->nodeRecords_[source.id];
  rs.incidence.push_back(e);
  ++rs.outDegree;
  NodeRecord &rt = root->nodeRecords_[target.id];
  // A self-loop enters the incidence list once, so the root's degree agrees with the total kept by
  // sub-graphs.
  if (source != target) rt.incidence.push_back(e);
  ++rt.inDegree;
  root->edges_.add(e);
  attachEdge(e);
  return e;
}

// Shares an existing edge with a sub-graph, bringing its ends along if needed; the direct parent
// must hold it already.
void Graph::addEdge(edge e) {
  if (isRoot()) {
    requireEdge(e, "addEdge");
    return;
  }
  parent_->requireEdge(e, "addEdge");
  attachEdge(e);
}

// --- Deleting --------------------------------------------------------------------------

void Graph::detachEdgeHere(edge e) {
  edges_.remove(e);
  if (parent_ == nullptr) return;
  const EdgeRecord &r = root_->edgeRecords_[e.id];
  Degrees &ds = degrees_[r.source.id];
  --ds.total;
  --ds.out;
  Degrees &dt = degrees_[r.target.id];
  if (r.source != r.target) --dt.total;
  --dt.in;
}

void Graph::detachNodeHere(node n) {
  nodes_.remove(n);
  if (parent_ != nullptr) degrees_.erase(n.id);
}

// Membership is hereditary, so only the children that hold the element need a visit.
void Graph::removeEdgeFromTree(edge e) {
  if (!contains(e)) return;
  // Children go first, while this graph still holds the edge, so that no child is left with an
  // edge its parent lacks.
  for (auto &child : children_) child->removeEdgeFromTree(e);
  detachEdgeHere(e);
}

void Graph::removeNodeFromTree(node n) {
  if (!contains(n)) return;
  for (auto &child : children_) child->removeNodeFromTree(n);
  detachNodeHere(n);
}

void Graph::eraseEdgeInRoot(edge e) {
  Graph *root = root_;
  // This has to run while the record is alive: the root judges membership by that flag and would
  // otherwise return without touching the lists.
  root->removeEdgeFromTree(e);
  EdgeRecord &r = root->edgeRecords_[e.id];
  for (node end : {r.source, r.target}) {
    auto &inc = root->nodeRecords_[end.id].incidence;
    // The search is linear in the node's degree, and erasing keeps the order of the rest. For a
    // self-loop the second round finds nothing, as the edge was entered once.
    auto it = std::find(inc.begin(), inc.end(), e);
    if (it != inc.end()) inc.erase(it);
  }
  --root->nodeRecords_[r.source.id].outDegree;
  --root->nodeRecords_[r.target.id].inDegree;
  r.alive = false;
}

void Graph::eraseNodeInRoot(node n) {
  Graph *root = root_;
  // A copy is needed because eraseEdgeInRoot() shortens the very list being walked.
  const std::vector<edge> incident = root->nodeRecords_[n.id].incidence;
  for (edge e : incident) eraseEdgeInRoot(e);
  root->removeNodeFromTree(n);
  root->nodeRecords_[n.id].alive = false;
}

// From a sub-graph, the edge leaves only that graph and its descendants, unless `everywhere` is
// set; then, as on the root, it is erased from the whole tree.
void Graph::delEdge(edge e, bool everywhere) {
  requireEdge(e, "delEdge");
  if (isRoot() || everywhere)
    eraseEdgeInRoot(e);
  else
    removeEdgeFromTree(e);
}

void Graph::delNode(node n, bool everywhere) {
  requireNode(n, "delNode");
  if (isRoot() || everywhere) {
    eraseNodeInRoot(n);
    return;
  }
  // The edges are gathered beforehand because the iterator filters by membership, which each
  // removal changes. They go before the node so that its degree entry is still there to count
  // down.
  for (edge e : incidentEdges(n).toVector()) removeEdgeFromTree(e);
  removeNodeFromTree(n);
}

// A node listed twice throws at its second turn, since it is gone by then; the deletions before it
// stand.
void Graph::delNodes(const std::vector<node> &nodes, bool everywhere) {
  for (node n : nodes) delNode(n, everywhere);
}

void Graph::delEdges(const std::vector<edge> &edges, bool everywhere) {
  for (edge e : edges) delEdge(e, everywhere);
}

// --- Iteration -------------------------------------------------------------------------

Iterator<node> Graph::nodes() const { return Iterator<node>(&nodes_.items(), node()); }

Iterator<edge> Graph::edges() const { return Iterator<edge>(&edges_.items(), edge()); }

// Sub-graphs have no incidence lists of their own: they walk the root's and skip edges they don't
// hold. The cost therefore follows the degree in the root, not in the sub-graph.
Iterator<edge> Graph::incidentEdges(node n) const {
  requireNode(n, "incidentEdges");
  const auto *inc = &root_->nodeRecords_[n.id].incidence;
  if (isRoot()) return Iterator<edge>(inc, edge());
  return Iterator<edge>(inc, edge(), [this](const edge &e) { return contains(e); });
}

Iterator<edge> Graph::outEdges(node n) const {
  requireNode(n, "outEdges");
  const auto *inc = &root_->nodeRecords_[n.id].incidence;
  return Iterator<edge>(inc, edge(), [this, n](const edge &e) {
    // The root can skip the membership test because erased edges are taken out of the incidence
    // lists. A self-loop shows up in both outEdges() and inEdges().
    return root_->edgeRecords_[e.id].source == n && (isRoot() || contains(e));
  });
}

Iterator<edge> Graph::inEdges(node n) const {
  requireNode(n, "inEdges");
  const auto *inc = &root_->nodeRecords_[n.id].incidence;
  return Iterator<edge>(inc, edge(), [this, n](const edge &e) {
    return root_->edgeRecords_[e.id].target == n && (isRoot() || contains(e));
  });
}

Iterator<Graph *> Graph::subGraphs() const {
  // The iterator gets its own list of pointers, so adding or removing sub-graphs doesn't disturb
  // the walk, though a pointer to a removed one is dead.
  std::vector<Graph *> out;
  out.reserve(children_.size());
  for (const auto &c : children_) out.push_back(c.get());
  return Iterator<Graph *>(std::move(out));
}

// --- Structure -------------------------------------------------------------------------

node Graph::source(edge e) const {
  requireEdge(e, "source");
  return root_->edgeRecords_[e.id].source;
}

node Graph::target(edge e) const {
  requireEdge(e, "target");
  return root_->edgeRecords_[e.id].target;
}

std::pair<node, node> Graph::ends(edge e) const {
  requireEdge(e, "ends");
  const EdgeRecord &r = root_->edgeRecords_[e.id];
  return {r.source, r.target};
}

// For a self-loop the answer is the node itself. An edge outside this graph throws in ends().
node Graph::opposite(edge e, node n) const {
  const auto [s, t] = ends(e);
  if (n == s) return t;
  if (n == t) return s;
  fail("opposite: node " + std::to_string(n.id) + " is not an end of edge " + std::to_string(e.id));
}

unsigned Graph::degree(node n) const {
  requireNode(n, "degree");
  if (isRoot()) return static_cast<unsigned>(nodeRecords_[n.id].incidence.size());
  // The pointer can't be null here, as attachNode() gives each node of a sub-graph its entry.
  return subDegrees(n)->total;
}

unsigned Graph::inDegree(node n) const {
  requireNode(n, "inDegree");
  if (isRoot()) return nodeRecords_[n.id].inDegree;
  return subDegrees(n)->in;
}

unsigned Graph::outDegree(node n) const {
  requireNode(n, "outDegree");
  if (isRoot()) return nodeRecords_[n.id].outDegree;
  return subDegrees(n)->out;
}

// Returns an invalid edge, rather than throwing, when a node is absent or no edge matches. Among
// parallel edges the one with the lowest id held here wins, because incidence lists stay in order
// of creation.
edge Graph::findEdge(node a, node b, bool undirected) const {
  if (!contains(a) || !contains(b)) return edge();
  const auto &ia = root_->nodeRecords_[a.id].incidence;
  const auto &ib = root_->nodeRecords_[b.id].incidence;
  // An edge between the two nodes is in both lists, so scanning the shorter one is enough.
  const bool fromA = ia.size() <= ib.size();
  for (edge e : fromA ? ia : ib) {
    if (!isRoot() && !contains(e)) continue;
    const EdgeRecord &r = root_->edgeRecords_[e.id];
    if ((r.source == a && r.target == b) || (undirected && r.source == b && r.target == a)) return e;
  }
  return edge();
}

// --- Hierarchy -------------------------------------------------------------------------

Graph *Graph::addSubGraph(const std::string &name) {
  children_.push_back(std::unique_ptr<Graph>(new Graph(this)));
  Graph *sub = children_.back().get();
  sub->setAttribute<std::string>("name", name);
  return sub;
}

Graph *Graph::addFullSubGraph(const std::string &name) {
  Graph *sub = addSubGraph(name);
  // Nodes and edges are held here already, so attaching them to the child doesn't reach back and
  // change the lists being walked.
  for (node n : nodes_.items())
    if (n.isValid()) sub->attachNode(n);
  for (edge e : edges_.items())
    if (e.isValid()) sub->attachEdge(e);
  return sub;
}

// Destroys the sub-graph with all its descendants and their properties; the nodes and edges stay
// in this graph.
void Graph::removeSubGraph(Graph *sub) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [sub](const std::unique_ptr<Graph> &c) { return c.get() == sub; });
  if (it == children_.end()) fail("removeSubGraph: not a direct sub-graph");
  children_.erase(it);
}

// Destroys only the given sub-graph and hands its children to this graph. Their elements are all
// held here too, so membership stays hereditary, but they no longer inherit the properties of the
// graph that went.
void Graph::detachSubGraph(Graph *sub) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [sub](const std::unique_ptr<Graph> &c) { return c.get() == sub; });
  if (it == children_.end()) fail("detachSubGraph: not a direct sub-graph");
  // Ownership is taken out first, since erasing the slot would otherwise destroy the grandchildren
  // with it.
  std::unique_ptr<Graph> owned = std::move(*it);
  children_.erase(it);
  for (auto &grandChild : owned->children_) {
    grandChild->parent_ = this;
    children_.push_back(std::move(grandChild));
  }
  owned->children_.clear();
}

// A graph counts as its own descendant; a null pointer gives false.
bool Graph::isDescendantGraph(const Graph *g) const {
  for (const Graph *p = g; p != nullptr; p = p->parent_)
    if (p == this) return true;
  return false;
}

std::string Graph::getName() const {
  std::string name;
  getAttribute("name", name);
  return name;
}

// --- Properties ------------------------------------------------------------------------

PropertyInterface *Graph::propertyByName(const std::string &name) const {
  for (const Graph *g = this; g != nullptr; g = g->parent_) {
    auto it = g->properties_.find(name);
    if (it != g->properties_.end()) return it->second.get();
  }
  return nullptr;
}

PropertyInterface *Graph::addLocalProperty(const std::string &name,
                                           std::unique_ptr<PropertyInterface> property) {
  auto &slot = properties_[name];
  // An existing local property of that name is destroyed, so pointers to it become invalid.
  slot = std::move(property);
  return slot.get();
}

void Graph::delLocalProperty(const std::string &name) { properties_.erase(name); }

std::vector<std::string> Graph::localPropertyNames() const {
  std::vector<std::string> out;
  for (const auto &kv : properties_) out.push_back(kv.first);
  return out;
}

std::vector<std::string> Graph::propertyNames() const {
  std::vector<std::string> out;
  for (const Graph *g = this; g != nullptr; g = g->parent_)
    for (const auto &kv : g->properties_) out.push_back(kv.first);
  std::sort(out.begin(), out.end());
  // unique() drops only neighbouring repeats, so the sort must come first; a name used at several
  // levels is then listed once.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

} // namespace grv
