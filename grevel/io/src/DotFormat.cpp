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
#include <regex>
#include <set>
#include <sstream>

namespace grv::io::detail {

namespace {

// Points per inch: positions are in points, node sizes in inches.
constexpr double pointsPerInch = 72.0;

// --- Parsing through the graph library -----------------------------------------------------

// The library reports errors through one process-wide callback; the messages of a read are
// gathered in the buffer of the reading thread while it lasts.
thread_local std::string *errorBuffer = nullptr;

int gatherError(char *message) {
  if (errorBuffer != nullptr) *errorBuffer += message;
  return 0;
}

class ErrorCapture {
public:
  ErrorCapture() : previousBuffer_(errorBuffer), previous_(agseterrf(gatherError)) {
    errorBuffer = &text_;
  }
  ~ErrorCapture() {
    agseterrf(previous_);
    errorBuffer = previousBuffer_;
  }
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;
  const std::string &text() const { return text_; }

private:
  std::string text_;
  std::string *previousBuffer_;
  agusererrf previous_;
};

struct GraphCloser {
  void operator()(Agraph_t *g) const { agclose(g); }
};
using DotGraph = std::unique_ptr<Agraph_t, GraphCloser>;

std::string nameOf(void *object) {
  const char *name = agnameof(object);
  return name != nullptr ? name : "";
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
    std::vector<std::string> texts;
    for (auto &[id, text] : column.values)
      texts.push_back(text);
    if (!column.defaultText.empty()) texts.push_back(column.defaultText);
    // Labels stay strings; everything else takes the narrowest type that keeps its text.
    std::optional<ValueType> type =
        name == "label" || !column.html.empty() ? std::nullopt : canonicalType(texts);

    AttributeDecl decl;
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
  DotGraph g;
  {
    ErrorCapture errors;
    // The parser keeps a newline that follows a graph and counts it in the next file it
    // reads; without trailing blanks the line numbers of later files stay right.
    std::string body(text_.substr(0, text_.find_last_not_of(" \t\r\n") + 1));
    g.reset(agmemread(body.c_str()));
    if (!g) {
      std::string message(trim(errors.text()));
      if (message.rfind("Error: ", 0) == 0) message = message.substr(7);
      int line = 0;
      std::smatch match;
      if (std::regex_search(message, match, std::regex("in line ([0-9]+)")))
        line = std::stoi(match[1]);
      if (message.empty()) message = "no graph in the file";
      fail(file_, line, "", "malformed DOT: " + message);
    }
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
    if (trim(pos).empty()) fail(file_, 0, element, "has no position");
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

// The text as a DOT id: bare when it is a plain name or a numeral, quoted otherwise.
std::string dotId(const std::string &s) {
  auto nameStart = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
  auto nameChar = [&](unsigned char c) { return nameStart(c) || std::isdigit(c); };
  bool plainName = !s.empty() && nameStart(static_cast<unsigned char>(s[0])) &&
                   std::all_of(s.begin(), s.end(),
                               [&](char c) { return nameChar(static_cast<unsigned char>(c)); });
  if (plainName && !isKeyword(s)) return s;
  static const std::regex numeral("-?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)");
  if (std::regex_match(s, numeral)) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '\\';
    out += c;
  }
  // A final backslash would escape the closing quote.
  if (!s.empty() && s.back() == '\\' && (s.size() < 2 || s[s.size() - 2] != '\\')) out += '\\';
  return out + "\"";
}

std::string htmlOrId(const std::string &s, bool html) { return html ? "<" + s + ">" : dotId(s); }

std::string point(const Point &c) { return formatDouble(c.x) + "," + formatDouble(c.y); }

class DotWriter {
public:
  explicit DotWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {
    dotInfo_ = info_ != nullptr && info_->format == FileFormat::Dot ? info_ : nullptr;
  }

  void write(std::ostream &out);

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
  std::string boundingBox() const;
  void writeSubgraph(std::ostream &out, const Graph &sub, const std::vector<std::string> &names,
                     const std::string &indent, int &anonymous);

  const Graph &graph_;
  const FileInfo *info_;
  const FileInfo *dotInfo_;
  DrawingGeometry geometry_;
  std::map<const Graph *, std::string> subgraphNames_;
};

// A size in inches: as the file wrote it when that is still the size, else converted.
std::string DotWriter::inches(node n, double points, bool height) const {
  if (dotInfo_ != nullptr)
    if (auto it = dotInfo_->inches.find(n.id); it != dotInfo_->inches.end()) {
      double written = height ? it->second.second : it->second.first;
      if (written * pointsPerInch == points) return formatDouble(written);
    }
  return formatDouble(points / pointsPerInch);
}

std::string DotWriter::boundingBox() const {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  auto take = [&](double x0, double y0, double x1, double y1) {
    if (first) {
      minX = x0, minY = y0, maxX = x1, maxY = y1;
      first = false;
    }
    minX = std::min(minX, x0), minY = std::min(minY, y0);
    maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
  };
  for (node n : graph_.nodes()) {
    Point c = position(n);
    Point s = size(n);
    take(c.x - s.x / 2, c.y - s.y / 2, c.x + s.x / 2, c.y + s.y / 2);
  }
  for (edge e : graph_.edges())
    for (const Point &b : bends(e))
      take(b.x, b.y, b.x, b.y);
  return formatDouble(minX) + "," + formatDouble(minY) + "," + formatDouble(maxX) + "," +
         formatDouble(maxY);
}

void DotWriter::write(std::ostream &out) {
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
  if (dotInfo_ != nullptr && !dotInfo_->graphName.empty()) out << " " << dotId(dotInfo_->graphName);
  out << " {\n";

  // Graph attributes; a bounding box is brought up to date with the drawing.
  Attributes graphAttributes;
  for (const AttributeDecl &d : decls) {
    if (d.role != Role::Plain || !d.appliesToGraph()) continue;
    auto value = graphAttribute(graph_, d.name);
    if (!value) continue;
    std::string text = d.name == "bb" ? boundingBox() : valueText(value->first, d.type, false);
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
      std::string text = nodeValueText(d, *p, n, false);
      if (d.name == "label" && dotInfo_ != nullptr && dotInfo_->labelIsName && text == names[n.id])
        continue; // the default "\N" says as much
      list.emplace_back(d.name, htmlOrId(text, d.htmlNodes.count(n.id) != 0));
    }
    out << "  " << dotId(names[n.id]);
    attributeList(out, list);
    out << ";\n";
  }

  int anonymous = 0;
  for (Graph *sub : graph_.subGraphs())
    writeSubgraph(out, *sub, names, "  ", anonymous);

  for (edge e : graph_.edges()) {
    Attributes list;
    if (!keys[e.id].empty()) list.emplace_back("key", dotId(keys[e.id]));
    std::vector<Point> path = bends(e);
    if (!path.empty()) {
      // Straight pieces as cubic B-spline segments (control points at the thirds), from
      // centre to centre through the bends.
      path.insert(path.begin(), position(graph_.source(e)));
      path.push_back(position(graph_.target(e)));
      std::string spline = point(path[0]);
      for (std::size_t i = 1; i < path.size(); ++i) {
        const Point a = path[i - 1], b = path[i];
        const Point first{a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3, 0};
        const Point second{b.x - (b.x - a.x) / 3, b.y - (b.y - a.y) / 3, 0};
        spline += " " + point(first) + " " + point(second) + " " + point(b);
      }
      list.emplace_back("pos", dotId(spline));
    }
    for (const AttributeDecl &d : decls) {
      if (d.role != Role::Plain || !d.appliesToEdges()) continue;
      const PropertyInterface *p = propertyOf(d);
      if (p == nullptr || !shouldWriteEdge(d, *p, e)) continue;
      list.emplace_back(d.name,
                        htmlOrId(edgeValueText(d, *p, e, false), d.htmlEdges.count(e.id) != 0));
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
      out << "subgraph " << dotId(subgraphNames_.at(sub)) << " { ";
    out << dotId(names[graph_.source(e).id]) << (directed ? " -> " : " -- ")
        << dotId(names[graph_.target(e).id]);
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
  out << indent << "subgraph " << dotId(name) << " {\n";
  Attributes attributes;
  for (const std::string &key : sub.getAttributes().names()) {
    if (key == "name" || key == fileInfoAttribute) continue;
    if (auto value = graphAttribute(sub, key))
      attributes.emplace_back(key, dotId(valueText(value->first, value->second, false)));
  }
  if (!attributes.empty()) {
    out << indent << "  graph";
    attributeList(out, attributes);
    out << ";\n";
  }
  for (node n : sub.nodes())
    out << indent << "  " << dotId(names[n.id]) << ";\n";
  for (Graph *child : sub.subGraphs())
    writeSubgraph(out, *child, names, indent + "  ", anonymous);
  out << indent << "}\n";
}

} // namespace

std::unique_ptr<Graph> readDot(const std::string &text, const std::string &file) {
  return DotReader(text, file).read();
}

void writeDot(std::ostream &out, const Graph &graph) { DotWriter(graph).write(out); }

} // namespace grv::io::detail
