/*
 * Turns GML text into a Graph and a Graph back into GML text, so that a file read and written
 * again keeps its details. Reading goes in two stages: GmlParser builds a tree of GmlItem values,
 * then GmlReader walks it, nodes first and edges second, because an edge looks up its ends by node
 * id. What the graph itself has no place for is noted in a FileInfo attached to the graph: flags
 * on the style of the file, and unknown lists kept as GML text. GmlWriter follows those notes when
 * the graph came from GML and uses defaults otherwise. In graphics blocks y changes sign in both
 * directions, while plain x and y keys are taken as they stand.
 */
#include "FileInfo.h"
#include "Formats.h"
#include "Geometry.h"
#include "Text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <variant>

// GML as networkx, igraph and yEd write it: a list of keys and values, where a value is an
// integer, a real, a string in double quotes (with &...; character references) or a list in
// brackets. No library for it ships in Debian; the reader is small and strict.
namespace grv::io::detail {

namespace {

// Declared ahead because an item can hold a list of items; std::vector may be named with an
// element type that is not yet complete.
struct GmlItem;
using GmlList = std::vector<GmlItem>;

// One key with its value. Lists of these are vectors, not maps, so a key may occur several times
// and the order of the file is kept.
struct GmlItem {
  std::string key;
  // The line where the key stands, for error messages; it stays 0 in items the writer builds
  // itself.
  int line = 0;
  // Integers and reals are separate alternatives so that 5 and 5.0 each keep their type through
  // reading and writing.
  std::variant<std::int64_t, double, std::string, GmlList> value;

  // Null for any other kind of value, so it doubles as the test for a list before items() is
  // called.
  const GmlList *list() const { return std::get_if<GmlList>(&value); }
  /// The items of a list value (which the caller has checked it is).
  const GmlList &items() const { return std::get<GmlList>(value); }
  // Widens an integer to double. A string gives nothing, even one that spells a number.
  std::optional<double> number() const {
    if (auto *i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (auto *d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
  }
};

// networkx writes a list of one element as the element after this marker.
constexpr const char *listMarker = "_networkx_list_start";

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". A reference it cannot resolve stays as it was written: the ampersand is copied and the
// characters after it follow as plain text.
std::string decodeEntities(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find(';', i);
    // The distance counts the ampersand, so names of up to 11 characters are tried. A bare
    // ampersand is thus not paired with a semicolon far behind it.
    if (end == std::string_view::npos || end - i > 12) {
      out += '&';
      continue;
    }
    const std::string_view name = text.substr(i + 1, end - i - 1);
    std::optional<std::uint32_t> code;
    if (name == "quot") code = '"';
    if (name == "amp") code = '&';
    if (name == "lt") code = '<';
    if (name == "gt") code = '>';
    if (name == "apos") code = '\'';
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      std::uint32_t value = 0;
      // At least one digit must follow "#" or "#x"; otherwise the empty loop below would leave the
      // value 0 as if it had been read.
      bool ok = name.size() > (hex ? 2u : 1u);
      for (char c : name.substr(hex ? 2 : 1)) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : hex && std::isxdigit(static_cast<unsigned char>(c))
                              ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                              : -1;
        // The range is tested before the next digit is added: a value of at most 0x10FFFF times 16
        // plus 15 still fits 32 bits, so a long row of digits cannot wrap around to a valid code.
        if (digit < 0 || value > 0x10FFFF) ok = false;
        if (ok) value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      }
      // The loop does not test the value after its last digit, so the upper bound is tested again
      // here. Surrogates have no UTF-8 form, and a NUL is not accepted in strings.
      if (ok && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) && value != 0) code = value;
    }
    if (!code) {
      out += '&';
      continue;
    }
    const std::uint32_t c = *code;
    // Encodes the code point as UTF-8 in one to four bytes. For example &#233; takes the two-byte
    // branch: 233 >> 6 is 3, giving 0xC3, and 233 & 0x3F is 0x29, giving 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    // Moves to the semicolon; the loop's own step then passes it.
    i = end;
  }
  return out;
}

// A string as GML holds it: in seven-bit ASCII, with quotes, ampersands and every other
// character as a reference, which every GML reader (networkx's reads ASCII only) takes.
std::string encodeString(std::string_view text) {
  std::string out = "\"";
  // Advances by whole UTF-8 characters, not bytes, since a reference names a code point. The text
  // is expected to be UTF-8 already.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    std::uint32_t code = lead;
    if (lead >= 0x80) {
      length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
      // for four. For the bytes C3 A9 this gives 3, and the loop makes it (3 << 6) | 0x29 = 233,
      // written as &#233;.
      code = lead & (0x3F >> (length - 1));
      // The second condition keeps a character cut off at the end of the text from being read past
      // it.
      for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    // Control characters are included, so a line break becomes &#10; and a written string stays on
    // one line. With the ampersand escaped too, text that looks like a reference reads back
    // unchanged.
    if (code == '"' || code == '&' || code >= 0x7F || code < 0x20)
      out += "&#" + std::to_string(code) + ";";
    else
      out += static_cast<char>(code);
    i += length;
  }
  return out + "\"";
}

// A recursive descent parser in which list() and value() call each other and share one cursor. It
// keeps references to the text and the file name, so both must outlive it, and the cursor is not
// reset, so one object parses one text.
class GmlParser {
public:
  GmlParser(const std::string &text, const std::string &file) : text_(text), file_(file) {}

  GmlList parse() {
    // The outer list ends at the end of the text or stops in front of a "]" that nothing opened;
    // text left over after it therefore means the second case.
    GmlList items = list(false);
    skipBlanks();
    if (at_ < text_.size()) fail(file_, line_, "", "malformed GML: \"]\" without a \"[\"");
    return items;
  }

private:
  // Line breaks are counted here and inside strings, the two places where the cursor can pass one.
  void skipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        // The carriage return of a CRLF pair is a mere blank, so such a pair counts as one line.
        ++at_;
      } else if (c == '#' && (at_ == 0 || text_[at_ - 1] == '\n')) {
        // A comment must start in the first column. Its line break is left for the next turn of
        // the loop, which counts it.
        while (at_ < text_.size() && text_[at_] != '\n')
          ++at_;
      } else {
        break;
      }
    }
  }

  // Reads key and value pairs up to the closing bracket if nested, or up to the end of the text if
  // not.
  GmlList list(bool nested) {
    GmlList items;
    // Remembered because a missing "]" is noticed at the end of the text, far from the bracket
    // that needs it.
    const int opened = line_;
    while (true) {
      skipBlanks();
      if (at_ >= text_.size()) {
        if (nested)
          fail(file_, opened, "", "malformed GML: the list opened in this line has no \"]\"");
        return items;
      }
      if (text_[at_] == ']') {
        // The stray bracket is not consumed, so that parse() finds it and reports it.
        if (!nested) return items;
        ++at_;
        return items;
      }
      GmlItem item;
      item.line = line_;
      const std::size_t start = at_;
      while (at_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
        ++at_;
      item.key = text_.substr(start, at_ - start);
      // An empty key means the cursor stands on a character no key can hold; the message shows
      // that character.
      if (item.key.empty() || std::isdigit(static_cast<unsigned char>(item.key[0])))
        fail(file_, line_, "",
             "malformed GML: a key is expected, not \"" + text_.substr(start, 1) + "\"");
      skipBlanks();
      // value() reads the character at the cursor without a check of its own, so the end of the
      // text has to be caught before the call.
      if (at_ >= text_.size())
        fail(file_, item.line, "", "malformed GML: the key " + item.key + " has no value");
      item.value = value(item.key);
      items.push_back(std::move(item));
    }
  }

  // The first character decides the kind: a bracket opens a list, a quote a string, and everything
  // else is tried as a number.
  std::variant<std::int64_t, double, std::string, GmlList> value(const std::string &key) {
    const char c = text_[at_];
    if (c == '[') {
      ++at_;
      // Bounds the recursion, and with it that of writeItems() over the result: 64 nested lists
      // are accepted and the 65th is refused.
      if (++depth_ > maximumDepth)
        fail(file_, line_, "",
             "malformed GML: lists nested deeper than " + std::to_string(maximumDepth));
      GmlList inner = list(true);
      --depth_;
      return inner;
    }
    if (c == '"') {
      const int opened = line_;
      // A string runs to the next double quote, across line breaks if need be. A backslash escapes
      // nothing, so a quote inside must be written as a reference.
      const std::size_t start = ++at_;
      while (at_ < text_.size() && text_[at_] != '"')
        if (text_[at_++] == '\n') ++line_;
      if (at_ >= text_.size())
        fail(file_, opened, "", "malformed GML: the string of " + key + " has no closing quote");
      // No format, GML included, can give a NUL character back.
      if (text_.find('\0', start) < at_)
        fail(file_, opened, "", "the string of " + key + " holds a NUL character");
      // The length is taken before the cursor moves on, so the closing quote is passed but is not
      // part of the string.
      return decodeEntities(std::string_view(text_).substr(start, at_++ - start));
    }
    const std::size_t start = at_;
    // Brackets end a word as blanks do, so "[ x 1 y 2]" needs no space before its bracket.
    while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
           text_[at_] != '[' && text_[at_] != ']')
      ++at_;
    const std::string word = text_.substr(start, at_ - start);
    // A word with a point or an exponent stays a real even if its value is whole, so 5.0 does not
    // turn into the integer 5.
    if (auto i = parseInteger(word); i && word.find_first_of(".eE") == std::string::npos) return *i;
    auto d = parseDouble(word);
    // Infinities and NaN are refused here, so the reals in the tree are finite.
    if (!d || !std::isfinite(*d))
      fail(file_, line_, "",
           "malformed GML: the value \"" + word + "\" of " + key +
               " is not a number, a string or a list");
    return *d;
  }

  static constexpr int maximumDepth = 64;
  const std::string &text_;
  const std::string &file_;
  std::size_t at_ = 0;
  int line_ = 1;
  int depth_ = 0;
};

// The GML text of items, as the writer indents them.
void writeItems(std::ostream &out, const GmlList &items, const std::string &indent);

// Leaves the line open; the caller ends it. A list puts its items two spaces deeper and its
// closing bracket at the indent of its key.
void writeValue(std::ostream &out, const GmlItem &item, const std::string &indent) {
  if (auto *i = std::get_if<std::int64_t>(&item.value))
    out << *i;
  else if (auto *d = std::get_if<double>(&item.value))
    out << formatDouble(*d, true);
  else if (auto *s = std::get_if<std::string>(&item.value))
    out << encodeString(*s);
  else {
    out << "[\n";
    writeItems(out, std::get<GmlList>(item.value), indent + "  ");
    out << indent << "]";
  }
}

// Writes one key and value after another in a form that GmlParser reads back, which itemsOf()
// depends on.
void writeItems(std::ostream &out, const GmlList &items, const std::string &indent) {
  for (const GmlItem &item : items) {
    out << indent << item.key << " ";
    writeValue(out, item, indent);
    out << "\n";
  }
}

// The form in which unknown items are stored in FileInfo: unindented GML text. An empty list gives
// an empty string, which the writer tests for.
std::string itemsText(const GmlList &items) {
  std::ostringstream out;
  writeItems(out, items, "");
  return out.str();
}

// The way back from itemsText(). The parser keeps the file name by reference, hence a named string
// rather than a temporary.
GmlList itemsOf(const std::string &text) {
  static const std::string none;
  return GmlParser(text, none).parse();
}

// The item must not be a list, for which std::get would throw; the callers sort lists out first.
Value valueOf(const GmlItem &item) {
  if (auto *i = std::get_if<std::int64_t>(&item.value)) return Value(*i);
  if (auto *d = std::get_if<double>(&item.value)) return Value(*d);
  return Value(std::get<std::string>(item.value));
}

// Builds one graph from one text. read() moves the graph and the file information out of the
// object, so it can be called once.
class GmlReader {
public:
  GmlReader(const std::string &text, const std::string &file) : text_(text), file_(file) {}
  std::unique_ptr<Graph> read();

private:
  // Returns the number or stops with an error that names the line and the element.
  double number(const GmlItem &item, const std::string &element) const {
    auto value = item.number();
    if (!value) fail(file_, item.line, element, item.key + " is not a number");
    // Tested after narrowing to float: 1e39 is finite as a double but becomes infinite as a float.
    if (!std::isfinite(static_cast<float>(*value)))
      fail(file_, item.line, element,
           item.key + " " + formatDouble(*value) + " is not a finite number");
    return *value;
  }
  // Declares an attribute at its first use in a domain and finds it again afterwards. GML has no
  // declarations, so the type is left to be inferred.
  std::size_t declFor(const std::string &name, Domain domain) {
    if (auto found = attributes_.find(name, domain)) return *found;
    AttributeDecl d;
    d.name = name;
    d.domain = domain;
    d.inferType = true;
    return attributes_.declare(std::move(d));
  }
  void readNode(const GmlItem &item);
  void graphAttribute(const GmlItem &item) {
    // A key given twice takes its last value, with that value's type.
    info_.graphTypes.erase(item.key);
    // A repeated key keeps the place of its first occurrence, while its value is the last one
    // given.
    if (std::find(info_.gmlGraphOrder.begin(), info_.gmlGraphOrder.end(), item.key) ==
        info_.gmlGraphOrder.end())
      info_.gmlGraphOrder.push_back(item.key);
    setGraphAttribute(*graph_, info_, item.key, valueOf(item),
                      std::holds_alternative<std::string>(item.value) ? ValueType::String
                      : std::holds_alternative<double>(item.value)    ? ValueType::Double
                                                                      : ValueType::Long);
  }
  void readEdge(const GmlItem &item);

  const std::string &text_;
  const std::string &file_;
  std::unique_ptr<Graph> graph_ = newGraph();
  FileInfo info_;
  AttributeCollector attributes_;
  // Nodes by the text of their id, so the integer 1 and the string "1" are the same id.
  std::map<std::string, node> nodes_;
  // Optional because it needs the layout and size properties, which read() fetches first.
  std::optional<GeometryRecorder> geometry_;
};

// Parses the text, sorts the top-level items into the graph and the rest, and then fills the graph
// in two passes.
std::unique_ptr<Graph> GmlReader::read() {
  // GML has been written as UTF-8 and as Latin-1; what is not UTF-8 is read as Latin-1.
  const std::string source = invalidUtf8Offset(text_) ? latin1ToUtf8(text_) : std::string(text_);
  GmlList top = GmlParser(source, file_).parse();
  info_.format = FileFormat::Gml;
  auto *layout = graph_->getLocalProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = graph_->getLocalProperty<SizeProperty>(sizePropertyName);
  // The default has to agree with the size 1 that readNode() assumes for a missing w or h, and
  // with the writer's test for sizes other than 1.
  sizes->setAllNodeValue(Size(1, 1, 1));
  graph_->getLocalProperty<StringProperty>(idPropertyName);
  geometry_.emplace(*layout, *sizes);

  // Points into top, which must therefore not change while the graph is read.
  const GmlItem *graphItem = nullptr;
  GmlList header;
  for (const GmlItem &item : top) {
    // Applies to lists only; a key "graph" with a plain value goes to the header like other
    // top-level keys.
    if (item.key == "graph" && item.list() && graphItem != nullptr)
      fail(file_, item.line, "", "the file holds more than one graph; give one graph per file");
    if (item.key == "graph" && item.list())
      graphItem = &item;
    else
      header.push_back(item);
  }
  if (graphItem == nullptr) fail(file_, 0, "", "the file holds no graph [ ... ]");
  info_.gmlHeader = itemsText(header);
  // A graph without a directed key is undirected.
  info_.directed = false;
  GmlList graphRaw;
  for (const GmlItem &item : graphItem->items()) {
    if (item.key == "node" && item.list())
      readNode(item);
    else if (item.key == "edge" && item.list())
      continue;
    else if (item.key == "directed" && item.number())
      info_.directed = *item.number() != 0, info_.gmlDirected = true;
    else if (item.list())
      graphRaw.push_back(item);
    else
      graphAttribute(item);
  }
  for (const GmlItem &item : graphItem->items())
    if (item.key == "edge" && item.list()) readEdge(item);
  info_.gmlGraphRaw = itemsText(graphRaw);
  attributes_.finish(*graph_, info_);
  geometry_->finish(*graph_);
  // Comes last because it gives info_ away, which the steps before it still use.
  setFileInfo(*graph_, std::move(info_));
  return std::move(graph_);
}

// Finds the id, creates the node, and then sorts the remaining parts into geometry, plain
// attributes and raw text.
void GmlReader::readNode(const GmlItem &item) {
  const GmlItem *id = nullptr;
  // An id that is a list does not count as the id; it is kept as raw text with the other lists.
  for (const GmlItem &part : item.items())
    if (part.key == "id" && !part.list()) {
      if (id != nullptr) fail(file_, part.line, "node", "has more than one id");
      id = &part;
    }
  if (id == nullptr) fail(file_, item.line, "node", "has no id");
  std::string key;
  if (auto *s = std::get_if<std::string>(&id->value))
    key = *s;
  else if (auto *i = std::get_if<std::int64_t>(&id->value))
    key = std::to_string(*i);
  else
    fail(file_, id->line, "node",
         "id " + formatDouble(std::get<double>(id->value)) + " is not a whole number or a string");
  const std::string element = quoted("node", key);
  // Integer and string ids share one map, so a node with id 1 and another with id "1" clash.
  if (nodes_.count(key)) fail(file_, id->line, element, "duplicate node id");
  node n = graph_->addNode();
  nodes_[key] = n;
  graph_->getLocalProperty<StringProperty>(idPropertyName)->setNodeValue(n, key);
  // Records that the id was a string, so that the writer quotes it again.
  if (std::holds_alternative<std::string>(id->value)) info_.jsonIdNodes.insert(n.id);

  // A node drawn with graphics keeps plain x and y keys as attributes of its own; one without
  // graphics is drawn by them, as igraph writes it.
  bool graphics = false;
  for (const GmlItem &part : item.items())
    if (part.key == "graphics" && part.list()) {
      if (graphics) fail(file_, part.line, quoted("node", key), "has more than one graphics");
      graphics = true;
    }
  std::optional<double> x, y, z, w, h;
  for (const GmlItem &part : item.items()) {
    if (&part == id) continue;
    if (part.key == "graphics" && part.list()) {
      // Collects the parts of graphics that are not geometry, such as a fill colour, to be written
      // back inside the block.
      GmlList rest;
      for (const GmlItem &g : part.items()) {
        if (g.key == "x" && !g.list())
          x = number(g, element);
        else if (g.key == "y" && !g.list())
          y = -number(g, element); // yEd's screen y grows downwards
        else if (g.key == "z" && !g.list())
          z = number(g, element);
        else if (g.key == "w" && !g.list())
          w = number(g, element);
        else if (g.key == "h" && !g.list())
          h = number(g, element);
        else
          rest.push_back(g);
      }
      info_.gmlGraphicsNodes.insert(n.id);
      // Holds the contents of graphics without the key, unlike the other entries of nodeRaw, which
      // include theirs; the writer treats the two differently.
      info_.nodeRaw[n.id]["graphics"] = itemsText(rest);
    } else if ((part.key == "x" || part.key == "y") && !part.list() && part.number() && !graphics) {
      // igraph writes the drawing as plain attributes x and y.
      (part.key == "x" ? x : y) = number(part, element);
      info_.gmlPlainXY.insert(n.id);
    } else if (part.list()) {
      // Appends, so a list key that occurs twice in one node keeps both lists.
      info_.nodeRaw[n.id][part.key] += itemsText({part});
    } else {
      attributes_.setNodeValue(declFor(part.key, Domain::Node), n, valueOf(part));
    }
  }
  // With graphics present the position must come from there: plain x and y have then become
  // attributes and do not fill the gap.
  if (!x || !y)
    fail(file_, item.line, element,
         "has no position; give it graphics [ x ... y ... ], or x and y");
  if ((w && *w < 0) || (h && *h < 0)) fail(file_, item.line, element, "negative size");
  geometry_->setPosition(n, {*x, *y, z.value_or(0)});
  geometry_->setSize(n, w.value_or(1), h.value_or(1));
  // Notes an explicit size even if it is 1 by 1, which the writer could not tell from the default.
  if (w || h) info_.gmlSizedNodes.insert(n.id);
}

// Resolves both ends, adds the edge, and then sorts its parts as readNode() does. The positions of
// the nodes must already be known, because a Line is compared with them.
void GmlReader::readEdge(const GmlItem &item) {
  const GmlItem *source = nullptr, *target = nullptr;
  for (const GmlItem &part : item.items())
    for (auto [key, slot] : {std::pair{"source", &source}, std::pair{"target", &target}})
      if (part.key == key && !part.list()) {
        if (*slot != nullptr)
          fail(file_, part.line, "edge", std::string("has more than one ") + key);
        *slot = &part;
      }
  // Forms the key as readNode() does, so source 1 also finds a node whose id is the string "1".
  auto end = [&](const GmlItem *ref, const char *which) {
    if (ref == nullptr) fail(file_, item.line, "edge", std::string("has no ") + which);
    std::string key;
    if (auto *s = std::get_if<std::string>(&ref->value))
      key = *s;
    else if (auto *i = std::get_if<std::int64_t>(&ref->value))
      key = std::to_string(*i);
    auto it = nodes_.find(key);
    if (it == nodes_.end())
      fail(file_, ref->line, "edge",
           std::string(which) + " names the unknown node \"" + key + "\"");
    return it->second;
  };
  const node s = end(source, "source"), t = end(target, "target");
  const StringProperty *ids = graph_->getLocalProperty<StringProperty>(idPropertyName);
  const std::string element =
      "edge from \"" + ids->getNodeValue(s) + "\" to \"" + ids->getNodeValue(t) + "\"";
  const edge e = graph_->addEdge(s, t);
  bool graphics = false;
  for (const GmlItem &part : item.items())
    if (part.key == "graphics" && part.list()) {
      if (graphics) fail(file_, part.line, element, "has more than one graphics");
      graphics = true;
    }
  for (const GmlItem &part : item.items()) {
    if (&part == source || &part == target) continue;
    if (part.key == "graphics" && part.list()) {
      GmlList rest;
      std::vector<Point> bends;
      for (const GmlItem &g : part.items()) {
        // If there are several Line lists, their points are joined into one row of bends.
        if (g.key != "Line" || !g.list()) {
          rest.push_back(g);
          continue;
        }
        for (const GmlItem &point : g.items()) {
          // The marker is no point but a sign that the list has one element. It is noted for the
          // whole file.
          if (auto *marker = std::get_if<std::string>(&point.value);
              marker && *marker == listMarker) {
            info_.gmlListMarker = true;
            continue;
          }
          if (point.key != "point" || !point.list())
            fail(file_, point.line, element, "Line holds " + point.key + ", not a point [ x y ]");
          std::optional<double> px, py, pz;
          for (const GmlItem &c : point.items()) {
            if (c.key == "x") px = number(c, element);
            if (c.key == "y") py = -number(c, element);
            if (c.key == "z") pz = number(c, element);
          }
          if (!px || !py) fail(file_, point.line, element, "a point of Line has no x or y");
          bends.push_back({*px, *py, pz.value_or(0)});
        }
        // Noted even for an empty Line, so that the writer still gives this edge a graphics block.
        info_.gmlLineEdges.insert(e.id);
      }
      // yEd's Line runs from centre to centre; the ends are no bends.
      const Point sp = geometry_->position(s), tp = geometry_->position(t);
      // For example, with centres (0, 0) and (10, 0), a Line of (0, 0), (5, 5), (10, 0) leaves the
      // single bend (5, 5), and a Line of just the two centres leaves none. The comparison is
      // exact and ignores z.
      if (bends.size() >= 2 && bends.front().x == sp.x && bends.front().y == sp.y &&
          bends.back().x == tp.x && bends.back().y == tp.y) {
        bends.erase(bends.begin());
        bends.pop_back();
        // One such edge sets this for the whole file; the writer then adds the ends to each Line
        // it writes.
        info_.gmlLineEnds = true;
      }
      if (!bends.empty()) geometry_->setBends(e, std::move(bends));
      info_.edgeRaw[e.id]["graphics"] = itemsText(rest);
    } else if (part.list()) {
      info_.edgeRaw[e.id][part.key] += itemsText({part});
    } else {
      attributes_.setEdgeValue(declFor(part.key, Domain::Edge), e, valueOf(part));
    }
  }
}

// --- Writing -------------------------------------------------------------------------------

// Whether `name` can be a GML key: letters, digits and _, not first a digit.
bool isGmlKey(std::string_view name) {
  // The same rule as in GmlParser::list(), so a name accepted here can be read back as a key.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// Refuses an attribute that GML cannot hold as one: a name that is no key, or the name of a
// key in which GML keeps the graph (a node's id, an edge's ends), which would be read back as
// that key.
void checkGmlName(const AttributeDecl &d) {
  if (!isGmlKey(d.name))
    throw WriteError("the attribute " + shownText(d.name) +
                     " cannot be a GML key, which holds only letters, digits and _ and does "
                     "not start with a digit");
  // A reserved name matters only in its own domain: an edge may have an attribute called id, a
  // node may not.
  const bool own = (d.appliesToNodes() && d.name == "id") ||
                   (d.appliesToEdges() && (d.name == "source" || d.name == "target")) ||
                   (d.appliesToGraph() && d.name == "directed");
  if (own)
    throw WriteError("the attribute " + shownText(d.name) +
                     " has the name of a key GML keeps the graph in");
}

// Writes a graph without changing it. It keeps a reference to the graph and pointers to its file
// information, so the graph must outlive it.
class GmlWriter {
public:
  explicit GmlWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {
    // Set only for a graph read from GML. A null gml_ means that there is no style to keep and the
    // defaults apply, even if info_ describes a file of another format.
    gml_ = info_ != nullptr && info_->format == FileFormat::Gml ? info_ : nullptr;
  }

  void write(std::ostream &out);

private:
  const PropertyInterface *propertyOf(const AttributeDecl &d) const {
    return graph_.propertyByName(propertyNameOf(d));
  }
  // Null if the graph did not come from GML or the element has no such entry. An empty string is a
  // different answer: the key was there with nothing left over.
  const std::string *raw(bool edges, std::uint32_t id, const std::string &key) const {
    if (gml_ == nullptr) return nullptr;
    const auto &all = edges ? gml_->edgeRaw : gml_->nodeRaw;
    auto it = all.find(id);
    if (it == all.end()) return nullptr;
    auto r = it->second.find(key);
    return r == it->second.end() ? nullptr : &r->second;
  }
  void writeAttribute(std::ostream &out, const AttributeDecl &d, const PropertyInterface &p,
                      const std::string &text) const;
  // Parses the stored text again rather than copying it, so that it gets the indent of its new
  // place.
  void rawItems(std::ostream &out, const std::string &text, const std::string &indent) const {
    if (!text.empty()) writeItems(out, itemsOf(text), indent);
  }

  const Graph &graph_;
  const FileInfo *info_;
  const FileInfo *gml_ = nullptr;
  DrawingGeometry geometry_;
};

void GmlWriter::writeAttribute(std::ostream &out, const AttributeDecl &d,
                               const PropertyInterface &p, const std::string &text) const {
  // The type decides the notation: numbers go out bare, and a type not named below becomes a
  // quoted string.
  const std::string type = p.typeName();
  out << d.name << " ";
  if (type == "int" || type == "double")
    out << text;
  else if (type == "boolean")
    out << (text == "true" ? 1 : 0); // GML has no booleans; 1 and 0 as networkx writes them
  else
    out << encodeString(text);
  out << "\n";
}

void GmlWriter::write(std::ostream &out) {
  std::vector<AttributeDecl> decls;
  for (AttributeDecl &d : attributesToWrite(graph_))
    if (d.role == Role::Plain) decls.push_back(std::move(d));
  // Done before the first output, so a refused name leaves the stream untouched, and before the
  // label declarations are added, which are not checked.
  for (const AttributeDecl &d : decls)
    checkGmlName(d);
  addLabelDecls(graph_, decls);
  // networkx names the nodes of a GML file by their labels: a graph from another format
  // gives every node one, its id where it has no label of its own.
  const auto *labels =
      dynamic_cast<const StringProperty *>(graph_.propertyByName(labelPropertyName));
  const bool labelFromId = gml_ == nullptr;
  std::vector<std::string> names = nodeNames(graph_);
  // GML ids are whole numbers; a file's own ones are kept where they are.
  std::map<std::uint32_t, std::string> ids;
  std::set<std::string> used;
  bool ownIds = gml_ != nullptr;
  // The ids of the file are kept only if they can be for each node: it had a string id, or its
  // name is an integer. One exception renumbers the whole graph 0, 1, 2 and so on, since numbers
  // given to some nodes could clash with ids kept for others.
  if (ownIds)
    for (node n : graph_.nodes())
      ownIds = ownIds && (gml_->jsonIdNodes.count(n.id) || parseInteger(names[n.id]));
  std::int64_t next = 0;
  for (node n : graph_.nodes())
    ids[n.id] = ownIds ? (gml_->jsonIdNodes.count(n.id) ? encodeString(names[n.id]) : names[n.id])
                       : std::to_string(next++);
  // Plain x and y become the general form only if the file used them and had no graphics at all.
  // This also decides how nodes added since are written.
  const bool graphics =
      gml_ == nullptr || !gml_->gmlGraphicsNodes.empty() || gml_->gmlPlainXY.empty();
  // For a graph from another format sizes are written for all nodes or for none: one size other
  // than 1 by 1 is enough.
  bool anySize = false;
  for (node n : graph_.nodes())
    anySize = anySize || geometry_.size(n).x != 1 || geometry_.size(n).y != 1;

  if (gml_ != nullptr) rawItems(out, gml_->gmlHeader, "");
  out << "graph [\n";
  const bool directed = info_ == nullptr || info_->directed;
  // Without file information the graph counts as directed. A GML file that lacked the key is
  // written without it and so reads back as undirected.
  if (gml_ == nullptr || gml_->gmlDirected) out << "  directed " << (directed ? 1 : 0) << "\n";
  // The graph's attributes in the file's order, new ones after them.
  std::vector<const AttributeDecl *> graphDecls;
  for (const AttributeDecl &d : decls)
    if (d.appliesToGraph()) graphDecls.push_back(&d);
  if (gml_ != nullptr) {
    // A name missing from the recorded order ranks behind the last one in it, and the stable sort
    // keeps such names in their own order.
    auto rank = [&](const AttributeDecl *d) {
      auto it = std::find(gml_->gmlGraphOrder.begin(), gml_->gmlGraphOrder.end(), d->name);
      return it - gml_->gmlGraphOrder.begin();
    };
    std::stable_sort(
        graphDecls.begin(), graphDecls.end(),
        [&](const AttributeDecl *a, const AttributeDecl *b) { return rank(a) < rank(b); });
  }
  for (const AttributeDecl *d : graphDecls) {
    auto value = graphAttribute(graph_, d->name);
    // The direction has been written above; a second key would repeat it.
    if (!value || d->name == "directed") continue;
    GmlItem item;
    item.key = d->name;
    // Booleans become 1 or 0, numbers keep their type, and other values go out as text.
    if (auto *b = std::get_if<bool>(&value->first))
      item.value = std::int64_t(*b ? 1 : 0);
    else if (auto *i = std::get_if<std::int64_t>(&value->first))
      item.value = *i;
    else if (auto *r = std::get_if<double>(&value->first))
      item.value = *r;
    else
      item.value = valueText(value->first, value->second, false);
    out << "  " << item.key << " ";
    writeValue(out, item, "  ");
    out << "\n";
  }
  if (gml_ != nullptr) rawItems(out, gml_->gmlGraphRaw, "  ");

  for (node n : graph_.nodes()) {
    out << "  node [\n    id " << ids[n.id] << "\n";
    // Such a node gets its label here, and the loop below then leaves out the label attribute, so
    // the key appears once.
    const bool idAsLabel = labelFromId && (labels == nullptr || labels->getNodeValue(n).empty());
    if (idAsLabel) out << "    label " << encodeString(names[n.id]) << "\n";
    for (const AttributeDecl &d : decls) {
      if (!d.appliesToNodes() || (idAsLabel && propertyNameOf(d) == labelPropertyName)) continue;
      const PropertyInterface *p = propertyOf(d);
      if (p == nullptr || !shouldWriteNode(d, *p, n, false)) continue;
      out << "    ";
      writeAttribute(out, d, *p, nodeValueText(d, *p, n, true));
    }
    // In a graph from GML each node is judged alone: it gets w and h if the file gave them or if
    // its size is no longer 1 by 1.
    const Point c = geometry_.position(n), s = geometry_.size(n);
    const bool sized =
        gml_ != nullptr ? gml_->gmlSizedNodes.count(n.id) || s.x != 1 || s.y != 1 : anySize;
    const bool plain = gml_ != nullptr && gml_->gmlPlainXY.count(n.id);
    if (plain || !graphics) {
      out << "    x " << formatDouble(c.x, true) << "\n    y " << formatDouble(c.y, true) << "\n";
    } else {
      // Turns y back to growing downwards, undoing the reader's change of sign: 5 is written as
      // -5. Zero is handled apart because negating it would give -0.0.
      out << "    graphics [\n      x " << formatDouble(c.x, true) << "\n      y "
          << formatDouble(c.y == 0 ? 0.0 : -c.y, true) << "\n";
      // Left out when 0, the value the reader assumes.
      if (c.z != 0) out << "      z " << formatDouble(c.z, true) << "\n";
      if (sized)
        out << "      w " << formatDouble(s.x, true) << "\n      h " << formatDouble(s.y, true)
            << "\n";
      if (const std::string *r = raw(false, n.id, "graphics")) rawItems(out, *r, "      ");
      out << "    ]\n";
    }
    // The other raw lists carry their own keys and go directly into the node; graphics was dealt
    // with above.
    if (gml_ != nullptr)
      if (auto it = gml_->nodeRaw.find(n.id); it != gml_->nodeRaw.end())
        for (const auto &[key, text] : it->second)
          if (key != "graphics") rawItems(out, text, "    ");
    out << "  ]\n";
  }
  for (edge e : graph_.edges()) {
    out << "  edge [\n    source " << ids[graph_.source(e).id] << "\n    target "
        << ids[graph_.target(e).id] << "\n";
    for (const AttributeDecl &d : decls) {
      if (!d.appliesToEdges()) continue;
      const PropertyInterface *p = propertyOf(d);
      if (p == nullptr || !shouldWriteEdge(d, *p, e, false)) continue;
      out << "    ";
      writeAttribute(out, d, *p, edgeValueText(d, *p, e, true));
    }
    std::vector<Point> bends = geometry_.bends(e);
    const std::string *rest = raw(true, e.id, "graphics");
    // A block is written if there are bends, if the file had other graphics keys for this edge, or
    // if it had a Line, even an empty one.
    if (!bends.empty() || (rest != nullptr && !rest->empty()) ||
        (gml_ != nullptr && gml_->gmlLineEdges.count(e.id))) {
      out << "    graphics [\n";
      if (rest != nullptr) rawItems(out, *rest, "      ");
      // Bends that run from the source's centre to the target's would be read as yEd's
      // Line from centre to centre, and lose both: such a Line gets the ends as well.
      const Point sp = geometry_.position(graph_.source(e)),
                  tp = geometry_.position(graph_.target(e));
      const bool likeEnds = bends.size() >= 2 && bends.front().x == sp.x &&
                            bends.front().y == sp.y && bends.back().x == tp.x &&
                            bends.back().y == tp.y;
      // For example, bends (0, 0) and (10, 0) between nodes at those same points go out as four
      // points; the reader strips the outer two and both bends survive.
      if (!bends.empty() && ((gml_ != nullptr && gml_->gmlLineEnds) || likeEnds)) {
        bends.insert(bends.begin(), geometry_.position(graph_.source(e)));
        bends.push_back(geometry_.position(graph_.target(e)));
      }
      if (!bends.empty()) {
        out << "      Line [\n";
        // Follows networkx's notation for a list of one element, if the file used it. A Line that
        // was given its ends has at least three points and never gets the marker.
        if (bends.size() == 1 && gml_ != nullptr && gml_->gmlListMarker)
          out << "        point " << encodeString(listMarker) << "\n";
        for (const Point &b : bends) {
          out << "        point [\n          x " << formatDouble(b.x, true) << "\n          y "
              << formatDouble(b.y == 0 ? 0.0 : -b.y, true) << "\n";
          if (b.z != 0) out << "          z " << formatDouble(b.z, true) << "\n";
          out << "        ]\n";
        }
        out << "      ]\n";
      }
      out << "    ]\n";
    }
    if (gml_ != nullptr)
      if (auto it = gml_->edgeRaw.find(e.id); it != gml_->edgeRaw.end())
        for (const auto &[key, text] : it->second)
          if (key != "graphics") rawItems(out, text, "    ");
    out << "  ]\n";
  }
  out << "]\n";
}

} // namespace

std::unique_ptr<Graph> readGml(const std::string &text, const std::string &file) {
  return GmlReader(text, file).read();
}

// Attribute names that GML cannot hold raise WriteError before any text is written.
void writeGml(std::ostream &out, const Graph &graph) { GmlWriter(graph).write(out); }

} // namespace grv::io::detail
