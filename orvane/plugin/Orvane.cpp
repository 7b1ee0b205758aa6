#include "Orvane.h"
#include "StepWorkspace.h"

#include <orvane/Geometry.h>
#include <orvane/OrvaneData.h>

#include <grevel/DataSet.h>
#include <grevel/PluginProgress.h>
#include <grevel/Release.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using grv::BooleanProperty;
using grv::DoubleProperty;
using grv::LayoutProperty;
using grv::SizeProperty;

namespace {

// The same head for every parameter's help text. The blanks inside the style sheet are
// part of the text the host shows and are kept exactly.
constexpr const char *helpHead =
    "<!DOCTYPE html><html><head><style type=\"text/css\">.body { font-family: \"Segoe UI\", "
    "Candara, \"Bitstream Vera Sans\", \"DejaVu Sans\", \"Bitstream Vera Sans\", \"Trebuchet "
    "MS\", Verdana, \"Verdana Ref\", sans-serif; }    .paramtable { width: 100%; border: 0px; "
    "border-bottom: 1px solid #C9C9C9; padding: 5px; }    .help { font-style: italic; "
    "font-size: 90%; }    .b { padding-left: 5px; }</style></head><body><table border=\"0\" "
    "class=\"paramtable\">";

// One line of HTML: the type row, a default row when `defaultRow` is not empty, and the
// help sentence. The rows deliberately close no cell after `</b>`.
std::string helpText(const std::string &type, const std::string &defaultRow,
                     const std::string &sentence) {
  std::string text = helpHead;
  text += "<tr><td><b>type</b><td class=\"b\">" + type + "</td></tr>";
  if (!defaultRow.empty())
    text += "<tr><td><b>default</b><td class=\"b\">" + defaultRow + "</td></tr>";
  text += "</table><p class=\"help\">" + sentence + "</p></body></html>";
  return text;
}

// Gives a run a silent progress reporter when the host gave none, for as long as the
// run lasts, and puts the empty slot back afterwards.
class SilentProgressWhenNone {
public:
  explicit SilentProgressWhenNone(grv::PluginProgress *&slot)
      : slot_(slot), replaced_(slot == nullptr) {
    if (replaced_) slot_ = &silent_;
  }
  ~SilentProgressWhenNone() {
    if (replaced_) slot_ = nullptr;
  }
  SilentProgressWhenNone(const SilentProgressWhenNone &) = delete;
  SilentProgressWhenNone &operator=(const SilentProgressWhenNone &) = delete;

private:
  grv::PluginProgress *&slot_;
  bool replaced_;
  grv::SimplePluginProgress silent_;
};

double secondsBetween(std::clock_t from, std::clock_t to) {
  // Converted before the subtraction, as the readings may be large.
  return (static_cast<double>(to) - static_cast<double>(from)) / CLOCKS_PER_SEC;
}

bool isFinite(const grv::Vector &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Where the move step takes a node with `record` from `position`: its force in the plane,
// cut to the limit of its sector; nothing when the node stays.
std::optional<grv::Coord> movedPosition(const SNodeData &record, const grv::Coord &position) {
  // Nodes move in the plane and keep their z. The forces' z parts are scaled by factors
  // of planar lengths and cut by a planar limit, so nothing bounds them: nodes close in
  // the plane but apart in z would be driven apart ever faster, to infinity.
  grv::Vector force(record.force.x, record.force.y, 0.f);
  if (force == grv::Vector(0, 0, 0)) return std::nullopt;
  // A force that is not finite would carry the node to nowhere: the node stays.
  if (!isFinite(force)) return std::nullopt;
  // A direction rounding up to a full turn belongs to sector 0.
  const int sector = ((Geom2D::getSector(force, 8) % 8) + 8) % 8;
  // A negative limit would turn the move around, into a sector that was never checked.
  const double limit = std::max(0.0, record.maxMovements[sector]);
  const double length = Geom2D::module(force);
  if (length > limit) force *= static_cast<float>(limit / length);
  if (!(Geom2D::module(force) > 0.001)) return std::nullopt;
  return position + force;
}

} // namespace

Orvane::Orvane(const grv::PluginContext *context) : grv::LayoutAlgorithm(context) {
  if (context != nullptr) threads_ = context->threads;
  using grv::ParameterDirection;
  parameters.add<LayoutProperty *>(
      "initial layout",
      helpText("LayoutProperty", "", "The initial position of the graph elements."), "viewLayout",
      true, ParameterDirection::In, "");
  parameters.add<SizeProperty *>("size",
                                 helpText("SizeProperty", "", "The size of the graph elements."),
                                 "viewSize", true, ParameterDirection::In, "");
  parameters.add<double>("delta", helpText("double", "10", "Define the optimal edge length."), "10",
                         true, ParameterDirection::In, "");
  parameters.add<double>(
      "gamma",
      helpText("double", "10",
               "Define the minimal optimal distance between edges and nodes, as couples "
               "node-edge closer than gamma generate repulsion."),
      "10", true, ParameterDirection::In, "");
  parameters.add<unsigned int>(
      "nb iterations", helpText("unsigned int", "300", "Number of times Orvane is iterated. "),
      "300", true, ParameterDirection::In, "");
  parameters.add<BooleanProperty *>(
      "crossable edges",
      helpText("BooleanProperty", "", "Define the selection of crossable edges."), "", false,
      ParameterDirection::In, "");
  parameters.add<BooleanProperty *>(
      "bendable edges", helpText("BooleanProperty", "", "Define the selection of bendable edges."),
      "", false, ParameterDirection::In, "");
  parameters.add<DoubleProperty *>(
      "strength", helpText("DoubleProperty", "", "Define the strength of nodes and edges."), "",
      false, ParameterDirection::In, "");
  addDependency("Planar Augmentation", "1.1");
}

Orvane::~Orvane() = default;

std::string Orvane::name() const { return "Orvane"; }
std::string Orvane::group() const { return "Force Directed"; }
std::string Orvane::author() const { return "The Orvane developers"; }
std::string Orvane::date() const { return "08/10/2010"; }
std::string Orvane::info() const { return "Alpha"; }
std::string Orvane::release() const { return "1.1"; }
std::string Orvane::grevelRelease() const { return "5.3.0"; }

bool Orvane::run() {
  SilentProgressWhenNone progressGuard(pluginProgress);
  if (graph == nullptr || result == nullptr) {
    pluginProgress->setError("Orvane: no graph, or no layout property to write the result into.");
    return false;
  }

  LayoutProperty *initialLayout = nullptr;
  SizeProperty *sizes = nullptr;
  double delta = 10;
  double gamma = 10;
  unsigned int nbIterations = 300;
  BooleanProperty *crossableEdges = nullptr;
  BooleanProperty *bendableEdges = nullptr;
  DoubleProperty *strength = nullptr;
  if (dataSet != nullptr) {
    dataSet->get("initial layout", initialLayout);
    dataSet->get("size", sizes);
    dataSet->get("delta", delta);
    dataSet->get("gamma", gamma);
    dataSet->get("nb iterations", nbIterations);
    dataSet->get("crossable edges", crossableEdges);
    dataSet->get("bendable edges", bendableEdges);
    dataSet->get("strength", strength);
  }
  if (initialLayout == nullptr) initialLayout = graph->getProperty<LayoutProperty>("viewLayout");
  if (sizes == nullptr) {
    // A graph that has never been given sizes gets a new "viewSize" whose nodes have the
    // host's usual size, as a graph read from a file would: with the property's bare
    // default of 0 no node would have any strength, and none would move.
    const bool hadSizes = graph->existProperty("viewSize");
    sizes = graph->getProperty<SizeProperty>("viewSize");
    if (!hadSizes && sizes != nullptr) sizes->setAllNodeValue(grv::Size(1.f, 1.f, 1.f));
  }
  // The host answers null when the graph has a property of that name but of another type.
  if (initialLayout == nullptr || sizes == nullptr) {
    pluginProgress->setError(
        "Orvane: the graph's \"viewLayout\" or \"viewSize\" is not a layout or size property.");
    return false;
  }

  if (initialLayout != result) *result = *initialLayout;
  return mainProcedure(graph, result, sizes, delta, gamma, nbIterations, crossableEdges,
                       bendableEdges, strength);
}

bool Orvane::mainProcedure(grv::Graph *graphToLayOut, LayoutProperty *layout, SizeProperty *sizes,
                           double delta, double gamma, unsigned int nbIterations,
                           BooleanProperty *crossableEdges, BooleanProperty *bendableEdges,
                           DoubleProperty *strength) {
  SilentProgressWhenNone progressGuard(pluginProgress);
  grv::PluginProgress &progress = *pluginProgress;

  progress.showComment("Orvane: preprocessing.");
  const std::clock_t t0 = std::clock();
  auto data = std::make_unique<OrvaneData>(graphToLayOut, layout, sizes, delta, gamma,
                                           crossableEdges, bendableEdges, strength,
                                           planarAugmentationName, threadCount(threads_));
  // Without the planar drawing the boundary edges are unknown, and a run would let nodes
  // cross edges: better no layout than a wrong one.
  if (data->planarAugmentationFailed) {
    progress.setError("Orvane: " + data->planarAugmentationError);
    return false;
  }
  // What the set-up built only to make the run state is freed by now. Its pages go back to
  // the system, so that what the steps then allocate, much of it on other threads' heaps,
  // does not come on top of them.
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  // Declared after the run state, so that it goes first on every way out.
  SizeProperty currentSizes(data->segmentedGraph, "");
  currentSizes.setAllNodeValue(initialSize);
  // The steps' threads and buffers, for this run only.
  const unsigned threads = data->segmentedGraph->nodeCount() >= leastNodesForThreads
                               ? threadCount(threads_)
                               : 1;
  workspace_ = std::make_unique<StepWorkspace>(threads);
  if (threads > 1)
    data->parallelFor = [pool = &workspace_->threads](
                            std::size_t count, const std::function<void(std::size_t)> &task) {
      pool->forChunks(count, 1, [&task](std::size_t first, std::size_t last, unsigned) {
        for (std::size_t i = first; i < last; ++i)
          task(i);
      });
    };
  struct ReleaseWorkspace {
    OrvaneData &data;
    std::unique_ptr<StepWorkspace> &workspace;
    ~ReleaseWorkspace() {
      data.parallelFor = nullptr;
      workspace.reset();
    }
  } releaseWorkspace{*data, workspace_};
  refreshGravCentre(*data);
  // Without bendable edges the tenth-iteration refresh of the chains changes nothing: its
  // reset is the one `expandNodes` makes right after, the segments and boundary sets stay.
  const bool anyBendable =
      std::any_of(data->oEdgeData.begin(), data->oEdgeData.end(),
                  [](const auto &entry) { return entry.second->bendable; });
  progress.showComment("Orvane: starting main cycle.");
  const std::clock_t t1 = std::clock();

  const unsigned int n = nbIterations;
  unsigned int rollBacks = 0;
  // Roll-backs repeat iterations: this counts every iteration run.
  unsigned long long made = 0;
  for (unsigned int i = 0; i < n; ++i, ++made) {
    data->setTemperature(static_cast<int>(i), static_cast<int>(n));
    calculateForces(*data, &currentSizes);
    calculateMaxMovements(*data, &currentSizes);
    moveNodes(*data);
    if (i != 0 && i % 10 == 0) {
      returnCurrentLayout(*data);
      if (anyBendable) {
        refreshFlexibleEdges(*data);
        // The bendable edges have new segments, and their new bends boundary sets.
        workspace_->graphChanged = true;
      }
      refreshGravCentre(*data);
      const bool grown = expandNodes(*data, &currentSizes);
      // Repeats the last ten iterations at the same temperatures while the nodes lag
      // behind their growth, but never more than ten times in a row, so the cycle ends.
      if (!grown && rollBacks < 10) {
        ++rollBacks;
        i -= 10;
      } else {
        rollBacks = 0;
      }
      progress.showComment("Orvane: iteration " + std::to_string(i) + " of " + std::to_string(n));
    }
    if (progress.reportProgress(i, n) != grv::ProgressState::Continue)
      return progress.progressState() != grv::ProgressState::Cancel;
  }

  const std::clock_t t2 = std::clock();
  progress.reportProgress(n, n);
  if (dataSet != nullptr) {
    dataSet->setData("PreprocTime", grv::TypedData<double>(secondsBetween(t0, t1)));
    dataSet->setData("MainCycleTime", grv::TypedData<double>(secondsBetween(t1, t2)));
    dataSet->setData("TotalTime", grv::TypedData<double>(secondsBetween(t0, t2)));
    dataSet->setData("iterations made", grv::TypedData<unsigned int>(static_cast<unsigned int>(
                                            std::min<unsigned long long>(made, ~0u))));
  }
  progress.showComment("Orvane: layout calculated. (" + std::to_string(n) + " iterations)");
  returnCurrentLayout(*data);
  return true;
}

void Orvane::keepStepWorkspace(unsigned threads) {
  workspace_ = threads == 0 ? nullptr : std::make_unique<StepWorkspace>(threads);
}

void Orvane::refreshGravCentre(OrvaneData &data) {
  grv::Vector sum(0, 0, 0);
  for (grv::node n : data.segmentedGraph->nodes())
    sum += data.segmentedLayout->getNodeValue(n);
  const unsigned count = data.segmentedGraph->nodeCount();
  // An empty graph has no centre; (0, 0, 0) rather than the quotient 0 / 0.
  if (count == 0) {
    data.gravCentre = grv::Vector(0, 0, 0);
    return;
  }
  const float divisor = static_cast<float>(count);
  data.gravCentre = grv::Vector(sum.x / divisor, sum.y / divisor, sum.z / divisor);
}

void Orvane::moveNodes(OrvaneData &data) {
  grv::LayoutProperty *layout = data.segmentedLayout;
  if (workspace_ == nullptr || workspace_->threads.count() == 1) {
    for (grv::node n : data.segmentedGraph->nodes())
      if (const auto moved = movedPosition(*data.sNodeData.at(n), layout->getNodeValue(n)))
        layout->setNodeValue(n, *moved);
    return;
  }
  // Every node's move on any thread, as each depends on its own record alone; then the
  // layout takes them on this thread, since writing a value may grow its storage.
  StepWorkspace &ws = *workspace_;
  std::vector<grv::node> &nodes = ws.movingNodes;
  nodes.clear();
  for (grv::node n : data.segmentedGraph->nodes())
    nodes.push_back(n);
  ws.movedTo.resize(nodes.size());
  const std::size_t chunk = ws.threads.evenChunk(nodes.size());
  ws.threads.forChunks(nodes.size(), chunk, [&](std::size_t first, std::size_t last, unsigned) {
    for (std::size_t i = first; i < last; ++i)
      ws.movedTo[i] = movedPosition(*data.sNodeData.at(nodes[i]), layout->getNodeValue(nodes[i]));
  });
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (ws.movedTo[i]) layout->setNodeValue(nodes[i], *ws.movedTo[i]);
}

void Orvane::returnCurrentLayout(OrvaneData &data) {
  for (const auto &[e, record] : data.oEdgeData) {
    std::vector<grv::Coord> bends;
    bends.reserve(record->dummyNodes.size());
    for (grv::node dummy : record->dummyNodes) {
      const grv::Coord &p = data.segmentedLayout->getNodeValue(dummy);
      bends.emplace_back(p.x, p.y, 0.f);
    }
    data.layout->setEdgeValue(record->edge, bends);
  }
}

bool Orvane::expandNodes(OrvaneData &data, SizeProperty *currentSizes) {
  data.reset();
  calculateMaxMovements(data, currentSizes);
  bool grown = true;
  const double temperature = data.temperature;
  for (grv::node n : data.segmentedGraph->nodes()) {
    const SNodeData *record = data.sNodeData.at(n);
    double room = std::numeric_limits<double>::max();
    for (double limit : record->maxMovements)
      room = std::min(room, limit);
    // Room is a distance: a negative one (from a negative "delta") would shrink the node.
    room = std::max(0.0, room);
    const grv::Size &current = currentSizes->getNodeValue(n);
    const float smallCurrent = std::min(current.y, current.x);
    const grv::Size &full = record->original ? data.sizes->getNodeValue(n) : finalBendSize;
    const float bigFull = std::max(full.y, full.x);
    // The node may reach its full size once the temperature is at or below 0.2, a share
    // 1.2 - T of it before, and may not grow by more than 1.9 times its smallest room.
    const double target = std::min(1.0, 1.2 - temperature) * bigFull;
    const double reach = room * 1.9 + smallCurrent;
    const double side = std::min(target, reach);
    const float sideF = static_cast<float>(side);
    currentSizes->setNodeValue(n, grv::Size(sideF, sideF, 1.f));
    // A node without any room (it touches what bounds it) cannot grow however often the
    // last iterations are repeated; it does not hold back the others.
    if ((1 - temperature) * bigFull > side && room > 0) grown = false;
  }
  return grown;
}
