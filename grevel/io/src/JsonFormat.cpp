/*
 * Turns a JSON node-link document into a Graph and a Graph back into such a document. Reading
 * refuses over-deep nesting, parses the text, then takes graph attributes, nodes and links in that
 * order, since links find their ends through a table the node pass fills. What the graph alone
 * cannot hold, such as the JSON type of an id, the key the links stood under or the fields an item
 * lacked, is kept in file info and attribute declarations. Writing consults these to give a JSON
 * graph back in its own shape, and settles ids before it builds the node and link objects.
 */
#include "FileInfo.h"
#include "Formats.h"
#include "Geometry.h"
#include "Text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

namespace grv::io::detail {

namespace {

using Json = nlohmann::ordered_json;

// The value of a JSON scalar as read; lists, objects and null are kept as their text.
Value jsonValue(const Json &v) {
  if (v.is_boolean()) return Value(v.get<bool>());
  // Tested before is_number_integer, which is also true for unsigned numbers: 9223372036854775808
  // is one more than an int64 holds and would come out negative, so it is kept as a double.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return Value(v.get<double>());
  if (v.is_number_integer()) return Value(v.get<std::int64_t>());
  if (v.is_number_float()) return Value(v.get<double>());
  if (v.is_string()) return Value(v.get<std::string>());
  return Value(JsonText{v.dump()});
}

// Integers take the narrower type that holds them: 2147483647 is an Int, 2147483648 a Long.
ValueType kindOf(const Value &v) {
  if (std::holds_alternative<bool>(v)) return ValueType::Boolean;
  if (auto *i = std::get_if<std::int64_t>(&v))
    return *i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max()
               ? ValueType::Int
               : ValueType::Long;
  if (std::holds_alternative<double>(v)) return ValueType::Double;
  if (std::holds_alternative<std::string>(v)) return ValueType::String;
  return ValueType::Json;
}

// The line of item `index` of the array under the top-level key `key`, found by a scan that
// follows strings and nesting (the parsed document keeps no positions); 0 when not found.
int lineOfItem(const std::string &text, const std::string &key, std::size_t index) {
  int depth = 0;
  bool inTarget = false, expectItem = false;
  std::size_t item = 0;
  std::string lastKey;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    // Checked before the brackets below, so that an item which is itself an object or list is
    // reported at its opening bracket. A closing bracket here means an empty array, which has no
    // item to report.
    if (expectItem && c != ']') {
      if (item == index) return lineOfOffset(text, i);
      expectItem = false;
    }
    if (c == '"') {
      std::size_t start = ++i;
      // A backslash takes the next character with it, so an escaped quote does not end the string.
      while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
      // At depth 1 this also catches string values, but the next key overwrites them before its
      // own bracket comes. The key is compared as spelled in the file, with escapes undecoded.
      if (depth == 1) lastKey = text.substr(start, i - start);
    } else if (c == '{' || c == '[') {
      ++depth;
      // Depth 2 after the increment means an array directly under the top-level object; a "nodes"
      // list nested deeper is not mistaken for it.
      if (c == '[' && depth == 2 && lastKey == key) {
        inTarget = true;
        expectItem = true;
      }
    } else if (c == '}' || c == ']') {
      --depth;
      if (depth < 2) inTarget = false;
    } else if (c == ',' && inTarget && depth == 2) {
      // Commas inside an item lie at depth 3 or more and are not counted, so item 2 starts after
      // the second comma at depth 2.
      ++item;
      expectItem = true;
    }
  }
  return 0;
}

// Values nested deeper than this are refused before parsing: the parsed document is copied and
// printed by recursion, which such a value would take beyond the stack.
constexpr int maxNesting = 256;

// The offset of the first bracket that opens a level beyond `maxNesting`, found by a scan that
// follows strings; none when there is no such bracket.
std::optional<std::size_t> tooDeepOffset(const std::string &text) {
  // With the limit at 256, 256 open brackets pass and the 257th is returned. Unmatched closing
  // brackets may take the count below zero; the parser rejects such text afterwards.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"';)
        i += text[i] == '\\' ? 2 : 1;
    } else if (c == '[' || c == '{') {
      if (++depth > maxNesting) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

// Gives compact text for messages, cut after 40 bytes. Invalid UTF-8 is replaced and does not
// throw, which matters because the writer describes a node or link before its text has been
// checked.
std::string describeJson(const Json &v) {
  std::string text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  return text.size() > 40 ? text.substr(0, 40) + "..." : text;
}

// Reads one document. It keeps references to the text and file name, so both must outlive it, and
// read() moves the graph out, so a reader serves a single call.
class JsonReader {
public:
  JsonReader(const std::string &text, const std::string &file) : text_(text), file_(file) {}
  std::unique_ptr<Graph> read();

private:
  bool flag(const Json &doc, const char *name) const {
    // A missing flag counts as false. The test also guards the lookup below, as operator[] on a
    // const object requires the key to exist.
    if (!doc.contains(name)) return false;
    if (!doc[name].is_boolean())
      fail(file_, 0, "",
           std::string("\"") + name + "\" is " + describeJson(doc[name]) + ", not true or false");
    return doc[name].get<bool>();
  }
  void readNodes(const Json &nodes);
  void readLinks(const Json &links);
  // Returns the double unrounded but demands that it stay finite as a float too: 1e39 is a valid
  // double, yet beyond the largest float of about 3.4e38, so it is refused.
  double number(const Json &v, const std::string &element, const std::string &what) const {
    if (!v.is_number()) failItem(element, what + " " + describeJson(v) + " is not a number");
    double d = v.get<double>();
    if (!std::isfinite(d) || !std::isfinite(static_cast<float>(d)))
      failItem(element, what + " " + describeJson(v) + " is not a finite number");
    return d;
  }
  // Takes the line from currentArray_ and currentIndex_, so the reading loops must set both before
  // anything in an item can fail.
  [[noreturn]] void failItem(const std::string &element, const std::string &message) const {
    fail(file_, lineOfItem(text_, currentArray_, currentIndex_), element, message);
  }
  // Returns the index of the declaration for a name in a domain, adding it at first use. For one
  // that exists already the role argument is ignored, so the first use decides.
  std::size_t declFor(const std::string &name, Domain domain, Role role = Role::Plain) {
    if (auto found = attributes_.find(name, domain)) return *found;
    AttributeDecl d;
    d.name = name;
    d.domain = domain;
    d.role = role;
    // Only plain attributes have their type inferred from the values; fields of the drawing get a
    // fixed one below.
    d.inferType = role == Role::Plain;
    d.type = role == Role::Plain || role == Role::Bends ? ValueType::Json : ValueType::Double;
    // Replaces the Json type that the line above gave to bends. The coordinates, sizes and pos
    // remain Double.
    if (role == Role::Bends) d.type = ValueType::String;
    return attributes_.declare(std::move(d));
  }

  const std::string &text_;
  const std::string &file_;
  std::unique_ptr<Graph> graph_ = newGraph();
  FileInfo info_;
  AttributeCollector attributes_;
  // The text comes from a dump and not from the file, so 1.5 and 1.50 are one id while 1 and 1.0
  // are two.
  std::map<std::string, node> nodes_; // by the JSON text of the id
  // Holds the ids of the items that gave a field: nodes for z, width and height, edges for bends.
  // The complement becomes the absent sets of the declarations.
  std::map<Role, std::set<std::uint32_t>> present_;
  // The array and item being read, for the line of an error.
  std::string currentArray_;
  std::size_t currentIndex_ = 0;
  // These three stay null until read() has parsed the document and fetched them from the graph.
  LayoutProperty *layout_ = nullptr;
  SizeProperty *sizes_ = nullptr;
  StringProperty *ids_ = nullptr;
  // Optional because it is built from the layout and size properties, which read() has to fetch
  // first.
  std::optional<GeometryRecorder> geometry_;
};

// Runs the whole read in a fixed order: links need the nodes, and the collected attributes and
// geometry are finished once both are in. The file info is handed to the graph last, after
// attributes_.finish() has had it.
std::unique_ptr<Graph> JsonReader::read() {
  if (auto at = tooDeepOffset(text_))
    fail(file_, lineOfOffset(text_, *at), "",
         "values nested deeper than " + std::to_string(maxNesting) + " levels");
  Json doc;
  try {
    doc = Json::parse(text_);
  } catch (const Json::parse_error &error) {
    std::string message = error.what();
    auto column = message.find("column");
    auto colon = column == std::string::npos ? message.find("] ") : message.find(": ", column);
    std::string reason = colon == std::string::npos ? message : message.substr(colon + 2);
    // The byte position counts from 1, so it is lowered to an offset; 0 means there is no position
    // to turn into a line.
    int line = error.byte > 0 ? lineOfOffset(text_, error.byte - 1) : 0;
    fail(file_, line, "", "malformed JSON: " + reason);
  } catch (const Json::exception &error) {
    // A number beyond the range of a double: the message quotes it, which tells the line.
    std::string message = error.what();
    std::string reason =
        message.substr(message.find("] ") == std::string::npos ? 0 : message.find("] ") + 2);
    int line = 0;
    // For a message ending in '1e999', the quoted token 1e999 is searched for in the text and its
    // first occurrence gives the line. If nothing is quoted or found, the line stays 0.
    auto open = message.find('\''), close = message.rfind('\'');
    if (open != std::string::npos && close > open)
      if (auto at = text_.find(message.substr(open + 1, close - open - 1)); at != std::string::npos)
        line = lineOfOffset(text_, at);
    fail(file_, line, "", "malformed JSON: " + reason);
  }
  if (!doc.is_object()) fail(file_, 1, "", "the document is not a JSON object");
  // Graphviz's -Tjson and -Tjson0 keep nodes and clusters under "objects", edges by number.
  if (doc.contains("objects") || (doc.contains("_subgraph_cnt") && !doc.contains("nodes")))
    fail(file_, 1, "",
         "this is Graphviz's JSON output (-Tjson), which grevel does not read; write the "
         "drawing as DOT instead, for instance `neato -Tdot in.gv > drawn.gv`, and give "
         "grevel that file");
  info_.format = FileFormat::Json;
  info_.directed = flag(doc, "directed");
  info_.multigraph = flag(doc, "multigraph");
  layout_ = graph_->getLocalProperty<LayoutProperty>(layoutPropertyName);
  sizes_ = graph_->getLocalProperty<SizeProperty>(sizePropertyName);
  // Readers of the size see 1 where the file gave none; readNodes falls back to the same 1 and the
  // writer compares with it to tell an untouched size.
  sizes_->setAllNodeValue(Size(1, 1, 1));
  ids_ = graph_->getLocalProperty<StringProperty>(idPropertyName);
  geometry_.emplace(*layout_, *sizes_);

  if (doc.contains("graph")) {
    const Json &attributes = doc["graph"];
    if (!attributes.is_object()) fail(file_, 0, "graph", "the graph attributes are not an object");
    for (auto &[name, v] : attributes.items()) {
      // A graph attribute has just this one value, so its type is taken from it directly and no
      // declaration is collected.
      Value value = jsonValue(v);
      setGraphAttribute(*graph_, info_, name, value, kindOf(value));
    }
  }
  // Nodes are required, while a document without links is a graph without edges.
  if (!doc.contains("nodes")) fail(file_, 0, "", "the document has no \"nodes\"");
  readNodes(doc["nodes"]);
  if (doc.contains("links")) {
    // Set before the call because readLinks uses the key both in its messages and to find the line
    // of an item. When "links" and "edges" are both there, "links" wins and "edges" is not read.
    info_.linksKey = "links";
    readLinks(doc["links"]);
  } else if (doc.contains("edges")) {
    info_.linksKey = "edges";
    readLinks(doc["edges"]);
  }
  attributes_.finish(*graph_, info_);
  geometry_->finish(*graph_);
  setFileInfo(*graph_, std::move(info_));
  // The explicit move is required: a member, unlike a local variable, is not moved implicitly on
  // return, and a unique_ptr cannot be copied.
  return std::move(graph_);
}

// Goes over the nodes twice, first to decide whether pos holds the drawing and then to create
// them. Fills nodes_, which readLinks depends on, and marks which nodes lacked an optional field.
void JsonReader::readNodes(const Json &nodes) {
  if (!nodes.is_array()) fail(file_, 0, "", "\"nodes\" is not a list");
  // networkx keeps a drawing in the node attribute pos; it is the position of a file whose
  // nodes have no x and y.
  bool anyXY = false, anyPos = false;
  for (const Json &item : nodes)
    if (item.is_object()) {
      anyXY = anyXY || item.contains("x") || item.contains("y");
      anyPos = anyPos || item.contains("pos");
    }
  // Decided for the file as a whole: a single node with an x makes pos a plain attribute
  // everywhere, and a node that has pos alone is then refused for having no position.
  const bool posIsPosition = anyPos && !anyXY;
  std::size_t index = 0;
  currentArray_ = "nodes";
  for (const Json &item : nodes) {
    currentIndex_ = index;
    // Messages name the item by its index from 0 until its id is known.
    std::string element = "node " + std::to_string(index++);
    if (!item.is_object()) failItem(element, "is not an object");
    if (!item.contains("id")) failItem(element, "has no id");
    const Json &id = item["id"];
    // The key keeps the JSON quotes and the stored id does not: the string "a" has a key of three
    // characters and the id a, while the number 7 gives 7 for both.
    std::string key = id.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string fileId = id.is_string() ? id.get<std::string>() : key;
    element = quoted("node", fileId);
    if (nodes_.count(key)) failItem(element, "duplicate node id");
    node n = graph_->addNode();
    nodes_[key] = n;
    ids_->setNodeValue(n, fileId);
    // The id is stored as text, so its JSON type is remembered here for chooseIds. Ids that are
    // neither strings nor integers, such as 1.5 or [1,2], go to the second set.
    if (id.is_number_integer())
      info_.integerIdNodes.insert(n.id);
    else if (!id.is_string())
      info_.jsonIdNodes.insert(n.id);

    std::optional<double> x, y, z, width, height;
    for (const auto &entry : item.items()) {
      // References rather than a structured binding, which clang 14 lets no lambda capture.
      const std::string &name = entry.key();
      const Json &v = entry.value();
      if (name == "id") continue;
      // Declares the field and stores its number in one of the optionals, which the checks after
      // the loop need, since fields come in any order.
      auto role = [&](Role r, std::optional<double> &slot) {
        declFor(name, Domain::Node, r);
        slot = number(v, element, name);
      };
      if (name == "x")
        role(Role::X, x);
      else if (name == "y")
        role(Role::Y, y);
      else if (name == "z")
        role(Role::Z, z);
      else if (name == "width")
        role(Role::Width, width);
      else if (name == "height")
        role(Role::Height, height);
      else if (name == "pos" && posIsPosition) {
        // A third coordinate is optional, so [3, 4] leaves z unset and the node lies at z 0.
        declFor(name, Domain::Node, Role::Pos);
        if (!v.is_array() || v.size() < 2 || v.size() > 3)
          failItem(element, "pos " + describeJson(v) + " is not an [x, y] pair");
        x = number(v[0], element, "pos x");
        y = number(v[1], element, "pos y");
        if (v.size() == 3) z = number(v[2], element, "pos z");
      } else
        attributes_.setNodeValue(declFor(name, Domain::Node), n, jsonValue(v));
    }
    // Tests whether the values were given, not whether they differ from zero, so a node at the
    // origin passes.
    if (!x || !y) failItem(element, "has no position");
    if (width && *width < 0) failItem(element, "negative width " + formatDouble(*width));
    if (height && *height < 0) failItem(element, "negative height " + formatDouble(*height));
    // Recorded only when the field was in the file; the fallbacks of 0 and 1 below leave no trace
    // of that.
    if (z) present_[Role::Z].insert(n.id);
    if (width) present_[Role::Width].insert(n.id);
    if (height) present_[Role::Height].insert(n.id);
    geometry_->setPosition(n, {*x, *y, z.value_or(0)});
    geometry_->setSize(n, width.value_or(1), height.value_or(1));
  }
  // A z or size that a node had not is not given to it when written back.
  for (std::size_t i = 0; i < attributes_.declCount(); ++i) {
    AttributeDecl &d = attributes_.decl(i);
    if (d.role != Role::Z && d.role != Role::Width && d.role != Role::Height) continue;
    // Done after the loop because a field may first turn up late: a width given only by the sixth
    // node must still mark the first five as absent.
    for (node n : graph_->nodes())
      if (!present_[d.role].count(n.id)) d.absentNodes.insert(n.id);
  }
}

// Creates the edges. It needs nodes_ filled and info_.linksKey set to the key these links stand
// under.
void JsonReader::readLinks(const Json &links) {
  if (!links.is_array()) fail(file_, 0, "", "\"" + info_.linksKey + "\" is not a list");
  std::size_t index = 0;
  currentArray_ = info_.linksKey;
  for (const Json &item : links) {
    currentIndex_ = index;
    std::string element = "link " + std::to_string(index++);
    if (!item.is_object()) failItem(element, "is not an object");
    auto end = [&](const char *which) {
      if (!item.contains(which)) failItem(element, std::string("has no ") + which);
      const Json &ref = item[which];
      // Dumped in the same way as the ids in readNodes, so the type has to match as well: a source
      // of 1 does not find a node whose id is "1".
      auto it = nodes_.find(ref.dump(-1, ' ', false, Json::error_handler_t::replace));
      if (it == nodes_.end())
        failItem(element, std::string(which) + " names the unknown node " + describeJson(ref));
      return it->second;
    };
    node source = end("source");
    node target = end("target");
    edge e = graph_->addEdge(source, target);
    // A link's string "id" is the edge's id, as GraphML readers keep an edge id.
    const bool hasId = item.contains("id") && item["id"].is_string();
    if (hasId) ids_->setEdgeValue(e, item["id"].get<std::string>());
    bool hasBends = false;
    for (auto &[name, v] : item.items()) {
      // A numeric id such as 7 is not skipped here and becomes a plain edge attribute named "id".
      if (name == "source" || name == "target" || (name == "id" && hasId)) continue;
      if (name != "bends") {
        attributes_.setEdgeValue(declFor(name, Domain::Edge), e, jsonValue(v));
        continue;
      }
      declFor(name, Domain::Edge, Role::Bends);
      // Set even for an empty list, so that a link with "bends": [] is distinguished from one
      // without the field and is written back with its empty list.
      hasBends = true;
      if (!v.is_array()) failItem(element, "bends are not a list of [x, y] pairs");
      std::vector<Point> bends;
      for (const Json &p : v) {
        if (!p.is_array() || p.size() < 2 || p.size() > 3)
          failItem(element, "bend " + describeJson(p) + " is not an [x, y] pair");
        bends.push_back({number(p[0], element, "bend x"), number(p[1], element, "bend y"),
                         p.size() == 3 ? number(p[2], element, "bend z") : 0.0});
      }
      geometry_->setBends(e, std::move(bends));
    }
    if (hasBends) present_[Role::Bends].insert(e.id);
  }
  // No declaration means that no link had bends, and then there is nothing to mark.
  if (auto d = attributes_.find("bends", Domain::Edge))
    for (edge e : graph_->edges())
      if (!present_[Role::Bends].count(e.id)) attributes_.decl(*d).absentEdges.insert(e.id);
}

// --- Writing -------------------------------------------------------------------------------

Json scalar(const Value &value, ValueType type, bool integer) {
  // JSON text is parsed back into structure, so [1,2] is written as a list and not as a quoted
  // string. Parsing without exceptions yields a discarded value for text that is not JSON, which
  // is then written as a string.
  if (type == ValueType::Json) {
    std::string text = valueText(value, ValueType::Json, true);
    Json parsed = Json::parse(text, nullptr, false);
    return parsed.is_discarded() ? Json(text) : parsed;
  }
  if (auto *s = std::get_if<std::string>(&value)) {
    // A string property may hold the text of a number or boolean for a typed declaration.
    switch (type) {
    case ValueType::Boolean:
      // Text that does not parse as the declared type leaves the switch and is written as the
      // string it is: "yes" becomes true, "maybe" stays "maybe".
      if (auto b = parseBoolean(*s)) return *b;
      break;
    case ValueType::Int:
    case ValueType::Long:
      if (auto i = parseInteger(*s)) return *i;
      break;
    case ValueType::Float:
    case ValueType::Double:
      // A whole number too large for an int keeps its digits (a double would turn
      // 1000000000000000 into 1e+15).
      if (auto i = parseInteger(*s)) return *i;
      if (auto d = parseDouble(*s)) return *d;
      break;
    default:
      break;
    }
    return *s;
  }
  if (auto *b = std::get_if<bool>(&value)) return *b;
  if (auto *i = std::get_if<std::int64_t>(&value)) {
    // An integer under a floating type is made a double, so 3 is printed as 3.0.
    if (type == ValueType::Float || type == ValueType::Double) return static_cast<double>(*i);
    if (type == ValueType::String) return std::to_string(*i);
    return *i;
  }
  // Strings, booleans and integers have returned by now, so a value under a type other than Json
  // must hold a double here.
  double d = std::get<double>(value);
  // Whole doubles lose their fraction where an integer is wanted: 3.0 is written as 3, while 3.5
  // stays. The bound lies just below 2^63, about 9.22e18, and keeps the cast within range.
  if ((integer || type == ValueType::Int || type == ValueType::Long) && std::isfinite(d) &&
      std::trunc(d) == d && std::fabs(d) < 9.2e18)
    return static_cast<std::int64_t>(d);
  if (type == ValueType::String) return formatDouble(d);
  if (!std::isfinite(d)) return nullptr; // JSON has no infinities; null is what readers expect
  return d;
}

// Throws `WriteError` for a text in `value` (a key or a string) that is not UTF-8, which a
// JSON file cannot hold.
void requireUtf8(const Json &value, const std::string &element) {
  const auto check = [&](const std::string &text) {
    // The optional is tested for presence, so an invalid byte at offset 0 counts as well. Checking
    // here lets the error name the element, which the strict dump at the end could not do.
    if (invalidUtf8Offset(text))
      throw WriteError(element + ": the text " + shownText(text) +
                       " is not valid UTF-8, which JSON cannot hold");
  };
  if (value.is_string()) check(value.get_ref<const std::string &>());
  if (value.is_object())
    for (const auto &item : value.items()) {
      check(item.key());
      requireUtf8(item.value(), element);
    }
  if (value.is_array())
    for (const Json &item : value)
      requireUtf8(item, element);
}

// Writes one graph. The declarations, node ids and edge names are filled by write() before
// nodeObject and linkObject read them, and since declarations are appended, a writer serves a
// single call.
class JsonWriter {
public:
  explicit JsonWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {
    // Id types, the links key and the multigraph flag are taken only from a graph that was read
    // from JSON; directedness comes from info_ whatever the format was. Both pointers may be null.
    if (info_ != nullptr && info_->format != FileFormat::Json)
      jsonInfo_ = nullptr;
    else
      jsonInfo_ = info_;
  }

  void write(std::ostream &out) {
    for (AttributeDecl &d : attributesToWrite(graph_))
      if (!isMarkupRole(d.role)) decls_.push_back(std::move(d));
    addLabelDecls(graph_, decls_);
    addGeometryDecls(graph_, decls_, false, false);
    // Must come before the objects are built, because links refer to their ends by the ids settled
    // here.
    chooseIds();
    edgeNames_ = edgeIds(graph_);

    Json doc = Json::object();
    // Written in every case, because a missing flag is read as false while a graph without file
    // info counts as directed.
    doc["directed"] = info_ != nullptr ? info_->directed : true;
    // Parallel edges force the flag even if the file said false; a reader that builds a simple
    // graph, as networkx does, would merge them.
    doc["multigraph"] = (jsonInfo_ != nullptr && jsonInfo_->multigraph) || hasParallelEdges();
    Json attributes = Json::object();
    for (const AttributeDecl &d : decls_)
      if (d.role == Role::Plain && d.appliesToGraph())
        if (auto value = graphAttribute(graph_, d.name))
          attributes[d.name] = scalar(value->first, d.type, false);
    doc["graph"] = attributes;
    requireUtf8(attributes, "the graph");
    Json nodes = Json::array();
    for (node n : graph_.nodes()) {
      nodes.push_back(nodeObject(n));
      requireUtf8(nodes.back(), "node " + describeJson(nodes.back()["id"]));
    }
    doc["nodes"] = nodes;
    Json links = Json::array();
    for (edge e : graph_.edges()) {
      links.push_back(linkObject(e));
      requireUtf8(links.back(), linkElement(links.back()));
    }
    doc[jsonInfo_ != nullptr ? jsonInfo_->linksKey : "links"] = links;
    // Strict handling throws on invalid UTF-8; the attributes, nodes and links have each passed
    // requireUtf8 above.
    out << doc.dump(2, ' ', false, Json::error_handler_t::strict) << "\n";
  }

private:
  // Compares edges by their pair of ends and stops at the first repeat.
  bool hasParallelEdges() const {
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    bool directed = info_ == nullptr || info_->directed;
    for (edge e : graph_.edges()) {
      auto [s, t] = graph_.ends(e);
      std::pair<std::uint32_t, std::uint32_t> key{s.id, t.id};
      // Without direction 1-2 and 2-1 join the same nodes, so the smaller id is put first; in a
      // directed graph they remain different pairs.
      if (!directed && key.first > key.second) std::swap(key.first, key.second);
      if (!seen.insert(key).second) return true;
    }
    return false;
  }

  // Node ids as JSON values: those of a JSON file with their types, so that 1 and "1" stay
  // two ids, and the names of a graph from elsewhere as strings; a generated "n<k>" where an
  // id repeats.
  void chooseIds() {
    const std::vector<std::string> names = nodeNames(graph_);
    // Null when there is no id property or it does not hold strings; the names are used then.
    const auto *fileIds =
        dynamic_cast<const StringProperty *>(graph_.propertyByName(idPropertyName));
    // Both vectors are indexed by node id, not by position in the graph.
    ids_.resize(names.size());
    const auto key = [](const Json &id) {
      return id.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    std::set<std::string> used;
    std::vector<node> repeated;
    for (node n : graph_.nodes()) {
      Json id = names[n.id];
      if (jsonInfo_ != nullptr && fileIds != nullptr) {
        const std::string &text = fileIds->getNodeValue(n);
        id = text;
        if (jsonInfo_->integerIdNodes.count(n.id)) {
          // Undoes what readNodes did to the type: the stored text 7 becomes the number 7 again,
          // and below [1,2] becomes a list. Text that no longer parses stays a string.
          if (auto i = parseInteger(text)) id = *i;
        } else if (jsonInfo_->jsonIdNodes.count(n.id)) {
          if (Json parsed = Json::parse(text, nullptr, false); !parsed.is_discarded()) id = parsed;
        }
      }
      // The first node with an id keeps it. Later ones wait until all other ids are known, so that
      // a generated name cannot take one that a following node already has.
      if (used.insert(key(id)).second)
        ids_[n.id] = std::move(id);
      else
        repeated.push_back(n);
    }
    for (node n : repeated) {
      std::string name = "n" + std::to_string(n.id);
      // Underscores are added until the name is free: if "n5" is taken, "n5_" is tried next.
      while (used.count(key(name)))
        name += "_";
      used.insert(key(name));
      ids_[n.id] = name;
    }
  }

  Json idOf(node n) const { return ids_[n.id]; }

  const PropertyInterface *propertyOf(const AttributeDecl &d) const {
    return graph_.propertyByName(propertyNameOf(d));
  }

  // Builds the object for a node. Fields keep the order of insertion, so the id comes first and
  // the others follow the order of the declarations.
  Json nodeObject(node n) const {
    Json object = Json::object();
    object["id"] = idOf(n);
    const Point c = geometry_.position(n);
    const Point s = geometry_.size(n);
    for (const AttributeDecl &d : decls_) {
      if (!d.appliesToNodes()) continue;
      const bool absent = d.absentNodes.count(n.id) != 0;
      switch (d.role) {
      case Role::X:
        object[d.name] = c.x;
        break;
      case Role::Y:
        object[d.name] = c.y;
        break;
      case Role::Z:
        // A field the file did not give is still written once its value has left the default: a
        // node read without a width has 1, and gets the field if it is now 2. The width and height
        // cases work alike.
        if (!absent || c.z != 0) object[d.name] = c.z;
        break;
      case Role::Width:
        if (!absent || s.x != 1) object[d.name] = s.x;
        break;
      case Role::Height:
        if (!absent || s.y != 1) object[d.name] = s.y;
        break;
      case Role::Pos: {
        Json pair = Json::array({c.x, c.y});
        if (c.z != 0) pair.push_back(c.z);
        object[d.name] = pair;
        break;
      }
      case Role::Plain:
        if (const PropertyInterface *p = propertyOf(d);
            p != nullptr && shouldWriteNode(d, *p, n, false)) {
          // Thrown only when the attribute would really be written for this node, not for the mere
          // declaration.
          if (isNodeField(d.name)) throw ownField("node " + describeJson(object["id"]), d.name);
          object[d.name] =
              scalar(propertyNodeValue(*p, n), d.type, d.integerNodes.count(n.id) != 0);
        }
        break;
      default:
        break;
      }
    }
    return object;
  }

  Json linkObject(edge e) const {
    Json object = Json::object();
    object["source"] = idOf(graph_.source(e));
    object["target"] = idOf(graph_.target(e));
    if (!edgeNames_[e.id].empty()) object["id"] = edgeNames_[e.id];
    for (const AttributeDecl &d : decls_) {
      if (!d.appliesToEdges()) continue;
      if (d.role == Role::Bends) {
        const std::vector<Point> bends = geometry_.bends(e);
        // Bends added to a link that had none are written; an empty list appears only where the
        // link is not marked absent.
        if (bends.empty() && d.absentEdges.count(e.id)) continue;
        Json list = Json::array();
        for (const Point &b : bends) {
          Json pair = Json::array({b.x, b.y});
          if (b.z != 0) pair.push_back(b.z);
          list.push_back(pair);
        }
        object[d.name] = list;
      } else if (d.role == Role::Plain) {
        if (const PropertyInterface *p = propertyOf(d);
            p != nullptr && shouldWriteEdge(d, *p, e, false)) {
          // Converted before the name is checked, because whether "id" is allowed depends on the
          // outcome: 7 may be written as an attribute if the link has no edge id yet, "7" may not.
          Json value = scalar(propertyEdgeValue(*p, e), d.type, d.integerEdges.count(e.id) != 0);
          // A link's "id" is its edge id when it is a string, an attribute otherwise.
          if (d.name == "source" || d.name == "target" || d.name == "bends" ||
              (d.name == "id" && (object.contains("id") || value.is_string())))
            throw ownField(linkElement(object), d.name);
          object[d.name] = std::move(value);
        }
      }
    }
    return object;
  }

  // The name pos is not among these, since readNodes takes it for a position only if no node has x
  // or y.
  static bool isNodeField(const std::string &name) {
    return name == "id" || name == "x" || name == "y" || name == "z" || name == "width" ||
           name == "height";
  }
  // Needs an object that already has both ends, which linkObject sets before anything else.
  static std::string linkElement(const Json &object) {
    return "link from " + describeJson(object["source"]) + " to " + describeJson(object["target"]);
  }
  // An attribute named like one of the fields in which JSON keeps the drawing would be read
  // back as that field.
  static WriteError ownField(const std::string &element, const std::string &name) {
    return WriteError(element + ": the attribute " + shownText(name) +
                      " has the name of a field JSON keeps the drawing in");
  }

  const Graph &graph_;
  const FileInfo *info_;
  const FileInfo *jsonInfo_;
  DrawingGeometry geometry_;
  std::vector<AttributeDecl> decls_;
  // Indexed by node id, and edgeNames_ by edge id; a slot without a node in the graph stays null.
  std::vector<Json> ids_;
  std::vector<std::string> edgeNames_;
};

} // namespace

// The reader lives until the end of the full expression, so the references it keeps to the
// arguments remain valid throughout.
std::unique_ptr<Graph> readJson(const std::string &text, const std::string &file) {
  return JsonReader(text, file).read();
}

void writeJson(std::ostream &out, const Graph &graph) { JsonWriter(graph).write(out); }

} // namespace grv::io::detail
