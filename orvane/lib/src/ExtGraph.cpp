#include <orvane/ExtGraph.h>

#include <grevel/Iterator.h>
#include <grevel/Property.h>

#include <algorithm>
#include <cstdint>

using grv::edge;
using grv::Graph;
using grv::node;

namespace {

// Assigns `source`'s property to `destination`'s when both are of class P; a destination
// that sees a property of that name of another class receives nothing.
template <typename P>
void assignProperty(Graph *source, Graph *destination, const std::string &sourceName,
                    const std::string &destinationName) {
  P *from = source->getProperty<P>(sourceName);
  P *to = destination->getProperty<P>(destinationName);
  if (from != nullptr && to != nullptr) *to = *from;
}

// Like `assignProperty`, but into a property local to `destination`, so that a name
// also used by an ancestor leaves the ancestor's values alone.
template <typename P>
void assignLocalProperty(Graph *source, Graph *destination, const std::string &name) {
  P *from = source->getProperty<P>(name);
  P *to = destination->getLocalProperty<P>(name);
  if (from != nullptr && to != nullptr) *to = *from;
}

// Calls `copy.template operator()<P>()` with the property class whose type name is
// `typeName`; returns false for a type name outside the copyable ones.
template <typename Copy> bool withPropertyClass(const std::string &typeName, Copy &&copy) {
  if (typeName == "int")
    copy.template operator()<grv::IntegerProperty>();
  else if (typeName == "double")
    copy.template operator()<grv::DoubleProperty>();
  else if (typeName == "string")
    copy.template operator()<grv::StringProperty>();
  else if (typeName == "boolean")
    copy.template operator()<grv::BooleanProperty>();
  else if (typeName == "layout")
    copy.template operator()<grv::LayoutProperty>();
  else if (typeName == "color")
    copy.template operator()<grv::ColorProperty>();
  else if (typeName == "size")
    copy.template operator()<grv::SizeProperty>();
  else
    return false;
  return true;
}

std::string nameOf(const Graph *graph) {
  std::string name;
  graph->getAttribute("name", name);
  return name;
}

void addElementsOf(const Graph *from, Graph *to) {
  for (node n : from->nodes())
    to->addNode(n);
  for (edge e : from->edges())
    to->addEdge(e);
}

// Copies the local properties of `sub` into `copy` as local properties of the copy.
void cloneLocalProperties(Graph *sub, Graph *copy) {
  for (const std::string &name : sub->localPropertyNames()) {
    const grv::PropertyInterface *property = sub->propertyByName(name);
    if (property == nullptr) continue;
    withPropertyClass(property->typeName(),
                      [&]<typename P>() { assignLocalProperty<P>(sub, copy, name); });
  }
}

} // namespace

namespace ExtGraph {

std::unique_ptr<Graph> cloneGraph(Graph *source) {
  std::unique_ptr<Graph> clone = grv::newGraph();
  if (source->empty()) return clone;

  // A fresh root graph numbers its elements 0, 1, 2, ... in order of creation, so one
  // element per id up to the largest, less those the source lacks, gives the same ids.
  std::uint32_t maxNode = 0;
  for (node n : source->nodes())
    maxNode = std::max(maxNode, n.id);
  std::vector<node> missingNodes;
  for (std::uint64_t id = 0; id <= maxNode; ++id) {
    const node n = clone->addNode();
    if (!source->contains(n)) missingNodes.push_back(n);
  }
  clone->delNodes(missingNodes);

  if (source->edgeCount() != 0) {
    std::uint32_t maxEdge = 0;
    for (edge e : source->edges())
      maxEdge = std::max(maxEdge, e.id);
    std::vector<edge> placeholders;
    const node anchor = clone->oneNode();
    for (std::uint64_t id = 0; id <= maxEdge; ++id) {
      const edge original(static_cast<std::uint32_t>(id));
      if (source->contains(original)) {
        const auto [s, t] = source->ends(original);
        clone->addEdge(s, t);
      } else {
        placeholders.push_back(clone->addEdge(anchor, anchor));
      }
    }
    clone->delEdges(placeholders);
  }

  cloneProperties(source, clone.get(), false);
  cloneSubGraphs(source, clone.get());
  return clone;
}

void cloneProperties(Graph *source, Graph *destination, bool localOnly) {
  const std::vector<std::string> names =
      localOnly ? source->localPropertyNames() : source->propertyNames();
  for (const std::string &name : names)
    cloneProperty(source, destination, name, "");
}

void cloneProperty(Graph *source, Graph *destination, std::string sourceName,
                   std::string destinationName) {
  if (destinationName.empty()) destinationName = sourceName;
  const grv::PropertyInterface *property = source->propertyByName(sourceName);
  if (property == nullptr) return;
  withPropertyClass(property->typeName(), [&]<typename P>() {
    assignProperty<P>(source, destination, sourceName, destinationName);
  });
}

void cloneSubGraphs(Graph *source, Graph *destination) {
  for (Graph *sub : source->subGraphs())
    cloneSubGraph(sub, destination, "");
}

Graph *cloneSubGraph(Graph *sub, Graph *parent, std::string name) {
  if (name.empty()) name = nameOf(sub);
  Graph *copy = parent->addSubGraph(name);
  addElementsOf(sub, copy);
  // The sub-graph's own properties become the copy's own: assigning one into a property
  // the copy inherits would overwrite the values of the copy's ancestor.
  cloneLocalProperties(sub, copy);
  cloneSubGraphs(sub, copy);
  return copy;
}

Graph *getSubGraph(Graph *graph, std::string name) {
  for (Graph *sub : graph->subGraphs())
    if (nameOf(sub) == name) return sub;
  return nullptr;
}

Graph *lowerGraphLevel(Graph *graph, std::string name) {
  Graph *level = graph->addFullSubGraph(name);
  // A snapshot, since the loop detaches the sub-graphs it walks.
  for (Graph *sub : grv::StableIterator<Graph *>(graph->subGraphs())) {
    if (sub == level) continue;
    addElementsOf(sub, level->addSubGraph(nameOf(sub)));
    graph->detachSubGraph(sub);
  }
  return level;
}

edge getOtherEdge(const Graph *graph, node n, edge e) {
  if (graph->degree(n) != 2) return edge();
  edge other;
  for (edge candidate : graph->incidentEdges(n))
    if (candidate != e) other = candidate;
  return other;
}

edge getOutEdge(const Graph *graph, node n) {
  if (graph->outDegree(n) != 1) return edge();
  return graph->outEdges(n).next();
}

node getOutNode(const Graph *graph, node n) {
  const edge e = getOutEdge(graph, n);
  return e.isValid() ? graph->target(e) : node();
}

edge getInEdge(const Graph *graph, node n) {
  if (graph->inDegree(n) != 1) return edge();
  return graph->inEdges(n).next();
}

node getInNode(const Graph *graph, node n) {
  const edge e = getInEdge(graph, n);
  return e.isValid() ? graph->source(e) : node();
}

edge getSharedEdge(const Graph *graph, node a, node b) { return graph->findEdge(a, b, true); }

bool areNodesAdjacent(const Graph *graph, node a, node b) {
  return graph->findEdge(a, b, true).isValid();
}

node getSharedNode(const Graph *graph, edge e1, edge e2) {
  const auto [s1, t1] = graph->ends(e1);
  const auto [s2, t2] = graph->ends(e2);
  if (s1 == s2 || s1 == t2) return s1;
  if (t1 == s2 || t1 == t2) return t1;
  return node();
}

bool areEdgesAdjacent(const Graph *graph, edge e1, edge e2) {
  return getSharedNode(graph, e1, e2).isValid();
}

bool isEdgeInNonBranchingPath(const Graph *graph, edge e, std::vector<node> &nodes,
                              std::vector<edge> &edges, bool directed) {
  // Backward from the source of e to the start of the chain. Meeting e's target means
  // the walk went around a cycle of degree-2 nodes.
  const node end = graph->target(e);
  node u = graph->source(e);
  edge current = e;
  while (graph->degree(u) == 2) {
    if (directed && graph->inDegree(u) != 1) break;
    if (u == end) break;
    current = getOtherEdge(graph, u, current);
    u = graph->opposite(current, u);
  }

  const node start = u;
  nodes.push_back(start);
  edges.push_back(current);
  node v = graph->opposite(current, start);
  nodes.push_back(v);

  // Forward to the other end; coming back to the start closes a cycle.
  while (graph->degree(v) == 2) {
    if (directed && graph->outDegree(v) != 1) break;
    if (v == start) break;
    current = getOtherEdge(graph, v, current);
    v = graph->opposite(current, v);
    edges.push_back(current);
    nodes.push_back(v);
  }

  // Counted over the whole vector, as callers pass it empty.
  return edges.size() > 1;
}

} // namespace ExtGraph
