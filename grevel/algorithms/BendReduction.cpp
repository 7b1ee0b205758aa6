/*
 * Runs bend removal on a plain copy of the drawing and carries the outcome back into the result
 * property. The run first settles its inputs, then turns nodes into boxes and edges into point
 * lists, hands both to the removal, and finally matches the remaining points with the original
 * bends to recover their z. Every failure returns before the result is first written, so a refused
 * run leaves it untouched.
 */
#include "BendReduction.h"

#include "BendRemoval.h"

#include <grevel/Property.h>
#include <grevel/Release.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace grv {

namespace {

// The constructor declares the parameters under these names and the run looks them up by the same
// ones, so the two cannot drift apart.
constexpr const char *layoutParameter = "layout";
constexpr const char *sizeParameter = "size";
constexpr const char *edgesParameter = "edges";
constexpr const char *gammaParameter = "gamma";
constexpr const char *removedParameter = "removed bends";

// Only x and y are checked, as the reduction works in the plane; z is merely carried along.
bool isFinite(const Coord &c) { return std::isfinite(c.x) && std::isfinite(c.y); }

detail::PlanePoint planePoint(const Coord &c) { return {c.x, c.y}; }

} // namespace

BendReduction::BendReduction(const PluginContext *context) : LayoutAlgorithm(context) {
  parameters.add<LayoutProperty *>(layoutParameter,
                                   "The drawing whose bends are reduced; the result holds it "
                                   "with the bends that are not needed removed.",
                                   "viewLayout", true, ParameterDirection::In);
  parameters.add<SizeProperty *>(sizeParameter,
                                 "The node sizes, which a straightened edge must not overlap.",
                                 "viewSize", true, ParameterDirection::In);
  parameters.add<BooleanProperty *>(edgesParameter,
                                    "The edges whose bends may be removed; every edge when none "
                                    "is given.",
                                    "", false, ParameterDirection::In);
  parameters.add<double>(gammaParameter,
                         "The distance to a node (0 or more) that a straightened edge keeps, "
                         "unless the node was already closer to the bent edge.",
                         "0", true, ParameterDirection::In);
  parameters.add<unsigned int>(removedParameter, "How many bends were removed.", "", false,
                               ParameterDirection::Out);
}

std::string BendReduction::info() const {
  return "Removes every bend whose removal changes no crossing of any pair of edges, sweeps "
         "the edge over no node and brings no node closer to the edge than gamma.";
}

std::string BendReduction::grevelRelease() const { return GREVEL_RELEASE; }

bool BendReduction::run() {
  auto fail = [this](const std::string &message) {
    if (pluginProgress != nullptr) pluginProgress->setError(message);
    return false;
  };
  if (graph == nullptr || result == nullptr) return fail("no graph, or no result property");
  LayoutProperty *layout = nullptr;
  SizeProperty *sizes = nullptr;
  BooleanProperty *selection = nullptr;
  double gamma = 0;
  if (dataSet != nullptr) {
    dataSet->get(layoutParameter, layout);
    dataSet->get(sizeParameter, sizes);
    dataSet->get(edgesParameter, selection);
    dataSet->get(gammaParameter, gamma);
  }
  // A layout or size property that is still null falls back to the graph's own view property. A
  // missing layout is an error, while missing sizes are replaced by unit boxes below.
  if (layout == nullptr) layout = dynamic_cast<LayoutProperty *>(graph->propertyByName("viewLayout"));
  if (sizes == nullptr) sizes = dynamic_cast<SizeProperty *>(graph->propertyByName("viewSize"));
  if (layout == nullptr) return fail("no \"layout\" given and the graph has no \"viewLayout\"");
  // The negated comparison also refuses NaN, for which every ordered comparison is false.
  if (!(gamma >= 0) || !std::isfinite(gamma))
    return fail("\"gamma\" must be a finite number of 0 or more");

  const std::vector<node> nodes = graph->nodes().toVector();
  const std::vector<edge> edges = graph->edges().toVector();
  // Maps a node's id to its place in the boxes. The last node's id is only a first guess at the
  // size; the loop grows the vector when an earlier node has a larger id.
  std::vector<std::size_t> index(nodes.empty() ? 0 : nodes.back().id + 1);
  std::vector<detail::NodeBox> boxes;
  boxes.reserve(nodes.size());
  for (node n : nodes) {
    const Coord &c = layout->getNodeValue(n);
    if (!isFinite(c)) {
      std::ostringstream message;
      message << "node " << n.id << " has a non-finite position; nothing was changed";
      return fail(message.str());
    }
    if (n.id >= index.size()) index.resize(n.id + 1);
    index[n.id] = boxes.size();
    const Size s = sizes != nullptr ? sizes->getNodeValue(n) : Size(1, 1, 1);
    // A box holds half extents, so a node of 4 by 2 is stored as 2 and 1. The absolute value keeps
    // a negative size from giving a negative extent.
    boxes.push_back({planePoint(c), std::fabs(double(s.x)) / 2, std::fabs(double(s.y)) / 2});
  }
  std::vector<detail::DrawnEdge> drawn;
  drawn.reserve(edges.size());
  for (edge e : edges) {
    const auto [s, t] = graph->ends(e);
    detail::DrawnEdge d;
    // The node centres enclose the bends, so a list always starts with two points more than the
    // edge has bends; the write-back below relies on this.
    d.points.push_back(boxes[index[s.id]].centre);
    for (const Coord &bend : layout->getEdgeValue(e)) {
      if (!isFinite(bend)) {
        std::ostringstream message;
        message << "edge " << e.id << " has a non-finite bend; nothing was changed";
        return fail(message.str());
      }
      d.points.push_back(planePoint(bend));
    }
    d.points.push_back(boxes[index[t.id]].centre);
    // Edges outside the selection are handed over too, only marked as not reducible.
    d.reducible = selection == nullptr || selection->getEdgeValue(e);
    drawn.push_back(std::move(d));
  }

  const std::size_t removed = detail::removeNeedlessBends(drawn, boxes, gamma);

  // Copying first gives the nodes and the unchanged edges their values, so the loop below needs to
  // write only edges that lost bends. When the result is the input layout itself there is nothing
  // to copy.
  if (layout != result) *result = *layout;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const std::vector<Coord> &before = layout->getEdgeValue(edges[i]);
    if (drawn[i].points.size() - 2 == before.size()) continue;
    // The kept bends, with their own z, in their order.
    std::vector<Coord> kept;
    // Starts past the source centre, and the bound in the loop stops before the target centre. If
    // bends A, B, C were reduced to source, A, C, target, then A matches place 1, B matches
    // nothing and C matches place 2.
    std::size_t next = 1;
    for (const Coord &bend : before)
      if (next + 1 < drawn[i].points.size() && planePoint(bend) == drawn[i].points[next]) {
        kept.push_back(bend);
        ++next;
      }
    result->setEdgeValue(edges[i], kept);
  }
  // The count is reported only by a run that succeeded.
  if (dataSet != nullptr)
    dataSet->set<unsigned int>(removedParameter, static_cast<unsigned int>(removed));
  return true;
}

} // namespace grv
