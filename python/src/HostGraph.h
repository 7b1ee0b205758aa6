#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace grv::python {

/// A node or edge of a graph handed over from Python whose drawing cannot be laid out; the
/// Python side names the element as its caller knows it.
struct InvalidElement : std::invalid_argument {
  enum class Kind { Node, Edge };
  InvalidElement(Kind kind_, std::uint32_t index_, const std::string &reason)
      : std::invalid_argument(reason), kind(kind_), index(index_) {}
  Kind kind;
  /// The element's place in the order it was handed over.
  std::uint32_t index;
};

/// The attribute values of one element kind; `std::nullopt` for an element without one.
template <typename T> using Column = std::vector<std::optional<T>>;

/// A host graph built from the columns a Python caller hands over, laid out as a file of
/// the command would be: node i and edge i get the ids i, the drawing goes to "viewLayout"
/// and "viewSize" (1 × 1 where no size is given), labels to "viewLabel", and every other
/// attribute becomes a property of its own name and type.
///
/// Coordinates and sizes are kept as the readers keep them: in float, refused when they are
/// not finite in float, sizes refused when negative.
class HostGraph {
public:
  /// A graph of `nodeCount` nodes and one edge from `sources[i]` to `targets[i]` for each i.
  /// Throws `std::invalid_argument` when an end is not a node.
  HostGraph(std::uint32_t nodeCount, const std::vector<std::uint32_t> &sources,
            const std::vector<std::uint32_t> &targets);

  /// Node centres, one per node. Throws `InvalidElement` for a coordinate that is not finite.
  void setPositions(const std::vector<double> &xs, const std::vector<double> &ys);
  /// Node widths and heights, one per node. Throws `InvalidElement` for a size that is
  /// negative or not finite.
  void setSizes(const std::vector<double> &widths, const std::vector<double> &heights);
  /// The bends of the edges `edges[i]`, `counts[i]` points each, taken in turn from `xs`, `ys`,
  /// from the source side. Throws `InvalidElement` for a bend that is not finite.
  void setBends(const std::vector<std::uint32_t> &edges, const std::vector<std::uint32_t> &counts,
                const std::vector<double> &xs, const std::vector<double> &ys);
  /// Node labels, drawn in pictures.
  void setLabels(const std::vector<std::string> &labels);

  /// A node and edge attribute `name` of the property type "boolean", "int", "double" or
  /// "string" (`nodes` and `edges` may be empty for an attribute of one kind only). Elements
  /// without a value read the type's zero, as those of a file do.
  void addBooleanAttribute(const std::string &name, const Column<bool> &nodes,
                           const Column<bool> &edges);
  void addIntegerAttribute(const std::string &name, const Column<int> &nodes,
                           const Column<int> &edges);
  void addDoubleAttribute(const std::string &name, const Column<double> &nodes,
                          const Column<double> &edges);
  void addStringAttribute(const std::string &name, const Column<std::string> &nodes,
                          const Column<std::string> &edges);

  Graph &graph() { return *graph_; }
  const Graph &graph() const { return *graph_; }
  LayoutProperty &layout() { return *layout_; }
  const LayoutProperty &layout() const { return *layout_; }

private:
  template <typename P, typename T>
  void addAttribute(const std::string &name, const Column<T> &nodes, const Column<T> &edges);

  std::unique_ptr<Graph> graph_;
  LayoutProperty *layout_ = nullptr;
  SizeProperty *sizes_ = nullptr;
};

} // namespace grv::python
