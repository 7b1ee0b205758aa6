#pragma once

#include <string>

class OrvaneData;

/// Makes every place where elements of the drawing touch a node of the working graph that
/// all of them share, so that they move together and touch in the same way for the whole
/// run. Touches are found exactly on the float positions, among the original nodes and
/// the chains of the edges that may not be crossed:
/// - dummy nodes at the position of another node become that node: bends shared by
///   several edges, and bends on a node, become one node through which every chain
///   passes (an original node is kept over a dummy node; two original nodes at one
///   position stay two);
/// - a segment with a node inside it is cut there, the node joining its chain: a node or
///   a bend on an edge, the ends of collinear overlaps, T-junctions;
/// - where three or more segments cross at one point, a new dummy node there (the exact
///   crossing rounded to float, as the planarisation gives it) joins all their chains.
/// Before all that, a bend at the position of its neighbour along the chain is dropped.
/// Segments that lie on each other then join the same two nodes, and a needle (a chain
/// that goes out and back along itself) stays one. Proper crossings of two segments are
/// left alone: the movement limits keep them. A drawing without touches is not changed.
///
/// Runs once, on the segmented graph just built, before the boundary edges are computed;
/// the chains of the edges concerned then list shared or original nodes among their
/// `dummyNodes`, and their bends in the result keep passing through those nodes.
/// `planarisation` names the host algorithm that finds the crossings; when it fails,
/// nothing is joined at crossings (the boundary edges then report the failure).
void joinTouchingElements(OrvaneData &data, const std::string &planarisation);
