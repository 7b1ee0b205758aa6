#include "HostGraph.h"

#include <grevel/io/GraphFile.h>

#include <cmath>
#include <sstream>

namespace grv::python {

namespace {

// A number as the messages of the file readers write it.
std::string numberText(double value) {
  std::ostringstream text;
  text.precision(17);
  text << value;
  return text.str();
}

// A coordinate as the readers take it: finite, and finite once narrowed to float.
bool isFiniteInFloat(double value) {
  return std::isfinite(value) && std::isfinite(static_cast<float>(value));
}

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
    if (sources[i] >= nodeCount || targets[i] >= nodeCount)
      throw std::invalid_argument("edge " + std::to_string(i) + " joins a node that is not there");
    graph_->addEdge(node(sources[i]), node(targets[i]));
  }
  layout_ = graph_->getLocalProperty<LayoutProperty>(io::layoutPropertyName);
  sizes_ = graph_->getLocalProperty<SizeProperty>(io::sizePropertyName);
  sizes_->setAllNodeValue(Size(1, 1, 1));
}

void HostGraph::setPositions(const std::vector<double> &xs, const std::vector<double> &ys) {
  requireSameLength(xs.size(), ys.size(), "positions");
  requireSameLength(xs.size(), graph_->nodeCount(), "positions");
  for (std::uint32_t i = 0; i < xs.size(); ++i) {
    if (!isFiniteInFloat(xs[i]) || !isFiniteInFloat(ys[i]))
      throw InvalidElement(InvalidElement::Kind::Node, i,
                           "position (" + numberText(xs[i]) + ", " + numberText(ys[i]) +
                               ") is not a pair of finite numbers");
    layout_->setNodeValue(node(i), Coord(static_cast<float>(xs[i]), static_cast<float>(ys[i])));
  }
}

void HostGraph::setSizes(const std::vector<double> &widths, const std::vector<double> &heights) {
  requireSameLength(widths.size(), heights.size(), "sizes");
  requireSameLength(widths.size(), graph_->nodeCount(), "sizes");
  for (std::uint32_t i = 0; i < widths.size(); ++i) {
    for (const auto &[value, what] : {std::pair{widths[i], "width"}, std::pair{heights[i], "height"}}) {
      if (!isFiniteInFloat(value))
        throw InvalidElement(InvalidElement::Kind::Node, i,
                             std::string(what) + " " + numberText(value) + " is not a finite number");
      if (value < 0)
        throw InvalidElement(InvalidElement::Kind::Node, i,
                             "negative " + std::string(what) + " " + numberText(value));
    }
    sizes_->setNodeValue(node(i), Size(static_cast<float>(widths[i]),
                                       static_cast<float>(heights[i]), 1));
  }
}

void HostGraph::setBends(const std::vector<std::uint32_t> &edges,
                         const std::vector<std::uint32_t> &counts, const std::vector<double> &xs,
                         const std::vector<double> &ys) {
  requireSameLength(edges.size(), counts.size(), "bends");
  requireSameLength(xs.size(), ys.size(), "bends");
  std::size_t next = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    if (edges[i] >= graph_->edgeCount() || xs.size() - next < counts[i])
      throw std::invalid_argument("bends: an edge or a point that is not there");
    std::vector<Coord> bends;
    bends.reserve(counts[i]);
    for (std::uint32_t k = 0; k < counts[i]; ++k, ++next) {
      if (!isFiniteInFloat(xs[next]) || !isFiniteInFloat(ys[next]))
        throw InvalidElement(InvalidElement::Kind::Edge, edges[i],
                             "bend (" + numberText(xs[next]) + ", " + numberText(ys[next]) +
                                 ") is not a pair of finite numbers");
      bends.emplace_back(static_cast<float>(xs[next]), static_cast<float>(ys[next]));
    }
    layout_->setEdgeValue(edge(edges[i]), bends);
  }
}

void HostGraph::setLabels(const std::vector<std::string> &labels) {
  requireSameLength(labels.size(), graph_->nodeCount(), "labels");
  auto *property = graph_->getLocalProperty<StringProperty>(io::labelPropertyName);
  for (std::uint32_t i = 0; i < labels.size(); ++i)
    property->setNodeValue(node(i), labels[i]);
}

template <typename P, typename T>
void HostGraph::addAttribute(const std::string &name, const Column<T> &nodes,
                             const Column<T> &edges) {
  if (!nodes.empty()) requireSameLength(nodes.size(), graph_->nodeCount(), name.c_str());
  if (!edges.empty()) requireSameLength(edges.size(), graph_->edgeCount(), name.c_str());
  if (graph_->existLocalProperty(name))
    throw std::invalid_argument("attribute \"" + name + "\" is given twice");
  auto *property = graph_->getLocalProperty<P>(name);
  for (std::uint32_t i = 0; i < nodes.size(); ++i)
    if (nodes[i]) property->setNodeValue(node(i), *nodes[i]);
  for (std::uint32_t i = 0; i < edges.size(); ++i)
    if (edges[i]) property->setEdgeValue(edge(i), *edges[i]);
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
