/*
 * Reads GEXF into a graph and writes it back, both through a pugixml tree. Reading declares
 * attributes first, then adds nodes, then edges, because values need their declaration and edges
 * their ends; a fault ends it with an error. The file's text is kept with the graph. Writing
 * parses it again and pairs its elements by place with the graph's nodes and edges, or builds a
 * new document where that cannot be done; one shared last part then fills in labels, weights,
 * values and drawing. The output stream is not touched until the finished tree has been checked.
 */
#include "FileInfo.h"
#include "Formats.h"
#include "Geometry.h"
#include "Text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

// GEXF, Gephi's own format (1.1 to 1.3, as Gephi and networkx write it): nodes and edges
// with attvalues of declared attributes, viz:position and viz:size. A file read from GEXF is
// written back by bringing its own document up to date, so that everything Gephi put in it
// (colours, shapes, spells, meta) stays as it was.
namespace grv::io::detail {

namespace {

// Drops what stands before the first colon, so viz:position and position are the same. Elements
// are compared by this name, as a file may choose its own prefixes.
std::string_view localName(std::string_view name) {
  auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Whole numbers of unlimited length and lists are kept as text. An unknown name gives nothing, and
// the reader then refuses the file.
std::optional<ValueType> gexfType(std::string_view type) {
  if (type == "integer" || type == "short" || type == "byte") return ValueType::Int;
  if (type == "long") return ValueType::Long;
  if (type == "float") return ValueType::Float;
  if (type == "double" || type == "bigdecimal") return ValueType::Double;
  if (type == "boolean") return ValueType::Boolean;
  if (type == "string" || type == "liststring" || type == "anyURI" || type == "char" ||
      type == "date" || type == "biginteger" || type.rfind("list", 0) == 0)
    return ValueType::String;
  return std::nullopt;
}

// Used when a new document declares its attributes; a document brought up to date keeps the type
// names it has. Json has no type of its own in this table and goes out as string.
std::string gexfTypeName(ValueType type) {
  switch (type) {
  case ValueType::Boolean:
    return "boolean";
  case ValueType::Int:
    return "integer";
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

// The child of `parent` whose local name is `name` (any namespace prefix).
pugi::xml_node child(const pugi::xml_node &parent, std::string_view name) {
  for (pugi::xml_node c : parent.children())
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  // A null handle tests as false, and pugixml answers questions about its attributes and children
  // with empty results, so callers may chain on it.
  return {};
}

// The elements `name` under the <`list`> children of `parent`, and under their nested
// <nodes> (GEXF's hierarchies), in document order. Iterative, so that no nesting depth of a
// file can exhaust the stack.
void collect(const pugi::xml_node &parent, std::string_view list, std::string_view name,
             std::vector<pugi::xml_node> &out) {
  // A stack whose top is the next element in document order. If a holds a1 and is followed by b,
  // the stack goes from b, a to b, a1 to b, and the output is a, a1, b. The reader adds nodes and
  // edges in this order and the writer pairs them with elements by it, so a change here affects
  // both.
  std::vector<pugi::xml_node> pending;
  auto expand = [&](const pugi::xml_node &at) {
    const std::size_t first = pending.size();
    for (pugi::xml_node group : at.children()) {
      if (group.type() != pugi::node_element || localName(group.name()) != list) continue;
      for (pugi::xml_node element : group.children())
        if (element.type() == pugi::node_element && localName(element.name()) == name)
          pending.push_back(element);
    }
    // Turns round only what this call pushed, to bring its first element to the top; the older
    // entries below are already in order.
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  };
  expand(parent);
  while (!pending.empty()) {
    // A copy and not a reference, since the entry is popped and expand may move the vector's
    // storage.
    const pugi::xml_node element = pending.back();
    pending.pop_back();
    out.push_back(element);
    expand(element);
  }
}

// Refers to the text and the file name without copying them, so both must outlive it. It serves a
// single read, as the graph is moved out at the end.
class GexfReader {
public:
  GexfReader(const std::string &text, const std::string &file) : text_(text), file_(file) {}
  std::unique_ptr<Graph> read();

private:
  [[noreturn]] void failAt(const pugi::xml_node &at, const std::string &element,
                           const std::string &message) const {
    const std::ptrdiff_t offset = at.offset_debug();
    fail(file_, offset >= 0 ? lineOfOffset(text_, static_cast<std::size_t>(offset)) : 0, element,
         message);
  }
  double number(const pugi::xml_node &at, const std::string &element, const char *what,
                const char *text) const {
    auto value = parseDouble(text);
    if (!value) failAt(at, element, std::string(what) + " \"" + text + "\" is not a number");
    // Tested as a float because the drawing is stored in floats: 1e39 is a finite double but turns
    // infinite when narrowed. The double itself is returned, so the recorder gets the digits of
    // the file. Weights pass the same test.
    if (!std::isfinite(static_cast<float>(*value)))
      failAt(at, element, std::string(what) + " " + text + " is not a finite number");
    return *value;
  }
  void readAttributes(const pugi::xml_node &graph);
  void readValues(const pugi::xml_node &element, const std::string &name, Domain domain,
                  std::uint32_t id);

  const std::string &text_;
  const std::string &file_;
  std::unique_ptr<Graph> graph_ = newGraph();
  FileInfo info_;
  AttributeCollector attributes_;
  // Declared attributes by class and id.
  std::map<std::pair<Domain, std::string>, std::size_t> declared_;
  std::map<std::string, node> nodes_;
};

void GexfReader::readAttributes(const pugi::xml_node &graph) {
  for (pugi::xml_node group : graph.children()) {
    if (group.type() != pugi::node_element || localName(group.name()) != "attributes") continue;
    const std::string kind = group.attribute("class").value();
    if (kind != "node" && kind != "edge") continue; // graph attributes have no values here
    const Domain domain = kind == "node" ? Domain::Node : Domain::Edge;
    for (pugi::xml_node a : group.children()) {
      if (a.type() != pugi::node_element || localName(a.name()) != "attribute") continue;
      const std::string id = a.attribute("id").value();
      const std::string element = quoted("attribute", id);
      if (id.empty()) failAt(a, "attribute", "has no id");
      // The class is part of the key, so a node attribute and an edge attribute may both have the
      // id 0.
      if (declared_.count({domain, id})) failAt(a, element, "duplicate attribute id");
      AttributeDecl decl;
      // On a pugixml attribute, empty() asks whether the attribute is missing, not whether its
      // text is blank. Only a missing title falls back to the id. The other empty() tests on
      // attributes here work the same way.
      decl.name = a.attribute("title").empty() ? id : a.attribute("title").value();
      decl.gexfId = id;
      decl.domain = domain;
      const auto type = gexfType(a.attribute("type").value());
      if (!type)
        failAt(a, element, "unknown type \"" + std::string(a.attribute("type").value()) + "\"");
      decl.type = *type;
      if (pugi::xml_node d = child(a, "default")) {
        // The declaration keeps the default as text; the parse below only proves that it fits the
        // type.
        decl.defaultText = d.text().get();
        if (!parseValue(*decl.defaultText, decl.type))
          failAt(d, element,
                 "default \"" + *decl.defaultText + "\" is not of type " +
                     valueTypeName(decl.type));
      }
      // A title used twice in one class is one attribute to the graph; the later is kept
      // as the file has it. So is a title that names an element's own label or weight, which
      // are read as attributes of those names below.
      const bool ownField =
          decl.name == "label" || (decl.name == "weight" && domain == Domain::Edge);
      // The reader declares its own label and weight after this method has returned, so find
      // cannot see them yet and ownField stands in for it. Of two node attributes titled rank with
      // the ids 0 and 1, the second becomes rank.1, while its gexfId stays 1.
      if (ownField || attributes_.find(decl.name, domain)) decl.name += "." + id;
      declared_[{domain, id}] = attributes_.declare(std::move(decl));
    }
  }
}

void GexfReader::readValues(const pugi::xml_node &element, const std::string &name, Domain domain,
                            std::uint32_t id) {
  // One value an attribute: a second would be dropped, whichever is kept.
  std::set<std::string> given;
  // The set above spans all attvalues lists of the element, so a repeat in a second list is found
  // as well.
  for (pugi::xml_node values : element.children()) {
    if (values.type() != pugi::node_element || localName(values.name()) != "attvalues") continue;
    for (pugi::xml_node v : values.children()) {
      if (v.type() != pugi::node_element || localName(v.name()) != "attvalue") continue;
      // Falls back to the id attribute when for is missing. With neither, the key is empty and the
      // lookup fails, since readAttributes refuses an empty id.
      const std::string key =
          v.attribute("for").empty() ? v.attribute("id").value() : v.attribute("for").value();
      auto it = declared_.find({domain, key});
      if (it == declared_.end())
        failAt(v, name, "attvalue for the undeclared attribute \"" + key + "\"");
      const AttributeDecl &decl = attributes_.decl(it->second);
      if (!given.insert(key).second)
        failAt(v, name, "a second attvalue for the attribute \"" + key + "\"");
      const std::string text = v.attribute("value").value();
      auto value = parseValue(text, decl.type);
      if (!value)
        failAt(v, name,
               "value \"" + text + "\" of " + decl.name + " is not of type " +
                   valueTypeName(decl.type));
      if (domain == Domain::Node)
        attributes_.setNodeValue(it->second, node(id), std::move(*value));
      else
        attributes_.setEdgeValue(it->second, edge(id), std::move(*value));
    }
  }
}

std::unique_ptr<Graph> GexfReader::read() {
  pugi::xml_document doc;
  // load_buffer parses a copy of its own, so text_ stays as it was for the line lookups and for
  // gexfDocument.
  const pugi::xml_parse_result parsed = doc.load_buffer(text_.data(), text_.size());
  if (!parsed)
    fail(file_, lineOfOffset(text_, static_cast<std::size_t>(parsed.offset)), "",
         std::string("malformed XML: ") + parsed.description());
  // Text that is not UTF-8, or holds a character XML cannot hold (read from a reference),
  // would not come back from any writer: the file is refused.
  struct TextCheck : pugi::xml_tree_walker {
    pugi::xml_node bad;
    bool fine(const char *text) {
      const std::string_view view(text);
      return !invalidUtf8Offset(view) && !nonXmlCharacterOffset(view);
    }
    // Returning false ends the walk, so bad is the first faulty element in document order, and
    // stays null when there is none.
    bool for_each(pugi::xml_node &n) override {
      bool ok = fine(n.name()) && fine(n.value());
      for (pugi::xml_attribute a : n.attributes())
        ok = ok && fine(a.name()) && fine(a.value());
      if (!ok) bad = n;
      return ok;
    }
  } check;
  doc.traverse(check);
  if (check.bad)
    failAt(check.bad, "", "text that is not UTF-8 or holds a character XML cannot hold");
  const pugi::xml_node root = doc.document_element();
  if (localName(root.name()) != "gexf")
    failAt(root, "", "the document element is <" + std::string(root.name()) + ">, not <gexf>");
  const pugi::xml_node graph = child(root, "graph");
  if (!graph) failAt(root, "", "the file holds no <graph>");
  info_.format = FileFormat::Gexf;
  // A missing edge type, or one other than directed, counts as undirected.
  info_.directed = std::string_view(graph.attribute("defaultedgetype").value()) == "directed";
  info_.gexfDocument = text_;
  auto *layout = graph_->getLocalProperty<LayoutProperty>(layoutPropertyName);
  auto *sizes = graph_->getLocalProperty<SizeProperty>(sizePropertyName);
  // Nodes without a viz:size keep this 1 by 1. drawNode counts on it when it leaves such a size
  // out.
  sizes->setAllNodeValue(Size(1, 1, 1));
  auto *ids = graph_->getLocalProperty<StringProperty>(idPropertyName);
  GeometryRecorder geometry(*layout, *sizes);
  readAttributes(graph);

  // Labels and weights are XML attributes of the elements; they are attributes like others.
  AttributeDecl labelDecl;
  labelDecl.name = "label";
  labelDecl.domain = Domain::All;
  // The gexfId values label and weight mark attributes whose text sits on the element itself;
  // GexfWriter::values passes over them.
  labelDecl.gexfId = "label";
  const std::size_t labels = attributes_.declare(labelDecl);
  AttributeDecl weightDecl;
  weightDecl.name = "weight";
  weightDecl.domain = Domain::Edge;
  weightDecl.type = ValueType::Double;
  weightDecl.gexfId = "weight";
  const std::size_t weights = attributes_.declare(weightDecl);

  std::vector<pugi::xml_node> nodeElements, edgeElements;
  collect(graph, "nodes", "node", nodeElements);
  // Nodes are created in the order of the elements, which is what lets the writer find the element
  // of a node by its place.
  for (const pugi::xml_node &element : nodeElements) {
    const std::string id = element.attribute("id").value();
    if (element.attribute("id").empty()) failAt(element, "node", "has no id");
    const std::string name = quoted("node", id);
    if (nodes_.count(id)) failAt(element, name, "duplicate node id");
    const node n = graph_->addNode();
    nodes_[id] = n;
    ids->setNodeValue(n, id);
    if (!element.attribute("label").empty())
      attributes_.setNodeValue(labels, n, Value(std::string(element.attribute("label").value())));
    readValues(element, name, Domain::Node, n.id);
    const pugi::xml_node position = child(element, "position");
    if (!position)
      failAt(element, name, "has no position (viz:position); lay the graph out in Gephi first");
    // z is optional and counts as 0 when missing or blank, while x and y go through number in any
    // case.
    const char *z = position.attribute("z").value();
    geometry.setPosition(n,
                         {number(position, name, "viz:position x", position.attribute("x").value()),
                          number(position, name, "viz:position y", position.attribute("y").value()),
                          *z != 0 ? number(position, name, "viz:position z", z) : 0.0});
    // One number serves as width and height: 12 becomes 12 by 12. Zero is accepted. Without the
    // element no size is recorded, so nodeAsRead later answers false for this node.
    if (const pugi::xml_node size = child(element, "size")) {
      const double value = number(size, name, "viz:size", size.attribute("value").value());
      if (value < 0) failAt(size, name, "negative viz:size " + formatDouble(value));
      geometry.setSize(n, value, value);
    }
  }
  collect(graph, "edges", "edge", edgeElements);
  for (const pugi::xml_node &element : edgeElements) {
    // For messages: the edge's id or, as an edge may come without one, its two ends.
    const std::string name = element.attribute("id").empty()
                                 ? "edge from \"" +
                                       std::string(element.attribute("source").value()) +
                                       "\" to \"" + element.attribute("target").value() + "\""
                                 : quoted("edge", element.attribute("id").value());
    // Finds an end node by its id in the file. The nodes have been read by now, so the order of
    // nodes and edges in the file does not matter, and a miss means that no node was read under
    // that id.
    auto end = [&](const char *which) {
      if (element.attribute(which).empty()) failAt(element, name, std::string("has no ") + which);
      auto it = nodes_.find(element.attribute(which).value());
      if (it == nodes_.end())
        failAt(element, name,
               std::string(which) + " names the unknown node \"" +
                   element.attribute(which).value() + "\"");
      return it->second;
    };
    const node s = end("source"), t = end("target");
    const edge e = graph_->addEdge(s, t);
    // An edge without an id gets an empty string, not a made-up id.
    ids->setEdgeValue(e, element.attribute("id").value());
    if (!element.attribute("label").empty())
      attributes_.setEdgeValue(labels, e, Value(std::string(element.attribute("label").value())));
    if (!element.attribute("weight").empty())
      attributes_.setEdgeValue(
          weights, e, Value(number(element, name, "weight", element.attribute("weight").value())));
    readValues(element, name, Domain::Edge, e.id);
  }
  // The collector is handed info_ here, so this must come before setFileInfo, which moves info_
  // away.
  attributes_.finish(*graph_, info_);
  geometry.finish(*graph_);
  setFileInfo(*graph_, std::move(info_));
  // A plain return does not move a member, and a unique_ptr cannot be copied, hence the explicit
  // move.
  return std::move(graph_);
}

// --- Writing -------------------------------------------------------------------------------

void setAttribute(pugi::xml_node element, const char *name, const std::string &value) {
  // An attribute that is already there keeps its place among the others; a second one of the same
  // name is not added.
  pugi::xml_attribute a = element.attribute(name);
  if (!a) a = element.append_attribute(name);
  a.set_value(value.c_str());
}

// Serves a single write, since the prefixes are found out from the document on the way. info_ may
// be null; a new document is built then.
class GexfWriter {
public:
  explicit GexfWriter(const Graph &graph)
      : graph_(graph), info_(fileInfoOf(graph)), geometry_(graph) {}
  void write(std::ostream &out);

private:
  pugi::xml_node element(pugi::xml_node parent, const char *name) {
    return parent.append_child((prefix_ + name).c_str());
  }
  pugi::xml_node viz(pugi::xml_node parent, const char *name) {
    // Looks by local name, so a viz element the file wrote under another prefix is changed in
    // place and not doubled.
    pugi::xml_node found = child(parent, name);
    if (found) return found;
    return parent.append_child((vizPrefix_ + name).c_str());
  }
  void values(pugi::xml_node element, const std::vector<AttributeDecl> &decls, bool edges,
              std::uint32_t id);
  void drawNode(pugi::xml_node element, node n);

  const Graph &graph_;
  const FileInfo *info_;
  DrawingGeometry geometry_;
  std::string prefix_;
  std::string vizPrefix_ = "viz:";
};

// Leaves the element with at most one attvalues list, holding the present values of the attributes
// that apply to it. The list is made when the first value needs it, and taken out at the end if
// none went in.
void GexfWriter::values(pugi::xml_node element, const std::vector<AttributeDecl> &decls, bool edges,
                        std::uint32_t id) {
  // Every value is written anew, into the first list; a file may give more than one.
  pugi::xml_node list = child(element, "attvalues");
  if (list) {
    while (pugi::xml_node v = list.first_child())
      list.remove_child(v);
    for (pugi::xml_node other = list.next_sibling(); other;) {
      // Taken before the removal, which destroys the element and its link to the next one.
      const pugi::xml_node next = other.next_sibling();
      if (other.type() == pugi::node_element && localName(other.name()) == "attvalues")
        element.remove_child(other);
      other = next;
    }
  }
  for (const AttributeDecl &d : decls) {
    // Labels and weights are set on the element itself in write; as attvalues they would be given
    // twice.
    if (d.gexfId == "label" || d.gexfId == "weight" ||
        (edges ? !d.appliesToEdges() : !d.appliesToNodes()))
      continue;
    const PropertyInterface *p = graph_.propertyByName(propertyNameOf(d));
    if (p == nullptr) continue;
    const bool write = edges ? shouldWriteEdge(d, *p, edge(id)) : shouldWriteNode(d, *p, node(id));
    if (!write) continue;
    if (!list) list = element.append_child((prefix_ + "attvalues").c_str());
    pugi::xml_node v = list.append_child((prefix_ + "attvalue").c_str());
    v.append_attribute("for") = d.gexfId.c_str();
    // The temporary string lives until the end of this statement, and pugixml copies the text on
    // assignment, so the pointer need not last longer.
    v.append_attribute("value") =
        (edges ? edgeValueText(d, *p, edge(id), false) : nodeValueText(d, *p, node(id), false))
            .c_str();
  }
  if (list && !list.first_child()) element.remove_child(list);
}

// An element of a new document has no position yet, so it is drawn in full even for an unmoved
// node. A node whose file gave no size does not pass the first test, since nodeAsRead wants a
// recorded size; the finer tests further down then keep its text.
void GexfWriter::drawNode(pugi::xml_node e, node n) {
  // What the run left as it was keeps the file's own text.
  if (info_ != nullptr && info_->format == FileFormat::Gexf && geometry_.nodeAsRead(n) &&
      child(e, "position"))
    return;
  const Point c = geometry_.position(n), s = geometry_.size(n);
  const std::optional<Point> was = geometry_.readPosition(n), wasSize = geometry_.readSize(n);
  pugi::xml_node position = viz(e, "position");
  // Writes a coordinate if none was recorded, if it changed, or if the element lacks the
  // attribute. Otherwise the file's spelling stays, so that an unmoved 1.50 is still 1.50.
  auto coordinate = [&](const char *name, double now, std::optional<double> before) {
    if (!before || *before != now || !position.attribute(name))
      setAttribute(position, name, formatDouble(now));
  };
  coordinate("x", c.x, was ? std::optional(was->x) : std::nullopt);
  coordinate("y", c.y, was ? std::optional(was->y) : std::nullopt);
  // A flat drawing gets no z of its own, but a z the file has must follow the node, even back to
  // 0.
  if (c.z != 0 || position.attribute("z"))
    coordinate("z", c.z, was ? std::optional(was->z) : std::nullopt);
  // GEXF has one number for a size, so a node of 30 by 20 goes out as 30. A node of 1 by 1 without
  // a size element gets none, as reading gives it 1 by 1 again.
  const bool sizeAsRead = wasSize && wasSize->x == s.x && wasSize->y == s.y && child(e, "size");
  if (!sizeAsRead && (s.x != 1 || s.y != 1 || child(e, "size")))
    setAttribute(viz(e, "size"), "value", formatDouble(std::max(s.x, s.y)));
}

void GexfWriter::write(std::ostream &out) {
  // GEXF has nowhere to put a bend. Left out, an edge would come back straight, and could
  // cross what it went round.
  {
    const std::vector<std::string> ids = edgeIds(graph_);
    // Counts edges in graph order from 0 and names those without an id in the message, while ids
    // is indexed by the edge's own number.
    std::size_t position = 0;
    for (edge e : graph_.edges()) {
      if (const std::size_t bends = geometry_.bends(e).size(); bends != 0)
        throw WriteError(
            (ids[e.id].empty() ? "edge " + std::to_string(position) : quoted("edge", ids[e.id])) +
            " has " + std::to_string(bends) + (bends == 1 ? " bend" : " bends") +
            ", which GEXF cannot hold; write GraphML, GML, DOT or JSON to keep them");
      ++position;
    }
  }
  // GEXF declares an attribute for nodes or for edges: one of both (GraphML's for="all")
  // becomes one of each, with an id of its own.
  std::vector<AttributeDecl> decls;
  for (AttributeDecl &d : attributesToWrite(graph_)) {
    if (d.role != Role::Plain || !(d.appliesToNodes() || d.appliesToEdges())) continue;
    // The copy for edges is made before d is moved from. In a new document the two halves are
    // numbered apart, for instance as n0 and e0.
    if (d.appliesToNodes() && d.appliesToEdges()) {
      AttributeDecl forEdges = d;
      d.domain = Domain::Node;
      forEdges.domain = Domain::Edge;
      decls.push_back(std::move(d));
      decls.push_back(std::move(forEdges));
    } else {
      decls.push_back(std::move(d));
    }
  }
  pugi::xml_document doc;
  // Comments and the XML declaration are not part of parse_default, so without the two extra flags
  // they would vanish from the written file. For a graph read from another format the test stops
  // before it parses anything.
  const bool fromGexf =
      info_ != nullptr && info_->format == FileFormat::Gexf &&
      doc.load_string(info_->gexfDocument.c_str(),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_comments);
  pugi::xml_node root, graph;
  std::vector<pugi::xml_node> nodeElements, edgeElements;
  if (fromGexf) {
    root = doc.document_element();
    graph = child(root, "graph");
    const std::string rootName = root.name();
    // A root named g:gexf gives the prefix g:, which new attvalues elements then carry to be in
    // the same namespace as the rest.
    if (auto colon = rootName.find(':'); colon != std::string::npos)
      prefix_ = rootName.substr(0, colon + 1);
    for (pugi::xml_attribute a : root.attributes()) {
      const std::string value = a.value();
      // Takes the prefix bound to a namespace whose name contains viz. From xmlns:v the six
      // characters of xmlns: are cut and v: is left; if no attribute fits, viz: stays.
      if (std::string_view(a.name()).rfind("xmlns:", 0) == 0 &&
          value.find("viz") != std::string::npos)
        vizPrefix_ = std::string(a.name()).substr(6) + ":";
    }
    collect(graph, "nodes", "node", nodeElements);
    collect(graph, "edges", "edge", edgeElements);
  }
  // Elements are paired with nodes and edges by place, so the old document is used only if both
  // counts fit: a file of five nodes, one of them deleted since, is built anew. The reset destroys
  // the elements collected above, hence both lists are cleared, and the prefixes go back to those
  // declared below.
  if (!fromGexf || nodeElements.size() != graph_.nodeCount() ||
      edgeElements.size() != graph_.edgeCount()) {
    doc.reset();
    prefix_.clear();
    vizPrefix_ = "viz:";
    nodeElements.clear();
    edgeElements.clear();
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    root = doc.append_child("gexf");
    // 1.2 is the version that both Gephi and networkx read.
    root.append_attribute("xmlns") = "http://www.gexf.net/1.2draft";
    root.append_attribute("xmlns:viz") = "http://www.gexf.net/1.2draft/viz";
    root.append_attribute("version") = "1.2";
    graph = root.append_child("graph");
    // A graph without file information is written as directed.
    const bool directed = info_ == nullptr || info_->directed;
    graph.append_attribute("defaultedgetype") = directed ? "directed" : "undirected";
    // A weight property of doubles goes out as the XML attribute of the edges; one of another type
    // is declared like other attributes. The cast for weights further down makes the same choice,
    // and the two must stay in step.
    const bool xmlWeight =
        dynamic_cast<const DoubleProperty *>(graph_.propertyByName("weight")) != nullptr;
    for (const char *kind : {"node", "edge"}) {
      pugi::xml_node group;
      int next = 0;
      for (AttributeDecl &d : decls) {
        // Neither of these gets a declaration, as both are set on the elements themselves.
        if (propertyNameOf(d) == labelPropertyName ||
            (d.name == "weight" && xmlWeight && d.appliesToEdges())) {
          d.gexfId = d.name;
          continue;
        }
        if (std::string(kind) == "node" ? !d.appliesToNodes() : !d.appliesToEdges()) continue;
        // Opened by its first attribute, so a class without attributes leaves no empty group.
        if (!group) {
          group = graph.append_child("attributes");
          group.append_attribute("class") = kind;
        }
        // Numbers start again for each class: n0, n1 and e0, e1. d has to be a reference, because
        // values later writes this very id into the attvalues.
        d.gexfId = std::string(kind).substr(0, 1) + std::to_string(next++);
        pugi::xml_node a = group.append_child("attribute");
        a.append_attribute("id") = d.gexfId.c_str();
        a.append_attribute("title") = d.name.c_str();
        a.append_attribute("type") = gexfTypeName(d.type).c_str();
      }
    }
    const std::vector<std::string> names = nodeNames(graph_);
    const std::vector<std::string> edgeNames = edgeIds(graph_);
    pugi::xml_node nodes = graph.append_child("nodes");
    for (node n : graph_.nodes()) {
      pugi::xml_node e = nodes.append_child("node");
      e.append_attribute("id") = names[n.id].c_str();
      nodeElements.push_back(e);
    }
    pugi::xml_node edges = graph.append_child("edges");
    std::size_t index = 0;
    for (edge x : graph_.edges()) {
      pugi::xml_node e = edges.append_child("edge");
      // An edge without an id gets its place in the order, counted from 0: the third edge becomes
      // 2.
      const std::string id = edgeNames[x.id].empty() ? std::to_string(index) : edgeNames[x.id];
      ++index;
      e.append_attribute("id") = id.c_str();
      // The ends must be spelled exactly like the node ids written above, since the reader looks
      // them up by that text.
      e.append_attribute("source") = names[graph_.source(x).id].c_str();
      e.append_attribute("target") = names[graph_.target(x).id].c_str();
      edgeElements.push_back(e);
    }
  }

  const auto *labels =
      dynamic_cast<const StringProperty *>(graph_.propertyByName(labelPropertyName));
  const auto *weights = dynamic_cast<const DoubleProperty *>(graph_.propertyByName("weight"));
  std::size_t i = 0;
  // From here on a new document and an updated one are treated alike: the lists run in step with
  // the graph, the first element belonging to the first node.
  for (node n : graph_.nodes()) {
    pugi::xml_node e = nodeElements[i++];
    // An existing attribute is set even when the label is empty now, or the old text would stay in
    // the file.
    if (labels != nullptr && (!labels->getNodeValue(n).empty() || e.attribute("label")))
      setAttribute(e, "label", labels->getNodeValue(n));
    values(e, decls, false, n.id);
    drawNode(e, n);
  }
  i = 0;
  for (edge x : graph_.edges()) {
    pugi::xml_node e = edgeElements[i++];
    if (labels != nullptr && (!labels->getEdgeValue(x).empty() || e.attribute("label")))
      setAttribute(e, "label", labels->getEdgeValue(x));
    // A weight the file has is brought up to date even at the default value; a new one is added
    // only where the value differs from the default.
    if (weights != nullptr && (e.attribute("weight") || !isEdgeValueDefault(*weights, x)))
      setAttribute(e, "weight", formatDouble(weights->getEdgeValue(x)));
    values(e, decls, true, x.id);
  }
  // What XML cannot hold, even as a reference, would be read back as something else or not at
  // all: refused. Tabs, newlines and carriage returns in attribute values are written as
  // references, which keep them.
  struct TextCheck : pugi::xml_tree_walker {
    pugi::xml_node at;
    std::string text;
    void check(const pugi::xml_node &n, std::string_view view) {
      // Keeps the first bad text. Once at is set, further calls return at once and for_each ends
      // the walk.
      if (at || (!invalidUtf8Offset(view) && !nonXmlCharacterOffset(view))) return;
      at = n;
      text = view;
    }
    bool for_each(pugi::xml_node &n) override {
      check(n, n.name());
      check(n, n.value());
      for (pugi::xml_attribute a : n.attributes()) {
        check(n, a.name());
        check(n, a.value());
      }
      return !at;
    }
  } check;
  doc.traverse(check);
  if (check.at) {
    pugi::xml_node owner = check.at;
    // Climbs to the nearest node, edge or attribute element, whose id lets the user find the text.
    // Above the top the parent is null, and the message then goes out without an owner.
    while (owner && localName(owner.name()) != "node" && localName(owner.name()) != "edge" &&
           localName(owner.name()) != "attribute")
      owner = owner.parent();
    throw WriteError((owner ? std::string(localName(owner.name())) + " " +
                                  shownText(owner.attribute("id").value()) + ": "
                            : std::string()) +
                     "the text " + shownText(check.text) +
                     " is not UTF-8 or holds a control character, which GEXF cannot hold");
  }
  // The stream is first written to here, so a graph refused by one of the checks above leaves no
  // half-written file text in it.
  doc.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
}

} // namespace

std::unique_ptr<Graph> readGexf(const std::string &text, const std::string &file) {
  return GexfReader(text, file).read();
}

// A new writer for each call, so that prefixes found in one document do not carry over to the
// next.
void writeGexf(std::ostream &out, const Graph &graph) { GexfWriter(graph).write(out); }

} // namespace grv::io::detail
