/*
 * Carries attribute values between graph files and a graph's properties, and keeps a record of how
 * they were declared so that writing can follow the same form. The order for collecting is
 * declare, set values by the returned index, then finish, which builds typed properties and moves
 * the declarations into a FileInfo; setFileInfo stores that on the graph. For writing,
 * attributesToWrite joins this record with properties and graph attributes it does not cover,
 * addLabelDecls and addGeometryDecls append labels and drawing data, shouldWriteNode and
 * shouldWriteEdge pick elements, and nodeValueText and edgeValueText give their text. The last
 * functions supply unique names and keys.
 */
#include "FileInfo.h"

#include "Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace grv::io::detail {

namespace {

// Integers travel as 64 bits inside a Value, but an IntegerProperty and a plain int graph
// attribute take only an int. This test decides whether the narrowing casts further down keep the
// number.
bool fitsInInt(std::int64_t v) {
  return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The bound 9.2e18 lies just under 2^63, about 9.223e18, so a double that passes can be cast to
// std::int64_t without overflow. NaN and infinities fail the first test.
bool isIntegral(double v) {
  return std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18;
}

// The kind of property that holds every value of one attribute name exactly.
enum class Holder { Boolean, Integer, Double, String };

// Gives a value as JSON: stored JsonText goes out unchanged, while a string is quoted and escaped
// by the library. Doubles go through formatDouble with its flag set, the one valueText calls
// pointZero.
std::string jsonText(const Value &value) {
  return std::visit(
      [](const auto &v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, JsonText>)
          return v.text;
        else if constexpr (std::is_same_v<T, double>)
          return formatDouble(v, true);
        else
          return nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      },
      value);
}

// The declared type that a JSON attribute's values agree on: the common scalar type, Double
// for a mix of integers and reals, Json otherwise.
ValueType inferredType(const std::vector<const Value *> &values) {
  bool anyBool = false, anyInt = false, anyBigInt = false, anyDouble = false, anyString = false,
       anyJson = false;
  for (const Value *v : values) {
    if (std::holds_alternative<bool>(*v)) anyBool = true;
    // Small and big integers are noted apart, since only the big ones raise the result from Int to
    // Long.
    if (auto *i = std::get_if<std::int64_t>(v)) (fitsInInt(*i) ? anyInt : anyBigInt) = true;
    if (std::holds_alternative<double>(*v)) anyDouble = true;
    if (std::holds_alternative<std::string>(*v)) anyString = true;
    if (std::holds_alternative<JsonText>(*v)) anyJson = true;
  }
  // All numbers count as one kind, so 1 and 2.5 give kinds = 1 and the type Double, while true and
  // 1 give kinds = 2 and the type Json. An attribute without values gives kinds = 0 and becomes
  // String.
  int kinds = int(anyBool) + int(anyInt || anyBigInt || anyDouble) + int(anyString) + int(anyJson);
  if (kinds == 0) return ValueType::String;
  if (kinds > 1 || anyJson) return ValueType::Json;
  if (anyBool) return ValueType::Boolean;
  if (anyString) return ValueType::String;
  if (anyDouble) return ValueType::Double;
  return anyBigInt ? ValueType::Long : ValueType::Int;
}

// Yields nothing both when no default was declared and when its text does not parse as the
// declared type.
std::optional<Value> defaultValue(const AttributeDecl &decl) {
  if (!decl.defaultText) return std::nullopt;
  return parseValue(*decl.defaultText, decl.type);
}

// The flags restrict the default to the domains the declaration applies to, so a node attribute's
// default does not touch the edges of a property it shares with an edge attribute.
template <typename P>
void setDefaults(P *property, bool nodes, bool edges, const typename P::NodeValue &v) {
  if (nodes) property->setAllNodeValue(v);
  if (edges) property->setAllEdgeValue(v);
}

} // namespace

// Returns null when the graph holds no record, or holds data of another type under that name. The
// pointer leads into the graph's own attribute data, not to a copy, so it must not be used after
// the record is replaced or removed.
const FileInfo *fileInfoOf(const Graph &graph) {
  const DataType *data = graph.getAttributes().getData(fileInfoAttribute);
  auto *typed = dynamic_cast<const TypedData<FileInfo> *>(data);
  return typed != nullptr ? &typed->value : nullptr;
}

void setFileInfo(Graph &graph, FileInfo info) {
  graph.getAttributes().set(fileInfoAttribute, std::move(info));
}

// These names belong to layout, size, label and id data. An attribute from a file that uses one is
// stored under a "file." prefix instead, except for textual labels.
bool isReservedProperty(const std::string &name) {
  return name == layoutPropertyName || name == sizePropertyName || name == labelPropertyName ||
         name == idPropertyName;
}

// A declaration that went through finish carries its property name. One made elsewhere has an
// empty property field, and its name is derived here by nearly the same rule as in finish; here
// "label" maps to the label property without a look at the value type.
std::string propertyNameOf(const AttributeDecl &decl) {
  if (!decl.property.empty()) return decl.property;
  if (decl.name == "label") return labelPropertyName;
  return isReservedProperty(decl.name) ? "file." + decl.name : decl.name;
}

std::optional<ValueType> valueTypeFromName(std::string_view name) {
  if (name == "boolean") return ValueType::Boolean;
  if (name == "int") return ValueType::Int;
  if (name == "long") return ValueType::Long;
  if (name == "float") return ValueType::Float;
  if (name == "double") return ValueType::Double;
  if (name == "string") return ValueType::String;
  return std::nullopt;
}

// Json has no name of its own and is written as "string", so valueTypeFromName brings it back as
// String, not as Json.
std::string valueTypeName(ValueType type) {
  switch (type) {
  case ValueType::Boolean:
    return "boolean";
  case ValueType::Int:
    return "int";
  case ValueType::Long:
    return "long";
  case ValueType::Float:
    return "float";
  case ValueType::Double:
    return "double";
  case ValueType::String:
  case ValueType::Json:
    return "string";
  }
  return "string";
}

// Int and Long both yield std::int64_t, and Float and Double both yield double, so the declared
// width is not checked here. String and Json accept every text; Json text is wrapped without being
// parsed.
std::optional<Value> parseValue(std::string_view text, ValueType type) {
  switch (type) {
  case ValueType::Boolean:
    if (auto b = parseBoolean(text)) return Value(*b);
    return std::nullopt;
  case ValueType::Int:
  case ValueType::Long:
    if (auto i = parseInteger(text)) return Value(*i);
    return std::nullopt;
  case ValueType::Float:
  case ValueType::Double:
    if (auto d = parseDouble(text)) return Value(*d);
    return std::nullopt;
  case ValueType::String:
    return Value(std::string(text));
  case ValueType::Json:
    return Value(JsonText{std::string(text)});
  }
  return std::nullopt;
}

// The declared type steers the format, not just the stored one. With pointZero, the integer 3
// under type Double becomes "3.0", and the double 3.0 under type Int becomes "3", so a value reads
// as its declared type even when its property holds another.
std::string valueText(const Value &value, ValueType type, bool pointZero) {
  // A string property of a JSON-typed attribute already holds JSON text.
  if (type == ValueType::Json)
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                      : jsonText(value);
  return std::visit(
      [&](const auto &v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          std::string text = std::to_string(v);
          if (pointZero && (type == ValueType::Float || type == ValueType::Double)) text += ".0";
          return text;
        } else if constexpr (std::is_same_v<T, double>) {
          // A real that is not whole, or is too large for the cast, falls through to formatDouble
          // even under an integer type.
          if ((type == ValueType::Int || type == ValueType::Long) && isIntegral(v))
            return std::to_string(static_cast<std::int64_t>(v));
          return formatDouble(v, pointZero);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return v;
        } else {
          return v.text;
        }
      },
      value);
}

// --- Collecting attribute values ---------------------------------------------------------

std::size_t AttributeCollector::declare(AttributeDecl decl) {
  decls_.push_back(std::move(decl));
  nodeValues_.emplace_back();
  edgeValues_.emplace_back();
  return decls_.size() - 1;
}

// The same name may be declared once for nodes and again for edges, so the domain is part of the
// key. The first match wins.
std::optional<std::size_t> AttributeCollector::find(const std::string &name, Domain domain) const {
  for (std::size_t i = 0; i < decls_.size(); ++i)
    if (decls_[i].name == name && decls_[i].domain == domain) return i;
  return std::nullopt;
}

// Values are only queued here. The property can't be made yet, because its type depends on all
// values and declarations of the name. A second value for the same node is appended, and finish
// applies them in order, so the later one stands.
void AttributeCollector::setNodeValue(std::size_t decl, node n, Value value) {
  nodeValues_[decl].emplace_back(n, std::move(value));
}

void AttributeCollector::setEdgeValue(std::size_t decl, edge e, Value value) {
  edgeValues_[decl].emplace_back(e, std::move(value));
}

// Handles several declarations that feed one property. Each member records the elements it gave
// values to and those its siblings did, so that shouldWriteNode and shouldWriteEdge can write a
// value back under the declaration it came from.
void AttributeCollector::shareProperty(const std::vector<std::size_t> &members) {
  // Picks the member that will write elements added after reading. A String declaration is
  // preferred since it can express whatever value turns up; otherwise the first one that applies
  // to the domain is taken, and null means that none does.
  const auto taker = [&](bool (AttributeDecl::*applies)() const) -> AttributeDecl * {
    AttributeDecl *first = nullptr;
    for (std::size_t i : members) {
      AttributeDecl &d = decls_[i];
      if (!(d.*applies)()) continue;
      if (d.type == ValueType::String) return &d;
      if (first == nullptr) first = &d;
    }
    return first;
  };
  for (std::size_t i : members) {
    AttributeDecl &d = decls_[i];
    d.sharesProperty = true;
    for (auto &[n, v] : nodeValues_[i])
      d.ownNodes.insert(n.id);
    for (auto &[e, v] : edgeValues_[i])
      d.ownEdges.insert(e.id);
    // Two members may both have a value for the same element, so an id can be in the own and
    // sibling sets at once. The writing tests look at the own set first for that reason.
    for (std::size_t j : members)
      if (j != i) {
        for (auto &[n, v] : nodeValues_[j])
          d.siblingNodes.insert(n.id);
        for (auto &[e, v] : edgeValues_[j])
          d.siblingEdges.insert(e.id);
      }
  }
  if (AttributeDecl *d = taker(&AttributeDecl::appliesToNodes)) d->takesNewNodes = true;
  if (AttributeDecl *d = taker(&AttributeDecl::appliesToEdges)) d->takesNewEdges = true;
}

// Works name by name: settle the types, find a holder that keeps every value exactly, make the
// property, set defaults and then values, and record which elements had no value. It ends by
// handing the declarations to info and emptying the collector.
void AttributeCollector::finish(Graph &graph, FileInfo &info) {
  // The names in order of first declaration, so that properties are made in file order.
  std::vector<std::string> names;
  for (const AttributeDecl &d : decls_)
    if (d.isElementAttribute() && std::find(names.begin(), names.end(), d.name) == names.end())
      names.push_back(d.name);

  for (const std::string &name : names) {
    std::vector<std::size_t> members;
    // Indices are kept rather than pointers because decls_, nodeValues_ and edgeValues_ are all
    // reached through them.
    for (std::size_t i = 0; i < decls_.size(); ++i)
      if (decls_[i].name == name && decls_[i].isElementAttribute()) members.push_back(i);

    // Undeclared types (JSON) follow from the values.
    for (std::size_t i : members) {
      if (decls_[i].inferType) {
        decls_[i].inferType = false;
        std::vector<const Value *> values;
        for (auto &[n, v] : nodeValues_[i])
          values.push_back(&v);
        for (auto &[e, v] : edgeValues_[i])
          values.push_back(&v);
        decls_[i].type = inferredType(values);
        // Type Double may come from a mix such as 1 and 2.5. A DoubleProperty keeps the 1 as 1.0,
        // so the ids that held integers are noted and elementText can write "1" again.
        if (decls_[i].type == ValueType::Double) {
          for (auto &[n, v] : nodeValues_[i])
            if (std::holds_alternative<std::int64_t>(v)) decls_[i].integerNodes.insert(n.id);
          for (auto &[e, v] : edgeValues_[i])
            if (std::holds_alternative<std::int64_t>(v)) decls_[i].integerEdges.insert(e.id);
        }
      }
    }

    bool anyBool = false, anyInt = false, anyReal = false, anyString = false, anyBig = false;
    // A 64-bit integer outside the int range fits no IntegerProperty, and a double is exact for
    // every integer only up to 2^53. One such value or default, for example 3000000000, therefore
    // moves the whole attribute to a string property.
    auto noteValue = [&](const Value &v) {
      if (auto *i = std::get_if<std::int64_t>(&v); i != nullptr && !fitsInInt(*i)) anyBig = true;
    };
    for (std::size_t i : members) {
      switch (decls_[i].type) {
      case ValueType::Boolean:
        anyBool = true;
        break;
      case ValueType::Int:
      case ValueType::Long:
        anyInt = true;
        break;
      case ValueType::Float:
      case ValueType::Double:
        anyReal = true;
        break;
      case ValueType::String:
      case ValueType::Json:
        anyString = true;
        break;
      }
      for (auto &[n, v] : nodeValues_[i])
        noteValue(v);
      for (auto &[e, v] : edgeValues_[i])
        noteValue(v);
      if (auto d = defaultValue(decls_[i])) noteValue(*d);
    }
    Holder holder = Holder::String;
    // Booleans mixed with numbers have no common exact type and go to text. Integers mixed with
    // reals share Double, because integers in the int range are exact there. A Long declaration
    // whose values all fit an int still gets an IntegerProperty; its type stays in the
    // declaration.
    if (anyString || (anyBool && (anyInt || anyReal)))
      holder = Holder::String;
    else if (anyBool)
      holder = Holder::Boolean;
    else if (anyReal)
      holder = anyBig ? Holder::String : Holder::Double;
    else if (anyInt)
      holder = anyBig ? Holder::String : Holder::Integer;

    // A file attribute never takes the place of the drawing's own properties.
    std::string propertyName = isReservedProperty(name) ? "file." + name : name;
    // Textual labels are the exception: they go to the label property itself. Boolean or numeric
    // values of "label" keep the name chosen above.
    if (name == "label" && holder == Holder::String) propertyName = labelPropertyName;
    for (std::size_t i : members)
      decls_[i].property = propertyName;
    // A local property already under this name could be of another type or hold other values, so
    // it goes before the typed one is fetched below.
    graph.delLocalProperty(propertyName);

    // Each value converted to the holder's type; strings keep each value's own text.
    auto apply = [&](auto *property, auto convert) {
      for (std::size_t i : members) {
        const AttributeDecl &d = decls_[i];
        if (auto def = defaultValue(d))
          setDefaults(property, d.appliesToNodes(), d.appliesToEdges(), convert(*def, d));
      }
      for (std::size_t i : members) {
        for (auto &[n, v] : nodeValues_[i])
          property->setNodeValue(n, convert(v, decls_[i]));
        for (auto &[e, v] : edgeValues_[i])
          property->setEdgeValue(e, convert(v, decls_[i]));
      }
    };
    switch (holder) {
    // The std::get calls rely on the holder choice: a Boolean holder means that every member is
    // declared Boolean, so its values must have been parsed as bool. A value of another
    // alternative would make std::get throw std::bad_variant_access.
    case Holder::Boolean:
      apply(graph.getLocalProperty<BooleanProperty>(propertyName),
            [](const Value &v, const AttributeDecl &) { return std::get<bool>(v); });
      break;
    case Holder::Integer:
      apply(graph.getLocalProperty<IntegerProperty>(propertyName),
            [](const Value &v, const AttributeDecl &) {
              return static_cast<int>(std::get<std::int64_t>(v));
            });
      break;
    case Holder::Double:
      apply(graph.getLocalProperty<DoubleProperty>(propertyName),
            [](const Value &v, const AttributeDecl &) {
              // Double is the one typed holder that converts, as its members may hold both
              // integers and reals.
              if (auto *i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
              return std::get<double>(v);
            });
      break;
    case Holder::String:
      apply(graph.getLocalProperty<StringProperty>(propertyName),
            [](const Value &v, const AttributeDecl &d) {
              // Json attributes use jsonText so that a string keeps its quotes and stays apart
              // from a number: the string "1" and the number 1 give different text. Other types
              // use the plain form.
              return d.type == ValueType::Json ? jsonText(v) : valueText(v, d.type, false);
            });
      break;
    }

    if (members.size() > 1) shareProperty(members);

    // Where nothing is declared as default, an element without a value stays without one.
    for (std::size_t i : members) {
      AttributeDecl &d = decls_[i];
      if (d.defaultText) continue;
      if (d.appliesToNodes()) {
        // Only the absence is recorded; the property still answers with its own default for such
        // an element. shouldWriteNode uses the set to tell an element that never had a value from
        // one whose value equals the default.
        std::set<std::uint32_t> present;
        for (auto &[n, v] : nodeValues_[i])
          present.insert(n.id);
        for (node n : graph.nodes())
          if (!present.count(n.id)) d.absentNodes.insert(n.id);
      }
      if (d.appliesToEdges()) {
        std::set<std::uint32_t> present;
        for (auto &[e, v] : edgeValues_[i])
          present.insert(e.id);
        for (edge e : graph.edges())
          if (!present.count(e.id)) d.absentEdges.insert(e.id);
      }
    }
  }
  // The declarations are moved out, so the clears that follow leave the collector empty and ready
  // for new declarations.
  for (AttributeDecl &d : decls_)
    info.attributes.push_back(std::move(d));
  decls_.clear();
  nodeValues_.clear();
  edgeValues_.clear();
}

// --- Reading properties back -------------------------------------------------------------

namespace {

// Calls f with the concrete property type. All branches must return the same type, which is why
// the callers wrap values with asValue or return bool. A property that is none of the four kinds
// makes the last cast throw std::bad_cast, so isScalarProperty should be asked first.
template <typename F> auto visitProperty(const PropertyInterface &property, F f) {
  if (auto *p = dynamic_cast<const BooleanProperty *>(&property)) return f(*p);
  if (auto *p = dynamic_cast<const IntegerProperty *>(&property)) return f(*p);
  if (auto *p = dynamic_cast<const DoubleProperty *>(&property)) return f(*p);
  return f(dynamic_cast<const StringProperty &>(property));
}

// Widens int to std::int64_t, since a Value has one integer alternative.
template <typename T> Value asValue(const T &v) {
  if constexpr (std::is_same_v<T, bool>)
    return Value(v);
  else if constexpr (std::is_same_v<T, int>)
    return Value(static_cast<std::int64_t>(v));
  else if constexpr (std::is_same_v<T, double>)
    return Value(v);
  else
    return Value(std::string(v));
}

// Accepts the four type names that visitProperty can handle, and takes null so that the result of
// a lookup by name can be passed straight in.
bool isScalarProperty(const PropertyInterface *p) {
  if (p == nullptr) return false;
  std::string t = p->typeName();
  return t == "boolean" || t == "int" || t == "double" || t == "string";
}

ValueType typeOfProperty(const PropertyInterface &p) {
  std::string t = p.typeName();
  if (t == "boolean") return ValueType::Boolean;
  if (t == "int") return ValueType::Int;
  if (t == "double") return ValueType::Double;
  return ValueType::String;
}

} // namespace

Value propertyNodeValue(const PropertyInterface &property, node n) {
  return visitProperty(property, [n](const auto &p) { return asValue(p.getNodeValue(n)); });
}
Value propertyEdgeValue(const PropertyInterface &property, edge e) {
  return visitProperty(property, [e](const auto &p) { return asValue(p.getEdgeValue(e)); });
}
Value propertyNodeDefault(const PropertyInterface &property) {
  return visitProperty(property, [](const auto &p) { return asValue(p.getNodeDefaultValue()); });
}
Value propertyEdgeDefault(const PropertyInterface &property) {
  return visitProperty(property, [](const auto &p) { return asValue(p.getEdgeDefaultValue()); });
}
bool isNodeValueDefault(const PropertyInterface &property, node n) {
  return visitProperty(property,
                       [n](const auto &p) { return p.getNodeValue(n) == p.getNodeDefaultValue(); });
}
bool isEdgeValueDefault(const PropertyInterface &property, edge e) {
  return visitProperty(property,
                       [e](const auto &p) { return p.getEdgeValue(e) == p.getEdgeDefaultValue(); });
}

// Probes the stored type and pairs the value with the type to declare. For int, double and string
// the FileInfo record may override the stored type, since setGraphAttribute keeps a Long as int, a
// Float as double and Json as string. Data of other types yields nothing.
std::optional<std::pair<Value, ValueType>> graphAttribute(const Graph &graph,
                                                          const std::string &name) {
  const DataSet &data = graph.getAttributes();
  const FileInfo *info = fileInfoOf(graph);
  auto declared = [&](ValueType fallback) {
    if (info != nullptr) {
      auto it = info->graphTypes.find(name);
      if (it != info->graphTypes.end()) return it->second;
    }
    return fallback;
  };
  if (bool b; data.existsAs<bool>(name) && data.get(name, b))
    return std::pair{Value(b), ValueType::Boolean};
  if (int i; data.existsAs<int>(name) && data.get(name, i))
    return std::pair{Value(static_cast<std::int64_t>(i)), declared(ValueType::Int)};
  if (std::int64_t l; data.existsAs<std::int64_t>(name) && data.get(name, l))
    return std::pair{Value(l), ValueType::Long};
  if (float f; data.existsAs<float>(name) && data.get(name, f))
    return std::pair{Value(floatAsDouble(f)), ValueType::Float};
  if (double d; data.existsAs<double>(name) && data.get(name, d))
    return std::pair{Value(d), declared(ValueType::Double)};
  if (std::string s; data.existsAs<std::string>(name) && data.get(name, s)) {
    ValueType t = declared(ValueType::String);
    if (t == ValueType::Json) return std::pair{Value(JsonText{s}), t};
    return std::pair{Value(s), t};
  }
  return std::nullopt;
}

// Stores the value under the narrowest plain type and notes the declared type in graphTypes where
// the stored one would not reveal it. A Long 5 is stored as an int, and graphAttribute reports
// Long again through that entry, provided info ends up on the graph.
void setGraphAttribute(Graph &graph, FileInfo &info, const std::string &name, const Value &value,
                       ValueType type) {
  DataSet &data = graph.getAttributes();
  switch (type) {
  case ValueType::Boolean:
    if (auto *b = std::get_if<bool>(&value)) return data.set(name, *b);
    break;
  case ValueType::Int:
  case ValueType::Long:
    if (auto *i = std::get_if<std::int64_t>(&value)) {
      // As for node and edge attributes, a value that fits is an int whatever its declared
      // width; the record keeps "long" for the writers.
      if (type == ValueType::Long) info.graphTypes[name] = type;
      if (fitsInInt(*i)) return data.set(name, static_cast<int>(*i));
      return data.set(name, *i);
    }
    break;
  case ValueType::Float:
  case ValueType::Double:
    if (auto *d = std::get_if<double>(&value)) {
      // The number is kept as a double; without this entry graphAttribute would report Double.
      if (type == ValueType::Float) info.graphTypes[name] = type;
      return data.set(name, *d);
    }
    if (auto *i = std::get_if<std::int64_t>(&value)) {
      info.graphTypes[name] = type;
      return data.set(name, static_cast<double>(*i));
    }
    break;
  case ValueType::String:
    break;
  case ValueType::Json:
    info.graphTypes[name] = type;
    break;
  }
  // Reached by String and Json, and by a value whose alternative does not match its declared type.
  // Such a value is kept as text: true under type Int is stored as "true".
  data.set(name, valueText(value, type, false));
}

// --- Choosing what to write ---------------------------------------------------------------

std::vector<AttributeDecl> attributesToWrite(const Graph &graph) {
  std::vector<AttributeDecl> out;
  std::set<std::string> covered, coveredGraph;
  if (const FileInfo *info = fileInfoOf(graph)) {
    for (const AttributeDecl &d : info->attributes) {
      bool elements = d.isElementAttribute();
      // The property may have been removed, or replaced by one of a non-scalar type, after the
      // record was made. Its declaration is then left out, because the value functions could not
      // read it.
      if (elements && !isScalarProperty(graph.propertyByName(propertyNameOf(d)))) continue;
      out.push_back(d);
      if (elements) covered.insert(propertyNameOf(d));
      if (d.role == Role::Plain && d.appliesToGraph()) coveredGraph.insert(d.name);
    }
  }
  for (const std::string &name : attributePropertyNames(graph)) {
    if (covered.count(name)) continue;
    const PropertyInterface &p = *graph.propertyByName(name);
    AttributeDecl d;
    d.name = name;
    d.type = typeOfProperty(p);
    // A property made by a program says nothing of its domain: it is a node attribute, an
    // edge attribute when only edges differ from the default, or both.
    bool anyEdge = false;
    for (edge e : graph.edges())
      if (!isEdgeValueDefault(p, e)) anyEdge = true;
    bool anyNode = false;
    for (node n : graph.nodes())
      if (!isNodeValueDefault(p, n)) anyNode = true;
    d.domain = anyEdge && !anyNode ? Domain::Edge : Domain::Node;
    out.push_back(d);
    // A property used by both domains is declared twice under one name, first for nodes and then
    // for edges.
    if (anyEdge && anyNode) {
      d.domain = Domain::Edge;
      out.push_back(d);
    }
  }
  for (const std::string &name : graph.getAttributes().names()) {
    // The FileInfo record lives among the graph attributes itself and must not be written as one
    // of them.
    if (name == fileInfoAttribute || coveredGraph.count(name)) continue;
    if (auto value = graphAttribute(graph, name)) {
      AttributeDecl d;
      d.name = name;
      d.domain = Domain::Graph;
      d.type = value->second;
      out.push_back(d);
    }
  }
  return out;
}

// Reads two or three numbers such as "(1, 2)" and remembers their punctuation: here posOpen is
// "(", posClose is ")" and posSeparator is ", ". The declaration changes only on success, so a
// failed try leaves it as it was.
std::optional<std::vector<double>> parsePositionText(std::string_view text, AttributeDecl &decl) {
  text = trim(text);
  std::string open, close;
  if (text.size() >= 2 && ((text.front() == '[' && text.back() == ']') ||
                           (text.front() == '(' && text.back() == ')'))) {
    open = text.front(), close = text.back();
    text = trim(text.substr(1, text.size() - 2));
  }
  std::vector<double> numbers;
  std::string separator;
  while (!text.empty()) {
    std::size_t end = text.find_first_of(", \t");
    auto value = parseDouble(text.substr(0, end));
    if (!value) return std::nullopt;
    numbers.push_back(*value);
    if (end == std::string_view::npos) break;
    std::size_t next = text.find_first_not_of(", \t", end);
    // The gap may hold spaces and tabs but at most one comma, so "1,,2" fails, and so does a
    // trailing comma as in "1,2,". The first gap supplies the separator for the whole text.
    const std::string_view between = text.substr(end, next - end);
    if (std::count(between.begin(), between.end(), ',') > 1 || next == std::string_view::npos)
      return std::nullopt;
    if (separator.empty()) separator = between;
    text = text.substr(next);
  }
  if (numbers.size() < 2 || numbers.size() > 3) return std::nullopt;
  decl.posOpen = open, decl.posClose = close, decl.posSeparator = separator;
  return numbers;
}

// The inverse of parsePositionText. The punctuation is kept per declaration, not per node, so all
// positions written with one declaration look alike.
std::string positionText(const AttributeDecl &decl, double x, double y, std::optional<double> z) {
  std::string text = decl.posOpen + formatDouble(x) + decl.posSeparator + formatDouble(y);
  if (z) text += decl.posSeparator + formatDouble(*z);
  return text + decl.posClose;
}

bool hasLabelDecl(const std::vector<AttributeDecl> &decls, bool edges) {
  for (const AttributeDecl &d : decls)
    if (d.isElementAttribute() && propertyNameOf(d) == labelPropertyName &&
        (edges ? d.appliesToEdges() : d.appliesToNodes()))
      return true;
  return false;
}

void addLabelDecls(const Graph &graph, std::vector<AttributeDecl> &decls) {
  auto *labels = dynamic_cast<const StringProperty *>(graph.propertyByName(labelPropertyName));
  if (labels == nullptr) return;
  // Nodes and edges are handled apart, as a file may have declared labels for just one of them.
  // Elements with an empty label go into the absent set, so shouldWriteNode and shouldWriteEdge
  // can leave them out.
  for (bool edges : {false, true}) {
    if (hasLabelDecl(decls, edges)) continue;
    AttributeDecl d;
    d.name = "label";
    d.property = labelPropertyName;
    d.domain = edges ? Domain::Edge : Domain::Node;
    bool any = false;
    if (edges) {
      for (edge e : graph.edges())
        if (labels->getEdgeValue(e).empty())
          d.absentEdges.insert(e.id);
        else
          any = true;
    } else {
      for (node n : graph.nodes())
        if (labels->getNodeValue(n).empty())
          d.absentNodes.insert(n.id);
        else
          any = true;
    }
    // The node declaration is added even when all node labels are empty; the edge one needs at
    // least one label.
    if (any || !edges) decls.push_back(std::move(d));
  }
}

// Adds declarations for drawing data that no existing one covers by role. With yedNodes or
// yedEdges set, most of the matching plain attributes are held back.
void addGeometryDecls(const Graph &graph, std::vector<AttributeDecl> &decls, bool yedNodes,
                      bool yedEdges) {
  auto has = [&](Role role) {
    return std::any_of(decls.begin(), decls.end(),
                       [role](const AttributeDecl &d) { return d.role == role; });
  };
  auto add = [&](const char *name, Role role, Domain domain, ValueType type) {
    AttributeDecl d;
    d.name = name;
    d.role = role;
    d.domain = domain;
    d.type = type;
    decls.push_back(std::move(d));
  };
  auto *layout = dynamic_cast<const LayoutProperty *>(graph.propertyByName(layoutPropertyName));
  auto *sizes = dynamic_cast<const SizeProperty *>(graph.propertyByName(sizePropertyName));
  bool anyZ = false, anySize = false, anyBends = false;
  for (node n : graph.nodes()) {
    if (layout != nullptr) anyZ = anyZ || layout->getNodeValue(n).z != 0.f;
    if (sizes != nullptr) {
      Size s = sizes->getNodeValue(n);
      // A size of 1 by 1 counts as unset. One node that differs in either direction brings in both
      // width and height.
      anySize = anySize || s.x != 1.f || s.y != 1.f;
    }
  }
  if (layout != nullptr)
    for (edge e : graph.edges())
      anyBends = anyBends || !layout->getEdgeValue(e).empty();
  // networkx's pos holds the position (and z) where the file gave it so.
  if (has(Role::Pos)) anyZ = false;
  // With yedNodes, x and y are added only to complete a pair: if one of them is already declared,
  // the other joins it, since a single coordinate gives no position.
  if (!has(Role::Pos) && (!yedNodes || has(Role::X) || has(Role::Y))) {
    if (!has(Role::X)) add("x", Role::X, Domain::Node, ValueType::Double);
    if (!has(Role::Y)) add("y", Role::Y, Domain::Node, ValueType::Double);
  }
  // Unlike x and y, a z that differs from 0 on some node is declared even with yedNodes set.
  if (anyZ && !has(Role::Z)) add("z", Role::Z, Domain::Node, ValueType::Double);
  if (anySize && !yedNodes) {
    if (!has(Role::Width)) add("width", Role::Width, Domain::Node, ValueType::Double);
    if (!has(Role::Height)) add("height", Role::Height, Domain::Node, ValueType::Double);
  }
  if (anyBends && !yedEdges && !has(Role::Bends))
    add("bends", Role::Bends, Domain::Edge, ValueType::String);
}

// The tests run in order. In a shared property, the declaration that supplied the value writes it,
// a sibling's node is skipped, and a new node goes to the taker alone. After that a non-default
// value is written. A default value is written if the format can't state defaults, or, when no
// default was declared, if the node was not recorded as absent.
bool shouldWriteNode(const AttributeDecl &decl, const PropertyInterface &property, node n,
                     bool formatHasDefaults) {
  if (decl.sharesProperty) {
    if (decl.ownNodes.count(n.id)) return true;
    if (decl.siblingNodes.count(n.id) || !decl.takesNewNodes) return false;
  }
  if (!isNodeValueDefault(property, n)) return true;
  if (decl.defaultText) return !formatHasDefaults;
  return !decl.absentNodes.count(n.id);
}

// Follows the same order of tests as shouldWriteNode, with the edge sets and the edge default.
bool shouldWriteEdge(const AttributeDecl &decl, const PropertyInterface &property, edge e,
                     bool formatHasDefaults) {
  if (decl.sharesProperty) {
    if (decl.ownEdges.count(e.id)) return true;
    if (decl.siblingEdges.count(e.id) || !decl.takesNewEdges) return false;
  }
  if (!isEdgeValueDefault(property, e)) return true;
  if (decl.defaultText) return !formatHasDefaults;
  return !decl.absentEdges.count(e.id);
}

namespace {

// The integer flag restores the look of a number that was read as an integer but stored as a
// double: 1.0 gives "1" even with pointZero. If the value has since become 1.5, the flag has no
// effect and the normal format applies.
std::string elementText(const AttributeDecl &decl, Value value, bool integer, bool pointZero) {
  if (integer)
    if (auto *d = std::get_if<double>(&value); d != nullptr && isIntegral(*d))
      return std::to_string(static_cast<std::int64_t>(*d));
  return valueText(value, decl.type, pointZero);
}

} // namespace

std::string nodeValueText(const AttributeDecl &decl, const PropertyInterface &property, node n,
                          bool pointZero) {
  return elementText(decl, propertyNodeValue(property, n), decl.integerNodes.count(n.id) != 0,
                     pointZero);
}

std::string edgeValueText(const AttributeDecl &decl, const PropertyInterface &property, edge e,
                          bool pointZero) {
  return elementText(decl, propertyEdgeValue(property, e), decl.integerEdges.count(e.id) != 0,
                     pointZero);
}

// --- Names ---------------------------------------------------------------------------------

namespace {

// Returns names indexed by element id, with empty strings at unused ids. The first element with a
// given id keeps it; repeats, and elements without an id when generate is set, get prefix plus
// number in a second pass.
template <typename T>
std::vector<std::string> uniqueNames(const std::vector<T> &elements, const StringProperty *ids,
                                     bool generate, const char *prefix) {
  // All stored ids are gathered before a name is made, so a generated name can't clash with one.
  // If node 0 has the id "n1" and node 1 has none, the prefix "n" first gives "n1" for node 1,
  // which is taken, and the result is "n1_".
  std::set<std::string> taken;
  std::uint32_t maxId = 0;
  for (T x : elements) {
    maxId = std::max(maxId, x.id + 1);
    if (ids != nullptr) {
      if constexpr (std::is_same_v<T, node>)
        taken.insert(ids->getNodeValue(x));
      else
        taken.insert(ids->getEdgeValue(x));
    }
  }
  std::vector<std::string> names(maxId);
  std::set<std::string> used;
  std::vector<T> unnamed;
  for (T x : elements) {
    std::string id;
    if (ids != nullptr) {
      if constexpr (std::is_same_v<T, node>)
        id = ids->getNodeValue(x);
      else
        id = ids->getEdgeValue(x);
    }
    if (!id.empty() && used.insert(id).second)
      names[x.id] = id;
    else if (!id.empty() || generate)
      unnamed.push_back(x);
  }
  for (T x : unnamed) {
    std::string name = prefix + std::to_string(x.id);
    while (taken.count(name) || used.count(name))
      name += "_";
    used.insert(name);
    names[x.id] = name;
  }
  return names;
}

} // namespace

std::vector<std::string> nodeNames(const Graph &graph, const char *prefix) {
  auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(idPropertyName));
  return uniqueNames(graph.nodes().toVector(), ids, true, prefix);
}

// Gives the stored ids as they are, empty or repeated, indexed by edge id. The vector grows on
// demand, so every edge of the graph has a slot, which edgeKeys relies on.
std::vector<std::string> edgeIds(const Graph &graph) {
  auto *ids = dynamic_cast<const StringProperty *>(graph.propertyByName(idPropertyName));
  std::vector<std::string> out;
  for (edge e : graph.edges()) {
    if (e.id >= out.size()) out.resize(static_cast<std::size_t>(e.id) + 1);
    if (ids != nullptr) out[e.id] = ids->getEdgeValue(e);
  }
  return out;
}

// A key need only be unique among parallel edges, so the same key between other end nodes is kept,
// and an empty key stays empty. A repeat is replaced by "e" plus the edge id.
std::vector<std::string> edgeKeys(const Graph &graph, bool directed) {
  std::vector<std::string> keys = edgeIds(graph);
  std::set<std::string> taken(keys.begin(), keys.end());
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::string>> used;
  for (edge e : graph.edges()) {
    std::string &key = keys[e.id];
    if (key.empty()) continue;
    auto [s, t] = graph.ends(e);
    std::uint32_t a = s.id, b = t.id;
    // Without direction, the ends are put in order so that both ways round compare equal. If edges
    // 1-2 and 2-1 both have the key "a", each gives (1, 2, "a"), and the second, with edge id 5,
    // becomes "e5".
    if (!directed && a > b) std::swap(a, b);
    if (used.insert({a, b, key}).second) continue;
    std::string name = "e" + std::to_string(e.id);
    // taken starts with every stored id in the graph, so the new key repeats none of them,
    // wherever that edge lies.
    while (taken.count(name))
      name += "_";
    taken.insert(name);
    used.insert({a, b, name});
    key = name;
  }
  return keys;
}

// Does not return: control leaves by the exception, so callers need no path after it.
void fail(const std::string &file, int line, const std::string &element,
          const std::string &message) {
  throw FormatError(file, line, element, message);
}

// Builds text such as node "a" from the kind node and the id a, a form that suits the element
// argument of fail.
std::string quoted(const std::string &kind, const std::string &id) {
  return kind + " \"" + id + "\"";
}

} // namespace grv::io::detail
