/*
 * Chooses the format of a drawing file and hands its text to the reader or writer of that format.
 * readGraphFile and writeGraphFile take the format from the caller or else from the extension,
 * treat the path "-" as standard input or output, and pass a stream to readGraph or writeGraph,
 * which switch on the format. Text is gathered in memory both ways, so the size limit is tested
 * while reading, and a graph that a format writer refuses leaves nothing on the stream. The last
 * two functions list a graph's attributes and the elements that had no value for one.
 */
#include <grevel/io/GraphFile.h>

#include "FileInfo.h"
#include "Formats.h"
#include "Text.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace grv::io {

namespace {

std::string fullMessage(const std::string &file, int line, const std::string &element,
                        const std::string &reason) {
  std::string text = file;
  if (line > 0) text.append(":").append(std::to_string(line));
  text += ": ";
  if (!element.empty()) text += element + ": ";
  return text + reason;
}

} // namespace

// The base class is initialised before the members, so fullMessage reads file_ and element_ while
// they are still whole; the moves into the members come after it.
FormatError::FormatError(std::string file_, int line_, std::string element_,
                         const std::string &message)
    : std::runtime_error(fullMessage(file_, line_, element_, message)), file(std::move(file_)),
      line(line_), element(std::move(element_)), reason(message) {}

std::optional<FileFormat> formatFromName(std::string_view name) {
  if (detail::equalsIgnoringCase(name, "graphml")) return FileFormat::GraphML;
  if (detail::equalsIgnoringCase(name, "dot")) return FileFormat::Dot;
  if (detail::equalsIgnoringCase(name, "json")) return FileFormat::Json;
  if (detail::equalsIgnoringCase(name, "gml")) return FileFormat::Gml;
  if (detail::equalsIgnoringCase(name, "gexf")) return FileFormat::Gexf;
  return std::nullopt;
}

std::optional<FileFormat> formatFromExtension(const std::filesystem::path &path) {
  // The extension comes with its dot, which substr(1) drops: "net.old.gv" gives ".gv" and then
  // "gv". A name such as ".dot" has no extension by the rules of std::filesystem, and a name
  // ending in a bare dot leaves empty text, so both end in nullopt.
  std::string extension = path.extension().string();
  if (extension.empty()) return std::nullopt;
  std::string_view bare = std::string_view(extension).substr(1);
  if (detail::equalsIgnoringCase(bare, "graphml") || detail::equalsIgnoringCase(bare, "xml"))
    return FileFormat::GraphML;
  if (detail::equalsIgnoringCase(bare, "dot") || detail::equalsIgnoringCase(bare, "gv"))
    return FileFormat::Dot;
  if (detail::equalsIgnoringCase(bare, "json")) return FileFormat::Json;
  if (detail::equalsIgnoringCase(bare, "gml")) return FileFormat::Gml;
  if (detail::equalsIgnoringCase(bare, "gexf")) return FileFormat::Gexf;
  return std::nullopt;
}

std::string formatName(FileFormat format) {
  switch (format) {
  case FileFormat::GraphML:
    return "graphml";
  case FileFormat::Dot:
    return "dot";
  case FileFormat::Json:
    return "json";
  case FileFormat::Gml:
    return "gml";
  case FileFormat::Gexf:
    return "gexf";
  }
  return "graphml";
}

namespace {

[[noreturn]] void failTooLarge(const std::string &fileName) {
  throw FormatError(fileName, 0, "",
                    "the file is larger than " + std::to_string(maxFileSize >> 20) +
                        " MiB, the largest drawing file that is read");
}

} // namespace

std::unique_ptr<Graph> readGraph(std::istream &in, FileFormat format, const std::string &fileName) {
  // Read in pieces, so that a stream beyond the largest size is refused once it gets there.
  std::string text;
  std::vector<char> piece(1 << 16);
  while (in) {
    // The last read usually comes up short and sets the fail state, yet gcount still tells how
    // many bytes arrived. A stream of 100,000 bytes comes as 65,536 and then 34,464. Since the
    // size is tested after each piece, text outgrows the limit by at most one piece.
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    text.append(piece.data(), static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxFileSize) failTooLarge(fileName);
  }
  // Reaching the end also sets the fail bit, so only bad() tells a broken stream from a finished
  // one.
  if (in.bad()) throw FormatError(fileName, 0, "", "cannot read the file");
  switch (format) {
  case FileFormat::GraphML:
    return detail::readGraphML(text, fileName);
  case FileFormat::Dot:
    return detail::readDot(text, fileName);
  case FileFormat::Json:
    return detail::readJson(text, fileName);
  case FileFormat::Gml:
    return detail::readGml(text, fileName);
  case FileFormat::Gexf:
    return detail::readGexf(text, fileName);
  }
  return nullptr;
}

void writeGraph(std::ostream &out, const Graph &graph, FileFormat format) {
  // The whole text is made first, so that a graph the format cannot hold writes nothing.
  std::ostringstream text;
  switch (format) {
  case FileFormat::GraphML:
    detail::writeGraphML(text, graph);
    break;
  case FileFormat::Dot:
    detail::writeDot(text, graph);
    break;
  case FileFormat::Json:
    detail::writeJson(text, graph);
    break;
  case FileFormat::Gml:
    detail::writeGml(text, graph);
    break;
  case FileFormat::Gexf:
    detail::writeGexf(text, graph);
    break;
  }
  out << std::move(text).str();
}

std::unique_ptr<Graph> readGraphFile(const std::filesystem::path &path,
                                     std::optional<FileFormat> format) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? "<stdin>" : path.string();
  if (!format && !standardInput) format = formatFromExtension(path);
  if (!format)
    throw FormatError(name, 0, "",
                      standardInput ? "the format of standard input must be given"
                                    : "unknown file format (extension \"" +
                                          path.extension().string() + "\")");
  if (standardInput) return readGraph(std::cin, *format, name);
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw FormatError(name, 0, "", "is a directory, not a file");
  // Refuses a large file before it is opened. file_size reports failure through ec and returns a
  // huge number, which the test of ec at the end throws out. What is not a regular file, such as a
  // pipe, skips this and meets the limit in readGraph.
  if (std::filesystem::is_regular_file(path, ec) &&
      std::filesystem::file_size(path, ec) > maxFileSize && !ec)
    failTooLarge(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError(name, 0, "", "cannot open the file");
  return readGraph(in, *format, name);
}

void writeGraphFile(const std::filesystem::path &path, const Graph &graph,
                    std::optional<FileFormat> format) {
  const bool standardOutput = path == "-";
  if (!format && !standardOutput) format = formatFromExtension(path);
  if (!format)
    throw std::invalid_argument(standardOutput
                                    ? "the format of standard output must be given"
                                    : path.string() + ": unknown file format (extension \"" +
                                          path.extension().string() + "\")");
  if (standardOutput) {
    // The whole text is made first, so that a failure writes nothing at all.
    std::ostringstream text;
    writeGraph(text, graph, *format);
    std::cout << text.str();
    // Output may sit in the buffer until it is flushed, so the state is tested after that.
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("writing to standard output failed");
    return;
  }
  writeFileAtomically(path, [&](std::ostream &out) { writeGraph(out, graph, *format); });
}

std::vector<std::string> attributePropertyNames(const Graph &graph) {
  std::vector<std::string> names;
  for (const std::string &name : graph.localPropertyNames()) {
    if (name == labelPropertyName || name == idPropertyName) continue;
    std::string type = graph.propertyByName(name)->typeName();
    if (type == "boolean" || type == "int" || type == "double" || type == "string")
      names.push_back(name);
  }
  return names;
}

// Several declarations can share one property name, and an element counts as having a value if at
// least one of them gives it. With nodes 0, 1 and 2, a declaration absent on 1 leaves node 1
// missing; a second one absent only on 0 covers node 1, and then none is missing. Without file
// information, or without a declaration of that name, the result is empty.
MissingValues missingAttributeValues(const Graph &graph, const std::string &propertyName) {
  MissingValues missing;
  const detail::FileInfo *info = detail::fileInfoOf(graph);
  if (info == nullptr) return missing;
  bool held = false;
  std::set<std::uint32_t> nodesWith, edgesWith;
  bool allNodes = false, allEdges = false;
  for (const detail::AttributeDecl &d : info->attributes) {
    if (!d.isElementAttribute() || detail::propertyNameOf(d) != propertyName) continue;
    held = true;
    if (d.appliesToNodes()) {
      if (d.defaultText) {
        allNodes = true;
      } else {
        for (node n : graph.nodes())
          if (!d.absentNodes.count(n.id)) nodesWith.insert(n.id);
      }
    }
    if (d.appliesToEdges()) {
      if (d.defaultText) {
        allEdges = true;
      } else {
        for (edge e : graph.edges())
          if (!d.absentEdges.count(e.id)) edgesWith.insert(e.id);
      }
    }
  }
  // From here a declaration exists. If only edges are covered, nodesWith stays empty and every
  // node is listed as missing.
  if (!held) return missing;
  if (!allNodes)
    for (node n : graph.nodes())
      if (!nodesWith.count(n.id)) missing.nodes.push_back(n);
  if (!allEdges)
    for (edge e : graph.edges())
      if (!edgesWith.count(e.id)) missing.edges.push_back(e);
  std::sort(missing.nodes.begin(), missing.nodes.end(), [](node a, node b) { return a.id < b.id; });
  std::sort(missing.edges.begin(), missing.edges.end(), [](edge a, edge b) { return a.id < b.id; });
  return missing;
}

} // namespace grv::io
