/*
 * Turns the text of an edge option into a condition, and a condition into a boolean property that
 * marks the edges it picks. parseEdgeCondition only splits the text and needs no graph, so a
 * misspelt attribute or a value of the wrong type comes to light in selectEdges, where the
 * attribute's type is known. There the type decides how the value text is read: the helpers return
 * nullopt for text they cannot read, and selectEdges turns that into a ParameterError naming the
 * option.
 */
#include "EdgeSelection.h"

#include "Parameters.h"

#include <grevel/io/GraphFile.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace grv::cli {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::string lowered(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so each char goes through
  // unsigned char first; bytes above 0x7F may be negative as plain char.
  for (char &c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<bool> booleanText(const std::string &text) {
  const std::string l = lowered(text);
  if (l == "true" || l == "1" || l == "yes") return true;
  if (l == "false" || l == "0" || l == "no") return false;
  return std::nullopt;
}

// The whole text must be one number: "2" and "2.0" both give 2.0, while "2kg", "" and the
// out-of-range "1e400" give nullopt. Unlike strtod, from_chars ignores the locale, so the decimal
// sign is a point everywhere.
std::optional<double> numberText(const std::string &text) {
  double value = 0;
  const char *begin = text.data(), *end = begin + text.size();
  // from_chars takes a leading '-' but no '+', so the '+' is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The file attributes of edges, for messages.
std::string attributeList(const Graph &graph, bool booleansOnly) {
  std::string out;
  for (const std::string &name : io::attributePropertyNames(graph)) {
    if (booleansOnly && dynamic_cast<BooleanProperty *>(graph.propertyByName(name)) == nullptr)
      continue;
    out += (out.empty() ? "" : ", ") + quoted(name);
  }
  return out.empty() ? "none" : out;
}

} // namespace

EdgeCondition parseEdgeCondition(const std::string &text) {
  EdgeCondition condition;
  const std::size_t equals = text.find('=');
  condition.attribute = text.substr(0, equals);
  // An absent value and an empty one differ: "a" leaves value unset and asks for a boolean
  // attribute, "a=" compares with the empty text, and "a=b=c" compares a with "b=c".
  if (equals != std::string::npos) condition.value = text.substr(equals + 1);
  if (condition.attribute.empty())
    throw ParameterError("an edge condition needs an attribute name: NAME or NAME=VALUE, not " +
                         quoted(text));
  return condition;
}

std::unique_ptr<BooleanProperty> selectEdges(Graph &graph, const EdgeCondition &condition,
                                             const std::string &option) {
  auto selection = std::make_unique<BooleanProperty>(&graph);
  if (condition.all) {
    selection->setAllEdgeValue(true);
    return selection;
  }
  PropertyInterface *property = graph.propertyByName(condition.attribute);
  // The graph can hold properties that are not attributes of the file, so being found by name is
  // not enough; the name must be in this list too.
  const auto names = io::attributePropertyNames(graph);
  if (property == nullptr ||
      std::find(names.begin(), names.end(), condition.attribute) == names.end())
    throw ParameterError(option + " " + quoted(condition.attribute) +
                         ": the file has no such attribute; its attributes are " +
                         attributeList(graph, !condition.value));
  const auto *booleans = dynamic_cast<const BooleanProperty *>(property);
  if (!condition.value) {
    if (booleans == nullptr)
      throw ParameterError(option + " " + quoted(condition.attribute) +
                           ": the attribute is not boolean; give NAME=VALUE to pick edges by "
                           "its value, or one of the boolean attributes: " +
                           attributeList(graph, true));
    for (edge e : graph.edges())
      selection->setEdgeValue(e, booleans->getEdgeValue(e));
    return selection;
  }
  const std::string &value = *condition.value;
  // Throws on every call, so the lines after a refuse call run only when wanted holds a value.
  auto refuse = [&](const char *type) {
    throw ParameterError(option + " " + quoted(condition.attribute + "=" + value) + ": " +
                         quoted(value) + " is not a " + type + ", the type of the attribute");
  };
  if (booleans != nullptr) {
    const auto wanted = booleanText(value);
    if (!wanted) refuse("boolean");
    for (edge e : graph.edges())
      selection->setEdgeValue(e, booleans->getEdgeValue(e) == *wanted);
  } else if (const auto *integers = dynamic_cast<const IntegerProperty *>(property)) {
    const auto wanted = numberText(value);
    if (!wanted) refuse("number");
    // Compared as double, so that weight=2.5 is accepted for an integer attribute and simply
    // matches no edge instead of being cut to 2.
    for (edge e : graph.edges())
      selection->setEdgeValue(e, static_cast<double>(integers->getEdgeValue(e)) == *wanted);
  } else if (const auto *doubles = dynamic_cast<const DoubleProperty *>(property)) {
    const auto wanted = numberText(value);
    if (!wanted) refuse("number");
    for (edge e : graph.edges())
      selection->setEdgeValue(e, doubles->getEdgeValue(e) == *wanted);
  } else if (const auto *strings = dynamic_cast<const StringProperty *>(property)) {
    for (edge e : graph.edges())
      selection->setEdgeValue(e, strings->getEdgeValue(e) == value);
  }
  return selection;
}

} // namespace grv::cli
