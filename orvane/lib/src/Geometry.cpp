#include <orvane/Geometry.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// Every formula here fixes where it rounds: coordinate differences in float, lengths and
// determinants in double. The target is compiled without floating-point contraction so
// that no fused multiply-add changes those roundings, and results stay the same bit for
// bit on every machine.

using grv::Vector;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;
constexpr double threeHalvesPi = 4.71238898038469;
constexpr double twoPi = 6.283185307179586;
// Stands for "no distance": a perpendicular foot outside a segment, or no pair at all.
constexpr double noDistance = std::numeric_limits<double>::max();
constexpr double pointTolerance = static_cast<double>(Vector::tolerance);

// Planar length of b - a: the differences in float, squared and summed in double.
double planarDistance(const Vector &a, const Vector &b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

bool withinTolerance(float a, float b) {
  return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= pointTolerance;
}

// The points coincide in all three components, within the host's vector tolerance.
bool coincide(const Vector &a, const Vector &b) {
  return withinTolerance(a.x, b.x) && withinTolerance(a.y, b.y) && withinTolerance(a.z, b.z);
}

// The points coincide in the plane; used where one of them carries no meaningful z.
bool coincideInPlane(const Vector &a, const Vector &b) {
  return withinTolerance(a.x, b.x) && withinTolerance(a.y, b.y);
}

// For a point p of the line through a and b: p lies between a and b, ends included.
// |2p - a - b| is the difference of |p - a| and |p - b| inside the segment and their sum
// outside it, so it exceeds the larger of the two exactly when p is outside.
bool isBetween(const Vector &p, const Vector &a, const Vector &b) {
  const double fartherEnd = std::max(Geom2D::module(p - a), Geom2D::module(p - b));
  return fartherEnd >= Geom2D::module((p + (p - a)) - b);
}

// For a point p of the line through a and b: p lies between a and b and on neither end.
bool isStrictlyBetween(const Vector &p, const Vector &a, const Vector &b) {
  return !coincideInPlane(p, a) && !coincideInPlane(p, b) && isBetween(p, a, b);
}

// Half the larger side of n, in float: the node's extent in every direction.
float halfExtent(const grv::SizeProperty *sizes, grv::node n) {
  const grv::Size &size = sizes->getNodeValue(n);
  return std::max(size.y, size.x) * 0.5f;
}

struct Segment {
  Vector a;
  Vector b;
};

Segment segmentOf(grv::edge e, const grv::Graph *graph, const grv::LayoutProperty *layout) {
  const auto [source, target] = graph->ends(e);
  return {layout->getNodeValue(source), layout->getNodeValue(target)};
}

std::vector<Vector> positionsOf(const std::vector<grv::node> &nodes,
                                const grv::LayoutProperty *layout) {
  std::vector<Vector> positions;
  positions.reserve(nodes.size());
  for (grv::node n : nodes)
    positions.push_back(layout->getNodeValue(n));
  return positions;
}

} // namespace

namespace GeomXD {

bool areEqual(double a, double b) { return b > a + (-epsilon) && a + epsilon > b; }

double toDegree(double radians) { return radians * 180.0 / pi; }

double toRadiants(double degrees) { return degrees * pi / 180.0; }

} // namespace GeomXD

namespace Geom2D {

double module(const Vector &v) {
  const double x = v.x;
  const double y = v.y;
  return std::sqrt(x * x + y * y);
}

double dotProduct(const Vector &a, const Vector &b) {
  const float sum = a.x * b.x + a.y * b.y;
  return sum;
}

double edgeLength(grv::edge e, const grv::Graph *graph, const grv::LayoutProperty *layout) {
  const auto [source, target] = graph->ends(e);
  double length = 0.0;
  Vector previous = layout->getNodeValue(source);
  for (const Vector &bend : layout->getEdgeValue(e)) {
    length += planarDistance(previous, bend);
    previous = bend;
  }
  return length + planarDistance(previous, layout->getNodeValue(target));
}

double calculateAngle(const Vector &v) {
  const double x = v.x;
  const double y = v.y;
  if (x > 0) {
    // A tiny negative y gives atan(y/x) + 2pi == 2pi exactly; callers reduce sectors
    // modulo their count, so it is kept rather than folded to 0 here.
    const double a = std::atan(y / x);
    return y < 0 ? a + twoPi : a;
  }
  if (x < 0) return std::atan(y / x) + pi;
  if (y > 0) return halfPi;
  if (y < 0) return threeHalvesPi;
  return -1.0;
}

std::pair<double, double> calculateAngles(const Vector &v) {
  const double x = v.x;
  const double y = v.y;
  // The reverse direction is (-x, -y): its quotient is the same, and its tests on the
  // signs of x and y are those of v's with the signs turned.
  if (x > 0) {
    const double a = std::atan(y / x);
    return {y < 0 ? a + twoPi : a, a + pi};
  }
  if (x < 0) {
    const double a = std::atan(y / x);
    return {a + pi, y > 0 ? a + twoPi : a};
  }
  if (y > 0) return {halfPi, threeHalvesPi};
  if (y < 0) return {threeHalvesPi, halfPi};
  return {-1.0, -1.0};
}

int getSector(double angle, unsigned int n) {
  const double width = twoPi / n;
  const double sector = std::floor(angle / width);
  // A NaN angle (from a vector with NaN or infinite components) has no direction, like
  // the zero vector; converting it to int would be undefined.
  if (std::isnan(sector)) return static_cast<int>(std::floor(-1.0 / width));
  return static_cast<int>(sector);
}

int getSector(const Vector &v, unsigned int n) { return getSector(calculateAngle(v), n); }

Vector getTangent(const Vector &a, const Vector &v, const Vector &b) {
  const double alpha = calculateAngle(a - v);
  const double beta = calculateAngle(b - v);
  // Written as "alpha > beta" so that a NaN falls to the "alpha <= beta" side.
  const double theta = alpha > beta ? (alpha + beta) * 0.5 + halfPi : (alpha + beta) * 0.5 - halfPi;
  return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta)), 0.f};
}

Vector getTangent(grv::edge e1, grv::node n, grv::edge e2, const grv::Graph *graph,
                  const grv::LayoutProperty *layout) {
  return getTangent(layout->getNodeValue(graph->opposite(e1, n)), layout->getNodeValue(n),
                    layout->getNodeValue(graph->opposite(e2, n)));
}

Vector getPointOnLineProjection(const Vector &p, const Vector &a, const Vector &b) {
  if (coincide(a, b)) return a;
  const Vector d = b - a;
  const auto length = static_cast<float>(module(d));
  // Ends that differ only in z span no line of the plane; dividing by 0 would give NaN.
  if (length == 0.f) return a;
  const Vector u(d.x / length, d.y / length, d.z / length);
  const float t = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
  return {a.x + u.x * t, a.y + u.y * t, a.z + u.z * t};
}

Vector getPointOnLineProjection(const Vector &p, grv::edge e, const grv::Graph *graph,
                                const grv::LayoutProperty *layout) {
  const Segment s = segmentOf(e, graph, layout);
  return getPointOnLineProjection(p, s.a, s.b);
}

Vector getPointOnLineProjection(grv::node n, grv::edge e, const grv::Graph *graph,
                                const grv::LayoutProperty *layout) {
  return getPointOnLineProjection(layout->getNodeValue(n), e, graph, layout);
}

double getPointToLineDistance(const Vector &p, const Vector &a, const Vector &b) {
  return planarDistance(p, getPointOnLineProjection(p, a, b));
}

double getPointToLineDistance(const Vector &p, grv::edge e, const grv::Graph *graph,
                              const grv::LayoutProperty *layout) {
  const Segment s = segmentOf(e, graph, layout);
  return getPointToLineDistance(p, s.a, s.b);
}

double getPointToLineDistance(grv::node n, grv::edge e, const grv::Graph *graph,
                              const grv::LayoutProperty *layout) {
  return getPointToLineDistance(layout->getNodeValue(n), e, graph, layout);
}

bool getLineLineIntersection(Vector &out, const Vector &a1, const Vector &a2, const Vector &b1,
                             const Vector &b2) {
  // Each line as A x + B y = C; the coefficients are float differences, widened.
  const double A1 = a2.y - a1.y;
  const double B1 = a1.x - a2.x;
  const double A2 = b2.y - b1.y;
  const double B2 = b1.x - b2.x;
  const double det = A1 * B2 - A2 * B1;
  // An absolute threshold: it scales with the product of the two lengths.
  if (GeomXD::areEqual(0.0, det)) return false;
  const double C1 = static_cast<double>(a1.x) * A1 + static_cast<double>(a1.y) * B1;
  const double C2 = static_cast<double>(b1.x) * A2 + static_cast<double>(b1.y) * B2;
  out.x = static_cast<float>((B2 * C1 - B1 * C2) / det);
  out.y = static_cast<float>((A1 * C2 - A2 * C1) / det);
  return true;
}

bool getLineLineIntersection(Vector &out, grv::edge e1, grv::edge e2, const grv::Graph *graph,
                             const grv::LayoutProperty *layout) {
  const Segment s1 = segmentOf(e1, graph, layout);
  const Segment s2 = segmentOf(e2, graph, layout);
  return getLineLineIntersection(out, s1.a, s1.b, s2.a, s2.b);
}

bool getSegmSegmIntersection(Vector &out, const Vector &a1, const Vector &a2, const Vector &b1,
                             const Vector &b2) {
  if (!getLineLineIntersection(out, a1, a2, b1, b2)) return false;
  // The point lies on both lines by construction, so only its place along each segment
  // is left to test. The ends are excluded within the vector tolerance, so that a point
  // computed a rounding error off a shared vertex counts for neither edge there.
  return isStrictlyBetween(out, a1, a2) && isStrictlyBetween(out, b1, b2);
}

bool getSegmSegmIntersection(Vector &out, grv::edge e1, grv::edge e2, const grv::Graph *graph,
                             const grv::LayoutProperty *layout) {
  const Segment s1 = segmentOf(e1, graph, layout);
  const Segment s2 = segmentOf(e2, graph, layout);
  return getSegmSegmIntersection(out, s1.a, s1.b, s2.a, s2.b);
}

bool isPointInLine(const Vector &p, const Vector &a, const Vector &b) {
  const double d = getPointToLineDistance(p, a, b);
  return d > -GeomXD::epsilon && d < GeomXD::epsilon;
}

bool isPointInLine(const Vector &p, grv::edge e, grv::Graph *graph,
                   const grv::LayoutProperty *layout) {
  if (layout == nullptr) layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
  // A "viewLayout" of another type places nothing.
  if (layout == nullptr) return false;
  const Segment s = segmentOf(e, graph, layout);
  return isPointInLine(p, s.a, s.b);
}

bool isPointInLine(grv::node n, grv::edge e, const grv::Graph *graph,
                   const grv::LayoutProperty *layout) {
  const Segment s = segmentOf(e, graph, layout);
  return isPointInLine(layout->getNodeValue(n), s.a, s.b);
}

bool isPointInSegment(const Vector &p, const Vector &a, const Vector &b) {
  return isPointInLine(p, a, b) && isBetween(p, a, b);
}

bool projectOnSegment(const Vector &p, const Vector &a, const Vector &b, Vector &foot) {
  // `module` squared; written out, as a call to the exported function is not inlined.
  const auto squared = [](const Vector &v) {
    const double x = v.x, y = v.y;
    return x * x + y * y;
  };
  const Vector d = b - a;
  const auto length = static_cast<float>(std::sqrt(squared(d)));
  // Coinciding ends, or ends that differ only in z: the projection is `a`.
  if (coincide(a, b) || length == 0.f) {
    foot = a;
    return isPointInSegment(a, a, b);
  }
  // As `getPointOnLineProjection`, whose unit vector `isPointInLine` takes again for the
  // foot: the same a and b give the same u.
  const Vector u(d.x / length, d.y / length, d.z / length);
  const float t = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
  foot = {a.x + u.x * t, a.y + u.y * t, a.z + u.z * t};
  const float back = (foot.x - a.x) * u.x + (foot.y - a.y) * u.y;
  const float offX = a.x + u.x * back - foot.x;
  const float offY = a.y + u.y * back - foot.y;
  // `isPointInLine`: the root of this sum lies below epsilon. A sum up to 0.99 epsilon
  // squared has its root below epsilon (the root rounds monotonically), so only a sum
  // beyond that, or a NaN, takes the root.
  const double offSquared = static_cast<double>(offX) * offX + static_cast<double>(offY) * offY;
  if (!(offSquared <= 0.99 * GeomXD::epsilon * GeomXD::epsilon)) {
    const double off = std::sqrt(offSquared);
    if (!(off > -GeomXD::epsilon && off < GeomXD::epsilon)) return false;
  }
  // `isBetween`: the larger of two roots is the root of the larger sum, and a root is at
  // least another where its sum is at least the other's; only the rest compares roots.
  const Vector toA = foot - a, toB = foot - b, doubled = (foot + toA) - b;
  const double farther = std::max(squared(toA), squared(toB));
  const double across = squared(doubled);
  return farther >= across || std::sqrt(farther) >= std::sqrt(across);
}

bool isPointInSegment(const Vector &p, grv::edge e, const grv::Graph *graph,
                      const grv::LayoutProperty *layout) {
  const Segment s = segmentOf(e, graph, layout);
  return isPointInSegment(p, s.a, s.b);
}

bool isPointInSegment(grv::node n, grv::edge e, const grv::Graph *graph,
                      const grv::LayoutProperty *layout) {
  return isPointInSegment(layout->getNodeValue(n), e, graph, layout);
}

namespace {

// Adds `b` to the expansion `e` (components of increasing magnitude, none overlapping),
// exactly: the sum of the components stays the exact sum. Zero components are dropped.
void growExpansion(std::vector<double> &e, double b) {
  double q = b;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const double x = e[i];
    const double sum = q + x;
    const double bVirtual = sum - q;
    const double aVirtual = sum - bVirtual;
    const double error = (q - aVirtual) + (x - bVirtual);
    if (error != 0) e[kept++] = error;
    q = sum;
  }
  e.resize(kept);
  if (q != 0) e.push_back(q);
}

// The difference b - a of two floats as hi + lo, exactly.
void exactDifference(float b, float a, double &hi, double &lo) {
  const double x = b, y = -static_cast<double>(a);
  hi = x + y;
  const double yVirtual = hi - x;
  const double xVirtual = hi - yVirtual;
  lo = (x - xVirtual) + (y - yVirtual);
}

// Adds the exact product x * y to the expansion.
void addProduct(std::vector<double> &e, double x, double y) {
  const double product = x * y;
  growExpansion(e, std::fma(x, y, -product));
  growExpansion(e, product);
}

} // namespace

int orientation(const Vector &a, const Vector &b, const Vector &c) {
  const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
  const double acx = double(c.x) - a.x, acy = double(c.y) - a.y;
  const double left = abx * acy, right = aby * acx;
  const double det = left - right;
  // Differences of floats and their products are off by a few units in the last place at
  // most; outside this bound the sign is sure.
  const double bound = 1e-14 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (det < -bound) return -1;
  // Near the line: the exact sign, from the differences and products as expansions.
  double abxHi, abxLo, abyHi, abyLo, acxHi, acxLo, acyHi, acyLo;
  exactDifference(b.x, a.x, abxHi, abxLo);
  exactDifference(b.y, a.y, abyHi, abyLo);
  exactDifference(c.x, a.x, acxHi, acxLo);
  exactDifference(c.y, a.y, acyHi, acyLo);
  std::vector<double> e;
  e.reserve(40);
  for (double x : {abxHi, abxLo})
    for (double y : {acyHi, acyLo})
      if (x != 0 && y != 0) addProduct(e, x, y);
  for (double x : {abyHi, abyLo})
    for (double y : {acxHi, acxLo})
      if (x != 0 && y != 0) addProduct(e, -x, y);
  // The largest component carries the sign of the sum.
  if (e.empty()) return 0;
  return e.back() > 0 ? 1 : -1;
}

bool isOnSegmentExactly(const Vector &p, const Vector &a, const Vector &b) {
  if (orientation(a, b, p) != 0) return false;
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

PolygonSide locateInPolygon(const Vector &p, const std::vector<Vector> &polygon) {
  const std::size_t n = polygon.size();
  if (n == 0) return PolygonSide::Outside;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector &a = polygon[i];
    const Vector &b = polygon[(i + 1) % n];
    if (isOnSegmentExactly(p, a, b)) return PolygonSide::Border;
    // The ray runs from p towards +x; an end on its line counts as above it, so a ray
    // through a vertex counts the two edges there once between them, or not at all.
    const bool aAbove = a.y >= p.y, bAbove = b.y >= p.y;
    if (aAbove == bAbove) continue;
    // The edge crosses the ray's line; it crosses the ray when p lies on its left going
    // upwards (or on its right going downwards).
    const int side = orientation(a, b, p);
    if ((bAbove && side > 0) || (aAbove && side < 0)) inside = !inside;
  }
  return inside ? PolygonSide::Inside : PolygonSide::Outside;
}

PolygonSide locateInPolygon(const Vector &p, const std::vector<grv::node> &polygon,
                            const grv::LayoutProperty *layout) {
  return locateInPolygon(p, positionsOf(polygon, layout));
}

bool isPointInPolygon(const Vector &p, const std::vector<Vector> &polygon) {
  return locateInPolygon(p, polygon) == PolygonSide::Inside;
}

bool isPointInPolygon(const Vector &p, const std::vector<grv::node> &polygon,
                      const grv::LayoutProperty *layout) {
  return isPointInPolygon(p, positionsOf(polygon, layout));
}

bool isPointInPolygon(grv::node n, const std::vector<grv::node> &polygon,
                      const grv::LayoutProperty *layout) {
  return isPointInPolygon(layout->getNodeValue(n), positionsOf(polygon, layout));
}

double getPolygonArea(const std::vector<Vector> &polygon) {
  // The shoelace formula; each product is rounded to float, the sums are kept in double.
  double first = 0.0;
  double second = 0.0;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vector &vi = polygon[i];
    const Vector &vj = polygon[(i + 1) % n];
    const float yx = vi.y * vj.x;
    const float xy = vi.x * vj.y;
    first += yx;
    second += xy;
  }
  return std::fabs(second - first) * 0.5;
}

double getPolygonArea(const std::vector<grv::node> &polygon, const grv::LayoutProperty *layout) {
  // The same sums as on the positions, each read where it is used: a plane map asks for the
  // area of every face, and a copy of each would cost an allocation.
  double first = 0.0;
  double second = 0.0;
  const std::size_t n = polygon.size();
  if (n == 0) return 0.0;
  const Vector start = layout->getNodeValue(polygon[0]);
  Vector vi = start;
  for (std::size_t i = 0; i < n; ++i) {
    const Vector vj = i + 1 < n ? Vector(layout->getNodeValue(polygon[i + 1])) : start;
    const float yx = vi.y * vj.x;
    const float xy = vi.x * vj.y;
    first += yx;
    second += xy;
    vi = vj;
  }
  return std::fabs(second - first) * 0.5;
}

double getNodeNodeDist(grv::node a, grv::node b, const grv::LayoutProperty *layout,
                       const grv::SizeProperty *sizes) {
  const double d = planarDistance(layout->getNodeValue(a), layout->getNodeValue(b));
  if (sizes == nullptr) return d;
  return d - static_cast<double>(halfExtent(sizes, a)) - static_cast<double>(halfExtent(sizes, b));
}

double getNodeEdgeDist(const grv::Graph *graph, grv::node n, grv::edge e,
                       const grv::LayoutProperty *layout, const grv::SizeProperty *sizes) {
  const auto [source, target] = graph->ends(e);
  if (n == source || n == target) return 0.0;
  const Vector &position = layout->getNodeValue(n);
  const Vector &s = layout->getNodeValue(source);
  const Vector &t = layout->getNodeValue(target);
  Vector foot;
  if (!projectOnSegment(position, s, t, foot)) return noDistance;
  const double d = planarDistance(position, foot);
  if (sizes == nullptr) return d;
  const grv::Size &size = sizes->getNodeValue(n);
  return d + static_cast<double>(std::max(size.y, size.x) * -0.5f);
}

double getMinNodeNodeDist(const grv::Graph *graph, const grv::LayoutProperty *layout,
                          const grv::SizeProperty *sizes) {
  double smallest = noDistance;
  for (grv::node a : graph->nodes())
    for (grv::node b : graph->nodes()) {
      if (!(a.id < b.id)) continue;
      const double d = getNodeNodeDist(a, b, layout, sizes);
      if (d < smallest) smallest = d;
    }
  return smallest;
}

double getMinNodeEdgeDist(const grv::Graph *graph, const grv::LayoutProperty *layout,
                          const grv::SizeProperty *sizes) {
  double smallest = noDistance;
  for (grv::node n : graph->nodes())
    for (grv::edge e : graph->edges()) {
      const auto [source, target] = graph->ends(e);
      if (n == source || n == target) continue;
      const double d = getNodeEdgeDist(graph, n, e, layout, sizes);
      if (d < smallest) smallest = d;
    }
  return smallest;
}

} // namespace Geom2D
