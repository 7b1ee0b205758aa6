/*
 * Translates between the floats a graph's layout and size properties hold and the doubles its file
 * held. While reading, a recorder stores both forms of each value, and its finish step hangs the
 * doubles on the graph as an attribute. A view made later finds that record on the graph or its
 * root and compares floats: a match gives back the double, a mismatch a number worked out from the
 * float. The free functions at the end build on these two to shift the origin, find the centre, or
 * pass a whole drawing in or out by id.
 */
#include "Geometry.h"

#include "Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace grv::io::detail {

namespace {

// The value written for one coordinate: the file's own when the property still holds what
// was read from it, the property's (shortest float text, moved by the origin) otherwise.
double fileValue(float value, const double *exact, double origin) {
  // Repeats the narrowing done on reading, so equality means that the property still holds what
  // was stored. With 0.1 read and origin 0, 0.1 itself comes back instead of 0.10000000149. A
  // value moved away and back to the same float counts as unchanged too.
  if (exact != nullptr && static_cast<float>(*exact - origin) == value) return *exact;
  if (origin == 0) return floatAsDouble(value);
  // As many digits as the float holds, around the origin: no more, which would be noise.
  const float magnitude = std::fabs(value);
  // Half the gap to the next larger float is the error a float may carry. For 100 the gap is
  // 2^-17, about 0.0000076, so digits finer than about 0.0000038 say nothing about the position.
  const double halfStep =
      (static_cast<double>(std::nextafter(magnitude, std::numeric_limits<float>::infinity())) -
       magnitude) /
      2;
  return parseDouble(formatNear(static_cast<double>(value) + origin, halfStep))
      .value_or(static_cast<double>(value) + origin);
}

bool asRead(float value, double exact, double origin) {
  return static_cast<float>(exact - origin) == value;
}

// Subtracts in double and narrows afterwards. Near 1000000 floats lie 0.0625 apart, so narrowing
// 1000000.1 first would spoil the fraction; with the origin at 1000000 the difference 0.1 is off
// by some billionths at most.
Coord relative(const Point &p, const Point &origin) {
  return Coord(static_cast<float>(p.x - origin.x), static_cast<float>(p.y - origin.y),
               static_cast<float>(p.z - origin.z));
}

// Entries skipped while the list grows stay empty, which means that nothing was recorded for those
// ids. The returned reference holds only until the list grows again.
template <typename T> T &slot(std::vector<std::optional<T>> &values, std::uint32_t id) {
  if (id >= values.size()) values.resize(static_cast<std::size_t>(id) + 1);
  if (!values[id]) values[id].emplace();
  return *values[id];
}

} // namespace

// The graph itself is asked before its root, so a subgraph's own record wins. A value of another
// type under the same name is passed over. The result points into the graph's attribute and is not
// a copy.
const ExactGeometry *exactGeometryOf(const Graph &graph) {
  for (const Graph *g : {&graph, static_cast<const Graph *>(graph.getRoot())}) {
    if (g == nullptr) continue;
    auto *typed = dynamic_cast<const TypedData<ExactGeometry> *>(
        g->getAttributes().getData(exactGeometryAttribute));
    if (typed != nullptr) return &typed->value;
  }
  return nullptr;
}

void GeometryRecorder::setPosition(node n, Point p) {
  slot(record_.positions, n.id) = p;
  layout_.setNodeValue(n, relative(p, record_.origin));
}

void GeometryRecorder::setSize(node n, double width, double height) {
  // Lengths do not depend on the origin, so no origin is taken off. The depth is not recorded; the
  // property gets 1.
  slot(record_.sizes, n.id) = {width, height};
  sizes_.setNodeValue(n, Size(static_cast<float>(width), static_cast<float>(height), 1));
}

void GeometryRecorder::setBends(edge e, std::vector<Point> bends) {
  std::vector<Coord> floats;
  floats.reserve(bends.size());
  for (const Point &b : bends)
    floats.push_back(relative(b, record_.origin));
  layout_.setEdgeValue(e, floats);
  slot(record_.bends, e.id) = std::move(bends);
}

Point GeometryRecorder::position(node n) const {
  return n.id < record_.positions.size() && record_.positions[n.id] ? *record_.positions[n.id]
                                                                    : Point{};
}

void GeometryRecorder::finish(Graph &graph) {
  graph.getAttributes().set(exactGeometryAttribute, std::move(record_));
  // A moved-from record has no dependable content; a fresh one leaves the recorder empty.
  record_ = ExactGeometry{};
}

// A property that is missing or of another type becomes null, and the methods fall back to
// defaults. The view holds pointers into the graph and must not outlive it. origin_ is computed
// from exact_, so it has to stay declared after it.
DrawingGeometry::DrawingGeometry(const Graph &graph)
    : layout_(dynamic_cast<const LayoutProperty *>(graph.propertyByName(layoutPropertyName))),
      sizes_(dynamic_cast<const SizeProperty *>(graph.propertyByName(sizePropertyName))),
      exact_(exactGeometryOf(graph)), origin_(exact_ != nullptr ? exact_->origin : Point{}) {}

Point DrawingGeometry::position(node n) const {
  const Coord c = layout_ != nullptr ? layout_->getNodeValue(n) : Coord();
  const Point *exact =
      exact_ != nullptr && n.id < exact_->positions.size() && exact_->positions[n.id]
          ? &*exact_->positions[n.id]
          : nullptr;
  // The axes are judged one by one: a node moved only in x still gets the file's y and z.
  return {fileValue(c.x, exact ? &exact->x : nullptr, origin_.x),
          fileValue(c.y, exact ? &exact->y : nullptr, origin_.y),
          fileValue(c.z, exact ? &exact->z : nullptr, origin_.z)};
}

Point DrawingGeometry::size(node n) const {
  const Size s = sizes_ != nullptr ? sizes_->getNodeValue(n) : Size(1, 1, 1);
  const auto *exact = exact_ != nullptr && n.id < exact_->sizes.size() && exact_->sizes[n.id]
                          ? &*exact_->sizes[n.id]
                          : nullptr;
  return {fileValue(s.x, exact ? &exact->first : nullptr, 0),
          fileValue(s.y, exact ? &exact->second : nullptr, 0), floatAsDouble(s.z)};
}

std::vector<Point> DrawingGeometry::bends(edge e) const {
  std::vector<Coord> floats = layout_ != nullptr ? layout_->getEdgeValue(e) : std::vector<Coord>();
  const std::vector<Point> *exact =
      exact_ != nullptr && e.id < exact_->bends.size() && exact_->bends[e.id]
          ? &*exact_->bends[e.id]
          : nullptr;
  // Bends are matched by their place only while the edge keeps as many as it was read with.
  if (exact != nullptr && exact->size() != floats.size()) exact = nullptr;
  // An edge read with three bends and now holding two takes both from the floats, even where one
  // of them was not moved.
  std::vector<Point> out;
  out.reserve(floats.size());
  for (std::size_t i = 0; i < floats.size(); ++i) {
    const Point *b = exact != nullptr ? &(*exact)[i] : nullptr;
    out.push_back({fileValue(floats[i].x, b ? &b->x : nullptr, origin_.x),
                   fileValue(floats[i].y, b ? &b->y : nullptr, origin_.y),
                   fileValue(floats[i].z, b ? &b->z : nullptr, origin_.z)});
  }
  return out;
}

std::optional<Point> DrawingGeometry::readPosition(node n) const {
  if (exact_ == nullptr || n.id >= exact_->positions.size()) return std::nullopt;
  return exact_->positions[n.id];
}

std::optional<Point> DrawingGeometry::readSize(node n) const {
  if (exact_ == nullptr || n.id >= exact_->sizes.size() || !exact_->sizes[n.id])
    return std::nullopt;
  return Point{exact_->sizes[n.id]->first, exact_->sizes[n.id]->second, 1};
}

// On an axis that was not moved, position returns the recorded double itself, so the difference is
// exactly 0 and no rounding remainder. A change in z is not reported.
Point DrawingGeometry::displacement(node n) const {
  const std::optional<Point> before = readPosition(n);
  if (!before) return {};
  const Point now = position(n);
  return {now.x - before->x, now.y - before->y, 0};
}

// Needs a recorded position and a recorded size: a node whose file gave no size answers false even
// if it never moved.
bool DrawingGeometry::nodeAsRead(node n) const {
  if (exact_ == nullptr || layout_ == nullptr || sizes_ == nullptr) return false;
  if (n.id >= exact_->positions.size() || !exact_->positions[n.id]) return false;
  if (n.id >= exact_->sizes.size() || !exact_->sizes[n.id]) return false;
  const Point &p = *exact_->positions[n.id];
  const Coord c = layout_->getNodeValue(n);
  const Size s = sizes_->getNodeValue(n);
  const auto &[w, h] = *exact_->sizes[n.id];
  return asRead(c.x, p.x, origin_.x) && asRead(c.y, p.y, origin_.y) &&
         asRead(c.z, p.z, origin_.z) && asRead(s.x, w, 0) && asRead(s.y, h, 0);
}

// An edge with nothing recorded answers false, even if it has no bends now; a recorded empty list
// on an edge without bends answers true.
bool DrawingGeometry::bendsAsRead(edge e) const {
  if (exact_ == nullptr || layout_ == nullptr) return false;
  if (e.id >= exact_->bends.size() || !exact_->bends[e.id]) return false;
  const std::vector<Point> &exact = *exact_->bends[e.id];
  const std::vector<Coord> floats = layout_->getEdgeValue(e);
  if (exact.size() != floats.size()) return false;
  for (std::size_t i = 0; i < exact.size(); ++i)
    if (!asRead(floats[i].x, exact[i].x, origin_.x) ||
        !asRead(floats[i].y, exact[i].y, origin_.y) || !asRead(floats[i].z, exact[i].z, origin_.z))
      return false;
  return true;
}

} // namespace grv::io::detail

namespace grv::io {

Point layoutOrigin(const Graph &graph) {
  const detail::ExactGeometry *exact = detail::exactGeometryOf(graph);
  return exact != nullptr ? exact->origin : Point{};
}

// Shifts the origin while the drawing stays put in file coordinates: a node at x 1000.5 under a
// new origin x of 1000 is stored as the float 0.5 and still written as 1000.5. The root is
// changed, whichever graph is passed. Without a layout property of the right type nothing changes,
// the origin included.
void setLayoutOrigin(Graph &graph, Point origin) {
  Graph &root = *graph.getRoot();
  auto *layout = dynamic_cast<LayoutProperty *>(root.propertyByName(layoutPropertyName));
  if (layout == nullptr) return;
  // Every value is taken in file coordinates first, so that nothing is lost on the way.
  const detail::DrawingGeometry view(root);
  detail::ExactGeometry record;
  // A copy, as view still points at the old record. Sizes are carried over; positions and bends
  // are emptied and filled again from the present graph, which drops entries for ids it no longer
  // has.
  if (const detail::ExactGeometry *old = detail::exactGeometryOf(root)) record = *old;
  record.origin = origin;
  record.positions.assign(record.positions.size(), std::nullopt);
  record.bends.assign(record.bends.size(), std::nullopt);
  std::vector<std::pair<node, Point>> positions;
  for (node n : root.nodes())
    positions.emplace_back(n, view.position(n));
  std::vector<std::pair<edge, std::vector<Point>>> bends;
  for (edge e : root.edges())
    bends.emplace_back(e, view.bends(e));
  // Starts only after the last read through view, which goes by the old origin and would misread a
  // value already stored against the new one. Positions changed since reading become the recorded
  // ones here, so displacement counts from now on.
  for (auto &[n, p] : positions) {
    detail::slot(record.positions, n.id) = p;
    layout->setNodeValue(n, detail::relative(p, origin));
  }
  for (auto &[e, list] : bends) {
    std::vector<Coord> floats;
    for (const Point &b : list)
      floats.push_back(detail::relative(b, origin));
    layout->setEdgeValue(e, floats);
    detail::slot(record.bends, e.id) = std::move(list);
  }
  root.getAttributes().set(detail::exactGeometryAttribute, std::move(record));
}

Point drawingCentre(const Graph &graph) {
  const detail::DrawingGeometry view(graph);
  // The infinities let the first point set both bounds. With no point at all the minimum stays
  // above the maximum, which gives the (0, 0, 0) below. Points at x 10 and 30 give 10 + 20 / 2 =
  // 20; node sizes do not count.
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  auto take = [&](const Point &p) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  };
  for (node n : graph.nodes())
    take(view.position(n));
  for (edge e : graph.edges())
    for (const Point &b : view.bends(e))
      take(b);
  if (minX > maxX) return {};
  return {minX + (maxX - minX) / 2, minY + (maxY - minY) / 2, 0};
}

void setFileDrawing(Graph &graph, const FileDrawing &drawing) {
  auto *layout = graph.getLocalProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = graph.getLocalProperty<SizeProperty>(sizePropertyName);
  if (layout == nullptr || sizes == nullptr)
    throw std::invalid_argument("the graph's drawing properties are of another type");
  // Must come before the recorder sets sizes, or it would overwrite them. Nodes past the end of
  // drawing.sizes keep this 1 by 1.
  sizes->setAllNodeValue(Size(1, 1, 1));
  detail::GeometryRecorder recorder(*layout, *sizes);
  for (std::uint32_t i = 0; i < drawing.positions.size(); ++i)
    recorder.setPosition(node(i), drawing.positions[i]);
  for (std::uint32_t i = 0; i < drawing.sizes.size(); ++i)
    recorder.setSize(node(i), drawing.sizes[i].first, drawing.sizes[i].second);
  for (std::uint32_t i = 0; i < drawing.bends.size(); ++i)
    if (!drawing.bends[i].empty()) recorder.setBends(edge(i), drawing.bends[i]);
  recorder.finish(graph);
}

// The lists are indexed by id, not by order. For a graph holding nodes 0 and 3 they have four
// entries, and 1 and 2 keep the default position and the size 1 by 1.
FileDrawing fileDrawing(const Graph &graph) {
  const detail::DrawingGeometry view(graph);
  FileDrawing out;
  for (node n : graph.nodes()) {
    if (n.id >= out.positions.size()) {
      out.positions.resize(n.id + 1);
      out.sizes.resize(n.id + 1, {1.0, 1.0});
    }
    out.positions[n.id] = view.position(n);
    const Point size = view.size(n);
    out.sizes[n.id] = {size.x, size.y};
  }
  for (edge e : graph.edges()) {
    if (e.id >= out.bends.size()) out.bends.resize(e.id + 1);
    out.bends[e.id] = view.bends(e);
  }
  return out;
}

} // namespace grv::io
