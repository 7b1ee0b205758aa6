#include "FileInfo.h"
#include "Formats.h"
#include "Geometry.h"
#include "Text.h"

#include <graphviz/cgraph.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

namespace grv::io::detail {

namespace {

// The names Graphviz takes for the Latin-1 charset.
constexpr const char *latin1Names = "(latin-?1|l1|iso[-_]?8859-1|iso-ir-100)";

// Whether the file gives the graph attribute charset a name of Latin-1.
bool declaresLatin1(const std::string &text) {
  static const std::regex value(R"(\s*=\s*"?)" + std::string(latin1Names) + "\"?[\\s;,\\]]",
                                std::regex::icase);
  for (std::size_t at = text.find("charset"); at != std::string::npos;
       at = text.find("charset", at + 1)) {
    const std::string window = text.substr(at + 7, 40);
    if (std::regex_search(window, value, std::regex_constants::match_continuous)) return true;
  }
  return false;
}

// Points per inch: positions are in points, node sizes in inches.
constexpr double pointsPerInch = 72.0;

// --- Parsing through the graph library -----------------------------------------------------

// The library's parser, its scanner's buffer, its error count and its error callback are
// process-wide: one read at a time holds them.
std::mutex &parserMutex() {
  static std::mutex mutex;
  return mutex;
}

// The messages of the read in progress; the library reports them through one callback.
std::string *errorBuffer = nullptr;

int gatherError(char *message) {
  if (errorBuffer != nullptr) *errorBuffer += message;
  return 0;
}

class ErrorCapture {
public:
  ErrorCapture() : previous_(agseterrf(gatherError)) {
    errorBuffer = &text_;
    agreseterrors();
  }
  ~ErrorCapture() {
    agseterrf(previous_);
    errorBuffer = nullptr;
    agreseterrors();
  }
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;
  const std::string &text() const { return text_; }
  /// Whether the library reported an error (not only warnings) since the capture began.
  bool anyError() const { return agerrors() >= AGERR; }

private:
  std::string text_;
  agusererrf previous_;
};

// The library's scanner (its buffer, and a string or comment left open at the end of a file)
// lasts from one read to the next; it is made anew after each read. The function is the one
// the scanner generator gives every scanner, and the library exports it.
extern "C" int aaglex_destroy(void);

struct ScannerReset {
  ScannerReset() = default;
  ScannerReset(const ScannerReset &) = delete;
  ScannerReset &operator=(const ScannerReset &) = delete;
  ~ScannerReset() { aaglex_destroy(); }
};

// The offset just past what a DOT comment or blank at `at` covers, or `at` when there is none;
// npos for a comment left open.
std::size_t skipBlank(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    const bool lineStart = at == 0 || text[at - 1] == '\n';
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++at;
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t end = text.find("*/", at + 2);
      if (end == std::string_view::npos) return std::string_view::npos;
      at = end + 2;
    } else if (text.substr(at, 2) == "//" || (c == '#' && lineStart)) {
      at = std::min(text.find('\n', at), text.size());
    } else {
      break;
    }
  }
  return at;
}

// The offset just past the brace that closes the first graph of a text the library read
// without error: strings, HTML strings and comments skipped; npos when there is none.
std::size_t endOfFirstGraph(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t blank = skipBlank(text, i);
    if (blank == std::string_view::npos) return blank;
    if (blank != i) {
      i = blank;
      continue;
    }
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"';)
        i += text[i] == '\\' ? 2 : 1;
      ++i;
    } else if (c == '<') {
      int nest = 0;
      for (; i < text.size(); ++i) {
        nest += text[i] == '<' ? 1 : text[i] == '>' ? -1 : 0;
        if (nest == 0) break;
      }
      ++i;
    } else {
      if (c == '{') ++depth;
      if (c == '}' && --depth == 0) return i + 1;
      ++i;
    }
  }
  return std::string_view::npos;
}

// The library reads through this channel: the whole text, then the end of the input. Reading
// to the end leaves nothing in the scanner's buffer for the next file.
struct TextChannel {
  const char *next;
  std::size_t left;
};

int readChannel(void *channel, char *buffer, int size) {
  auto *text = static_cast<TextChannel *>(channel);
  const std::size_t n = std::min(text->left, static_cast<std::size_t>(std::max(size, 0)));
  std::copy_n(text->next, n, buffer);
  text->next += n;
  text->left -= n;
  return static_cast<int>(n);
}

struct GraphCloser {
  void operator()(Agraph_t *g) const { agclose(g); }
};
using DotGraph = std::unique_ptr<Agraph_t, GraphCloser>;

std::string nameOf(void *object) {
  const char *name = agnameof(object);
  return name != nullptr ? name : "";
}

// Texts that are all Graphviz's "yes" and "no".
bool allYesNo(const std::vector<std::string> &texts) {
  return !texts.empty() && std::all_of(texts.begin(), texts.end(), [](const std::string &t) {
    return t == "yes" || t == "no";
  });
}

// A value whose text reads back unchanged as its type, so that typing it loses nothing.
std::optional<ValueType> canonicalType(const std::vector<std::string> &texts) {
  if (texts.empty()) return std::nullopt;
  auto all = [&](auto test) { return std::all_of(texts.begin(), texts.end(), test); };
  if (all([](const std::string &t) { return t == "true" || t == "false"; }))
    return ValueType::Boolean;
  if (all([](const std::string &t) {
        auto i = parseInteger(t);
        return i && std::to_string(*i) == t;
      })) {
    bool small = all([](const std::string &t) {
      auto i = *parseInteger(t);
      return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    });
    return small ? ValueType::Int : ValueType::Long;
  }
  if (all([](const std::string &t) {
        auto d = parseDouble(t);
        return d && std::isfinite(*d) && formatDouble(*d) == t;
      }))
    return ValueType::Double;
  return std::nullopt;
}

class DotReader {
public:
  DotReader(const std::string &text, const std::string &file) : text_(text), file_(file) {}
  std::unique_ptr<Graph> read();

private:
  struct Column {
    Agsym_t *symbol;
    std::string name;
    std::string defaultText;
    std::vector<std::pair<std::uint32_t, std::string>> values; // element id, text
    std::set<std::uint32_t> html;
  };

  std::string nodeElement(Agnode_t *n) const { return quoted("node", nameOf(n)); }
  std::string edgeElement(Agedge_t *e) const {
    std::string text = "edge \"" + nameOf(agtail(e)) + "\" " +
                       (agisdirected(agroot(e)) ? "->" : "--") + " \"" + nameOf(aghead(e)) + "\"";
    if (!nameOf(e).empty()) text += " (key \"" + nameOf(e) + "\")";
    return text;
  }
  std::vector<double> numbers(const std::string &element, const std::string &what,
                              std::string_view text) const;
  std::vector<Point> splineBends(Agedge_t *e, const std::string &text) const;
  void addColumns(Agraph_t *g, int kind, Domain domain,
                  const std::vector<std::pair<void *, std::uint32_t>> &objects);
  void readSubgraphs(Agraph_t *root, Agraph_t *parent, Graph &host,
                     const std::map<Agnode_t *, node> &nodes,
                     const std::map<Agedge_t *, edge> &edges);

  const std::string &text_;
  const std::string &file_;
  std::unique_ptr<Graph> graph_ = newGraph();
  FileInfo info_;
  AttributeCollector attributes_;
};

std::vector<double> DotReader::numbers(const std::string &element, const std::string &what,
                                       std::string_view text) const {
  std::vector<double> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto value = parseDouble(piece);
    if (!value)
      fail(file_, 0, element, what + " \"" + std::string(text) + "\" is not a list of numbers");
    if (!std::isfinite(*value) || !std::isfinite(static_cast<float>(*value)))
      fail(file_, 0, element, what + " \"" + std::string(text) + "\" is not finite");
    out.push_back(*value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::vector<Point> DotReader::splineBends(Agedge_t *e, const std::string &text) const {
  const std::string element = edgeElement(e);
  // Only the first spline counts; more come only from edges merged by concentration.
  std::string first = text.substr(0, text.find(';'));
  std::vector<Point> points;
  std::istringstream words(first);
  std::string word;
  while (words >> word) {
    if (word.rfind("s,", 0) == 0 || word.rfind("e,", 0) == 0) continue; // arrow tips
    std::vector<double> xy = numbers(element, "pos point", word);
    if (xy.size() < 2 || xy.size() > 3)
      fail(file_, 0, element, "pos point \"" + word + "\" is not an x,y pair");
    points.push_back({xy[0], xy[1], xy.size() == 3 ? xy[2] : 0.0});
  }
  if (points.empty()) return {};
  if (points.size() < 4 || (points.size() - 1) % 3 != 0)
    fail(file_, 0, element,
         "pos has " + std::to_string(points.size()) + " points, not a cubic B-spline (3n+1)");
  // The on-curve points are every third; the first and last are the ends.
  std::vector<Point> bends;
  for (std::size_t i = 3; i + 1 < points.size(); i += 3)
    bends.push_back(points[i]);
  return bends;
}

void DotReader::addColumns(Agraph_t *g, int kind, Domain domain,
                           const std::vector<std::pair<void *, std::uint32_t>> &objects) {
  for (Agsym_t *sym = agnxtattr(g, kind, nullptr); sym != nullptr; sym = agnxtattr(g, kind, sym)) {
    std::string name = sym->name;
    if (name == "pos" || (kind == AGNODE && (name == "width" || name == "height"))) continue;
    Column column{sym, name, sym->defval != nullptr ? sym->defval : "", {}, {}};
    // A node label "\N" stands for the node's name; the drawing keeps the name itself.
    const bool labelIsName = kind == AGNODE && name == "label" && column.defaultText == "\\N";
    if (labelIsName) {
      info_.labelIsName = true;
      column.defaultText.clear();
    }
    for (auto &[object, id] : objects) {
      char *value = agxget(object, sym);
      std::string text = value != nullptr ? value : "";
      if (kind == AGNODE && name == "label" && text == "\\N") text = nameOf(object);
      if (value != nullptr && aghtmlstr(value)) column.html.insert(id);
      // An element that reads the declared default carries nothing of its own.
      if (text == column.defaultText) continue;
      column.values.emplace_back(id, text);
    }
    // An attribute declared without a value anywhere says nothing that DOT would keep.
    if (column.values.empty() && column.defaultText.empty() && !labelIsName) continue;
    std::vector<std::string> texts;
    for (auto &[id, text] : column.values)
      texts.push_back(text);
    if (!column.defaultText.empty()) texts.push_back(column.defaultText);
    // Labels stay strings; everything else takes the narrowest type that keeps its text.
    std::optional<ValueType> type =
        name == "label" || !column.html.empty() ? std::nullopt : canonicalType(texts);
    // Graphviz's yes and no are booleans too, written back as they came.
    const bool yesNo = !type && name != "label" && column.html.empty() && allYesNo(texts);
    if (yesNo) type = ValueType::Boolean;

    AttributeDecl decl;
    decl.yesNo = yesNo;
    decl.name = name;
    decl.domain = domain;
    decl.type = type.value_or(ValueType::String);
    if (!column.defaultText.empty()) decl.defaultText = column.defaultText;
    (domain == Domain::Node ? decl.htmlNodes : decl.htmlEdges) = column.html;
    std::size_t index = attributes_.declare(std::move(decl));
    for (auto &[id, text] : column.values) {
      Value value = *parseValue(text, attributes_.decl(index).type);
      if (domain == Domain::Node)
        attributes_.setNodeValue(index, node(id), std::move(value));
      else
        attributes_.setEdgeValue(index, edge(id), std::move(value));
    }
  }
}

// Subgraphs (clusters included) become sub-graphs of the host graph with the same name,
// elements and graph attributes; an anonymous one gets the name "".
void DotReader::readSubgraphs(Agraph_t *root, Agraph_t *parent, Graph &host,
                              const std::map<Agnode_t *, node> &nodes,
                              const std::map<Agedge_t *, edge> &edges) {
  // The library lists subgraphs by name; the file's order is the order of creation.
  std::vector<Agraph_t *> subgraphs;
  for (Agraph_t *s = agfstsubg(parent); s != nullptr; s = agnxtsubg(s))
    subgraphs.push_back(s);
  std::sort(subgraphs.begin(), subgraphs.end(),
            [](Agraph_t *a, Agraph_t *b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agraph_t *s : subgraphs) {
    std::string name = nameOf(s);
    if (name.rfind('%', 0) == 0) name.clear();
    Graph *sub = host.addSubGraph(name);
    for (Agnode_t *n = agfstnode(s); n != nullptr; n = agnxtnode(s, n))
      sub->addNode(nodes.at(n));
    std::vector<edge> inside;
    for (Agnode_t *n = agfstnode(s); n != nullptr; n = agnxtnode(s, n))
      for (Agedge_t *e = agfstout(s, n); e != nullptr; e = agnxtout(s, e))
        if (auto it = edges.find(e); it != edges.end()) inside.push_back(it->second);
    std::sort(inside.begin(), inside.end());
    for (edge e : inside)
      sub->addEdge(e);
    for (Agsym_t *sym = agnxtattr(root, AGRAPH, nullptr); sym != nullptr;
         sym = agnxtattr(root, AGRAPH, sym)) {
      // A subgraph starts with the values of its parent; only its own differ.
      std::string text = agxget(s, sym);
      if (text == agxget(parent, sym)) continue;
      ValueType type = canonicalType({text}).value_or(ValueType::String);
      FileInfo ignored;
      setGraphAttribute(*sub, ignored, sym->name, *parseValue(text, type), type);
    }
    readSubgraphs(root, s, *sub, nodes, edges);
  }
}

std::unique_ptr<Graph> DotReader::read() {
  // A file that says charset=latin1 is Latin-1; its texts become UTF-8 here, as every other
  // format and picture has them.
  std::string converted;
  if (declaresLatin1(text_)) {
    info_.latin1 = true;
    converted = latin1ToUtf8(text_);
  }
  const std::string &source = info_.latin1 ? converted : text_;
  // The library takes any bytes; what is not UTF-8 could be written to no format faithfully.
  if (auto at = invalidUtf8Offset(source))
    fail(file_, lineOfOffset(source, *at), "", "the file is not UTF-8 text");
  DotGraph g;
  {
    std::lock_guard lock(parserMutex());
    ErrorCapture errors;
    ScannerReset reset;
    Agiodisc_t io{readChannel, AgIoDisc.putstr, AgIoDisc.flush};
    Agdisc_t discipline{&AgMemDisc, &AgIdDisc, &io};
    TextChannel channel{source.data(), source.size()};
    agsetfile(nullptr); // line numbers from 1, and no file name in the messages
    g.reset(agread(&channel, &discipline));
    // One file holds one graph: whatever follows it is read too, to the end, so that it is
    // refused and nothing of it stays in the scanner for the next file.
    bool more = false;
    if (g)
      while (DotGraph(agread(&channel, &discipline)) != nullptr)
        more = true;
    if (!g || errors.anyError()) {
      // The first message tells the fault; those after it follow from it.
      std::string message(trim(errors.text()));
      message = std::string(trim(message.substr(0, message.find('\n'))));
      if (message.rfind("Error: ", 0) == 0) message = message.substr(7);
      if (message.rfind("Error", 0) == 0) message = trim(message.substr(5));
      if (message.rfind(": ", 0) == 0) message = message.substr(2);
      int line = 0;
      std::smatch match;
      if (std::regex_search(message, match, std::regex("in line ([0-9]+)")))
        line = std::stoi(match[1]);
      if (message.empty()) message = g ? "the library reported an error" : "no graph in the file";
      fail(file_, line, "", "malformed DOT: " + message);
    }
    if (more) fail(file_, 0, "", "the file holds more than one graph; give one graph per file");
    // What the library passes over at the end (a string or comment left open) is no blank.
    const std::size_t end = endOfFirstGraph(text_);
    const std::size_t rest = end == std::string::npos ? end : skipBlank(text_, end);
    if (rest != text_.size())
      fail(file_, lineOfOffset(text_, rest == std::string::npos ? end : rest), "",
           "text after the graph; give one graph per file");
  }
  info_.format = FileFormat::Dot;
  info_.directed = agisdirected(g.get()) != 0;
  info_.strict = agisstrict(g.get()) != 0;
  info_.graphName = nameOf(g.get());
  if (info_.graphName.rfind('%', 0) == 0) info_.graphName.clear(); // anonymous

  auto *layout = graph_->getLocalProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = graph_->getLocalProperty<SizeProperty>(sizePropertyName);
  sizes->setAllNodeValue(Size(1, 1, 1));
  auto *ids = graph_->getLocalProperty<StringProperty>(idPropertyName);
  GeometryRecorder geometry(*layout, *sizes);

  Agsym_t *nodePos = agattr(g.get(), AGNODE, const_cast<char *>("pos"), nullptr);
  Agsym_t *width = agattr(g.get(), AGNODE, const_cast<char *>("width"), nullptr);
  Agsym_t *height = agattr(g.get(), AGNODE, const_cast<char *>("height"), nullptr);
  Agsym_t *edgePos = agattr(g.get(), AGEDGE, const_cast<char *>("pos"), nullptr);

  std::vector<std::pair<void *, std::uint32_t>> nodeObjects, edgeObjects;
  std::map<Agnode_t *, node> nodes;
  bool anyZ = false, anyWidth = false, anyHeight = false;
  std::set<std::uint32_t> withZ, withWidth, withHeight;
  for (Agnode_t *n = agfstnode(g.get()); n != nullptr; n = agnxtnode(g.get(), n)) {
    const std::string element = nodeElement(n);
    node v = graph_->addNode();
    nodes[n] = v;
    nodeObjects.emplace_back(n, v.id);
    ids->setNodeValue(v, nameOf(n));
    std::string pos = nodePos != nullptr ? agxget(n, nodePos) : "";
    if (trim(pos).empty())
      fail(file_, 0, element,
           "has no position; give grevel a drawn file, for instance from "
           "`neato -Tdot in.gv > drawn.gv` (or dot, fdp, sfdp with -Tdot)");
    if (pos.back() == '!') {
      info_.pinnedNodes.insert(v.id);
      pos.pop_back();
    }
    std::vector<double> xy = numbers(element, "pos", pos);
    if (xy.size() < 2 || xy.size() > 3)
      fail(file_, 0, element, "pos \"" + pos + "\" is not an x,y pair");
    Point c{xy[0], xy[1], 0};
    if (xy.size() == 3) {
      c.z = xy[2];
      anyZ = true;
      withZ.insert(v.id);
    }
    geometry.setPosition(v, c);
    double w = 1, h = 1;
    const double none = std::numeric_limits<double>::quiet_NaN();
    std::pair<double, double> inches{none, none};
    auto dimension = [&](Agsym_t *sym, const char *what, double &slot, double &asWritten, bool &any,
                         std::set<std::uint32_t> &with) {
      if (sym == nullptr) return;
      std::string text(trim(agxget(n, sym)));
      if (text.empty()) return;
      std::vector<double> value = numbers(element, what, text);
      if (value.size() != 1) fail(file_, 0, element, std::string(what) + " is not one number");
      if (value[0] < 0) fail(file_, 0, element, std::string("negative ") + what + " " + text);
      slot = value[0] * pointsPerInch;
      asWritten = value[0];
      any = true;
      with.insert(v.id);
    };
    dimension(width, "width", w, inches.first, anyWidth, withWidth);
    dimension(height, "height", h, inches.second, anyHeight, withHeight);
    if (!std::isfinite(static_cast<float>(w)) || !std::isfinite(static_cast<float>(h)))
      fail(file_, 0, element, "size is not a finite number");
    geometry.setSize(v, w, h);
    if (!std::isnan(inches.first) || !std::isnan(inches.second)) info_.inches[v.id] = inches;
  }

  std::vector<Agedge_t *> edges;
  for (Agnode_t *n = agfstnode(g.get()); n != nullptr; n = agnxtnode(g.get(), n))
    for (Agedge_t *e = agfstout(g.get(), n); e != nullptr; e = agnxtout(g.get(), e))
      edges.push_back(e);
  // The file's order of edges is the order of their creation.
  std::sort(edges.begin(), edges.end(),
            [](Agedge_t *a, Agedge_t *b) { return AGSEQ(a) < AGSEQ(b); });
  for (Agedge_t *e : edges) {
    edge x = graph_->addEdge(nodes.at(agtail(e)), nodes.at(aghead(e)));
    edgeObjects.emplace_back(e, x.id);
    ids->setEdgeValue(x, nameOf(e));
    if (edgePos != nullptr) {
      geometry.setBends(x, splineBends(e, agxget(e, edgePos)));
    }
  }

  // Graph attributes, each typed by its own text.
  for (Agsym_t *sym = agnxtattr(g.get(), AGRAPH, nullptr); sym != nullptr;
       sym = agnxtattr(g.get(), AGRAPH, sym)) {
    std::string text = agxget(g.get(), sym);
    if (text.empty()) continue;
    ValueType type = aghtmlstr(agxget(g.get(), sym))
                         ? ValueType::String
                         : canonicalType({text}).value_or(ValueType::String);
    if (aghtmlstr(agxget(g.get(), sym))) info_.htmlGraphAttributes.insert(sym->name);
    setGraphAttribute(*graph_, info_, sym->name, *parseValue(text, type), type);
  }
  addColumns(g.get(), AGNODE, Domain::Node, nodeObjects);
  addColumns(g.get(), AGEDGE, Domain::Edge, edgeObjects);
  std::map<Agedge_t *, edge> edgeOf;
  for (auto &[object, id] : edgeObjects)
    edgeOf[static_cast<Agedge_t *>(object)] = edge(id);
  readSubgraphs(g.get(), g.get(), *graph_, nodes, edgeOf);

  // The drawing's own attributes, so that they are written back where the file had them.
  auto role = [&](const char *name, Role r, Domain domain, const std::set<std::uint32_t> &with) {
    AttributeDecl d;
    d.name = name;
    d.role = r;
    d.domain = domain;
    d.type = ValueType::Double;
    for (node n : graph_->nodes())
      if (!with.count(n.id)) d.absentNodes.insert(n.id);
    attributes_.declare(std::move(d));
  };
  if (anyZ) role("z", Role::Z, Domain::Node, withZ);
  if (anyWidth) role("width", Role::Width, Domain::Node, withWidth);
  if (anyHeight) role("height", Role::Height, Domain::Node, withHeight);

  attributes_.finish(*graph_, info_);
  geometry.finish(*graph_);
  setFileInfo(*graph_, std::move(info_));
  return std::move(graph_);
}

// --- Writing -------------------------------------------------------------------------------

bool isKeyword(const std::string &s) {
  for (const char *k : {"node", "edge", "graph", "digraph", "subgraph", "strict"})
    if (equalsIgnoringCase(s, k)) return true;
  return false;
}

// Why the library's scanner cannot give `s` back from a quoted string, if it cannot. Inside
// quotes it reads \" as a quote, drops a backslash before a newline and keeps every other
// backslash pair as it is; so a text can be written as it is, with each quote escaped,
// unless a run of an odd number of backslashes meets a quote, a newline or the end.
std::optional<std::string> unquotable(const std::string &s) {
  if (invalidUtf8Offset(s)) return "is not valid UTF-8";
  if (s.find('\0') != std::string::npos) return "holds a NUL character";
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      ++i;
      continue;
    }
    std::size_t run = s.find_first_not_of('\\', i);
    if (run == std::string::npos) run = s.size();
    const bool odd = (run - i) % 2 == 1;
    if (odd && (run == s.size() || s[run] == '"' || s[run] == '\n'))
      return run == s.size() ? "ends with a single backslash"
             : s[run] == '"' ? "has a single backslash before a quote"
                             : "has a single backslash before a line break";
    i = run;
  }
  return std::nullopt;
}

// The text as a DOT id: bare when it is a plain name or a numeral, quoted otherwise. Throws
// `WriteError` for a text that DOT cannot give back.
std::string dotId(const std::string &s) {
  auto nameStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
  auto nameChar = [&](unsigned char c) { return nameStart(c) || std::isdigit(c); };
  bool plainName = !s.empty() && nameStart(static_cast<unsigned char>(s[0])) &&
                   std::all_of(s.begin(), s.end(),
                               [&](char c) { return nameChar(static_cast<unsigned char>(c)); });
  if (auto why = unquotable(s))
    throw WriteError("the text " + shownText(s) + " " + *why + ", which DOT cannot hold");
  if (plainName && !isKeyword(s)) return s;
  static const std::regex numeral("-?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)");
  if (std::regex_match(s, numeral)) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A name of a node, an edge key or a graph as a DOT id. The library takes a name that starts
// with "%" for one of its own anonymous names and reads it back as another.
std::string dotName(const std::string &s) {
  if (!s.empty() && s.front() == '%')
    throw WriteError("the name " + shownText(s) +
                     " starts with %, which DOT keeps for names it makes itself");
  return dotId(s);
}

std::string htmlOrId(const std::string &s, bool html) {
  if (html && invalidUtf8Offset(s))
    throw WriteError("the text " + shownText(s) + " is not valid UTF-8, which DOT cannot hold");
  return html ? "<" + s + ">" : dotId(s);
}

// An attribute named like one of the fields in which DOT keeps the drawing would be read back
// as that field.
WriteError ownField(const std::string &name) {
  return WriteError("the attribute " + shownText(name) +
                    " has the name of a field DOT keeps the drawing in");
}

// Graphviz's xdot drawing operations (_draw_, _ldraw_, _hdraw_, ...): they draw an element
// where it was, so they go with an element the run moved, and Graphviz draws it anew.
bool isDrawingOperations(const std::string &name) {
  return name.size() >= 6 && name.front() == '_' && name.compare(name.size() - 5, 5, "draw_") == 0;
}

// A boolean read as "yes"/"no" goes back in the same words.
std::string inFileWords(const AttributeDecl &decl, std::string text) {
  if (decl.yesNo && text == "true") return "yes";
  if (decl.yesNo && text == "false") return "no";
  return text;
}

std::string point(const Point &c) { return formatDouble(c.x) + "," + formatDouble(c.y); }

// A number made here from the drawing's numbers (a control point, a moved label), to the
// digits that carry meaning.
std::string derived(double value) { return formatNear(value, std::fabs(value) * 1e-12); }
std::string derivedPoint(const Point &c) { return derived(c.x) + "," + derived(c.y); }

class DotWriter {
public:
  explicit DotWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {
    dotInfo_ = info_ != nullptr && info_->format == FileFormat::Dot ? info_ : nullptr;
  }

  /// Writes the graph; a `WriteError` names the node or edge being written.
  void write(std::ostream &out) {
    try {
      writeGraph(out);
    } catch (const WriteError &error) {
      throw WriteError(element_.empty() ? error.what() : element_ + ": " + error.what());
    }
  }

private:
  using Attributes = std::vector<std::pair<std::string, std::string>>; // name, written value
  void attributeList(std::ostream &out, const Attributes &list) const {
    if (list.empty()) return;
    out << " [";
    for (std::size_t i = 0; i < list.size(); ++i)
      out << (i ? ", " : "") << dotId(list[i].first) << "=" << list[i].second;
    out << "]";
  }
  const PropertyInterface *propertyOf(const AttributeDecl &d) const {
    return graph_.propertyByName(propertyNameOf(d));
  }
  Point position(node n) const { return geometry_.position(n); }
  Point size(node n) const { return geometry_.size(n); }
  std::vector<Point> bends(edge e) const { return geometry_.bends(e); }
  std::string inches(node n, double points, bool height) const;
  std::string graphValue(const Graph &g, const std::string &name, std::string text) const;
  std::string elementLabelPosition(const std::string &name, std::string text, node n) const;
  std::string edgeLabelPosition(const std::string &name, std::string text, edge e) const;
  std::string edgeSpline(edge e) const;
  bool edgeAsRead(edge e) const {
    return geometry_.nodeAsRead(graph_.source(e)) && geometry_.nodeAsRead(graph_.target(e)) &&
           (geometry_.bendsAsRead(e) || geometry_.bends(e).empty());
  }
  bool graphAsRead(const Graph &g) const {
    for (node n : g.nodes())
      if (!geometry_.nodeAsRead(n)) return false;
    for (edge e : g.edges())
      if (!edgeAsRead(e)) return false;
    return true;
  }
  void writeSubgraph(std::ostream &out, const Graph &sub, const std::vector<std::string> &names,
                     const std::string &indent, int &anonymous);

  const Graph &graph_;
  const FileInfo *info_;
  const FileInfo *dotInfo_;
  DrawingGeometry geometry_;
  std::map<const Graph *, std::string> subgraphNames_;
  std::string element_; // the node or edge being written
  void writeGraph(std::ostream &out);
};

// --- Label positions and boxes, brought up to date with the drawing --------------------

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(double ax, double ay, double bx, double by) {
    if (empty) {
      x0 = ax, y0 = ay, x1 = bx, y1 = by;
      empty = false;
    }
    x0 = std::min(x0, ax), y0 = std::min(y0, ay), x1 = std::max(x1, bx), y1 = std::max(y1, by);
  }
  friend bool operator==(const Box &, const Box &) = default;
};

// The numbers of a comma-separated point or box ("x,y", "x0,y0,x1,y1"), if the text is one.
std::optional<std::vector<double>> commaNumbers(const std::string &text, std::size_t count) {
  std::vector<double> out;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    auto value = parseDouble(std::string_view(text).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!value || !std::isfinite(*value)) return std::nullopt;
    out.push_back(*value);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (out.size() != count) return std::nullopt;
  return out;
}

// "x,y" moved by (dx, dy); the text as it was when it does not move or is no point.
std::string movedPoint(const std::string &text, double dx, double dy) {
  if (dx == 0 && dy == 0) return text;
  auto xy = commaNumbers(text, 2);
  if (!xy) return text;
  return derived((*xy)[0] + dx) + "," + derived((*xy)[1] + dy);
}

// The box of the nodes of `g` with their sizes, where they are now or where the file had
// them.
template <typename PositionOf, typename SizeOf>
Box nodeBox(const Graph &g, PositionOf position, SizeOf size) {
  Box box;
  for (node n : g.nodes()) {
    const Point c = position(n), s = size(n);
    box.add(c.x - s.x / 2, c.y - s.y / 2, c.x + s.x / 2, c.y + s.y / 2);
  }
  return box;
}

// A node label beside its node (xlp) moves with the node; an edge's labels move with its
// ends: the tail label with the source, the head label with the target, the middle ones
// with the mean of both.
std::string DotWriter::elementLabelPosition(const std::string &name, std::string text,
                                            node n) const {
  if (name != "xlp") return text;
  const Point d = geometry_.displacement(n);
  return movedPoint(text, d.x, d.y);
}

std::string DotWriter::edgeLabelPosition(const std::string &name, std::string text, edge e) const {
  const Point s = geometry_.displacement(graph_.source(e));
  const Point t = geometry_.displacement(graph_.target(e));
  if (name == "tail_lp") return movedPoint(text, s.x, s.y);
  if (name == "head_lp") return movedPoint(text, t.x, t.y);
  if (name == "lp" || name == "xlp") return movedPoint(text, (s.x + t.x) / 2, (s.y + t.y) / 2);
  return text;
}

// A graph's or cluster's box (bb) follows its nodes, keeping the margins it had around them
// (room for its label); its label (lp) keeps its place to the box's centre and to the
// nearer of its top and bottom.
std::string DotWriter::graphValue(const Graph &g, const std::string &name, std::string text) const {
  if (name != "bb" && name != "lp") return text;
  std::string bbText;
  if (auto value = graphAttribute(g, "bb")) bbText = valueText(value->first, value->second, false);
  auto oldBox = commaNumbers(bbText, 4);
  const Box now = nodeBox(
      g, [&](node n) { return geometry_.position(n); }, [&](node n) { return geometry_.size(n); });
  bool known = true;
  const Box before = nodeBox(
      g,
      [&](node n) {
        auto p = geometry_.readPosition(n);
        known = known && p.has_value();
        return p.value_or(Point{});
      },
      [&](node n) { return geometry_.readSize(n).value_or(geometry_.size(n)); });
  if (name == "bb") {
    if (now.empty || (now == before && oldBox)) return text;
    Box box = now;
    if (oldBox && known) {
      const auto &o = *oldBox;
      box = {now.x0 + (o[0] - before.x0), now.y0 + (o[1] - before.y0), now.x1 + (o[2] - before.x1),
             now.y1 + (o[3] - before.y1), false};
    }
    // The drawing's own box holds the bends too.
    if (g.isRoot())
      for (edge e : g.edges())
        for (const Point &b : geometry_.bends(e))
          box.add(b.x, b.y, b.x, b.y);
    return derived(box.x0) + "," + derived(box.y0) + "," + derived(box.x1) + "," + derived(box.y1);
  }
  // lp
  if (!oldBox || !known || now.empty || now == before) return text;
  auto xy = commaNumbers(text, 2);
  if (!xy) return text;
  const auto &o = *oldBox;
  const double dx = (now.x0 + now.x1 - before.x0 - before.x1) / 2;
  const bool nearTop = (*xy)[1] > (o[1] + o[3]) / 2;
  const double dy = nearTop ? now.y1 - before.y1 : now.y0 - before.y0;
  return movedPoint(text, dx, dy);
}

// The edge's pos: its polyline from centre to centre through the bends as a cubic B-spline
// of straight pieces (control points at the thirds), so that `neato -n2` draws it as it is;
// a self-loop as a smooth loop through its bends, which straight pieces would fold into a
// stub out and back. Empty for an edge without bends, which Graphviz routes itself.
std::string DotWriter::edgeSpline(edge e) const {
  const std::vector<Point> bendPoints = bends(e);
  if (bendPoints.empty()) return "";
  std::vector<Point> path = bendPoints;
  path.insert(path.begin(), position(graph_.source(e)));
  path.push_back(position(graph_.target(e)));
  auto along = [](const Point &a, const Point &b, double t) {
    return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0};
  };
  std::string spline = point(path[0]);
  auto piece = [&](const Point &c1, const Point &c2, const Point &end) {
    spline += " " + derivedPoint(c1) + " " + derivedPoint(c2) + " " + point(end);
  };
  if (graph_.source(e) != graph_.target(e)) {
    for (std::size_t i = 1; i < path.size(); ++i)
      piece(along(path[i - 1], path[i], 1.0 / 3), along(path[i - 1], path[i], 2.0 / 3), path[i]);
    return spline;
  }
  if (bendPoints.size() == 1) {
    // A drop out to the bend and back, the two halves bulging to either side.
    const Point c = path[0], b = path[1];
    const Point side{-(b.y - c.y) / 2, (b.x - c.x) / 2, 0};
    auto plus = [](const Point &p, const Point &q, double k) {
      return Point{p.x + q.x * k, p.y + q.y * k, 0};
    };
    piece(plus(along(c, b, 0.25), side, 1), plus(b, side, 0.6), b);
    piece(plus(b, side, -0.6), plus(along(c, b, 0.25), side, -1), c);
    return spline;
  }
  // Catmull-Rom through the points, the loop closing on itself at the node.
  const std::size_t count = path.size() - 1; // the last point is the first again
  auto at = [&](std::size_t i) { return path[i % count]; };
  for (std::size_t i = 0; i < count; ++i) {
    const Point p0 = at(i + count - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    piece({p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, 0},
          {p2.x - (p3.x - p1.x) / 6, p2.y - (p3.y - p1.y) / 6, 0}, p2);
  }
  return spline;
}

// A size in inches: as the file wrote it when that is still the size, else converted.
std::string DotWriter::inches(node n, double points, bool height) const {
  if (dotInfo_ != nullptr)
    if (auto it = dotInfo_->inches.find(n.id); it != dotInfo_->inches.end()) {
      double written = height ? it->second.second : it->second.first;
      if (written * pointsPerInch == points) return formatDouble(written);
    }
  return formatDouble(points / pointsPerInch);
}

void DotWriter::writeGraph(std::ostream &out) {
  std::vector<AttributeDecl> decls;
  for (AttributeDecl &d : attributesToWrite(graph_))
    if (d.role == Role::Plain || d.role == Role::Z || d.role == Role::Width ||
        d.role == Role::Height)
      decls.push_back(std::move(d));
  addLabelDecls(graph_, decls);
  auto has = [&](Role r) {
    return std::any_of(decls.begin(), decls.end(),
                       [r](const AttributeDecl &d) { return d.role == r; });
  };
  bool anySize = false;
  for (node n : graph_.nodes())
    anySize = anySize || size(n).x != 1 || size(n).y != 1;
  const bool writeWidth = has(Role::Width) || anySize;
  const bool writeHeight = has(Role::Height) || anySize;
  auto roleDecl = [&](Role r) -> const AttributeDecl * {
    for (const AttributeDecl &d : decls)
      if (d.role == r) return &d;
    return nullptr;
  };
  const std::vector<std::string> names = nodeNames(graph_, "n");
  const bool directed = info_ == nullptr || info_->directed;
  const std::vector<std::string> keys = edgeKeys(graph_, directed);

  if (dotInfo_ != nullptr && dotInfo_->strict) out << "strict ";
  out << (directed ? "digraph" : "graph");
  if (dotInfo_ != nullptr && !dotInfo_->graphName.empty())
    out << " " << dotName(dotInfo_->graphName);
  out << " {\n";

  // Graph attributes; a bounding box is brought up to date with the drawing.
  Attributes graphAttributes;
  for (const AttributeDecl &d : decls) {
    if (d.role != Role::Plain || !d.appliesToGraph()) continue;
    auto value = graphAttribute(graph_, d.name);
    if (!value || (isDrawingOperations(d.name) && !graphAsRead(graph_))) continue;
    std::string text = graphValue(graph_, d.name, valueText(value->first, d.type, false));
    bool html = dotInfo_ != nullptr && dotInfo_->htmlGraphAttributes.count(d.name);
    graphAttributes.emplace_back(d.name, htmlOrId(text, html));
  }
  if (!graphAttributes.empty()) {
    out << "  graph";
    attributeList(out, graphAttributes);
    out << ";\n";
  }
  for (Domain domain : {Domain::Node, Domain::Edge}) {
    Attributes defaults;
    if (domain == Domain::Node && dotInfo_ != nullptr && dotInfo_->labelIsName)
      defaults.emplace_back("label", dotId("\\N"));
    for (const AttributeDecl &d : decls)
      if (d.role == Role::Plain && d.defaultText &&
          (domain == Domain::Node ? d.appliesToNodes() : d.appliesToEdges()))
        defaults.emplace_back(d.name, dotId(*d.defaultText));
    if (defaults.empty()) continue;
    out << (domain == Domain::Node ? "  node" : "  edge");
    attributeList(out, defaults);
    out << ";\n";
  }

  for (node n : graph_.nodes()) {
    element_ = "node " + shownText(names[n.id]);
    Point c = position(n);
    Point s = size(n);
    Attributes list;
    std::string pos = point(c);
    const AttributeDecl *z = roleDecl(Role::Z);
    if (c.z != 0 || (z != nullptr && !z->absentNodes.count(n.id))) pos += "," + formatDouble(c.z);
    if (dotInfo_ != nullptr && dotInfo_->pinnedNodes.count(n.id)) pos += "!";
    list.emplace_back("pos", dotId(pos));
    const AttributeDecl *w = roleDecl(Role::Width);
    const AttributeDecl *h = roleDecl(Role::Height);
    if (writeWidth && (w == nullptr || !w->absentNodes.count(n.id) || s.x != 1))
      list.emplace_back("width", dotId(inches(n, s.x, false)));
    if (writeHeight && (h == nullptr || !h->absentNodes.count(n.id) || s.y != 1))
      list.emplace_back("height", dotId(inches(n, s.y, true)));
    for (const AttributeDecl &d : decls) {
      if (d.role != Role::Plain || !d.appliesToNodes()) continue;
      const PropertyInterface *p = propertyOf(d);
      if (p == nullptr || !shouldWriteNode(d, *p, n)) continue;
      if (d.name == "pos" || d.name == "width" || d.name == "height") throw ownField(d.name);
      if (isDrawingOperations(d.name) && !geometry_.nodeAsRead(n)) continue;
      std::string text =
          elementLabelPosition(d.name, inFileWords(d, nodeValueText(d, *p, n, false)), n);
      if (d.name == "label" && dotInfo_ != nullptr && dotInfo_->labelIsName && text == names[n.id])
        continue; // the default "\N" says as much
      list.emplace_back(d.name, htmlOrId(text, d.htmlNodes.count(n.id) != 0));
    }
    out << "  " << dotName(names[n.id]);
    attributeList(out, list);
    out << ";\n";
  }

  element_.clear();
  int anonymous = 0;
  for (Graph *sub : graph_.subGraphs())
    writeSubgraph(out, *sub, names, "  ", anonymous);

  for (edge e : graph_.edges()) {
    element_ = "edge " + shownText(names[graph_.source(e).id]) + (directed ? " -> " : " -- ") +
               shownText(names[graph_.target(e).id]);
    Attributes list;
    if (!keys[e.id].empty()) list.emplace_back("key", dotName(keys[e.id]));
    if (std::string spline = edgeSpline(e); !spline.empty())
      list.emplace_back("pos", dotId(spline));
    for (const AttributeDecl &d : decls) {
      if (d.role != Role::Plain || !d.appliesToEdges()) continue;
      const PropertyInterface *p = propertyOf(d);
      if (p == nullptr || !shouldWriteEdge(d, *p, e)) continue;
      if (d.name == "pos" || d.name == "key") throw ownField(d.name);
      if (isDrawingOperations(d.name) && !edgeAsRead(e)) continue;
      list.emplace_back(
          d.name,
          htmlOrId(edgeLabelPosition(d.name, inFileWords(d, edgeValueText(d, *p, e, false)), e),
                   d.htmlEdges.count(e.id) != 0));
    }
    // An edge of sub-graphs is stated inside the deepest of them, in its place among the
    // edges, so that the order of the edges stays the order of the file.
    std::vector<const Graph *> chain;
    for (const Graph *level = &graph_;;) {
      const Graph *next = nullptr;
      for (Graph *sub : level->subGraphs())
        if (sub->contains(e)) {
          next = sub;
          break;
        }
      if (next == nullptr) break;
      chain.push_back(next);
      level = next;
    }
    out << "  ";
    for (const Graph *sub : chain)
      out << "subgraph " << dotName(subgraphNames_.at(sub)) << " { ";
    out << dotName(names[graph_.source(e).id]) << (directed ? " -> " : " -- ")
        << dotName(names[graph_.target(e).id]);
    attributeList(out, list);
    out << ";";
    for (std::size_t i = 0; i < chain.size(); ++i)
      out << " }";
    out << "\n";
  }
  out << "}\n";
}

void DotWriter::writeSubgraph(std::ostream &out, const Graph &sub,
                              const std::vector<std::string> &names, const std::string &indent,
                              int &anonymous) {
  std::string name = sub.getName();
  if (name.empty()) name = "subgraph_" + std::to_string(anonymous++);
  subgraphNames_[&sub] = name;
  out << indent << "subgraph " << dotName(name) << " {\n";
  Attributes attributes;
  for (const std::string &key : sub.getAttributes().names()) {
    if (key == "name" || key == fileInfoAttribute) continue;
    if (isDrawingOperations(key) && !graphAsRead(sub)) continue;
    if (auto value = graphAttribute(sub, key))
      attributes.emplace_back(
          key, dotId(graphValue(sub, key, valueText(value->first, value->second, false))));
  }
  if (!attributes.empty()) {
    out << indent << "  graph";
    attributeList(out, attributes);
    out << ";\n";
  }
  for (node n : sub.nodes())
    out << indent << "  " << dotName(names[n.id]) << ";\n";
  for (Graph *child : sub.subGraphs())
    writeSubgraph(out, *child, names, indent + "  ", anonymous);
  out << indent << "}\n";
}

} // namespace

std::unique_ptr<Graph> readDot(const std::string &text, const std::string &file) {
  return DotReader(text, file).read();
}

void writeDot(std::ostream &out, const Graph &graph) {
  auto charset = graphAttribute(graph, "charset");
  static const std::regex latin1(latin1Names, std::regex::icase);
  if (!charset || !std::holds_alternative<std::string>(charset->first) ||
      !std::regex_match(std::get<std::string>(charset->first), latin1)) {
    DotWriter(graph).write(out);
    return;
  }
  // The graph says charset=latin1, so Graphviz reads the file as Latin-1.
  std::ostringstream text;
  DotWriter(graph).write(text);
  out << utf8ToLatin1(text.str());
}

} // namespace grv::io::detail
