#pragma once

#include <grevel/Elements.h>
#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <vector>

class OrvaneData;

/// Makes every place where elements of the drawing touch a node of the working graph that
/// all of them share, so that they move together and touch in the same way for the whole
/// run. Touches are found exactly on the float positions, among the original nodes and
/// the chains of the edges that may not be crossed:
/// - a bend at the position of its neighbour along the chain is dropped first (it is no
///   bend);
/// - dummy nodes at the position of another node become that node: bends shared by
///   several edges, and bends on a node, become one node through which every chain
///   passes (an original node is kept over a dummy node; two original nodes at one
///   position stay two);
/// - a segment with a node inside it is cut there, the node joining its chain: a node or
///   a bend on an edge, the ends of collinear overlaps, T-junctions.
/// Segments that lie on each other then join the same two nodes, and a needle (a chain
/// that goes out and back along itself) stays one. Crossings are left to the boundary
/// edges (see `joinAtCrossings`). A drawing without touches is not changed.
///
/// Runs once, on the segmented graph just built, before the boundary edges are computed;
/// the chains of the edges concerned then list shared or original nodes among their
/// `dummyNodes`, and their bends in the result keep passing through those nodes.
void joinTouchingElements(OrvaneData &data);

/// A point where segments of three or more distinct lines cross (segments lying on each
/// other count as one line), as the planarisation found it: its position, the crossing
/// rounded to float, and the segments through it.
struct MultipleCrossing {
  grv::Vector at;
  std::vector<grv::edge> segments;
};

/// The multiple crossings of the segmented graph, read from `planarised` (its planarised
/// drawing, placed by `positions`) and the planarisation's map from its elements to those
/// of the segmented graph: -1 for the crossing nodes it added, and for every edge the
/// segment it is a piece of.
std::vector<MultipleCrossing> findMultipleCrossings(const OrvaneData &data,
                                                    const grv::Graph &planarised,
                                                    const grv::LayoutProperty &positions,
                                                    const grv::IntegerProperty &originalElements);

/// Puts a new dummy node at each crossing and cuts every segment through it there, so that
/// the edges keep meeting at one point: apart, they would enclose new small faces.
void joinAtCrossings(OrvaneData &data, const std::vector<MultipleCrossing> &crossings);
