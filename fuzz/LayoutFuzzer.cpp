// Reads a small drawing (the first byte picks the format), lays it out with a few iterations of
// Orvane and writes the result: the result must be finite, keep the crossings of the edges that
// are not crossable, and be written.
#include "Contacts.h"
#include "Drawings.h"

#include <grevel/Grevel.h>
#include <grevel/io/GraphFile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// Small drawings only: the run is quadratic in places, and faults show on few elements.
constexpr std::size_t maxNodes = 30;
constexpr std::size_t maxEdges = 60;
constexpr std::size_t maxBends = 200;

[[noreturn]] void finding(const std::string &what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  grv::PluginLister::instance().loadPlugins();
  if (!grv::PluginLister::instance().pluginExists("Orvane")) finding("the plug-in is not found");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace grv;
  if (size < 1) return 0;
  const io::FileFormat format = data[0] % 3 == 0   ? io::FileFormat::GraphML
                                : data[0] % 3 == 1 ? io::FileFormat::Dot
                                                   : io::FileFormat::Json;
  std::istringstream in(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));
  std::unique_ptr<Graph> graph;
  try {
    graph = io::readGraph(in, format, "fuzz");
  } catch (const io::FormatError &) {
    return 0;
  }
  // As the command does: the float layout lies around the drawing's centre.
  io::setLayoutOrigin(*graph, io::drawingCentre(*graph));
  auto *view = graph->getProperty<LayoutProperty>(io::layoutPropertyName);
  std::size_t bends = 0;
  bool flat = true; // drawings in the plane: the layout moves nodes and bends in x and y only
  for (node n : graph->nodes())
    flat = flat && view->getNodeValue(n).z == 0;
  for (edge e : graph->edges()) {
    bends += view->getEdgeValue(e).size();
    for (const Coord &bend : view->getEdgeValue(e))
      flat = flat && bend.z == 0;
  }
  if (!flat) return 0;
  if (graph->nodeCount() > maxNodes || graph->edgeCount() > maxEdges || bends > maxBends) return 0;
  // Edges drawn over one another, or touching where they do not cross, may come apart.
  if (fuzz::hasImproperContacts(*graph, *view)) return 0;

  DataSet parameters;
  parameters.set("nb iterations", 5);
  parameters.set("initial layout", view);
  parameters.set("size", graph->getProperty<SizeProperty>(io::sizePropertyName));
  auto *crossable = dynamic_cast<BooleanProperty *>(graph->propertyByName("crossable"));
  if (crossable != nullptr) parameters.set("crossable edges", crossable);
  const auto crossingsBefore = drawings::crossingPairs(*graph, *view, crossable);

  LayoutProperty result(graph.get());
  result = *view;
  std::string error;
  if (!graph->applyPropertyAlgorithm("Orvane", &result, error, &parameters)) return 0;
  if (!drawings::allFinite(*graph, result)) finding("a coordinate of the result is not finite");
  if (const auto after = drawings::crossingPairs(*graph, result, crossable);
      after != crossingsBefore) {
    const auto pairs = [](const std::set<drawings::EdgePair> &all) {
      std::string text;
      for (const auto &[a, b] : all)
        text += " " + std::to_string(a) + "-" + std::to_string(b);
      return text;
    };
    finding("the run changed the crossing pairs of edges from" + pairs(crossingsBefore) + " to" +
            pairs(after));
  }

  *view = result;
  std::ostringstream written;
  try {
    io::writeGraph(written, *graph, format);
  } catch (const io::WriteError &) {
    return 0; // the input itself could not be written in its format
  }
  std::istringstream back(written.str());
  try {
    io::readGraph(back, format, "fuzz");
  } catch (const io::FormatError &e) {
    finding(std::string("the written result does not read: ") + e.what());
  }
  return 0;
}
