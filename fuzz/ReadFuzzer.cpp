// Reads the input in one format; what it reads must be written, and read back the same, in
// every format, or be refused by the writer with a `WriteError`.
#include "GraphCompare.h"

#include <grevel/io/GraphFile.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace {

#if defined(FUZZ_FORMAT_GRAPHML)
constexpr grv::io::FileFormat inputFormat = grv::io::FileFormat::GraphML;
#elif defined(FUZZ_FORMAT_DOT)
constexpr grv::io::FileFormat inputFormat = grv::io::FileFormat::Dot;
#elif defined(FUZZ_FORMAT_GML)
constexpr grv::io::FileFormat inputFormat = grv::io::FileFormat::Gml;
#elif defined(FUZZ_FORMAT_GEXF)
constexpr grv::io::FileFormat inputFormat = grv::io::FileFormat::Gexf;
#else
constexpr grv::io::FileFormat inputFormat = grv::io::FileFormat::Json;
#endif

// The formats the input is written in and read back from. GML and GEXF are read, but not yet
// written here: their writers do not yet give back every graph the other readers make
// (GML keeps no string ids and takes only plain keys, GEXF keeps one size and no bends).
constexpr grv::io::FileFormat writtenFormats[] = {
    grv::io::FileFormat::GraphML, grv::io::FileFormat::Dot, grv::io::FileFormat::Json};

std::unique_ptr<grv::Graph> read(const std::string &text, grv::io::FileFormat format) {
  std::istringstream in(text);
  return grv::io::readGraph(in, format, "fuzz");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace grv;
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::unique_ptr<Graph> graph;
  try {
    graph = read(text, inputFormat);
  } catch (const io::FormatError &) {
    return 0;
  }
  for (io::FileFormat format : writtenFormats) {
    std::ostringstream written;
    try {
      io::writeGraph(written, *graph, format);
    } catch (const io::WriteError &) {
      continue; // refused with a message: nothing was written
    }
    std::unique_ptr<Graph> back;
    try {
      back = read(written.str(), format);
    } catch (const io::FormatError &error) {
      fuzz::requireSame("a written file that reads", "",
                        std::string(error.what()) + "\n" + written.str());
    }
    // Attributes come back with their text in the format they were read from; in the others
    // the drawing and the ids must.
    const bool attributes = format == inputFormat;
    // DOT splines are drawn in the plane: Graphviz takes no z in their points.
    const bool bendZ = format != io::FileFormat::Dot;
    fuzz::requireSame("the graph written as " + io::formatName(format),
                      fuzz::drawingText(*graph, *graph, attributes, bendZ),
                      fuzz::drawingText(*back, *graph, attributes, bendZ));
  }
  return 0;
}
