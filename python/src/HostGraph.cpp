/*
 * Builds a graph from parallel columns of plain values and checks them on the way in. The
 * constructor fixes the number of nodes and edges, and the later calls measure their columns
 * against those counts, reading index i as node i or edge i. A drawing is checked and collected
 * whole before it is handed to the graph, then the layout's origin is moved to its centre.
 * Attributes become typed properties, while the elements that had no value are remembered by
 * attribute name for later queries.
 */
#include "HostGraph.h"

#include <cmath>
#include <sstream>

namespace grv::python {

namespace {

// A number as the messages of the file readers write it.
std::string numberText(double value) {
  std::ostringstream text;
  // 17 significant digits tell any two doubles apart, so 0.1 is written as 0.10000000000000001.
  text.precision(17);
  text << value;
  return text.str();
}

// A coordinate as the readers take it: finite, and finite once narrowed to float.
bool isFiniteInFloat(double value) {
  // The second test catches values such as 1e39, finite as a double but above the largest float
  // (about 3.4e38), which narrow to infinity.
  return std::isfinite(value) && std::isfinite(static_cast<float>(value));
}

// Throws the base class of InvalidElement, so a handler that wants the element's index must catch
// InvalidElement first.
void requireSameLength(std::size_t a, std::size_t b, const char *what) {
  if (a != b) throw std::invalid_argument(std::string(what) + ": columns of different lengths");
}

} // namespace

HostGraph::HostGraph(std::uint32_t nodeCount, const std::vector<std::uint32_t> &sources,
                     const std::vector<std::uint32_t> &targets)
    : graph_(newGraph()) {
  requireSameLength(sources.size(), targets.size(), "edges");
  for (std::uint32_t i = 0; i < nodeCount; ++i)
    graph_->addNode();
  for (std::size_t i = 0; i < sources.size(); ++i) {
    // Indices are zero-based: with 3 nodes, 2 is the last one accepted. The test comes before
    // node() and addEdge() see the index.
    if (sources[i] >= nodeCount || targets[i] >= nodeCount)
      throw std::invalid_argument("edge " + std::to_string(i) + " joins a node that is not there");
    graph_->addEdge(node(sources[i]), node(targets[i]));
  }
  // The pointer is kept for layout(), which dereferences it without a check.
  layout_ = graph_->getLocalProperty<LayoutProperty>(io::layoutPropertyName);
  graph_->getLocalProperty<SizeProperty>(io::sizePropertyName)->setAllNodeValue(Size(1, 1, 1));
}

void HostGraph::setDrawing(const std::vector<double> &xs, const std::vector<double> &ys,
                           const std::vector<double> &widths, const std::vector<double> &heights,
                           const std::vector<std::uint32_t> &bentEdges,
                           const std::vector<std::uint32_t> &bendCounts,
                           const std::vector<double> &bendXs, const std::vector<double> &bendYs) {
  const std::uint32_t nodeCount = graph_->nodeCount();
  requireSameLength(xs.size(), nodeCount, "positions");
  requireSameLength(ys.size(), nodeCount, "positions");
  requireSameLength(widths.size(), heights.size(), "sizes");
  // Empty size columns are allowed and leave the 1 × 1 defaults set below, since the size loop
  // then runs zero times.
  if (!widths.empty()) requireSameLength(widths.size(), nodeCount, "sizes");
  requireSameLength(bentEdges.size(), bendCounts.size(), "bends");
  requireSameLength(bendXs.size(), bendYs.size(), "bends");

  // Everything is gathered here first, so a throw from the checks below leaves the graph's present
  // drawing as it was.
  io::FileDrawing drawing;
  drawing.positions.resize(nodeCount);
  for (std::uint32_t i = 0; i < nodeCount; ++i) {
    if (!isFiniteInFloat(xs[i]) || !isFiniteInFloat(ys[i]))
      throw InvalidElement(InvalidElement::Kind::Node, i,
                           "position (" + numberText(xs[i]) + ", " + numberText(ys[i]) +
                               ") is not a pair of finite numbers");
    drawing.positions[i] = {xs[i], ys[i], 0};
  }
  drawing.sizes.assign(nodeCount, {1.0, 1.0});
  for (std::uint32_t i = 0; i < widths.size(); ++i) {
    for (const auto &[value, what] :
         {std::pair{widths[i], "width"}, std::pair{heights[i], "height"}}) {
      if (!isFiniteInFloat(value))
        throw InvalidElement(InvalidElement::Kind::Node, i,
                             std::string(what) + " " + numberText(value) +
                                 " is not a finite number");
      // Zero is accepted. NaN would pass this comparison, so the finiteness test has to come
      // first.
      if (value < 0)
        throw InvalidElement(InvalidElement::Kind::Node, i,
                             "negative " + std::string(what) + " " + numberText(value));
    }
    drawing.sizes[i] = {widths[i], heights[i]};
  }
  drawing.bends.resize(graph_->edgeCount());
  // Position in the shared bend columns; it runs on from one edge to the next.
  std::size_t next = 0;
  for (std::size_t i = 0; i < bentEdges.size(); ++i) {
    // Each run is checked before it is consumed, so next never passes the column's end and the
    // unsigned subtraction cannot wrap. With 5 points and counts 2 and 4, the first run leaves 3,
    // and the second throws because 3 < 4.
    if (bentEdges[i] >= graph_->edgeCount() || bendXs.size() - next < bendCounts[i])
      throw std::invalid_argument("bends: an edge or a point that is not there");
    std::vector<io::Point> &bends = drawing.bends[bentEdges[i]];
    // An edge listed twice keeps only its last run of bends.
    bends.clear();
    for (std::uint32_t k = 0; k < bendCounts[i]; ++k, ++next) {
      if (!isFiniteInFloat(bendXs[next]) || !isFiniteInFloat(bendYs[next]))
        throw InvalidElement(InvalidElement::Kind::Edge, bentEdges[i],
                             "bend (" + numberText(bendXs[next]) + ", " +
                                 numberText(bendYs[next]) + ") is not a pair of finite numbers");
      bends.push_back({bendXs[next], bendYs[next], 0});
    }
  }
  // The centre is computed from the graph, so the drawing must be stored before the origin is set.
  io::setFileDrawing(*graph_, drawing);
  // As the command does with a file it reads: a drawing far from (0, 0) keeps in float the
  // precision of its own extent.
  io::setLayoutOrigin(*graph_, io::drawingCentre(*graph_));
}

// Every node needs a label here: unlike attributes, labels have no notion of a missing value.
void HostGraph::setLabels(const std::vector<std::string> &labels) {
  requireSameLength(labels.size(), graph_->nodeCount(), "labels");
  auto *property = graph_->getLocalProperty<StringProperty>(io::labelPropertyName);
  for (std::uint32_t i = 0; i < labels.size(); ++i)
    property->setNodeValue(node(i), labels[i]);
}

// P is named by the caller and T is deduced from the columns.
template <typename P, typename T>
void HostGraph::addAttribute(const std::string &name, const Column<T> &nodes,
                             const Column<T> &edges) {
  if (!nodes.empty()) requireSameLength(nodes.size(), graph_->nodeCount(), name.c_str());
  if (!edges.empty()) requireSameLength(edges.size(), graph_->edgeCount(), name.c_str());
  // Tested before getLocalProperty, which would otherwise hand the existing property over to be
  // overwritten. The layout and size names are refused too, as the constructor has already made
  // those properties.
  if (graph_->existLocalProperty(name))
    throw std::invalid_argument("attribute \"" + name + "\" is given twice");
  auto *property = graph_->getLocalProperty<P>(name);
  io::MissingValues &missing = missing_[name];
  for (std::uint32_t i = 0; i < graph_->nodeCount(); ++i) {
    // The bounds test lets an empty column count as all missing. For 2 nodes with values {7, none}
    // and 3 edges with no column, the missing nodes are {1} and the missing edges {0, 1, 2}.
    if (i < nodes.size() && nodes[i])
      property->setNodeValue(node(i), *nodes[i]);
    else
      missing.nodes.emplace_back(i);
  }
  for (std::uint32_t i = 0; i < graph_->edgeCount(); ++i) {
    if (i < edges.size() && edges[i])
      property->setEdgeValue(edge(i), *edges[i]);
    else
      missing.edges.emplace_back(i);
  }
}

io::MissingValues HostGraph::missingValues(const std::string &name) const {
  // A lookup with find adds no entry for an unknown name, which operator[] would do.
  auto it = missing_.find(name);
  return it != missing_.end() ? it->second : io::MissingValues{};
}

void HostGraph::addBooleanAttribute(const std::string &name, const Column<bool> &nodes,
                                    const Column<bool> &edges) {
  addAttribute<BooleanProperty>(name, nodes, edges);
}
void HostGraph::addIntegerAttribute(const std::string &name, const Column<int> &nodes,
                                    const Column<int> &edges) {
  addAttribute<IntegerProperty>(name, nodes, edges);
}
void HostGraph::addDoubleAttribute(const std::string &name, const Column<double> &nodes,
                                   const Column<double> &edges) {
  addAttribute<DoubleProperty>(name, nodes, edges);
}
void HostGraph::addStringAttribute(const std::string &name, const Column<std::string> &nodes,
                                   const Column<std::string> &edges) {
  addAttribute<StringProperty>(name, nodes, edges);
}

} // namespace grv::python
