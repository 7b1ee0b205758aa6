#pragma once

#include <grevel/Graph.h>
#include <grevel/Property.h>
#include <grevel/io/GraphFile.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// The private record that a read graph keeps of its file, and the attribute model that the
// readers and writers of every format share.
namespace grv::io::detail {

/// The type of an attribute as its file declares or writes it.
enum class ValueType { Boolean, Int, Long, Float, Double, String, Json };

/// What a declaration applies to. `Root` is GraphML's document element.
enum class Domain { Graph, Node, Edge, All, Root, Other };

/// A JSON value that is no plain scalar (null, a list, an object), kept as its text.
struct JsonText {
  std::string text;
  friend bool operator==(const JsonText &, const JsonText &) = default;
};

/// One attribute value as read from a file.
using Value = std::variant<bool, std::int64_t, double, std::string, JsonText>;

using XmlAttributes = std::vector<std::pair<std::string, std::string>>;

/// What a declaration carries. Only `Plain` ones become properties; the others hold the
/// drawing (GraphML's x, y, z, width, height and bends keys, yEd graphics) or markup that is
/// kept as it was.
/// `Pos` is networkx's usual "pos" of a node ([x, y] in JSON, "x,y" or "[x, y]" text in
/// GraphML), which holds the position where the file has no x and y.
enum class Role { Plain, X, Y, Z, Width, Height, Bends, Pos, NodeGraphics, EdgeGraphics, Markup };

/// One declared attribute: a GraphML key, or for DOT and JSON one attribute name of one
/// domain, in the order the file gives them.
struct AttributeDecl {
  std::string name;
  /// The property that holds a plain element attribute; see `propertyNameOf`.
  std::string property;
  Role role = Role::Plain;
  Domain domain = Domain::Node;
  ValueType type = ValueType::String;
  /// The declared default as the file writes it.
  std::optional<std::string> defaultText;
  /// The type is to be told from the values when the file is read (JSON declares none).
  bool inferType = false;
  /// GraphML: the key id and the key element's XML attributes besides id, for, attr.name,
  /// attr.type (yfiles.type, attr.list, ...); `domainText` is "for" as written.
  std::string keyId;
  std::string domainText;
  bool declaresName = true;
  bool declaresType = true;
  XmlAttributes extraXml;
  /// Elements that do not carry the attribute, where the file declares no default.
  std::set<std::uint32_t> absentNodes;
  std::set<std::uint32_t> absentEdges;
  /// JSON: elements whose value was an integer in an attribute of real numbers.
  std::set<std::uint32_t> integerNodes;
  std::set<std::uint32_t> integerEdges;
  /// Where several declarations of one name share one property: the elements whose value
  /// this declaration gave, those another one gave, and whether it takes the values that
  /// none gave (one declaration per kind of element does), so that each value is written
  /// back under its own declaration only.
  bool sharesProperty = false;
  bool takesNewNodes = false;
  bool takesNewEdges = false;
  std::set<std::uint32_t> ownNodes, ownEdges, siblingNodes, siblingEdges;
  /// GEXF: the attribute's id in its class ("label" and "weight" for those XML attributes).
  std::string gexfId;
  /// GraphML: how a text "pos" is written: "[" and "]" or "(" and ")" around the numbers
  /// (or nothing), and what stands between them.
  std::string posOpen, posSeparator = ",", posClose;
  /// DOT: a boolean attribute written "yes"/"no", as Graphviz writes them.
  bool yesNo = false;
  /// DOT: elements whose value was an HTML string (<...>).
  std::set<std::uint32_t> htmlNodes;
  std::set<std::uint32_t> htmlEdges;

  bool appliesToNodes() const { return domain == Domain::Node || domain == Domain::All; }
  bool appliesToEdges() const { return domain == Domain::Edge || domain == Domain::All; }
  bool appliesToGraph() const { return domain == Domain::Graph || domain == Domain::All; }
  /// A plain attribute of nodes or edges, held by a property.
  bool isElementAttribute() const {
    return role == Role::Plain && (appliesToNodes() || appliesToEdges());
  }
};

/// What a read graph remembers of its file beyond its elements and properties.
struct FileInfo {
  FileFormat format = FileFormat::GraphML;
  bool directed = true;
  std::vector<AttributeDecl> attributes;
  /// Graph attributes of type Json or Long, by name, so that writers restore the type.
  std::map<std::string, ValueType> graphTypes;

  // GraphML.
  XmlAttributes rootXml;  // attributes of <graphml>, namespaces included
  XmlAttributes graphXml; // attributes of <graph>, id and edgedefault included
  /// XML content of data elements that hold markup, by key id: yEd graphics and resources.
  std::map<std::string, std::string> rootRaw, graphRaw;
  std::map<std::uint32_t, std::map<std::string, std::string>> nodeRaw, edgeRaw;
  /// XML attributes of <node> and <edge> besides id, source and target.
  std::map<std::uint32_t, XmlAttributes> nodeXml, edgeXml;
  /// yEd: the namespace prefix of the graphics markup.
  std::string yedPrefix = "y";
  /// yEd: nodes whose position and size came from y:Geometry.
  std::set<std::uint32_t> yedGeometryNodes;
  /// A sub-graph that is the graph nested in a group node: that node.
  std::optional<std::uint32_t> ownerNode;

  // DOT.
  bool strict = false;
  /// The file declared charset=latin1: its texts were read as Latin-1.
  bool latin1 = false;
  std::string graphName;
  std::set<std::uint32_t> pinnedNodes; // pos written with a trailing "!"
  bool labelIsName = false;            // the file's node label default is "\N"
  std::set<std::string> htmlGraphAttributes;
  /// Node width and height in inches as the file wrote them (NaN where it gave none), so
  /// that a size the run kept is written back to the last digit.
  std::map<std::uint32_t, std::pair<double, double>> inches;

  // GML.
  std::string gmlHeader, gmlGraphRaw;       // items outside the graph, and list items in it
  std::set<std::uint32_t> gmlGraphicsNodes; // nodes drawn with graphics [ x y w h ]
  std::set<std::uint32_t> gmlPlainXY;       // nodes with x and y as plain keys (igraph)
  std::set<std::uint32_t> gmlSizedNodes;    // nodes with graphics w or h
  std::set<std::uint32_t> gmlLineEdges;     // edges with graphics Line
  bool gmlLineEnds = false;                 // Line runs from centre to centre
  bool gmlListMarker = false;               // networkx's marker before a list of one point
  bool gmlDirected = false;                 // the file says whether the graph is directed
  std::vector<std::string> gmlGraphOrder;   // the graph's attributes in the file's order

  // GEXF: the document as read, brought up to date when written.
  std::string gexfDocument;

  // JSON.
  bool multigraph = false;
  std::string linksKey = "links";
  std::set<std::uint32_t> integerIdNodes; // ids that were JSON integers
  std::set<std::uint32_t> jsonIdNodes;    // ids that were other JSON values, kept as text
};

/// The record kept by `graph`, or null.
const FileInfo *fileInfoOf(const Graph &graph);
void setFileInfo(Graph &graph, FileInfo info);

/// Whether `name` is one of the properties that hold the drawing or the ids.
bool isReservedProperty(const std::string &name);
/// The property of a plain attribute: "viewLabel" for string labels, the attribute's own name
/// otherwise, and "file." before a name that the drawing's properties already use.
std::string propertyNameOf(const AttributeDecl &decl);

/// ValueType of a GraphML attr.type ("boolean", "int", ...); none for an unknown type.
std::optional<ValueType> valueTypeFromName(std::string_view name);
std::string valueTypeName(ValueType type);

/// Parses `text` as a value of `type`; none when it is not one.
std::optional<Value> parseValue(std::string_view text, ValueType type);
/// The text of `value` for an attribute declared as `type`; `pointZero` as formatDouble.
std::string valueText(const Value &value, ValueType type, bool pointZero);

/// Collects the values of node and edge attributes while a file is read and turns them into
/// properties at the end, one per name, of the type that holds every value exactly.
class AttributeCollector {
public:
  /// Registers a declaration; returns its index in `FileInfo::attributes`.
  std::size_t declare(AttributeDecl decl);
  AttributeDecl &decl(std::size_t index) { return decls_[index]; }
  const AttributeDecl &decl(std::size_t index) const { return decls_[index]; }
  std::size_t declCount() const { return decls_.size(); }
  /// The index of the declaration of `name` in `domain`, if any.
  std::optional<std::size_t> find(const std::string &name, Domain domain) const;

  void setNodeValue(std::size_t decl, node n, Value value);
  void setEdgeValue(std::size_t decl, edge e, Value value);

  /// Creates the properties on `graph`, records absent elements, and moves the
  /// declarations into `info`. `nodeCount` and `edgeCount` bound the ids.
  void finish(Graph &graph, FileInfo &info);

private:
  void shareProperty(const std::vector<std::size_t> &members);

  std::vector<AttributeDecl> decls_;
  std::vector<std::vector<std::pair<node, Value>>> nodeValues_;
  std::vector<std::vector<std::pair<edge, Value>>> edgeValues_;
};

/// The value of a property for an element, as a `Value` of the property's type.
Value propertyNodeValue(const PropertyInterface &property, node n);
Value propertyEdgeValue(const PropertyInterface &property, edge e);
bool isNodeValueDefault(const PropertyInterface &property, node n);
bool isEdgeValueDefault(const PropertyInterface &property, edge e);
Value propertyNodeDefault(const PropertyInterface &property);
Value propertyEdgeDefault(const PropertyInterface &property);

/// A graph attribute held in the DataSet, as a Value with its type; none for other types.
std::optional<std::pair<Value, ValueType>> graphAttribute(const Graph &graph,
                                                          const std::string &name);
/// Stores a graph attribute in the DataSet as the C++ type of `type`.
void setGraphAttribute(Graph &graph, FileInfo &info, const std::string &name, const Value &value,
                       ValueType type);

/// The declarations that a writer emits for `graph`: those of its file record whose
/// property (or graph attribute) still exists, geometry and markup ones included, then one
/// for each other attribute property and graph attribute, in increasing name order.
std::vector<AttributeDecl> attributesToWrite(const Graph &graph);
/// Adds "label" declarations for the labels in "viewLabel" when `decls` has none: for nodes,
/// and for edges when some edge has a label; elements with an empty label go without.
void addLabelDecls(const Graph &graph, std::vector<AttributeDecl> &decls);
/// Adds declarations of the geometry roles that `decls` lacks and the drawing needs: x and y
/// (unless yEd graphics hold the nodes), z where some node has one, width and height where
/// some size is not (1, 1) (unless yEd graphics hold them), bends where some edge has bends
/// (unless yEd graphics hold them).
void addGeometryDecls(const Graph &graph, std::vector<AttributeDecl> &decls, bool yedNodes,
                      bool yedEdges);
inline bool isMarkupRole(Role role) {
  return role == Role::NodeGraphics || role == Role::EdgeGraphics || role == Role::Markup;
}
/// The numbers of a text position such as "1.5,2", "1.5 2", "[1.5, 2]" or "(1.5, 2, 0)",
/// with the way it is written recorded in `decl` (brackets and separator); none when the
/// text is not two or three numbers so written.
std::optional<std::vector<double>> parsePositionText(std::string_view text, AttributeDecl &decl);
/// A position written as `decl` records.
std::string positionText(const AttributeDecl &decl, double x, double y, std::optional<double> z);

/// Whether `decls` has a plain "label" declaration that applies to nodes (or edges).
bool hasLabelDecl(const std::vector<AttributeDecl> &decls, bool edges);

/// Whether an element's value is written for `decl`: always when it differs from the
/// default; otherwise, in a format that declares defaults, only where there is no declared
/// default and the file had the value, and in one that has no defaults (JSON) wherever the
/// file had it or a default stood for it.
bool shouldWriteNode(const AttributeDecl &decl, const PropertyInterface &property, node n,
                     bool formatHasDefaults = true);
bool shouldWriteEdge(const AttributeDecl &decl, const PropertyInterface &property, edge e,
                     bool formatHasDefaults = true);

/// The text written for an element's value under `decl`.
std::string nodeValueText(const AttributeDecl &decl, const PropertyInterface &property, node n,
                          bool pointZero);
std::string edgeValueText(const AttributeDecl &decl, const PropertyInterface &property, edge e,
                          bool pointZero);

/// Node names: the file ids when they are present and unique, else generated ones ("n0",
/// "n1", ...) that collide with no file id.
std::vector<std::string> nodeNames(const Graph &graph, const char *prefix = "n");
/// Edge ids as the file gave them, "" where there is none. GraphML and JSON keep repeated edge
/// ids (networkx writes a multigraph's keys, which repeat between node pairs, as edge ids).
std::vector<std::string> edgeIds(const Graph &graph);
/// Edge keys for DOT, where a key names an edge among those joining the same two nodes: the
/// file ids, with one generated ("e0", ...) where an id repeats between the same two nodes.
std::vector<std::string> edgeKeys(const Graph &graph, bool directed);

/// A FormatError for `file` with `message` about `element`.
[[noreturn]] void fail(const std::string &file, int line, const std::string &element,
                       const std::string &message);
std::string quoted(const std::string &kind, const std::string &id);

} // namespace grv::io::detail
