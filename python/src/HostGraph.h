#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <cstdint>
#include <map>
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

/// A host graph built from the columns a Python caller hands over, as the command reads a
/// file: node i and edge i get the ids i, the drawing goes to "viewLayout" and "viewSize"
/// (1 × 1 where no size is given) with the exact numbers beside them, labels to
/// "viewLabel", and every other attribute becomes a property of its own name and type.
class HostGraph {
public:
  /// A graph of `nodeCount` nodes and one edge from `sources[i]` to `targets[i]` for each i.
  /// Throws `std::invalid_argument` when an end is not a node.
  HostGraph(std::uint32_t nodeCount, const std::vector<std::uint32_t> &sources,
            const std::vector<std::uint32_t> &targets);

  /// The drawing: node centres `xs`, `ys`, one per node; node `widths` and `heights`, one per
  /// node or none for 1 × 1; the bends of the edges `bentEdges[i]`, `bendCounts[i]` points
  /// each taken in turn from `bendXs`, `bendYs`, from the source side. The numbers are kept as
  /// a reader keeps those of a file, and the float layout is moved around the drawing's
  /// centre as the command moves it. Throws `InvalidElement` for a coordinate that is not
  /// finite (in float too) and for a negative size.
  void setDrawing(const std::vector<double> &xs, const std::vector<double> &ys,
                  const std::vector<double> &widths, const std::vector<double> &heights,
                  const std::vector<std::uint32_t> &bentEdges,
                  const std::vector<std::uint32_t> &bendCounts, const std::vector<double> &bendXs,
                  const std::vector<double> &bendYs);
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

  /// The elements that the attribute held by the property `name` has no value for (every
  /// node of an attribute given for edges only, and the other way round), as
  /// `io::missingAttributeValues` tells them for a file; nothing for another property.
  io::MissingValues missingValues(const std::string &name) const;

  Graph &graph() { return *graph_; }
  const Graph &graph() const { return *graph_; }
  LayoutProperty &layout() { return *layout_; }
  const LayoutProperty &layout() const { return *layout_; }
  /// The drawing in the caller's numbers, as a file written now would hold it.
  io::FileDrawing drawing() const { return io::fileDrawing(*graph_); }

private:
  template <typename P, typename T>
  void addAttribute(const std::string &name, const Column<T> &nodes, const Column<T> &edges);

  std::unique_ptr<Graph> graph_;
  LayoutProperty *layout_ = nullptr;
  std::map<std::string, io::MissingValues> missing_;
};

} // namespace grv::python
