#include "GraphCompare.h"

#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace grv::fuzz {

namespace {

// A zero is a zero: formats that leave a zero out, or negate a y, do not keep its sign.
std::string number(float v) {
  if (v == 0) v = 0;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  (void)ec;
  return std::string(buffer, end);
}

std::string point(const Coord &c) { return number(c.x) + "," + number(c.y) + "," + number(c.z); }

// The value of an attribute property as text: types may change between formats (a DOT file
// types its values by their text), the text may not.
template <typename Element> std::string valueText(const PropertyInterface &p, Element x) {
  const auto get = [&](const auto &typed) {
    if constexpr (std::is_same_v<Element, node>)
      return typed.getNodeValue(x);
    else
      return typed.getEdgeValue(x);
  };
  if (auto *b = dynamic_cast<const BooleanProperty *>(&p)) return get(*b) ? "true" : "false";
  if (auto *i = dynamic_cast<const IntegerProperty *>(&p)) return std::to_string(get(*i));
  if (auto *d = dynamic_cast<const DoubleProperty *>(&p)) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, get(*d));
    (void)ec;
    return std::string(buffer, end);
  }
  if (auto *s = dynamic_cast<const StringProperty *>(&p)) return std::string(get(*s));
  return "?";
}

} // namespace

std::string drawingText(const Graph &graph, const Graph &original, bool attributes,
                        Held held) {
  std::ostringstream out;
  const auto *layout =
      dynamic_cast<const LayoutProperty *>(graph.propertyByName(io::layoutPropertyName));
  const auto *sizes =
      dynamic_cast<const SizeProperty *>(graph.propertyByName(io::sizePropertyName));
  const auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(io::idPropertyName));
  const auto *originalIds =
      dynamic_cast<const StringProperty *>(original.propertyByName(io::idPropertyName));
  // Ids that repeat or are empty are replaced by generated names in formats that need
  // distinct ones; only the others must come back.
  std::multiset<std::string> all;
  for (node n : original.nodes())
    all.insert(originalIds != nullptr ? originalIds->getNodeValue(n) : "");
  for (node n : graph.nodes()) {
    const std::string id = ids != nullptr ? ids->getNodeValue(n) : "";
    const std::string originalId =
        originalIds != nullptr && original.contains(n) ? originalIds->getNodeValue(n) : "";
    out << "node " << n.id;
    if (held.ids && !originalId.empty() && all.count(originalId) == 1) out << " id " << id;
    if (layout != nullptr) out << " at " << point(layout->getNodeValue(n));
    if (sizes != nullptr) {
      const Size s = sizes->getNodeValue(n);
      out << " size "
          << (held.sizes ? point(s) : number(std::max(s.x, s.y)) + " " + number(s.z));
    }
    out << "\n";
  }
  for (edge e : graph.edges()) {
    out << "edge " << e.id << " " << graph.source(e).id << "->" << graph.target(e).id;
    if (layout != nullptr)
      for (const Coord &b : layout->getEdgeValue(e))
        out << " " << point(Coord(b.x, b.y, held.bendZ ? b.z : 0.f));
    out << "\n";
  }
  if (attributes)
    for (const std::string &name : io::attributePropertyNames(graph)) {
      const PropertyInterface *p = graph.propertyByName(name);
      out << "attribute " << name << "\n";
      for (node n : graph.nodes())
        out << "  node " << n.id << " " << valueText(*p, n) << "\n";
      for (edge e : graph.edges())
        out << "  edge " << e.id << " " << valueText(*p, e) << "\n";
    }
  return out.str();
}

void requireSame(const std::string &what, const std::string &expected, const std::string &got) {
  if (expected == got) return;
  std::fprintf(stderr, "%s differs\n--- expected\n%s--- got\n%s", what.c_str(), expected.c_str(),
               got.c_str());
  std::abort();
}

} // namespace grv::fuzz
