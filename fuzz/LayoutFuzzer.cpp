// Reads a small drawing (the first byte picks the format), lays it out with a few iterations of
// Orvane, as the command does with the edges its "crossable" and "bendable" attributes select,
// and writes the result: the result must be finite, keep every node's z, keep what the exact
// arrangement of the edges that are not crossable says (crossings of every pair, touches
// included, and the faces with their nodes), also after "Bend Reduction", and be written.
#include "Drawings.h"
#include "Topology.h"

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
// Past the first block of ten, where the run refreshes the bendable edges and grows the nodes.
constexpr unsigned iterations = 12;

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
  for (edge e : graph->edges())
    bends += view->getEdgeValue(e).size();
  if (graph->nodeCount() > maxNodes || graph->edgeCount() > maxEdges || bends > maxBends) return 0;

  DataSet parameters;
  parameters.set<unsigned int>("nb iterations", iterations);
  parameters.set("initial layout", view);
  parameters.set("size", graph->getProperty<SizeProperty>(io::sizePropertyName));
  // Attributes of another type select nothing, as in the command.
  auto *crossable = dynamic_cast<BooleanProperty *>(graph->propertyByName("crossable"));
  if (crossable != nullptr) parameters.set("crossable edges", crossable);
  auto *bendable = dynamic_cast<BooleanProperty *>(graph->propertyByName("bendable"));
  if (bendable != nullptr) parameters.set("bendable edges", bendable);
  const drawings::Topology before = drawings::topologyOf(*graph, *view, crossable);

  LayoutProperty result(graph.get());
  result = *view;
  std::string error;
  if (!graph->applyPropertyAlgorithm("Orvane", &result, error, &parameters)) return 0;
  if (!drawings::allFinite(*graph, result)) finding("a coordinate of the result is not finite");
  for (node n : graph->nodes())
    if (result.getNodeValue(n).z != view->getNodeValue(n).z) finding("a node's z changed");
  if (const std::string changes =
          drawings::topologyChanges(before, drawings::topologyOf(*graph, result, crossable));
      !changes.empty())
    finding("the run changed the drawing's arrangement:\n" + changes);
  if (bendable != nullptr) {
    // The command follows such a run by "Bend Reduction", which must keep what the run kept.
    DataSet reduction;
    reduction.set<LayoutProperty *>("layout", &result);
    reduction.set<SizeProperty *>("size", graph->getProperty<SizeProperty>(io::sizePropertyName));
    reduction.set<BooleanProperty *>("edges", bendable);
    reduction.set<double>("gamma", 10.0); // Orvane's own, which the command hands on
    LayoutProperty reduced(graph.get());
    if (!graph->applyPropertyAlgorithm("Bend Reduction", &reduced, error, &reduction))
      finding("Bend Reduction failed: " + error);
    if (const std::string changes =
            drawings::topologyChanges(before, drawings::topologyOf(*graph, reduced, crossable));
        !changes.empty())
      finding("Bend Reduction changed the drawing's arrangement:\n" + changes);
    result = reduced;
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
