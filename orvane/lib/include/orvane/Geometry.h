#pragma once

#include <grevel/Elements.h>
#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/Vector.h>

#include <cmath>
#include <utility>
#include <vector>

/// Numeric helpers that do not depend on a dimension.
namespace GeomXD {

/// Tolerance of `areEqual`, and of the plane geometry's tests on distances and
/// determinants.
inline constexpr double epsilon = 0.01;

/// True when `a` and `b` differ by strictly less than `epsilon`: a difference of exactly
/// `epsilon` is not equal, and a NaN equals nothing.
bool areEqual(double a, double b);

/// An angle in radians, in degrees.
double toDegree(double radians);
/// An angle in degrees, in radians.
double toRadiants(double degrees);

} // namespace GeomXD

/// Geometry in the x-y plane on the host's vectors and on drawn graphs.
///
/// The z component is ignored unless a function says otherwise. Coordinates are floats:
/// differences of coordinates are taken in float and widened to double where they are
/// squared or divided; lengths are planar, sqrt(dx^2 + dy^2), in double. An edge stands
/// for the straight segment between its ends (`ends(e)`, source first); its bends are
/// only used by `edgeLength`.
namespace Geom2D {

// --- Vectors and angles ------------------------------------------------------------

/// Planar length of `v`.
double module(const grv::Vector &v);
/// Planar dot product, computed in float and widened.
double dotProduct(const grv::Vector &a, const grv::Vector &b);
/// Planar length of the drawn polyline of `e`: source, bends in order, target.
double edgeLength(grv::edge e, const grv::Graph *graph, const grv::LayoutProperty *layout);

/// Direction of `v` in radians counter-clockwise from the positive x axis, in [0, 2pi);
/// -1 for the zero vector. A direction a hair below the positive x axis (atan(y/x) + 2pi
/// rounding to 2pi) gives exactly 2pi, so callers reduce sectors modulo their count.
double calculateAngle(const grv::Vector &v);
/// `calculateAngle` of `v` and of `-v`, bit for bit (a NaN's sign aside), from one
/// arctangent: -y / -x is exactly y / x, so the two differ only in the turn added to it.
std::pair<double, double> calculateAngles(const grv::Vector &v);

/// Sector of `angle` among `n` equal sectors numbered counter-clockwise from 0: a
/// direction on a border belongs to the higher sector. 2pi gives `n`; the angle -1 of the
/// zero vector gives a negative sector, and so does a NaN angle.
int getSector(double angle, unsigned int n);
/// Sector of the direction of `v` (see `calculateAngle`).
int getSector(const grv::Vector &v, unsigned int n);
/// `getSector(v, 8)` modulo 8, found by comparing the coordinates, where the direction
/// lies clear of every border of the eight sectors (the tangent of its angle to the
/// nearest axis between a millionth and one less a millionth, or between one more a
/// millionth and a million); -1 elsewhere: near a border, on an axis, for the zero vector
/// and for coordinates that are not finite, where only the angle tells. In line: the limit
/// step asks it for every direction it bounds.
inline int getClearSectorOfEight(const grv::Vector &v) {
  // Why comparisons give `getSector`'s answer, to the sector. With r = |y| / |x| (the
  // coordinates widened to double, so that tiny and huge floats neither underflow nor
  // overflow here), a direction that passes the tests has finite, non-zero coordinates and
  // r in (1e-6, 1 - 1e-6) or (1 + 1e-6, 1e6): its true angle lies at least 4.9e-7 from
  // every multiple of pi/4 (atan has slope 1 at 0, 1/2 at 1, and pi/2 - atan r < 1/r). The
  // angle `calculateAngle` returns is atan(y / x) plus 0, pi or 2pi: the quotient's
  // rounding moves the arctangent by at most 2^-54, the arctangent is within an ulp, the
  // constants differ from pi and 2pi by less than 2^-50, and the sum rounds within 2^-51;
  // `getSector`'s quotient by the rounded sector width then rounds once more. All that
  // moves the angle, in sectors, by less than 1e-14, far less than the 6e-7 sectors that
  // separate it from a border, so the floor is the sector of the true angle, which the
  // signs of x and y (the quarter) and whether r is above 1 (the half of it) name. On the
  // x > 0, y < 0 side the angle has 2pi added and lies below 2pi by more than the margin:
  // sectors 6 and 7 only, never 8.
  const double x = v.x, y = v.y;
  const double ax = std::abs(x), ay = std::abs(y);
  // Written so that NaN and infinite coordinates, and zero ones, fail both; without
  // branches, as directions come in no pattern.
  const bool shallow = (ay > 1e-6 * ax) & (ay < 0.999999 * ax);
  const bool steep = (ay > 1.000001 * ax) & (ay < 1e6 * ax);
  // Counter-clockwise from the positive x axis: sectors 0-1 where x and y are positive,
  // 2-3 where only y is, 4-5 where neither is, 6-7 where only x is. Where the signs agree
  // the steep half comes second, where they differ first.
  const bool sameSigns = (x > 0) == (y > 0);
  const int sector = (y > 0 ? 0 : 4) + (sameSigns ? 0 : 2) + (sameSigns == steep ? 1 : 0);
  return (shallow | steep) ? sector : -1;
}

/// Unit vector perpendicular to the bisector of the corner a-v-b.
grv::Vector getTangent(const grv::Vector &a, const grv::Vector &v, const grv::Vector &b);
/// `getTangent` of the corner at `n` between `e1` and `e2`, from the ends' positions.
grv::Vector getTangent(grv::edge e1, grv::node n, grv::edge e2, const grv::Graph *graph,
                       const grv::LayoutProperty *layout);

// --- Lines and segments ------------------------------------------------------------

/// Foot of the perpendicular from `p` on the line through `a` and `b`; `a` when the two
/// coincide. Its z follows the line's slope in z, not `p`'s z.
grv::Vector getPointOnLineProjection(const grv::Vector &p, const grv::Vector &a,
                                     const grv::Vector &b);
grv::Vector getPointOnLineProjection(const grv::Vector &p, grv::edge e, const grv::Graph *graph,
                                     const grv::LayoutProperty *layout);
grv::Vector getPointOnLineProjection(grv::node n, grv::edge e, const grv::Graph *graph,
                                     const grv::LayoutProperty *layout);

/// Planar distance of `p` from the line through `a` and `b` (from `a` when they coincide).
double getPointToLineDistance(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b);
double getPointToLineDistance(const grv::Vector &p, grv::edge e, const grv::Graph *graph,
                              const grv::LayoutProperty *layout);
double getPointToLineDistance(grv::node n, grv::edge e, const grv::Graph *graph,
                              const grv::LayoutProperty *layout);

/// Intersection of the line through a1, a2 with the line through b1, b2, into x and y of
/// `out`. False, with `out` untouched, when the lines count as parallel: the determinant
/// lies strictly within `GeomXD::epsilon` of 0. The threshold is absolute, so short
/// lines are taken as parallel far more readily than long ones.
bool getLineLineIntersection(grv::Vector &out, const grv::Vector &a1, const grv::Vector &a2,
                             const grv::Vector &b1, const grv::Vector &b2);
bool getLineLineIntersection(grv::Vector &out, grv::edge e1, grv::edge e2, const grv::Graph *graph,
                             const grv::LayoutProperty *layout);

/// True when the segments a1-a2 and b1-b2 cross at a point strictly inside both: a point
/// on an end of either segment (within the host's `Vector` tolerance) gives false.
/// Unless the lines are parallel, `out` receives the lines' intersection whatever the
/// result.
bool getSegmSegmIntersection(grv::Vector &out, const grv::Vector &a1, const grv::Vector &a2,
                             const grv::Vector &b1, const grv::Vector &b2);
bool getSegmSegmIntersection(grv::Vector &out, grv::edge e1, grv::edge e2, const grv::Graph *graph,
                             const grv::LayoutProperty *layout);

/// True when `p` lies strictly within `GeomXD::epsilon` of the line through `a` and `b`.
bool isPointInLine(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b);
/// A null `layout` reads the graph's "viewLayout" (created when the graph has none).
bool isPointInLine(const grv::Vector &p, grv::edge e, grv::Graph *graph,
                   const grv::LayoutProperty *layout);
bool isPointInLine(grv::node n, grv::edge e, const grv::Graph *graph,
                   const grv::LayoutProperty *layout);

/// True when `p` lies on the line through `a` and `b` (see `isPointInLine`) and between
/// them, both ends included.
bool isPointInSegment(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b);
bool isPointInSegment(const grv::Vector &p, grv::edge e, const grv::Graph *graph,
                      const grv::LayoutProperty *layout);
bool isPointInSegment(grv::node n, grv::edge e, const grv::Graph *graph,
                      const grv::LayoutProperty *layout);

/// The foot of the perpendicular from `p` on the segment from `a` to `b`, into `foot`, and
/// whether it lies in the segment: `getPointOnLineProjection(p, a, b)` and
/// `isPointInSegment` of that foot, the same values and the same decision, with the line's
/// direction worked out once. `foot` is none of the inputs.
bool projectOnSegment(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b,
                      grv::Vector &foot);

// --- Exact predicates --------------------------------------------------------------

/// The side of `c` from the line through `a` and `b`, exactly on the float coordinates
/// (x and y): 1 to the left, -1 to the right, 0 on the line or when `a` and `b` coincide.
int orientation(const grv::Vector &a, const grv::Vector &b, const grv::Vector &c);

/// True when `p` lies on the closed segment from `a` to `b`, exactly.
bool isOnSegmentExactly(const grv::Vector &p, const grv::Vector &a, const grv::Vector &b);

// --- Polygons ----------------------------------------------------------------------

/// Where a point lies with respect to a polygon.
enum class PolygonSide { Outside, Inside, Border };

/// Where `p` lies with respect to the polygon (closed implicitly), exactly on the float
/// coordinates: on its border (a vertex or a point of an edge), or inside or outside by
/// the parity of the edges that a ray from `p` crosses, an edge counting when its ends lie
/// on different sides of the ray's line, an end on the line counting as above it. A walk
/// that passes an edge twice, as a face walk does along a tree, counts it twice. An empty
/// polygon holds nothing.
PolygonSide locateInPolygon(const grv::Vector &p, const std::vector<grv::Vector> &polygon);
PolygonSide locateInPolygon(const grv::Vector &p, const std::vector<grv::node> &polygon,
                            const grv::LayoutProperty *layout);

/// True when `p` lies inside the polygon (closed implicitly), not on its border:
/// `locateInPolygon` is `Inside`. Exact, so a point whose ray passes through a vertex is
/// still found; an empty polygon holds nothing.
bool isPointInPolygon(const grv::Vector &p, const std::vector<grv::Vector> &polygon);
bool isPointInPolygon(const grv::Vector &p, const std::vector<grv::node> &polygon,
                      const grv::LayoutProperty *layout);
bool isPointInPolygon(grv::node n, const std::vector<grv::node> &polygon,
                      const grv::LayoutProperty *layout);

/// Area of the polygon (closed implicitly), never negative, whatever its orientation.
double getPolygonArea(const std::vector<grv::Vector> &polygon);
double getPolygonArea(const std::vector<grv::node> &polygon, const grv::LayoutProperty *layout);

// --- Gaps between sized nodes and segments -----------------------------------------

/// Distance of the centres of `a` and `b`, less half the larger side of each when
/// `sizes` is given: negative when the nodes overlap.
double getNodeNodeDist(grv::node a, grv::node b, const grv::LayoutProperty *layout,
                       const grv::SizeProperty *sizes);
/// Distance of `n` from the segment `e`, less half of `n`'s larger side when `sizes` is
/// given. 0 when `n` is an end of `e`; the largest double when the perpendicular foot
/// falls outside the segment, which is then not measured.
double getNodeEdgeDist(const grv::Graph *graph, grv::node n, grv::edge e,
                       const grv::LayoutProperty *layout, const grv::SizeProperty *sizes);

/// Smallest `getNodeNodeDist` over all pairs of nodes; the largest double when there is
/// no pair. NaN gaps are ignored.
double getMinNodeNodeDist(const grv::Graph *graph, const grv::LayoutProperty *layout,
                          const grv::SizeProperty *sizes);
/// Smallest `getNodeEdgeDist` over every node and every edge not ending at it; the
/// largest double when there is none. NaN gaps are ignored.
double getMinNodeEdgeDist(const grv::Graph *graph, const grv::LayoutProperty *layout,
                          const grv::SizeProperty *sizes);

} // namespace Geom2D
