/*
 * Reads GraphML into a Graph and writes it back, keeping content that the drawing does not use.
 * GraphMLReader turns the keys into declarations with a role, then reads nodes, edges and graph
 * data in that order, as each step looks up what an earlier one stored. Values go to attributes,
 * geometry to a recorder, and other markup to the FileInfo attached to the graph. GraphMLWriter
 * takes that record up again: it settles the declarations and the boxes of group nodes first, then
 * builds an XML tree and saves it with the markup spliced in without indentation.
 */
#include "FileInfo.h"
#include "Formats.h"
#include "Geometry.h"
#include "Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace grv::io::detail {

namespace {

constexpr const char *yedNamespace = "http://www.yworks.com/xml/graphml";

// Lets elements be matched whatever prefix the document gives them: "g:node" and "node" both
// become "node".
std::string_view localName(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// A key without a for attribute counts as one for everything. Text that is not listed gives Other;
// domainToText would turn that into "all", but writeKeys puts the original text back when the
// declaration has it, so a domain of "port" stays as it was.
Domain domainFromText(std::string_view text) {
  if (text == "node") return Domain::Node;
  if (text == "edge") return Domain::Edge;
  if (text == "graph") return Domain::Graph;
  if (text == "all" || text.empty()) return Domain::All;
  if (text == "graphml") return Domain::Root;
  return Domain::Other;
}

std::string domainToText(Domain domain) {
  switch (domain) {
  case Domain::Node:
    return "node";
  case Domain::Edge:
    return "edge";
  case Domain::Graph:
    return "graph";
  case Domain::All:
    return "all";
  case Domain::Root:
    return "graphml";
  case Domain::Other:
    return "all";
  }
  return "all";
}

// Tells markup from a plain value: data with an element inside is stored as XML, and data with
// text alone is parsed by the type of its key.
bool hasElementChild(const pugi::xml_node &node) {
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_element) return true;
  return false;
}

// The XML inside `node`, as it would be written.
std::string innerXml(const pugi::xml_node &node) {
  std::ostringstream out;
  // The raw format adds no breaks or blanks, so the piece can be stored and later parsed or
  // written back without growing.
  for (pugi::xml_node child : node.children())
    child.print(out, "", pugi::format_raw);
  return out.str();
}

XmlAttributes attributesExcept(const pugi::xml_node &node, std::set<std::string> skip) {
  XmlAttributes out;
  for (pugi::xml_attribute a : node.attributes())
    if (!skip.count(a.name())) out.emplace_back(a.name(), a.value());
  return out;
}

// The element of a yEd node that holds its geometry and label: the shape itself, or for a
// group node (y:ProxyAutoBoundsNode) the realizer in use.
pugi::xml_node yedRealizer(const pugi::xml_node &shape, const std::string &prefix) {
  // The active attribute counts the element children of Realizers from 0; comments or text between
  // them are not counted. With active at 1 the second realizer is taken. Without Realizers, or
  // with a number beyond the last, the shape itself is returned, so reader and writer both have an
  // element to look in.
  pugi::xml_node realizers = shape.child((prefix + ":Realizers").c_str());
  if (!realizers) return shape;
  int active = realizers.attribute("active").as_int(0);
  int index = 0;
  for (pugi::xml_node realizer : realizers.children()) {
    if (realizer.type() != pugi::node_element) continue;
    if (index++ == active) return realizer;
  }
  return shape;
}

// The role of the plain key `name` that holds part of the drawing, if it is one.
std::optional<Role> geometryRole(std::string_view name, bool forNodes, bool forEdges) {
  if (forNodes) {
    if (name == "x") return Role::X;
    if (name == "y") return Role::Y;
    if (name == "z") return Role::Z;
    if (name == "width") return Role::Width;
    if (name == "height") return Role::Height;
  }
  if (forEdges && name == "bends") return Role::Bends;
  return std::nullopt;
}

// A text of a document that XML 1.0 cannot hold, and the element it is in.
struct BadXmlText {
  pugi::xml_node at;
  std::string text;
  std::string reason;
};

// The first name, attribute value or character data under `root` that is not UTF-8 or holds
// a character that XML excludes even as a reference, which a reader either refuses or reads
// as something else.
std::optional<BadXmlText> badXmlText(pugi::xml_node root) {
  // pugixml calls for_each for the nodes below root and stops the walk when it returns false, so
  // found keeps the first bad text in document order. Names are tested as well as values, because
  // a bad byte can sit in either.
  struct Walker : pugi::xml_tree_walker {
    std::optional<BadXmlText> found;
    void check(pugi::xml_node at, std::string_view text) {
      if (found) return;
      if (invalidUtf8Offset(text))
        found = BadXmlText{at, std::string(text), "is not valid UTF-8"};
      else if (nonXmlCharacterOffset(text))
        found = BadXmlText{at, std::string(text), "holds a control character that XML excludes"};
    }
    bool for_each(pugi::xml_node &node) override {
      check(node, node.name());
      check(node, node.value());
      for (pugi::xml_attribute a : node.attributes()) {
        check(node, a.name());
        check(node, a.value());
      }
      return !found;
    }
  } walker;
  root.traverse(walker);
  return walker.found;
}

// The GraphML element that holds `at`, as messages name it.
std::string enclosingElement(pugi::xml_node at) {
  // Starts at the offending node itself and climbs, so text inside a data element is reported
  // under its node, edge, key or graph, whichever is nearest. An empty result means that none
  // encloses it.
  for (; at; at = at.parent()) {
    std::string_view name = localName(at.name());
    if (name == "node" || name == "edge" || name == "key")
      return std::string(name) + " " + shownText(at.attribute("id").value());
    if (name == "graph") return "graph";
  }
  return "";
}

// --- Reading -------------------------------------------------------------------------------

class GraphMLReader {
public:
  GraphMLReader(const std::string &text, const std::string &file) : text_(text), file_(file) {}

  std::unique_ptr<Graph> read();

private:
  [[noreturn]] void failAt(const pugi::xml_node &at, const std::string &element,
                           const std::string &message) const {
    // The offset counts into the parsed text, which lineOfOffset turns into a line. A negative
    // offset means that the place is not known, and then 0 stands for no line.
    std::ptrdiff_t offset = at.offset_debug();
    fail(file_, offset >= 0 ? lineOfOffset(text_, static_cast<std::size_t>(offset)) : 0, element,
         message);
  }

  std::string yedName(const char *local) const { return info_.yedPrefix + ":" + local; }
  void readKeys(const pugi::xml_node &root);
  void readNodes(const pugi::xml_node &graphElement, Graph &host);
  void readEdges(const pugi::xml_node &graphElement, Graph &host);
  void readGraphData(const pugi::xml_node &graphElement, Graph &host, FileInfo &info);
  void requireOneValue(const pugi::xml_node &data, const std::string &element,
                       const AttributeDecl &decl, std::set<std::string> &given) const;
  const AttributeDecl &keyOf(const pugi::xml_node &data, const std::string &element,
                             bool (AttributeDecl::*applies)() const, const char *kind) const;
  double number(const pugi::xml_node &at, const std::string &element, const char *what,
                std::string_view text) const;
  std::vector<Point> bends(const pugi::xml_node &at, const std::string &element,
                           std::string_view text) const;
  void readNodeGraphics(const pugi::xml_node &data, const std::string &element, node n);
  void readEdgeGraphics(const pugi::xml_node &data, const std::string &element, edge e);
  Value plainValue(const pugi::xml_node &data, const AttributeDecl &decl,
                   const std::string &element) const;

  const std::string &text_;
  const std::string &file_;
  std::unique_ptr<Graph> graph_ = newGraph();
  FileInfo info_;
  AttributeCollector attributes_;
  std::map<std::string, std::size_t> keys_; // key id -> declaration
  // One map serves the whole document, nested graphs included, so a node id may occur once in the
  // file and an edge can name a node of another graph.
  std::map<std::string, node> nodes_;
  LayoutProperty *layout_ = nullptr;
  SizeProperty *sizes_ = nullptr;
  StringProperty *ids_ = nullptr;
  std::optional<GeometryRecorder> geometry_;
  // yEd label texts, used when the file has no plain label attribute.
  std::map<node, std::string> nodeLabels_;
  std::map<edge, std::string> edgeLabels_;
  // Ids of nodes whose yEd Geometry gave a position and size. readNodes then accepts them without
  // x and y keys.
  std::set<std::uint32_t> geometryRead_;
  // Graphs nested in group nodes, in document order, with their sub-graphs and records.
  struct Nested {
    // The handle is compared with the graph elements met in readEdges, which is how the sub-graph
    // made by readNodes is found again.
    pugi::xml_node element;
    Graph *sub;
    FileInfo info;
  };
  std::vector<Nested> nested_;
};

// Runs once per reader, as it moves the graph and the records out at the end. The order is fixed:
// keys before data, which refers to them; nodes before edges, whose ends are looked up in nodes_;
// and the attributes and geometry finished after every element has been read.
std::unique_ptr<Graph> GraphMLReader::read() {
  pugi::xml_document doc;
  // By default pugixml drops text made of blanks alone. The added flag keeps it where it is the
  // only child, so a string value of one blank survives while the indentation between elements is
  // still dropped.
  pugi::xml_parse_result parsed = doc.load_buffer(
      text_.data(), text_.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed)
    fail(file_, lineOfOffset(text_, static_cast<std::size_t>(parsed.offset)), "",
         std::string("malformed XML: ") + parsed.description());
  if (auto bad = badXmlText(doc))
    failAt(bad->at, enclosingElement(bad->at),
           "the text " + shownText(bad->text) + " " + bad->reason);
  pugi::xml_node root = doc.document_element();
  if (localName(root.name()) != "graphml")
    failAt(root, "", "the document element is <" + std::string(root.name()) + ">, not <graphml>");

  info_.format = FileFormat::GraphML;
  info_.rootXml = attributesExcept(root, {});
  // yEd's prefix is found by the namespace it is bound to, not by its usual letter. For xmlns:yed
  // the first six characters are cut off and "yed" remains; yedName builds the element names from
  // it.
  for (auto &[name, value] : info_.rootXml)
    if (value == yedNamespace && name.rfind("xmlns:", 0) == 0) info_.yedPrefix = name.substr(6);

  layout_ = graph_->getLocalProperty<LayoutProperty>(layoutPropertyName);
  sizes_ = graph_->getLocalProperty<SizeProperty>(sizePropertyName);
  // Nodes without a width or height are 1 by 1. writeNode counts on this value: an absent width is
  // written only once it differs from 1.
  sizes_->setAllNodeValue(Size(1, 1, 1));
  ids_ = graph_->getLocalProperty<StringProperty>(idPropertyName);
  geometry_.emplace(*layout_, *sizes_);

  readKeys(root);
  pugi::xml_node graphElement;
  for (pugi::xml_node child : root.children()) {
    if (child.type() != pugi::node_element) continue;
    std::string_view name = localName(child.name());
    if (name == "graph" && !graphElement) graphElement = child;
    if (name == "data") {
      const AttributeDecl &decl = keyOf(child, "graphml", nullptr, "the document");
      info_.rootRaw[decl.keyId] = innerXml(child);
    }
  }
  if (!graphElement) failAt(root, "", "the file holds no <graph>");
  info_.graphXml = attributesExcept(graphElement, {});
  // A missing or unknown edgedefault counts as directed; only the exact word "undirected" changes
  // it.
  info_.directed = std::string_view(graphElement.attribute("edgedefault").value()) != "undirected";

  readNodes(graphElement, *graph_);
  readEdges(graphElement, *graph_);
  readGraphData(graphElement, *graph_, info_);
  for (Nested &n : nested_) {
    readGraphData(n.element, *n.sub, n.info);
    setFileInfo(*n.sub, std::move(n.info));
  }

  // What counts is the declaration, not its values: a string attribute named label turns the yEd
  // texts off even if no element has data for it.
  bool plainLabels = false;
  for (std::size_t i = 0; i < attributes_.declCount(); ++i)
    if (attributes_.decl(i).isElementAttribute() && attributes_.decl(i).name == "label" &&
        attributes_.decl(i).type == ValueType::String)
      plainLabels = true;
  attributes_.finish(*graph_, info_);
  geometry_->finish(*graph_);
  if (!plainLabels && (!nodeLabels_.empty() || !edgeLabels_.empty())) {
    auto *labels = graph_->getLocalProperty<StringProperty>(labelPropertyName);
    for (auto &[n, text] : nodeLabels_)
      labels->setNodeValue(n, text);
    for (auto &[e, text] : edgeLabels_)
      labels->setEdgeValue(e, text);
  }
  setFileInfo(*graph_, std::move(info_));
  return std::move(graph_);
}

void GraphMLReader::readKeys(const pugi::xml_node &root) {
  // Each role goes to the first key that claims it. With keys d0 and d5 both named "x" for nodes,
  // d0 becomes the X coordinate and d5 stays an attribute named "x"; chooseDecls orders the keys
  // on writing so that they are read this way again.
  std::set<Role> taken;
  for (pugi::xml_node key : root.children()) {
    if (localName(key.name()) != "key") continue;
    std::string id = key.attribute("id").value();
    if (id.empty()) failAt(key, "key", "has no id");
    const std::string element = quoted("key", id);
    if (keys_.count(id)) failAt(key, element, "duplicate key id");

    AttributeDecl decl;
    decl.keyId = id;
    decl.domainText = key.attribute("for").value();
    decl.domain = domainFromText(decl.domainText);
    // A key without attr.name goes by its id, so a key d0 holds the attribute d0. The two declares
    // flags remember what was stated, and writeKeys leaves out what was not.
    decl.declaresName = !key.attribute("attr.name").empty();
    decl.name = decl.declaresName ? key.attribute("attr.name").value() : id;
    decl.declaresType = !key.attribute("attr.type").empty();
    if (decl.declaresType) {
      auto type = valueTypeFromName(key.attribute("attr.type").value());
      if (!type)
        failAt(key, element,
               "unknown attr.type \"" + std::string(key.attribute("attr.type").value()) + "\"");
      decl.type = *type;
    }
    decl.extraXml = attributesExcept(key, {"id", "for", "attr.name", "attr.type"});
    for (pugi::xml_node child : key.children())
      if (localName(child.name()) == "default") {
        // Checked here against the declared type, so that a bad default is reported at its key and
        // not at some element that relies on it.
        decl.defaultText = child.text().get();
        if (!parseValue(*decl.defaultText, decl.type))
          failAt(child, element,
                 "default \"" + *decl.defaultText + "\" is not of type " +
                     valueTypeName(decl.type));
      }

    std::string yfilesType = key.attribute("yfiles.type").value();
    // A key for all elements can take a node role or an edge role. One named "bends" becomes
    // Bends, and where it holds data for a node, readNodes stores that as markup.
    bool forNodes = decl.domain == Domain::Node || decl.domain == Domain::All;
    bool forEdges = decl.domain == Domain::Edge || decl.domain == Domain::All;
    // The first graphics key of each kind holds the drawing; another is kept as markup, so
    // that the geometry is read from one place and written to one place.
    if (yfilesType == "nodegraphics" && forNodes && taken.insert(Role::NodeGraphics).second)
      decl.role = Role::NodeGraphics;
    else if (yfilesType == "edgegraphics" && forEdges && taken.insert(Role::EdgeGraphics).second)
      decl.role = Role::EdgeGraphics;
    else if (!yfilesType.empty())
      decl.role = Role::Markup;
    else if (auto role = geometryRole(decl.name, forNodes, forEdges); role && !taken.count(*role))
      // The first key of a name holds the drawing; a later one of the same name is an
      // attribute (which is how an attribute named "x" or "bends" is written).
      decl.role = *taken.insert(*role).first;
    keys_[id] = attributes_.declare(std::move(decl));
  }
  // networkx's drawing in a text attribute pos ("x,y", "[x, y]") is the position of a file
  // without x and y keys.
  if (!taken.count(Role::X) && !taken.count(Role::Y))
    for (std::size_t i = 0; i < attributes_.declCount(); ++i) {
      AttributeDecl &d = attributes_.decl(i);
      // Needs the whole list of keys, as x or y may be declared after pos. The type must be stated
      // as string, which chooseDecls sees to when it writes such a key. The first match takes the
      // role and the rest stay attributes.
      if (d.role == Role::Plain && d.name == "pos" && d.appliesToNodes() &&
          d.type == ValueType::String && d.declaresType) {
        d.role = Role::Pos;
        break;
      }
    }
}

// Finds the declaration behind a data element and fails if there is none. A null applies skips the
// test of the domain, as for data of the document. The returned reference points into attributes_,
// which gains no declarations once readKeys is done.
const AttributeDecl &GraphMLReader::keyOf(const pugi::xml_node &data, const std::string &element,
                                          bool (AttributeDecl::*applies)() const,
                                          const char *kind) const {
  std::string key = data.attribute("key").value();
  auto it = keys_.find(key);
  if (it == keys_.end()) failAt(data, element, "data for the undeclared key \"" + key + "\"");
  const AttributeDecl &decl = attributes_.decl(it->second);
  if (applies != nullptr && !(decl.*applies)())
    failAt(data, element, "key \"" + key + "\" is not declared for " + kind);
  return decl;
}

double GraphMLReader::number(const pugi::xml_node &at, const std::string &element, const char *what,
                             std::string_view text) const {
  auto value = parseDouble(text);
  if (!value)
    failAt(at, element, std::string(what) + " \"" + std::string(text) + "\" is not a number");
  // The cast matters: 1e300 is finite as a double but becomes infinite as a float, and is refused
  // like a plain infinity. Geometry therefore fits in single precision too.
  if (!std::isfinite(*value) || !std::isfinite(static_cast<float>(*value)))
    failAt(at, element,
           std::string(what) + " " + std::string(trim(text)) + " is not a finite number");
  return *value;
}

std::vector<Point> GraphMLReader::bends(const pugi::xml_node &at, const std::string &element,
                                        std::string_view text) const {
  std::vector<Point> out;
  // Pairs are separated by blanks and an optional third number is z: "1,2 3,4,5" gives the points
  // (1, 2, 0) and (3, 4, 5). Empty text gives no points, which the caller can tell from having no
  // bends data.
  std::istringstream words{std::string(text)};
  std::string pair;
  while (words >> pair) {
    auto comma = pair.find(',');
    if (comma == std::string::npos)
      failAt(at, element, "bend \"" + pair + "\" is not an \"x,y\" pair");
    std::string_view p(pair);
    std::string_view rest = p.substr(comma + 1);
    auto second = rest.find(',');
    double x = number(at, element, "bend x", p.substr(0, comma));
    double y = number(at, element, "bend y", rest.substr(0, second));
    double z = second == std::string_view::npos
                   ? 0.0
                   : number(at, element, "bend z", rest.substr(second + 1));
    out.push_back({x, y, z});
  }
  return out;
}

Value GraphMLReader::plainValue(const pugi::xml_node &data, const AttributeDecl &decl,
                                const std::string &element) const {
  std::string text = data.text().get();
  auto value = parseValue(text, decl.type);
  if (!value)
    failAt(data, element,
           "value \"" + text + "\" of " + decl.name + " is not of type " +
               valueTypeName(decl.type));
  return *value;
}

// Goes down into group nodes by calling itself with their sub-graph. For each node the geometry
// found in data is held in optionals first and settled after the last child, because keys, yEd
// markup and defaults may come in any order and rank differently.
void GraphMLReader::readNodes(const pugi::xml_node &graphElement, Graph &host) {
  for (pugi::xml_node element : graphElement.children()) {
    std::string_view kind = localName(element.name());
    if (kind == "hyperedge") failAt(element, "hyperedge", "hyperedges are not supported");
    if (kind != "node") continue;
    std::string id = element.attribute("id").value();
    if (element.attribute("id").empty()) failAt(element, "node", "has no id");
    const std::string name = quoted("node", id);
    if (nodes_.count(id)) failAt(element, name, "duplicate node id");
    node n = host.addNode();
    // Entered before the children are read, so that a node nested in a group cannot reuse the id
    // of the group.
    nodes_[id] = n;
    ids_->setNodeValue(n, id);
    if (auto extra = attributesExcept(element, {"id"}); !extra.empty()) info_.nodeXml[n.id] = extra;

    std::optional<double> x, y, z, width, height;
    std::set<std::string> given;
    for (pugi::xml_node child : element.children()) {
      std::string_view childKind = localName(child.name());
      if (childKind == "graph") {
        // A group node's graph is a sub-graph that remembers its node, so that the nodes
        // inside are written back inside it.
        Graph *sub = host.addSubGraph(child.attribute("id").value());
        FileInfo info;
        info.graphXml = attributesExcept(child, {});
        info.ownerNode = n.id;
        nested_.push_back({child, sub, std::move(info)});
        readNodes(child, *sub);
        continue;
      }
      if (childKind != "data") continue;
      const AttributeDecl &decl = keyOf(child, name, &AttributeDecl::appliesToNodes, "nodes");
      requireOneValue(child, name, decl, given);
      std::size_t index = keys_.at(decl.keyId);
      std::string text = child.text().get();
      switch (decl.role) {
      case Role::X:
        x = number(child, name, "x", text);
        break;
      case Role::Y:
        y = number(child, name, "y", text);
        break;
      case Role::Z:
        z = number(child, name, "z", text);
        break;
      case Role::Width:
        width = number(child, name, "width", text);
        break;
      case Role::Height:
        height = number(child, name, "height", text);
        break;
      case Role::Pos: {
        auto xyz = parsePositionText(text, attributes_.decl(index));
        if (!xyz) failAt(child, name, "pos \"" + text + "\" is not an x,y pair");
        x = (*xyz)[0];
        y = (*xyz)[1];
        if (xyz->size() == 3) z = (*xyz)[2];
        break;
      }
      case Role::NodeGraphics:
        readNodeGraphics(child, name, n);
        break;
      case Role::Plain:
        if (!hasElementChild(child)) {
          attributes_.setNodeValue(index, n, plainValue(child, decl, name));
          break;
        }
        [[fallthrough]];
      // Takes markup keys, plain keys whose data holds elements, and roles without meaning for a
      // node, such as Bends on a key declared for all. The content is stored by node id and key
      // id, where raw() finds it on writing.
      default:
        info_.nodeRaw[n.id][decl.keyId] = innerXml(child);
        break;
      }
    }
    // Plain keys win over yEd geometry; the key defaults stand in for missing data.
    auto fromDefault = [&](Role role, std::optional<double> &value, const char *what) {
      if (value) return;
      for (std::size_t i = 0; i < attributes_.declCount(); ++i) {
        const AttributeDecl &d = attributes_.decl(i);
        if (d.role == role && d.defaultText) value = number(element, name, what, *d.defaultText);
      }
    };
    // A z or size that the node had not is not given to it when written back.
    for (std::size_t i = 0; i < attributes_.declCount(); ++i) {
      AttributeDecl &d = attributes_.decl(i);
      // Tested while the optionals still show what the node itself stated; after the defaults are
      // filled in below, that could no longer be seen. A key with a default records no absence,
      // since the default gives the node a value.
      bool missing = (d.role == Role::Z && !z) || (d.role == Role::Width && !width) ||
                     (d.role == Role::Height && !height);
      if (missing && !d.defaultText) d.absentNodes.insert(n.id);
    }
    fromDefault(Role::X, x, "x");
    fromDefault(Role::Y, y, "y");
    fromDefault(Role::Z, z, "z");
    fromDefault(Role::Width, width, "width");
    fromDefault(Role::Height, height, "height");
    // Starts from what yEd markup stored, if any, and lays the plain values over it one by one. A
    // node placed by yEd at (25, -40) with x 3 and y 4 ends at (3, 4) and keeps its yEd size
    // unless width or height is given too.
    Point position = geometry_->position(n);
    auto [w, h] = geometry_->size(n);
    bool placed = geometryRead_.count(n.id) != 0;
    // A coordinate pair must be complete, so x without y is an error even when yEd markup gave a
    // position.
    if (x && y) {
      position.x = *x;
      position.y = *y;
      placed = true;
    } else if (x || y) {
      failAt(element, name, std::string("has ") + (x ? "x" : "y") + " but no " + (x ? "y" : "x"));
    }
    if (!placed) failAt(element, name, "has no position");
    if (z) position.z = *z;
    if (width) w = *width;
    if (height) h = *height;
    if (w < 0 || h < 0)
      failAt(element, name, "negative size " + formatDouble(w) + " x " + formatDouble(h));
    // yEd's geometry is written back as it was only where the plain keys did not replace it.
    if (geometryRead_.count(n.id) && !x && !width && !height) info_.yedGeometryNodes.insert(n.id);
    geometry_->setPosition(n, position);
    geometry_->setSize(n, w, h);
  }
}

void GraphMLReader::readNodeGraphics(const pugi::xml_node &data, const std::string &element,
                                     node n) {
  // The whole markup is kept besides the geometry taken from it, because the writer puts it back
  // and changes only position, size and label in it.
  info_.nodeRaw[n.id][data.attribute("key").value()] = innerXml(data);
  for (pugi::xml_node shape : data.children()) {
    if (shape.type() != pugi::node_element) continue;
    shape = yedRealizer(shape, info_.yedPrefix);
    if (pugi::xml_node geometry = shape.child(yedName("Geometry").c_str())) {
      // With x 10, y 20, width 30 and height 40 the centre becomes (10 + 15, -(20 + 20)), which is
      // (25, -40).
      double x = number(geometry, element, "Geometry x", geometry.attribute("x").value());
      double y = number(geometry, element, "Geometry y", geometry.attribute("y").value());
      double w = number(geometry, element, "Geometry width", geometry.attribute("width").value());
      double h = number(geometry, element, "Geometry height", geometry.attribute("height").value());
      if (w < 0 || h < 0) failAt(geometry, element, "negative size in y:Geometry");
      // yEd gives the top-left corner on a screen whose y grows downwards; the drawing keeps
      // the centre with y growing upwards, as in the other formats.
      geometry_->setPosition(n, {x + w / 2, -(y + h / 2), 0});
      geometry_->setSize(n, w, h);
      geometryRead_.insert(n.id);
    }
    if (pugi::xml_node label = shape.child(yedName("NodeLabel").c_str()))
      nodeLabels_[n] = trim(label.text().get());
    // The first element inside the data is the shape; what follows it stays in the stored markup
    // alone.
    break;
  }
}

// Runs when readNodes has filled nodes_ for the whole document, so an edge may name a node that is
// stated later or in another nested graph.
void GraphMLReader::readEdges(const pugi::xml_node &graphElement, Graph &host) {
  for (pugi::xml_node element : graphElement.children()) {
    if (localName(element.name()) == "node") {
      // The edges of nested graphs come in their place in the document.
      for (pugi::xml_node child : element.children())
        for (Nested &n : nested_)
          if (n.element == child) readEdges(child, *n.sub);
      continue;
    }
    if (localName(element.name()) != "edge") continue;
    std::string id = element.attribute("id").value();
    const std::string name =
        id.empty() ? "edge from \"" + std::string(element.attribute("source").value()) +
                         "\" to \"" + element.attribute("target").value() + "\""
                   : quoted("edge", id);
    auto end = [&](const char *which) {
      if (element.attribute(which).empty()) failAt(element, name, std::string("has no ") + which);
      std::string ref = element.attribute(which).value();
      auto it = nodes_.find(ref);
      if (it == nodes_.end())
        failAt(element, name, std::string(which) + " names the unknown node \"" + ref + "\"");
      return it->second;
    };
    node source = end("source");
    node target = end("target");
    // Added to the outermost graph first, because the ends may lie in different nested graphs, so
    // that no single one of those need hold both.
    edge e = graph_->addEdge(source, target);
    // An edge belongs to the nested graph that states it when both its ends are inside.
    if (&host != graph_.get() && host.contains(source) && host.contains(target)) host.addEdge(e);
    ids_->setEdgeValue(e, id);
    if (auto extra = attributesExcept(element, {"id", "source", "target"}); !extra.empty())
      info_.edgeXml[e.id] = extra;

    // Held back until the children are read, so that plain bends replace a yEd Path whichever
    // comes first. Empty bends data still counts: the optional then holds an empty list and clears
    // the points from the Path.
    std::optional<std::vector<Point>> plainBends;
    std::set<std::string> given;
    for (pugi::xml_node child : element.children()) {
      if (localName(child.name()) != "data") continue;
      const AttributeDecl &decl = keyOf(child, name, &AttributeDecl::appliesToEdges, "edges");
      requireOneValue(child, name, decl, given);
      std::size_t index = keys_.at(decl.keyId);
      switch (decl.role) {
      case Role::Bends:
        plainBends = bends(child, name, child.text().get());
        break;
      case Role::EdgeGraphics:
        readEdgeGraphics(child, name, e);
        break;
      case Role::Plain:
        if (!hasElementChild(child)) {
          attributes_.setEdgeValue(index, e, plainValue(child, decl, name));
          break;
        }
        [[fallthrough]];
      default:
        info_.edgeRaw[e.id][decl.keyId] = innerXml(child);
        break;
      }
    }
    if (plainBends) geometry_->setBends(e, std::move(*plainBends));
  }
}

void GraphMLReader::readEdgeGraphics(const pugi::xml_node &data, const std::string &element,
                                     edge e) {
  info_.edgeRaw[e.id][data.attribute("key").value()] = innerXml(data);
  for (pugi::xml_node shape : data.children()) {
    if (shape.type() != pugi::node_element) continue;
    if (pugi::xml_node path = shape.child(yedName("Path").c_str())) {
      // Points are positions already, so only the sign of y changes: (10, 20) is stored as (10,
      // -20). There is no shift by half a size as for nodes. A Path without points sets an empty
      // list.
      std::vector<Point> points;
      const std::string pointName = yedName("Point"); // the range keeps the pointer
      for (pugi::xml_node point : path.children(pointName.c_str()))
        points.push_back({number(point, element, "Point x", point.attribute("x").value()),
                          -number(point, element, "Point y", point.attribute("y").value()), 0});
      geometry_->setBends(e, std::move(points));
    }
    if (pugi::xml_node label = shape.child(yedName("EdgeLabel").c_str()))
      edgeLabels_[e] = trim(label.text().get());
    break;
  }
}

void GraphMLReader::requireOneValue(const pugi::xml_node &data, const std::string &element,
                                    const AttributeDecl &decl, std::set<std::string> &given) const {
  // Attributes of one name share one property, which holds one value per element; other
  // data is kept by key.
  const std::string slot =
      decl.role == Role::Plain ? "attribute " + decl.name : "key " + decl.keyId;
  if (!given.insert(slot).second)
    failAt(data, element,
           "a second value for the " +
               (decl.role == Role::Plain ? "attribute " + shownText(decl.name)
                                         : "key " + shownText(decl.keyId)) +
               " (key " + shownText(decl.keyId) + "); an element holds one");
}

void GraphMLReader::readGraphData(const pugi::xml_node &graphElement, Graph &host, FileInfo &info) {
  std::set<std::string> given;
  for (pugi::xml_node child : graphElement.children()) {
    if (localName(child.name()) != "data") continue;
    const AttributeDecl &decl = keyOf(child, "graph", &AttributeDecl::appliesToGraph, "graphs");
    requireOneValue(child, "graph", decl, given);
    // Keys with a role have no meaning for a graph as a whole, so their data is kept as text, like
    // markup.
    if (decl.role != Role::Plain || hasElementChild(child)) {
      info.graphRaw[decl.keyId] = innerXml(child);
      continue;
    }
    setGraphAttribute(host, info, decl.name, plainValue(child, decl, "graph"), decl.type);
  }
}

} // namespace

std::unique_ptr<Graph> readGraphML(const std::string &text, const std::string &file) {
  return GraphMLReader(text, file).read();
}

} // namespace grv::io::detail

namespace grv::io::detail {

namespace {

// --- Writing -------------------------------------------------------------------------------

class GraphMLWriter {
public:
  explicit GraphMLWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {
    // A graph that was not read from a file has no information, and it keeps the prefix "y", as
    // does one from another format. labels_ stays null when the graph has no label property or one
    // that is not of strings, and the label steps below test for that.
    if (info_ != nullptr && info_->format == FileFormat::GraphML) prefix_ = info_->yedPrefix;
    labels_ = dynamic_cast<const StringProperty *>(graph.propertyByName(labelPropertyName));
  }

  void write(std::ostream &out);

private:
  // True implies that info_ is not null. Stored markup and XML attributes are taken over only
  // under this test, as those of another format mean nothing in GraphML.
  bool fromGraphML() const { return info_ != nullptr && info_->format == FileFormat::GraphML; }
  bool hasRole(Role role) const {
    for (const AttributeDecl &d : decls_)
      if (d.role == role) return true;
    return false;
  }
  void chooseDecls();
  void writeKeys(pugi::xml_node root);
  pugi::xml_node writeNode(pugi::xml_node graphElement, node n);
  void writeEdge(pugi::xml_node graphElement, edge e);
  void writeGraphData(pugi::xml_node graphElement, const Graph &g);
  void writeGraphContent(pugi::xml_node graphElement, const Graph &g);
  const PropertyInterface *propertyOf(const AttributeDecl &decl) const {
    return graph_.propertyByName(propertyNameOf(decl));
  }
  std::string yed(const char *local) const { return prefix_ + ":" + local; }
  void nodeGraphics(pugi::xml_node data, node n) const;
  void edgeGraphics(pugi::xml_node data, edge e) const;
  Point position(node n) const { return geometry_.position(n); }
  Point size(node n) const { return geometry_.size(n); }
  std::vector<Point> bendsOf(edge e) const { return geometry_.bends(e); }
  const std::string *raw(const std::map<std::uint32_t, std::map<std::string, std::string>> &all,
                         std::uint32_t id, const std::string &key) const {
    if (!fromGraphML()) return nullptr;
    auto it = all.find(id);
    if (it == all.end()) return nullptr;
    auto r = it->second.find(key);
    return r == it->second.end() ? nullptr : &r->second;
  }

  const Graph &graph_;
  const FileInfo *info_;
  std::string prefix_ = "y";
  DrawingGeometry geometry_;
  const StringProperty *labels_;
  std::vector<AttributeDecl> decls_;
  std::vector<std::string> nodeNames_, edgeNames_;
  std::vector<pugi::xml_node> markup_; // data elements whose content is markup
  /// A box in the drawing's coordinates (y up).
  struct Box {
    double x0, y0, x1, y1;
    friend bool operator==(const Box &, const Box &) = default;
  };
  /// yEd group nodes placed around their children: the new box, or none where the
  /// children are where the file had them and the group keeps its own geometry.
  std::map<std::uint32_t, std::optional<Box>> groupBoxes_;
  void placeGroups();
  void saveKeepingMarkup(pugi::xml_document &doc, std::ostream &out);
};

// Settles decls_, which the other steps only read: the attributes of the graph, then label and
// geometry keys, then the order of keys that share a name, and last the ids. Ids come last because
// keys are still added and moved before that.
void GraphMLWriter::chooseDecls() {
  for (AttributeDecl &d : attributesToWrite(graph_)) {
    // Coordinates declared as integers become reals: a layout moves them off the grid.
    bool coordinate = d.role == Role::X || d.role == Role::Y || d.role == Role::Z ||
                      d.role == Role::Width || d.role == Role::Height;
    if (coordinate && (d.type == ValueType::Int || d.type == ValueType::Long))
      d.type = ValueType::Double;
    // readKeys takes pos for the position only if its type is stated as string, so both are set
    // here.
    if (d.role == Role::Pos) d.type = ValueType::String, d.declaresType = true;
    if (fromGraphML() || !isMarkupRole(d.role)) decls_.push_back(std::move(d));
  }
  const bool yedNodes = hasRole(Role::NodeGraphics);
  const bool yedEdges = hasRole(Role::EdgeGraphics);
  // With yEd node markup the labels go into NodeLabel elements instead, see nodeGraphics.
  if (!yedNodes) addLabelDecls(graph_, decls_);

  addGeometryDecls(graph_, decls_, yedNodes, yedEdges);
  // An attribute named like a key that holds the drawing follows that key, which the reader
  // takes for the drawing: the key is declared even when no element needs it.
  for (std::size_t i = 0; i < decls_.size(); ++i) {
    const AttributeDecl &plain = decls_[i];
    if (!plain.isElementAttribute()) continue;
    const auto role = geometryRole(plain.name, plain.appliesToNodes(), plain.appliesToEdges());
    if (!role || hasRole(*role)) continue;
    AttributeDecl geometry;
    geometry.name = plain.name;
    geometry.role = *role;
    geometry.domain = *role == Role::Bends ? Domain::Edge : Domain::Node;
    geometry.type = *role == Role::Bends ? ValueType::String : ValueType::Double;
    // Marking each node absent makes writeNode skip the values a reader would assume, 0 for z and
    // 1 for a side, while X and Y are written for each node anyway.
    if (*role == Role::Z || *role == Role::Width || *role == Role::Height)
      for (node n : graph_.nodes()) // written only where the drawing needs it
        geometry.absentNodes.insert(n.id);
    // This may move the vector's storage, so plain must not be used afterwards; the loop counts by
    // index for the same reason.
    decls_.push_back(std::move(geometry));
  }
  // A key that holds the drawing comes before an attribute of the same name, which the
  // reader then takes for an attribute.
  for (std::size_t i = 0; i < decls_.size(); ++i) {
    const AttributeDecl &geometry = decls_[i];
    if (!geometryRole(geometry.name, geometry.appliesToNodes(), geometry.appliesToEdges()) ||
        geometry.role == Role::Plain)
      continue;
    for (std::size_t j = 0; j < i; ++j)
      if (decls_[j].isElementAttribute() && decls_[j].name == geometry.name) {
        // Moves entry i to place j and shifts the ones between by one: from attribute x, weight,
        // geometry x with j = 0 and i = 2 comes geometry x, attribute x, weight. The reference
        // geometry then names another entry, so the inner loop ends at once.
        std::rotate(decls_.begin() + static_cast<std::ptrdiff_t>(j),
                    decls_.begin() + static_cast<std::ptrdiff_t>(i),
                    decls_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
  }

  // New keys take the first free ids d0, d1, ...; so does a key whose id an earlier key has
  // (the ids of another format's declarations need not be distinct across kinds).
  std::set<std::string> used;
  // The ids that stay are gathered before new ones are given out, so that none is taken twice. The
  // ids d0, none, d0 become d0, d1, d2: the third loses its id to the first, and both gaps are
  // then filled upwards.
  for (AttributeDecl &d : decls_)
    if (!d.keyId.empty() && !used.insert(d.keyId).second) d.keyId.clear();
  int next = 0;
  for (AttributeDecl &d : decls_) {
    if (!d.keyId.empty()) continue;
    while (used.count(std::string("d").append(std::to_string(next))))
      ++next;
    d.keyId = std::string("d").append(std::to_string(next));
    used.insert(d.keyId);
  }
}

void GraphMLWriter::writeKeys(pugi::xml_node root) {
  for (const AttributeDecl &d : decls_) {
    pugi::xml_node key = root.append_child("key");
    key.append_attribute("id") = d.keyId.c_str();
    // The text read from the file goes first, since domainToText cannot give back a domain it does
    // not know.
    key.append_attribute("for") =
        (d.domainText.empty() ? domainToText(d.domain) : d.domainText).c_str();
    if (d.declaresName) key.append_attribute("attr.name") = d.name.c_str();
    if (d.declaresType) key.append_attribute("attr.type") = valueTypeName(d.type).c_str();
    for (auto &[name, value] : d.extraXml)
      key.append_attribute(name.c_str()) = value.c_str();
    if (d.defaultText) key.append_child("default").text().set(d.defaultText->c_str());
  }
}

void GraphMLWriter::writeGraphData(pugi::xml_node graphElement, const Graph &g) {
  // Taken from g and not from info_, because each nested graph carries its own stored data.
  const FileInfo *info = fromGraphML() ? fileInfoOf(g) : nullptr;
  std::set<std::string> written;
  for (const AttributeDecl &d : decls_) {
    if (!d.appliesToGraph()) continue;
    if (info != nullptr) {
      if (auto raw = info->graphRaw.find(d.keyId); raw != info->graphRaw.end()) {
        pugi::xml_node data = graphElement.append_child("data");
        data.append_attribute("key") = d.keyId.c_str();
        data.append_buffer(raw->second.data(), raw->second.size());
        markup_.push_back(data);
        continue;
      }
    }
    if (d.role != Role::Plain) continue;
    // The graph holds one value a name: a second key of that name stays without data, as a
    // graph element holds one value of a name.
    if (!written.insert(d.name).second) continue;
    if (auto value = graphAttribute(g, d.name)) {
      pugi::xml_node data = graphElement.append_child("data");
      data.append_attribute("key") = d.keyId.c_str();
      data.text().set(valueText(value->first, d.type, true).c_str());
    }
  }
}

void GraphMLWriter::writeGraphContent(pugi::xml_node graphElement, const Graph &g) {
  writeGraphData(graphElement, g);
  // The graphs of group nodes are written inside their nodes, with their nodes and edges.
  std::vector<const Graph *> owned;
  // Maps a group node to its sub-graph. The node must be in g and outside the sub-graph, or it
  // would be left out as one of the nested nodes. A second sub-graph of the same node is passed
  // over.
  std::map<std::uint32_t, const Graph *> ownedBy;
  if (fromGraphML())
    for (Graph *sub : g.subGraphs())
      if (const FileInfo *info = fileInfoOf(*sub);
          info != nullptr && info->ownerNode && g.contains(node(*info->ownerNode)) &&
          !sub->contains(node(*info->ownerNode)) && !ownedBy.count(*info->ownerNode)) {
        owned.push_back(sub);
        ownedBy[*info->ownerNode] = sub;
      }
  auto inOwned = [&](auto element) {
    return std::any_of(owned.begin(), owned.end(),
                       [element](const Graph *sub) { return sub->contains(element); });
  };
  for (node n : g.nodes()) {
    // With group n1 owning a graph of n2 and n3, only n1 is written here; the call below writes
    // the others inside it.
    if (inOwned(n)) continue;
    pugi::xml_node element = writeNode(graphElement, n);
    if (auto it = ownedBy.find(n.id); it != ownedBy.end()) {
      pugi::xml_node nested = element.append_child("graph");
      for (auto &[name, value] : fileInfoOf(*it->second)->graphXml)
        nested.append_attribute(name.c_str()) = value.c_str();
      writeGraphContent(nested, *it->second);
    }
  }
  // An edge that crosses the border of a group is in no owned graph, as readEdges adds it there
  // only with both ends inside, and so is written at this level.
  for (edge e : g.edges())
    if (!inOwned(e)) writeEdge(graphElement, e);
}

// The inverse of GraphMLReader::bends: (1, 2, 0) and (3, 4, 5) become "1,2 3,4,5". A z of 0 is
// left out because the reader fills it in.
std::string bendsText(const std::vector<Point> &bends) {
  std::string text;
  for (const Point &b : bends) {
    if (!text.empty()) text += ' ';
    text += formatDouble(b.x) + "," + formatDouble(b.y);
    if (b.z != 0) text += "," + formatDouble(b.z);
  }
  return text;
}

// Changes an attribute in place, so that the file's order of attributes holds; only a new one goes
// to the end.
void setAttribute(pugi::xml_node element, const char *name, const std::string &value) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) a = element.append_attribute(name);
  a.set_value(value.c_str());
}

// Edits the markup that writeNode has already parsed into data, and creates what is lacking, so a
// node without stored markup gets a shape as well. The rest of the markup is left as it stands.
void GraphMLWriter::nodeGraphics(pugi::xml_node data, node n) const {
  pugi::xml_node shape;
  for (pugi::xml_node child : data.children())
    if (child.type() == pugi::node_element) {
      shape = child;
      break;
    }
  if (!shape) shape = data.append_child(yed("ShapeNode").c_str());
  shape = yedRealizer(shape, prefix_);
  pugi::xml_node geometry = shape.child(yed("Geometry").c_str());
  // A node the run left where it was keeps the file's own numbers, which the centre and
  // back to the corner might round.
  const bool asRead =
      geometry && fromGraphML() && info_->yedGeometryNodes.count(n.id) && geometry_.nodeAsRead(n);
  // Comes after asRead is worked out, so that a new element is not mistaken for the file's own.
  if (!geometry) geometry = shape.prepend_child(yed("Geometry").c_str());
  if (auto group = groupBoxes_.find(n.id); group != groupBoxes_.end()) {
    // No box means that the children stayed, and the file's Geometry is left alone.
    if (group->second) {
      const Box &b = *group->second;
      // The edges come from sums and differences that pick up rounding, so formatNear gets a
      // tolerance of 1e-12 of the value, which is 2.5e-10 for 250.
      auto text = [](double v) { return formatNear(v, std::fabs(v) * 1e-12); };
      setAttribute(geometry, "height", text(b.y1 - b.y0));
      setAttribute(geometry, "width", text(b.x1 - b.x0));
      setAttribute(geometry, "x", text(b.x0));
      setAttribute(geometry, "y", text(-b.y1)); // the top, in yEd's downward y
    }
  } else if (!asRead) {
    // Undoes the conversion in readNodeGraphics: the centre (25, -40) with size 30 by 40 gives x =
    // 25 - 15 = 10 and y = 40 - 20 = 20.
    const Point c = position(n);
    const Point s = size(n);
    setAttribute(geometry, "height", formatDouble(s.y));
    setAttribute(geometry, "width", formatDouble(s.x));
    setAttribute(geometry, "x", formatDouble(c.x - s.x / 2));
    setAttribute(geometry, "y", formatDouble(-c.y - s.y / 2)); // back to yEd's downward y
  }
  if (labels_ != nullptr && !hasLabelDecl(decls_, false)) {
    pugi::xml_node label = shape.child(yed("NodeLabel").c_str());
    const std::string &text = labels_->getNodeValue(n);
    if (!label && !text.empty()) label = shape.append_child(yed("NodeLabel").c_str());
    if (label) label.text().set(text.c_str());
  }
}

void GraphMLWriter::edgeGraphics(pugi::xml_node data, edge e) const {
  pugi::xml_node shape;
  for (pugi::xml_node child : data.children())
    if (child.type() == pugi::node_element) {
      shape = child;
      break;
    }
  if (!shape) shape = data.append_child(yed("PolyLineEdge").c_str());
  pugi::xml_node path = shape.child(yed("Path").c_str());
  if (!path) {
    path = shape.prepend_child(yed("Path").c_str());
    for (const char *a : {"sx", "sy", "tx", "ty"})
      path.append_attribute(a) = "0";
  } else if (fromGraphML() && geometry_.bendsAsRead(e)) {
    // The null handle makes the block below skip, so the points are neither removed nor rewritten.
    path = pugi::xml_node(); // the file's own points stay
  }
  if (path) {
    while (pugi::xml_node point = path.child(yed("Point").c_str()))
      path.remove_child(point);
    for (const Point &b : bendsOf(e)) {
      pugi::xml_node point = path.append_child(yed("Point").c_str());
      point.append_attribute("x") = formatDouble(b.x).c_str();
      point.append_attribute("y") = formatDouble(-b.y).c_str();
    }
  }
  if (labels_ != nullptr && !hasLabelDecl(decls_, true))
    if (pugi::xml_node label = shape.child(yed("EdgeLabel").c_str()))
      label.text().set(labels_->getEdgeValue(e).c_str());
}

pugi::xml_node GraphMLWriter::writeNode(pugi::xml_node graphElement, node n) {
  pugi::xml_node element = graphElement.append_child("node");
  element.append_attribute("id") = nodeNames_[n.id].c_str();
  if (fromGraphML())
    if (auto it = info_->nodeXml.find(n.id); it != info_->nodeXml.end())
      for (auto &[name, value] : it->second)
        element.append_attribute(name.c_str()) = value.c_str();
  for (const AttributeDecl &d : decls_) {
    if (!d.appliesToNodes()) continue;
    auto data = [&]() {
      pugi::xml_node child = element.append_child("data");
      child.append_attribute("key") = d.keyId.c_str();
      return child;
    };
    const Point c = position(n);
    const Point s = size(n);
    // Absence in the file is kept only while the value is what a reader would assume. A node that
    // had no width stays without one at 1, but gets one when the layout makes it 2.5.
    const bool absent = d.absentNodes.count(n.id) != 0;
    switch (d.role) {
    case Role::X:
      data().text().set(formatDouble(c.x).c_str());
      break;
    case Role::Y:
      data().text().set(formatDouble(c.y).c_str());
      break;
    case Role::Z:
      if (!absent || c.z != 0) data().text().set(formatDouble(c.z).c_str());
      break;
    case Role::Width:
      if (!absent || s.x != 1) data().text().set(formatDouble(s.x).c_str());
      break;
    case Role::Height:
      if (!absent || s.y != 1) data().text().set(formatDouble(s.y).c_str());
      break;
    case Role::Pos:
      data().text().set(
          positionText(d, c.x, c.y, c.z != 0 ? std::optional(c.z) : std::nullopt).c_str());
      break;
    case Role::NodeGraphics: {
      // The order counts: the stored markup is parsed in, nodeGraphics updates it, and markup_
      // records the element so that it is saved without indentation.
      pugi::xml_node child = data();
      if (const std::string *r = raw(info_->nodeRaw, n.id, d.keyId))
        child.append_buffer(r->data(), r->size());
      nodeGraphics(child, n);
      markup_.push_back(child);
      break;
    }
    case Role::Plain:
      if (const PropertyInterface *p = propertyOf(d); p != nullptr && d.isElementAttribute()) {
        if (shouldWriteNode(d, *p, n)) data().text().set(nodeValueText(d, *p, n, true).c_str());
        break;
      }
      [[fallthrough]];
    default:
      if (const std::string *r = fromGraphML() ? raw(info_->nodeRaw, n.id, d.keyId) : nullptr) {
        pugi::xml_node child = data();
        child.append_buffer(r->data(), r->size());
        markup_.push_back(child);
      }
      break;
    }
  }
  return element;
}

void GraphMLWriter::writeEdge(pugi::xml_node graphElement, edge e) {
  pugi::xml_node element = graphElement.append_child("edge");
  if (!edgeNames_[e.id].empty()) element.append_attribute("id") = edgeNames_[e.id].c_str();
  element.append_attribute("source") = nodeNames_[graph_.source(e).id].c_str();
  element.append_attribute("target") = nodeNames_[graph_.target(e).id].c_str();
  if (fromGraphML())
    if (auto it = info_->edgeXml.find(e.id); it != info_->edgeXml.end())
      for (auto &[name, value] : it->second)
        element.append_attribute(name.c_str()) = value.c_str();
  for (const AttributeDecl &d : decls_) {
    if (!d.appliesToEdges()) continue;
    auto data = [&]() {
      pugi::xml_node child = element.append_child("data");
      child.append_attribute("key") = d.keyId.c_str();
      return child;
    };
    switch (d.role) {
    case Role::Bends:
      if (std::vector<Point> b = bendsOf(e); !b.empty()) data().text().set(bendsText(b).c_str());
      break;
    case Role::EdgeGraphics: {
      pugi::xml_node child = data();
      if (const std::string *r = raw(info_->edgeRaw, e.id, d.keyId))
        child.append_buffer(r->data(), r->size());
      edgeGraphics(child, e);
      markup_.push_back(child);
      break;
    }
    case Role::Plain:
      if (const PropertyInterface *p = propertyOf(d); p != nullptr && d.isElementAttribute()) {
        if (shouldWriteEdge(d, *p, e)) data().text().set(edgeValueText(d, *p, e, true).c_str());
        break;
      }
      [[fallthrough]];
    default:
      if (const std::string *r = fromGraphML() ? raw(info_->edgeRaw, e.id, d.keyId) : nullptr) {
        pugi::xml_node child = data();
        child.append_buffer(r->data(), r->size());
        markup_.push_back(child);
      }
      break;
    }
  }
}

// A yEd group is drawn around its children: where they moved, its box follows them,
// keeping the margins it had around them (room for its label), whatever the run did to the
// group node itself. Nested groups are placed first.
void GraphMLWriter::placeGroups() {
  if (!fromGraphML()) return;
  std::map<std::uint32_t, const Graph *> owned;
  // Collects the owners at each depth with an explicit stack; if two sub-graphs claim one node,
  // emplace keeps the first met.
  std::vector<const Graph *> pending{&graph_};
  while (!pending.empty()) {
    const Graph *g = pending.back();
    pending.pop_back();
    for (Graph *sub : g->subGraphs()) {
      if (const FileInfo *info = fileInfoOf(*sub); info != nullptr && info->ownerNode)
        owned.emplace(*info->ownerNode, sub);
      pending.push_back(sub);
    }
  }
  auto boxOf = [](const Point &c, const Point &s) {
    return Box{c.x - s.x / 2, c.y - s.y / 2, c.x + s.x / 2, c.y + s.y / 2};
  };
  auto merge = [](std::optional<Box> &into, const Box &b) {
    if (!into)
      into = b;
    else
      into = Box{std::min(into->x0, b.x0), std::min(into->y0, b.y0), std::max(into->x1, b.x1),
                 std::max(into->y1, b.y1)};
  };
  std::set<std::uint32_t> done;
  std::function<void(std::uint32_t)> place = [&](std::uint32_t group) {
    // Marks the group before looking at its children, so that a group is placed once and a cycle
    // of groups would end here.
    if (!done.insert(group).second) return;
    const Graph &sub = *owned.at(group);
    std::optional<Box> now, before;
    bool known = true;
    for (node m : sub.nodes()) {
      if (owned.count(m.id)) place(m.id);
      const auto readPosition = geometry_.readPosition(m);
      const auto readSize = geometry_.readSize(m);
      known = known && readPosition && readSize;
      // A child without geometry from the file leaves nothing to measure a move against. The group
      // then gets no entry and nodeGraphics writes it like an ordinary node.
      if (!known) break;
      // Three cases: a group with a new box counts with that box, a group whose children stayed
      // counts as read, and any other child counts where the drawing has it now.
      auto placed = groupBoxes_.find(m.id);
      merge(now, placed != groupBoxes_.end() && placed->second
                     ? *placed->second
                     : boxOf(placed != groupBoxes_.end() ? *readPosition : geometry_.position(m),
                             placed != groupBoxes_.end() ? *readSize : geometry_.size(m)));
      merge(before, boxOf(*readPosition, *readSize));
    }
    const node owner(group);
    const auto ownerPosition = geometry_.readPosition(owner);
    const auto ownerSize = geometry_.readSize(owner);
    if (!known || !now || !ownerPosition || !ownerSize) return;
    // Exact comparison works because both boxes come from the same sums, so children that did not
    // move give equal numbers.
    if (*now == *before) {
      groupBoxes_[group] = std::nullopt;
      return;
    }
    // The margins are added side by side. If the children spanned 0 to 100 and the group -15 to
    // 115, children now at 50 to 200 give 50 - 15 = 35 and 200 + 15 = 215.
    const Box old = boxOf(*ownerPosition, *ownerSize);
    groupBoxes_[group] = Box{now->x0 + (old.x0 - before->x0), now->y0 + (old.y0 - before->y0),
                             now->x1 + (old.x1 - before->x1), now->y1 + (old.y1 - before->y1)};
  };
  for (const auto &[group, sub] : owned)
    if (graph_.contains(node(group))) place(group);
}

void GraphMLWriter::write(std::ostream &out) {
  // These four steps fill the fields that the element writers read, so they come before the tree
  // is built.
  chooseDecls();
  placeGroups();
  nodeNames_ = nodeNames(graph_);
  edgeNames_ = edgeIds(graph_);

  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("graphml");
  if (fromGraphML() && !info_->rootXml.empty()) {
    for (auto &[name, value] : info_->rootXml)
      root.append_attribute(name.c_str()) = value.c_str();
  } else {
    root.append_attribute("xmlns") = "http://graphml.graphdrawing.org/xmlns";
    root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
    root.append_attribute("xsi:schemaLocation") =
        "http://graphml.graphdrawing.org/xmlns "
        "http://graphml.graphdrawing.org/xmlns/1.0/graphml.xsd";
    // The prefix is declared here only when yEd keys are written; in the branch above it comes
    // with the stored root attributes.
    if (hasRole(Role::NodeGraphics) || hasRole(Role::EdgeGraphics))
      root.append_attribute(("xmlns:" + prefix_).c_str()) = yedNamespace;
  }
  writeKeys(root);

  pugi::xml_node graphElement = root.append_child("graph");
  if (fromGraphML() && !info_->graphXml.empty()) {
    for (auto &[name, value] : info_->graphXml)
      graphElement.append_attribute(name.c_str()) = value.c_str();
  } else {
    graphElement.append_attribute("id") = "G";
    bool directed = info_ == nullptr || info_->directed;
    graphElement.append_attribute("edgedefault") = directed ? "directed" : "undirected";
  }
  writeGraphContent(graphElement, graph_);

  if (fromGraphML())
    for (auto &[key, xml] : info_->rootRaw) {
      pugi::xml_node data = root.append_child("data");
      data.append_attribute("key") = key.c_str();
      data.append_buffer(xml.data(), xml.size());
      markup_.push_back(data);
    }
  saveKeepingMarkup(doc, out);
}

void GraphMLWriter::saveKeepingMarkup(pugi::xml_document &doc, std::ostream &out) {
  // Markup is written exactly as it is, without indentation: indenting would add text to
  // elements of mixed content, such as yEd labels, whose blanks are kept (xml:space).
  // Each piece goes through a processing-instruction placeholder in the indented document.
  std::vector<std::string> pieces;
  for (pugi::xml_node data : markup_) {
    std::string piece = innerXml(data);
    while (pugi::xml_node child = data.first_child())
      data.remove_child(child);
    data.append_child(pugi::node_pi)
        .set_name(("grevel-markup-" + std::to_string(pieces.size())).c_str());
    pieces.push_back(std::move(piece));
  }
  // Nothing has gone to out yet, so a refusal leaves no partial document.
  if (auto bad = badXmlText(doc)) {
    const std::string element = enclosingElement(bad->at);
    throw WriteError((element.empty() ? "" : element + ": ") + "the text " + shownText(bad->text) +
                     " " + bad->reason + ", which GraphML cannot hold");
  }
  std::ostringstream indented;
  // Tabs, newlines and carriage returns in attribute values are written as references, so
  // that they read back; the other control characters were refused above.
  doc.save(indented, "  ", pugi::format_indent, pugi::encoding_utf8);
  std::string text = indented.str();
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  const std::string opening = "<?grevel-markup-";
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The closing mark keeps number 1 from matching the start of number 10.
    std::string placeholder = opening + std::to_string(i) + "?>";
    // Each search starts behind the previous hit, so one pass over the text is enough. This relies
    // on markup_ being filled in document order, which holds because elements are recorded as the
    // tree is built.
    std::size_t found = text.find(placeholder, at);
    if (found == std::string::npos) break;
    result.append(text, at, found - at);
    result += pieces[i];
    at = found + placeholder.size();
  }
  result.append(text, at, std::string::npos);
  // Readers turn a carriage return in character data into a newline; only a reference keeps
  // it. The markup pieces hold none: they were read the same way.
  std::string::size_type cr = 0;
  // The replacement holds no carriage return itself, so the search moves on and ends.
  while ((cr = result.find('\r', cr)) != std::string::npos)
    result.replace(cr, 1, "&#13;");
  out << result;
}

} // namespace

void writeGraphML(std::ostream &out, const Graph &graph) { GraphMLWriter(graph).write(out); }

} // namespace grv::io::detail
