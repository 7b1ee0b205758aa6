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

// The formats the input is written in and read back from.
constexpr grv::io::FileFormat writtenFormats[] = {
    grv::io::FileFormat::GraphML, grv::io::FileFormat::Dot, grv::io::FileFormat::Json,
    grv::io::FileFormat::Gml, grv::io::FileFormat::Gexf};

// What `format` holds of a drawing read from `from`. Every format holds the elements in
// their order, the ends of the edges, the positions with their z, and the bends in the
// plane. DOT splines take no z: Graphviz reads none in their points. GML numbers the nodes
// of a graph from another format (their ids become labels, which networkx names them by).
// GEXF holds one size per node (the larger side), and no bends: its writer refuses them.
grv::fuzz::Held heldBy(grv::io::FileFormat format, grv::io::FileFormat from) {
  using grv::io::FileFormat;
  grv::fuzz::Held held;
  held.bendZ = format != FileFormat::Dot;
  held.ids = format != FileFormat::Gml || from == FileFormat::Gml;
  held.sizes = format != FileFormat::Gexf || from == FileFormat::Gexf;
  return held;
}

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
    // what the format holds of the drawing must.
    const bool attributes = format == inputFormat;
    const fuzz::Held held = heldBy(format, inputFormat);
    fuzz::requireSame("the graph written as " + io::formatName(format),
                      fuzz::drawingText(*graph, *graph, attributes, held),
                      fuzz::drawingText(*back, *graph, attributes, held));
  }
  return 0;
}
