#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <ostream>
#include <string>

namespace grv::cli {

/// What a picture shows of a graph. Only `graph` and `layout` are required.
struct Drawing {
  const Graph *graph = nullptr;
  /// Node centres and edge bends.
  const LayoutProperty *layout = nullptr;
  /// Node widths and heights; null draws every node as a 1 × 1 box.
  const SizeProperty *sizes = nullptr;
  /// Text drawn on each node; null or empty text draws none.
  const StringProperty *labels = nullptr;
  /// Edges drawn dashed.
  const BooleanProperty *crossable = nullptr;
  /// Edges drawn in a colour of their own.
  const BooleanProperty *bendable = nullptr;
  /// A caption above the drawing, used when drawings are set side by side.
  std::string title;
};

/// Writes `drawing` as an SVG document: nodes as boxes of their size around their
/// centres, edges as polylines from the source through their bends to the target,
/// crossable edges dashed, bendable ones coloured, labels on the nodes. The y axis
/// points up as in the drawing, and the view box fits the drawing with a margin.
///
/// Line widths and the text size follow the median edge length (or, without edges, the
/// node sizes), so that a drawing reads the same whether it has ten nodes or ten
/// thousand. The output depends on the drawing only.
void writeSvg(std::ostream &out, const Drawing &drawing);

/// Writes `left` and `right` side by side in one SVG document, each with its title and
/// fitted into a frame of the same size, with its own line widths and text size, so that
/// an input and a result of another scale can both be read.
void writeSvgSideBySide(std::ostream &out, const Drawing &left, const Drawing &right);

} // namespace grv::cli
