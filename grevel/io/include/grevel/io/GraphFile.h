#pragma once

#include <grevel/Graph.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Reading and writing graph drawings: GraphML (plain data keys and yEd graphics), DOT and
/// JSON node-link files.
///
/// What a read graph holds:
/// - node positions (the centre) and edge bends (from the source side) in the
///   `LayoutProperty` "viewLayout"; node sizes (x = width, y = height) in the `SizeProperty`
///   "viewSize", (1, 1, 1) for a node that has none;
/// - labels in the `StringProperty` "viewLabel" when the file has them;
/// - the file's ids of nodes and edges in the `StringProperty` "fileId" ("" for an edge the
///   file gives no id);
/// - every other node and edge attribute as a registered property named after it:
///   `BooleanProperty`, `IntegerProperty` (int and long values that fit in 32 bits),
///   `DoubleProperty` (float, double), `StringProperty` (string, and long values beyond 32
///   bits kept as their decimal text); a node attribute and an edge attribute of the same
///   name share one property; an attribute named like one of the properties above is kept
///   as "file.<name>";
/// - DOT subgraphs and clusters, and GraphML graphs nested in (yEd group) nodes, as
///   sub-graphs with their own graph attributes; only the writer of their own format keeps
///   them, the others flatten the graph;
/// - the graph's own attributes in its attribute `DataSet` as bool, int, std::int64_t (long
///   values beyond 32 bits), double (float and double) or std::string;
/// - what the writer needs to give the file back as it was (declared types, key ids and
///   defaults, which elements lack an attribute, yEd graphics) in a private record under the
///   graph attribute `fileInfoAttribute`.
///
/// Units are those of the file (DOT sizes are converted from inches to points, the unit of DOT
/// positions). y grows upwards; yEd's screen coordinates, whose y grows downwards, are negated
/// on reading and on writing.
///
/// Writing a graph read from a file in the same format gives back every attribute with its
/// type and default, and every id; positions, sizes and bends come from the properties
/// above, so a changed drawing is written as it now is.
namespace grv::io {

/// The formats that can be read and written.
enum class FileFormat { GraphML, Dot, Json, Gml, Gexf };

/// Names of the properties that hold the drawing.
inline constexpr const char *layoutPropertyName = "viewLayout";
inline constexpr const char *sizePropertyName = "viewSize";
inline constexpr const char *labelPropertyName = "viewLabel";
inline constexpr const char *idPropertyName = "fileId";
/// The graph attribute under which a read graph keeps what its file declared.
inline constexpr const char *fileInfoAttribute = "grevel.io.fileInfo";

/// The format named by a file's extension: .graphml and .xml, .dot and .gv, .json, .gml, .gexf
/// (any case); none for other extensions.
std::optional<FileFormat> formatFromExtension(const std::filesystem::path &path);
/// The format called "graphml", "dot", "json", "gml" or "gexf" (any case); none for others.
std::optional<FileFormat> formatFromName(std::string_view name);
/// "graphml", "dot", "json", "gml" or "gexf".
std::string formatName(FileFormat format);

/// A file that cannot be read as a graph drawing. `what()` is one full message that names the
/// file, the line when known and the element, for example
/// `drawing.graphml:12: node "n3": has no position`.
struct FormatError : std::runtime_error {
  FormatError(std::string file, int line, std::string element, const std::string &message);

  std::string file;
  /// The line of the file, counted from 1; 0 when unknown.
  int line = 0;
  /// The element at fault, as the file names it (`node "n3"`, `edge "e2"`, `key "d1"`); empty
  /// when the fault is the file as a whole.
  std::string element;
  /// The message without the file, line and element.
  std::string reason;
};

/// A graph that a format cannot hold so that it reads back the same: a text that is not
/// UTF-8, a character or an escape the format cannot carry, an attribute named like one of
/// the format's own fields. `what()` names the element and the text at fault.
struct WriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// The largest file that is read, in bytes (1 GiB): the readers hold the whole text and its
/// parsed form, a few times its size, in memory.
inline constexpr std::size_t maxFileSize = std::size_t(1) << 30;

/// Reads a graph drawing in `format` from `in`; `fileName` is used in error messages.
/// Throws `FormatError` for a malformed file, an edge that names an unknown node, duplicate node
/// ids, a node without a position, a coordinate or size that is not a finite number or a
/// negative size, and a file larger than `maxFileSize`. Edge ids may repeat (networkx writes a
/// multigraph's keys as edge ids).
std::unique_ptr<grv::Graph> readGraph(std::istream &in, FileFormat format,
                                      const std::string &fileName);

/// Writes `graph` in `format` to `out`. The same graph gives the same bytes. Throws
/// `WriteError`, having written nothing, when the format cannot hold the graph faithfully.
void writeGraph(std::ostream &out, const grv::Graph &graph, FileFormat format);

/// Reads the file at `path` ("-" is standard input), in `format` or else the format of its
/// extension. Throws `FormatError` also when the file cannot be opened or its format cannot
/// be told.
std::unique_ptr<grv::Graph> readGraphFile(const std::filesystem::path &path,
                                          std::optional<FileFormat> format = {});

/// Writes `graph` to `path` ("-" is standard output), in `format` or else the format of its
/// extension, through `writeFileAtomically`. Throws `std::invalid_argument` when the format
/// cannot be told, and `std::runtime_error` when the file cannot be written; the target is
/// then unchanged.
void writeGraphFile(const std::filesystem::path &path, const grv::Graph &graph,
                    std::optional<FileFormat> format = {});

/// A file that takes the place of `path` only when committed. The constructor makes a
/// temporary file beside `path` at once, so that a folder that cannot take the file is found
/// before any work; the destructor removes it unless it was committed. While one exists, its
/// temporary file is locked: a later `PendingFile` for the same target removes those that a
/// killed process left, and never one that is being written.
class PendingFile {
public:
  /// Throws `std::runtime_error`, naming `path`, when the folder cannot take a file.
  explicit PendingFile(const std::filesystem::path &path);
  ~PendingFile();
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  const std::filesystem::path &path() const { return path_; }
  /// Writes the whole content through `write` and flushes it to the disk; throws (the target
  /// unchanged) when `write` throws or the stream fails.
  void write(const std::function<void(std::ostream &)> &write);
  /// Renames the written file onto the target. A new file gets the usual permissions (0666
  /// less the umask); a replaced file keeps its own.
  void commit();

private:
  std::filesystem::path path_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;
};

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of the `PendingFile`s that exist
/// before the process ends as the signal would have ended it. For programs that own the process's
/// handling of those signals, such as the command.
void removeTemporaryFilesOnTermination();

/// Writes a file by giving `write` a stream on a new temporary file in the target's folder and
/// renaming that file onto `path` once everything is written and flushed. When `write` throws
/// or the stream fails, the temporary file is removed, `path` is left as it was and the
/// exception (or a `std::runtime_error`) propagates. A new file gets the usual permissions
/// (0666 less the umask); a replaced file keeps its own.
void writeFileAtomically(const std::filesystem::path &path,
                         const std::function<void(std::ostream &)> &write);

/// The nodes and edges of a read graph that its file gave no value of one attribute.
struct MissingValues {
  std::vector<grv::node> nodes;
  std::vector<grv::edge> edges;
};

/// The elements of `graph` for which its file has no value of the attribute held by the
/// property `propertyName`: those the attribute was not declared for (a key declared for
/// edges only leaves every node without a value) and those that lack it where the file
/// declares no default. A graph not read from a file, or a property that holds no file
/// attribute, misses nothing. Elements in increasing id order.
MissingValues missingAttributeValues(const grv::Graph &graph, const std::string &propertyName);

/// A point of the file's plane in double precision.
struct Point {
  double x = 0, y = 0, z = 0;
  friend bool operator==(const Point &, const Point &) = default;
};

/// Where the float layout lies in the file's plane: a position p of "viewLayout" stands for
/// the file coordinates `layoutOrigin + p`. A read graph starts with the origin (0, 0, 0).
///
/// A read graph also keeps the exact coordinates and sizes of its file beside the float
/// properties. The writers write a value exactly as it was read when its float in the
/// property still is the one read, and the property's value (plus the origin) when it has
/// changed, so that a layout that moves some nodes leaves every other number as it was.
Point layoutOrigin(const Graph &graph);

/// Moves the float layout (node positions and edge bends of "viewLayout") so that it lies
/// around `origin`: each value becomes its file coordinate less `origin`, rounded to float
/// once. The file coordinates the writers give stay as they were. A drawing far from (0, 0)
/// (map coordinates in the millions) keeps in float only the precision of its distance from
/// the origin; laid out around its own centre, it keeps that of its own extent.
void setLayoutOrigin(Graph &graph, Point origin);

/// The centre of the box around the node centres and bends, in file coordinates (z is 0);
/// (0, 0, 0) for a graph without nodes.
Point drawingCentre(const Graph &graph);

/// The drawing of a graph in file coordinates, by node and edge id.
struct FileDrawing {
  std::vector<Point> positions;
  /// Width and height of each node.
  std::vector<std::pair<double, double>> sizes;
  /// The bends of each edge, from its source; empty for a straight edge.
  std::vector<std::vector<Point>> bends;
};

/// Gives the nodes and edges of `graph` (ids 0 to the sizes of `drawing`) the drawing a
/// reader would give them for a file with these numbers, for callers that build a graph in
/// memory: "viewLayout" and "viewSize" hold the values rounded once to float, the exact ones
/// are kept for the writers, and the layout origin is (0, 0, 0). The values must be finite.
void setFileDrawing(Graph &graph, const FileDrawing &drawing);

/// The drawing of `graph` in file coordinates, as the writers write it: each value as it was
/// read where no run changed it, else the property's value moved by the layout origin.
FileDrawing fileDrawing(const Graph &graph);

/// The names of the properties of `graph` that hold file attributes of nodes and edges: every
/// local property of type boolean, int, double or string except "viewLabel" and "fileId", in
/// increasing order.
std::vector<std::string> attributePropertyNames(const grv::Graph &graph);

} // namespace grv::io
