#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <optional>
#include <utility>
#include <vector>

// The drawing in the file's own numbers. The layout and size properties hold floats; a file
// may hold doubles, and a value that no run changed must come back as it was read. Readers
// record each value they read through a `GeometryRecorder`; writers take the drawing from a
// `DrawingGeometry`, which gives the value as read where the float in the property is still
// the one read, and the property's value moved by the layout origin where it changed.
namespace grv::io::detail {

/// The file's numbers of a read drawing, by node and edge id.
struct ExactGeometry {
  /// The file coordinates of (0, 0, 0) in the layout property.
  Point origin;
  std::vector<std::optional<Point>> positions;
  /// Width and height.
  std::vector<std::optional<std::pair<double, double>>> sizes;
  std::vector<std::optional<std::vector<Point>>> bends;
};

/// The graph attribute under which a graph keeps its `ExactGeometry`.
inline constexpr const char *exactGeometryAttribute = "grevel.io.exactGeometry";

/// The record of `graph` (or of its root), or null.
const ExactGeometry *exactGeometryOf(const Graph &graph);

/// Sets the drawing's properties as a reader finds the values, and keeps the values.
class GeometryRecorder {
public:
  GeometryRecorder(LayoutProperty &layout, SizeProperty &sizes) : layout_(layout), sizes_(sizes) {}

  void setPosition(node n, Point p);
  void setSize(node n, double width, double height);
  void setBends(edge e, std::vector<Point> bends);
  /// The position recorded for `n`, or (0, 0, 0).
  Point position(node n) const;
  /// Whether a size was recorded for `n`.
  bool hasSize(node n) const { return n.id < record_.sizes.size() && record_.sizes[n.id]; }
  std::pair<double, double> size(node n) const {
    return hasSize(n) ? *record_.sizes[n.id] : std::pair{1.0, 1.0};
  }
  /// Stores the record in `graph`.
  void finish(Graph &graph);

private:
  LayoutProperty &layout_;
  SizeProperty &sizes_;
  ExactGeometry record_;
};

/// The drawing of a graph in file coordinates, as the writers give it.
class DrawingGeometry {
public:
  explicit DrawingGeometry(const Graph &graph);

  Point position(node n) const;
  /// x the width, y the height, z the depth.
  Point size(node n) const;
  std::vector<Point> bends(edge e) const;
  /// The position the file gave `n` (as of the last `setLayoutOrigin`), if any.
  std::optional<Point> readPosition(node n) const;
  /// The size the file gave `n`, if any.
  std::optional<Point> readSize(node n) const;
  /// How far `n` has moved from where its file put it; (0, 0, 0) when it has no such place.
  Point displacement(node n) const;
  /// Whether the node's position and size are both those its file gave.
  bool nodeAsRead(node n) const;
  /// Whether the edge's bends are those its file gave.
  bool bendsAsRead(edge e) const;

private:
  const LayoutProperty *layout_;
  const SizeProperty *sizes_;
  const ExactGeometry *exact_;
  Point origin_;
};

} // namespace grv::io::detail
