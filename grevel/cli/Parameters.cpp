/*
 * Turns the NAME=VALUE texts of the command line into the typed data set an algorithm reads.
 * splitAssignment cuts one text in two; buildParameters matches the pieces with the declared
 * parameters and hands each to assign, which chooses a parser or a property lookup by the declared
 * type. assign returns a refusal as text instead of throwing, so it can serve both given values,
 * where a refusal is an error, and declared defaults, where it is passed over. Properties
 * converted along the way belong to the RunParameters that is returned.
 */
#include "Parameters.h"

#include <grevel/Property.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <typeindex>

namespace grv::cli {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string quotedList(const std::vector<std::string> &names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : ", ") + quoted(names[i]);
  return out;
}

// Parses the whole of `text` as a T with from_chars; nothing before or after the number.
template <typename T> std::optional<T> parseWhole(const std::string &text) {
  T value{};
  const char *begin = text.data();
  const char *end = begin + text.size();
  // from_chars takes no '+'; a leading one is accepted as people write it.
  if (begin != end && *begin == '+') ++begin;
  // Catches an empty text and a lone '+'.
  if (begin == end) return std::nullopt;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // The test of stop refuses trailing text, as in 12abc or, for an int, 3.0. A number too large
  // for T arrives as an error, not as a clamped value.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<bool> parseBool(const std::string &text) {
  std::string lowered = text;
  // tolower is undefined for negative values other than EOF, and a plain char may be negative,
  // hence the cast to unsigned char.
  for (char &c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lowered == "true" || lowered == "1") return true;
  if (lowered == "false" || lowered == "0") return false;
  return std::nullopt;
}

// A numeric value that must also be finite; the float form must not overflow.
template <typename T> std::optional<T> parseFinite(const std::string &text) {
  const std::optional<double> value = parseWhole<double>(text);
  // from_chars accepts words such as inf and nan, so finiteness needs its own test.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // Compared as a double before narrowing: 1e39 is a finite double but beyond the largest float,
  // and the cast below must not see it. For T = double this test refuses nothing.
  if (std::fabs(*value) > static_cast<double>(std::numeric_limits<T>::max())) return std::nullopt;
  return static_cast<T>(*value);
}

// The graph's visible properties of the class P, by name.
template <typename P> std::vector<std::string> propertiesOfType(const Graph &graph) {
  std::vector<std::string> out;
  for (const std::string &name : graph.propertyNames())
    if (dynamic_cast<P *>(graph.propertyByName(name)) != nullptr) out.push_back(name);
  return out;
}

// Why a property name was refused, with the names that would be accepted.
std::string propertyRefusal(const std::string &parameter, const std::string &kind,
                            const std::string &value, std::vector<std::string> valid) {
  // valid is this function's own copy, so sorting it leaves the caller's list as it was.
  std::sort(valid.begin(), valid.end());
  std::string message = "parameter " + quoted(parameter) + " needs the name of a " + kind +
                        " attribute of the graph, and " + quoted(value) + " is none; ";
  if (valid.empty()) return message + "the graph has no " + kind + " attribute";
  return message + "the graph's " + kind + " attributes are " + quotedList(valid);
}

// Stores the property named `value` when it is a P.
template <typename P>
bool setProperty(RunParameters &run, const std::string &name, const std::string &value,
                 Graph &graph) {
  // The cast gives null both for a null lookup and for a property of another class. The data set
  // is untouched in that case, which leaves assign free to try a conversion or word a refusal.
  auto *property = dynamic_cast<P *>(graph.propertyByName(value));
  if (property == nullptr) return false;
  run.dataSet().set<P *>(name, property);
  return true;
}

// A double property holding the values of an integer one, for parameters that take a
// number per element.
std::unique_ptr<DoubleProperty> asDoubleProperty(const IntegerProperty &source, Graph &graph) {
  // The copy keeps the source's name but is a snapshot: later changes to the source do not reach
  // it. The defaults go in first, then the value of each node and edge.
  auto out = std::make_unique<DoubleProperty>(&graph, source.getName());
  out->setAllNodeValue(source.getNodeDefaultValue());
  out->setAllEdgeValue(source.getEdgeDefaultValue());
  for (node n : graph.nodes())
    out->setNodeValue(n, source.getNodeValue(n));
  for (edge e : graph.edges())
    out->setEdgeValue(e, source.getEdgeValue(e));
  return out;
}

// Reads `value` for the parameter `p` into the run's data set. Returns an empty string
// on success, else the reason the value was refused.
std::string assign(RunParameters &run, const ParameterDescription &p, const std::string &value,
                   Graph &graph) {
  // Types are compared exactly, with no conversion between them. Each branch must store its value
  // under the very type it tested for, and a parameter type without a branch ends in the refusal
  // at the bottom.
  const std::type_index type = p.type;
  const std::string &name = p.name;
  auto numberRefusal = [&](const std::string &what) {
    return "parameter " + quoted(name) + " needs " + what + " (" + p.typeName + "), and " +
           quoted(value) + " is none";
  };
  if (type == typeid(double)) {
    auto v = parseFinite<double>(value);
    if (!v) return numberRefusal("a finite number");
    run.dataSet().set<double>(name, *v);
  } else if (type == typeid(float)) {
    auto v = parseFinite<float>(value);
    if (!v) return numberRefusal("a finite number in the range of a float");
    run.dataSet().set<float>(name, *v);
  } else if (type == typeid(int)) {
    // Parsed directly as an int, so 3.5 and 1e3 are refused along with values outside the range of
    // int.
    auto v = parseWhole<int>(value);
    if (!v) return numberRefusal("a whole number");
    run.dataSet().set<int>(name, *v);
  } else if (type == typeid(unsigned int)) {
    // from_chars would take "-1" for no unsigned type, but say it plainly anyway.
    auto v = value.starts_with('-') ? std::nullopt : parseWhole<unsigned int>(value);
    if (!v)
      return numberRefusal("a whole number from 0 to " +
                           std::to_string(std::numeric_limits<unsigned int>::max()));
    run.dataSet().set<unsigned int>(name, *v);
  } else if (type == typeid(bool)) {
    auto v = parseBool(value);
    if (!v) return numberRefusal("true or false");
    run.dataSet().set<bool>(name, *v);
  } else if (type == typeid(std::string)) {
    // Any text will do, even the empty one that "NAME=" yields.
    run.dataSet().set<std::string>(name, value);
  } else if (type == typeid(LayoutProperty *)) {
    if (!setProperty<LayoutProperty>(run, name, value, graph))
      return propertyRefusal(name, "layout", value, propertiesOfType<LayoutProperty>(graph));
  } else if (type == typeid(SizeProperty *)) {
    if (!setProperty<SizeProperty>(run, name, value, graph))
      return propertyRefusal(name, "size", value, propertiesOfType<SizeProperty>(graph));
  } else if (type == typeid(BooleanProperty *)) {
    if (!setProperty<BooleanProperty>(run, name, value, graph))
      return propertyRefusal(name, "boolean", value, propertiesOfType<BooleanProperty>(graph));
  } else if (type == typeid(DoubleProperty *)) {
    if (setProperty<DoubleProperty>(run, name, value, graph)) return "";
    // Reached only when the property is not a DoubleProperty; an integer one is converted, and the
    // copy is handed to run before the data set refers to it.
    if (auto *integer = dynamic_cast<IntegerProperty *>(graph.propertyByName(value))) {
      auto *converted = run.own(asDoubleProperty(*integer, graph));
      // own returns the base class pointer. The downcast holds because asDoubleProperty made the
      // object, and the entry has to be stored as the declared DoubleProperty *.
      run.dataSet().set<DoubleProperty *>(name, static_cast<DoubleProperty *>(converted));
      return "";
    }
    // Integer attributes are listed as well, since the conversion above accepts them.
    std::vector<std::string> valid = propertiesOfType<DoubleProperty>(graph);
    for (auto &n : propertiesOfType<IntegerProperty>(graph))
      valid.push_back(n);
    return propertyRefusal(name, "numeric", value, valid);
  } else if (type == typeid(IntegerProperty *)) {
    if (!setProperty<IntegerProperty>(run, name, value, graph))
      return propertyRefusal(name, "integer", value, propertiesOfType<IntegerProperty>(graph));
  } else if (type == typeid(StringProperty *)) {
    if (!setProperty<StringProperty>(run, name, value, graph))
      return propertyRefusal(name, "string", value, propertiesOfType<StringProperty>(graph));
  } else if (type == typeid(ColorProperty *)) {
    if (!setProperty<ColorProperty>(run, name, value, graph))
      return propertyRefusal(name, "colour", value, propertiesOfType<ColorProperty>(graph));
  } else {
    return "parameter " + quoted(name) + " is of type " + p.typeName +
           ", which cannot be given on the command line";
  }
  return "";
}

// Everything but a pure output counts as read, and only such parameters can be given, get a
// default or appear in the list of valid names.
bool isRead(const ParameterDescription &p) { return p.direction != ParameterDirection::Out; }

} // namespace

// Only the first '=' separates, so "a=b=c" gives the name "a" and the value "b=c", and "a=" gives
// an empty value. "=x" is refused for its empty name.
ParameterAssignment splitAssignment(const std::string &text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    throw ParameterError("a parameter is given as NAME=VALUE, and " + quoted(text) + " is not");
  return {text.substr(0, equals), text.substr(equals + 1)};
}

// The returned pointer stays valid when owned_ grows or the RunParameters is moved, because only
// the unique_ptrs change place and the property itself does not.
PropertyInterface *RunParameters::own(std::unique_ptr<PropertyInterface> property) {
  owned_.push_back(std::move(property));
  return owned_.back().get();
}

// Works in two passes: the given assignments first, which fill seen, then the defaults of what is
// left. The first assignment that fails ends the build with an exception, so no partly filled set
// reaches the caller.
RunParameters buildParameters(const std::string &algorithm,
                              const std::vector<ParameterDescription> &declared,
                              const std::vector<ParameterAssignment> &given, Graph &graph) {
  RunParameters run;
  std::set<std::string> seen;
  for (const ParameterAssignment &a : given) {
    auto it = std::find_if(declared.begin(), declared.end(),
                           [&](const ParameterDescription &p) { return p.name == a.name; });
    if (it == declared.end()) {
      // Output parameters are kept out of the suggestions, as giving one would be refused just
      // below.
      std::vector<std::string> names;
      for (const auto &p : declared)
        if (isRead(p)) names.push_back(p.name);
      throw ParameterError(algorithm + " has no parameter " + quoted(a.name) +
                           (names.empty() ? "; it takes no parameter"
                                          : "; its parameters are " + quotedList(names)));
    }
    if (!isRead(*it))
      throw ParameterError("parameter " + quoted(a.name) + " is a result of " + algorithm +
                           " and cannot be given");
    // insert reports false for a name already in the set, so a repeat is refused even when both
    // values are equal.
    if (!seen.insert(a.name).second)
      throw ParameterError("parameter " + quoted(a.name) + " is given more than once");
    const std::string refusal = assign(run, *it, a.value, graph);
    if (!refusal.empty()) throw ParameterError(refusal);
  }
  // Declared defaults for the rest, as far as they can be read: a default naming a
  // property the graph lacks is left out, and the algorithm's own fallback applies.
  for (const ParameterDescription &p : declared) {
    // Skipping the names in seen keeps a default from replacing a given value. An empty default
    // means none here, even for a string parameter, although a given empty string is stored.
    if (!isRead(p) || seen.count(p.name) != 0 || p.defaultValue.empty()) continue;
    // A refused default sets nothing.
    assign(run, p, p.defaultValue, graph);
  }
  return run;
}

} // namespace grv::cli
