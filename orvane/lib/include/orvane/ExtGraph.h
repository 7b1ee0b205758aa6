#pragma once

#include <grevel/Elements.h>
#include <grevel/Graph.h>

#include <memory>
#include <string>
#include <vector>

/// Stateless functions over the host's graphs: copies that keep element ids, work on the
/// sub-graph hierarchy, and small adjacency queries. "None" answers are the invalid
/// node or edge.
namespace ExtGraph {

// --- Copies and hierarchy ----------------------------------------------------------

/// A new, independent root graph whose nodes and edges carry exactly the ids of
/// `source`'s (an edge joining the same source and target ids), with every property
/// `source` sees, local or inherited, as a local property, and a copy of its sub-graph
/// hierarchy. A graph without nodes gives an empty graph. Costs follow the largest ids.
std::unique_ptr<grv::Graph> cloneGraph(grv::Graph *source);

/// Copies each property of `source` (its local ones only, or also the inherited ones)
/// into `destination` under the same name, through `cloneProperty`.
void cloneProperties(grv::Graph *source, grv::Graph *destination, bool localOnly);

/// Assigns the property `sourceName` of `source` (local or inherited) to the property
/// `destinationName` (empty: the same name) that `destination` sees, creating a local
/// one when it sees none. Properties of an unknown type, and destinations of another
/// type, are skipped.
void cloneProperty(grv::Graph *source, grv::Graph *destination, std::string sourceName,
                   std::string destinationName);

/// Copies every direct sub-graph of `source`, recursively, under `destination`, which must
/// hold their elements under the same ids.
void cloneSubGraphs(grv::Graph *source, grv::Graph *destination);

/// Adds to `parent` a copy of `sub` named `name` (empty: `sub`'s own name) with the same
/// nodes and edges, `sub`'s local properties as its own local properties, and copies of
/// `sub`'s sub-graphs. The copy belongs to `parent`.
grv::Graph *cloneSubGraph(grv::Graph *sub, grv::Graph *parent, std::string name);

/// The first direct sub-graph named exactly `name`, or null; deeper levels are not
/// searched. A sub-graph without a name counts as named "".
grv::Graph *getSubGraph(grv::Graph *graph, std::string name);

/// Inserts a level named `name`, holding every element of `graph`, between `graph` and
/// its sub-graphs. The former sub-graphs are rebuilt under it by name, nodes and edges
/// (without their properties) and removed from `graph`. Returns the new level.
grv::Graph *lowerGraphLevel(grv::Graph *graph, std::string name);

// --- Adjacency queries -------------------------------------------------------------

/// At a node of degree 2, its edge other than `e`; otherwise the invalid edge.
grv::edge getOtherEdge(const grv::Graph *graph, grv::node n, grv::edge e);
/// The single outgoing edge of `n`, or the invalid edge.
grv::edge getOutEdge(const grv::Graph *graph, grv::node n);
/// The target of the single outgoing edge of `n`, or the invalid node.
grv::node getOutNode(const grv::Graph *graph, grv::node n);
/// The single incoming edge of `n`, or the invalid edge.
grv::edge getInEdge(const grv::Graph *graph, grv::node n);
/// The source of the single incoming edge of `n`, or the invalid node.
grv::node getInNode(const grv::Graph *graph, grv::node n);

/// An edge joining `a` and `b`, by the host's `findEdge(a, b, true)`, or the invalid edge.
grv::edge getSharedEdge(const grv::Graph *graph, grv::node a, grv::node b);
/// True when `getSharedEdge` finds an edge.
bool areNodesAdjacent(const grv::Graph *graph, grv::node a, grv::node b);

/// The end shared by `e1` and `e2`, or the invalid node; for two edges with both ends in
/// common, the source of `e1`.
grv::node getSharedNode(const grv::Graph *graph, grv::edge e1, grv::edge e2);
/// True when `e1` and `e2` share an end.
bool areEdgesAdjacent(const grv::Graph *graph, grv::edge e1, grv::edge e2);

/// Appends to `nodes` and `edges` the longest chain through `e` whose inner nodes have
/// degree 2 (with `directed`, also one incoming and one outgoing edge each), in order
/// from one end to the other; `nodes` receives one node more than `edges`, and for a
/// closed cycle its last node repeats its first. Returns true when `edges` then holds
/// more than one edge, so callers pass both vectors empty.
bool isEdgeInNonBranchingPath(const grv::Graph *graph, grv::edge e, std::vector<grv::node> &nodes,
                              std::vector<grv::edge> &edges, bool directed);

} // namespace ExtGraph
