#pragma once

#include <grevel/Elements.h>
#include <grevel/Graph.h>
#include <grevel/Iterator.h>
#include <grevel/Vector.h>

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace grv {

/// The untyped face of a property: a value per node and per edge of a graph.
class PropertyInterface {
public:
  virtual ~PropertyInterface() = default;
  PropertyInterface(const PropertyInterface &) = delete;

  /// The name under which the property was built ("" for a free-standing one).
  const std::string &getName() const { return name_; }
  /// The graph the property was built on.
  Graph *getGraph() const { return graph_; }
  /// "int", "double", "string", "boolean", "layout", "color" or "size".
  virtual std::string typeName() const = 0;
  /// A new, empty property of the same type on `graph` under `name`.
  virtual std::unique_ptr<PropertyInterface> createEmpty(Graph *graph,
                                                         const std::string &name) const = 0;
  /// Copies defaults and values from `other` when it has the same type; false otherwise.
  virtual bool copyFrom(const PropertyInterface &other) = 0;

protected:
  PropertyInterface(Graph *graph, std::string name) : graph_(graph), name_(std::move(name)) {}
  // Assignment between properties copies values only, never the graph or the name.
  PropertyInterface &operator=(const PropertyInterface &) { return *this; }

private:
  Graph *graph_;
  std::string name_;
};

/// A property with values of type NodeT on nodes and EdgeT on edges, kept by id: any id
/// may be read (an id never written reads the default) or written, element of the
/// graph or not.
template <typename NodeT, typename EdgeT> class TypedProperty : public PropertyInterface {
  // Booleans are stored as bytes so that values can be returned by reference.
  template <typename T> using Stored = std::conditional_t<std::is_same_v<T, bool>, unsigned char, T>;
  template <typename T> using Ref = std::conditional_t<std::is_same_v<T, bool>, bool, const T &>;

public:
  using NodeValue = NodeT;
  using EdgeValue = EdgeT;

  Ref<NodeT> getNodeValue(node n) const {
    return n.id < nodeValues_.size() ? static_cast<Ref<NodeT>>(nodeValues_[n.id])
                                     : static_cast<Ref<NodeT>>(nodeDefault_);
  }
  Ref<EdgeT> getEdgeValue(edge e) const {
    return e.id < edgeValues_.size() ? static_cast<Ref<EdgeT>>(edgeValues_[e.id])
                                     : static_cast<Ref<EdgeT>>(edgeDefault_);
  }
  void setNodeValue(node n, const NodeT &v) { slot(nodeValues_, nodeDefault_, n.id) = v; }
  void setEdgeValue(edge e, const EdgeT &v) { slot(edgeValues_, edgeDefault_, e.id) = v; }

  /// Gives every node, present and future, the value `v`, which becomes the default.
  void setAllNodeValue(const NodeT &v) {
    nodeDefault_ = v;
    nodeValues_.clear();
  }
  /// Gives every edge, present and future, the value `v`, which becomes the default.
  void setAllEdgeValue(const EdgeT &v) {
    edgeDefault_ = v;
    edgeValues_.clear();
  }
  Ref<NodeT> getNodeDefaultValue() const { return static_cast<Ref<NodeT>>(nodeDefault_); }
  Ref<EdgeT> getEdgeDefaultValue() const { return static_cast<Ref<EdgeT>>(edgeDefault_); }

  /// The nodes of the property's graph whose value differs from the default, by id.
  Iterator<node> getNonDefaultValuatedNodes() const {
    std::vector<node> out;
    for (std::uint32_t i = 0; i < nodeValues_.size(); ++i)
      if (!(nodeValues_[i] == nodeDefault_) && getGraph()->contains(node(i))) out.emplace_back(i);
    return Iterator<node>(std::move(out));
  }
  /// The edges of the property's graph whose value differs from the default, by id.
  Iterator<edge> getNonDefaultValuatedEdges() const {
    std::vector<edge> out;
    for (std::uint32_t i = 0; i < edgeValues_.size(); ++i)
      if (!(edgeValues_[i] == edgeDefault_) && getGraph()->contains(edge(i))) out.emplace_back(i);
    return Iterator<edge>(std::move(out));
  }

  /// Copies both defaults and every value; the name and graph stay.
  TypedProperty &operator=(const TypedProperty &other) {
    if (this != &other) {
      nodeDefault_ = other.nodeDefault_;
      edgeDefault_ = other.edgeDefault_;
      nodeValues_ = other.nodeValues_;
      edgeValues_ = other.edgeValues_;
    }
    return *this;
  }

protected:
  TypedProperty(Graph *graph, std::string name) : PropertyInterface(graph, std::move(name)) {}

  template <typename Self> bool copyAs(const PropertyInterface &other) {
    auto *same = dynamic_cast<const Self *>(&other);
    if (same == nullptr) return false;
    *this = *same;
    return true;
  }

private:
  template <typename S> static S &slot(std::vector<S> &values, const S &def, std::uint32_t id) {
    if (id >= values.size()) values.resize(static_cast<std::size_t>(id) + 1, def);
    return values[id];
  }

  Stored<NodeT> nodeDefault_{};
  Stored<EdgeT> edgeDefault_{};
  std::vector<Stored<NodeT>> nodeValues_;
  std::vector<Stored<EdgeT>> edgeValues_;
};

#define GREVEL_DEFINE_PROPERTY(Class, NodeT, EdgeT, TypeName)                                    \
  class Class final : public TypedProperty<NodeT, EdgeT> {                                     \
  public:                                                                                      \
    static constexpr const char *propertyTypename = TypeName;                                  \
    /** Builds a property on `graph`; it is not registered in the graph. */                    \
    explicit Class(Graph *graph, std::string name = "")                                        \
        : TypedProperty<NodeT, EdgeT>(graph, std::move(name)) {}                               \
    Class &operator=(const Class &other) {                                                     \
      TypedProperty<NodeT, EdgeT>::operator=(other);                                           \
      return *this;                                                                            \
    }                                                                                          \
    std::string typeName() const override { return propertyTypename; }                         \
    std::unique_ptr<PropertyInterface> createEmpty(Graph *graph,                               \
                                                   const std::string &name) const override {   \
      return std::make_unique<Class>(graph, name);                                             \
    }                                                                                          \
    bool copyFrom(const PropertyInterface &other) override { return copyAs<Class>(other); }    \
  }

/// Positions of nodes and bend lists of edges (from the source side).
GREVEL_DEFINE_PROPERTY(LayoutProperty, Coord, std::vector<Coord>, "layout");
/// Sizes of nodes and edges (x = width, y = height).
GREVEL_DEFINE_PROPERTY(SizeProperty, Size, Size, "size");
GREVEL_DEFINE_PROPERTY(BooleanProperty, bool, bool, "boolean");
GREVEL_DEFINE_PROPERTY(DoubleProperty, double, double, "double");
GREVEL_DEFINE_PROPERTY(IntegerProperty, int, int, "int");
GREVEL_DEFINE_PROPERTY(StringProperty, std::string, std::string, "string");
GREVEL_DEFINE_PROPERTY(ColorProperty, Color, Color, "color");

#undef GREVEL_DEFINE_PROPERTY

template <typename P> P *Graph::getProperty(const std::string &name) {
  if (PropertyInterface *found = propertyByName(name)) return dynamic_cast<P *>(found);
  return static_cast<P *>(addLocalProperty(name, std::make_unique<P>(this, name)));
}

template <typename P> P *Graph::getLocalProperty(const std::string &name) {
  auto it = properties_.find(name);
  if (it != properties_.end()) return dynamic_cast<P *>(it->second.get());
  return static_cast<P *>(addLocalProperty(name, std::make_unique<P>(this, name)));
}

} // namespace grv
