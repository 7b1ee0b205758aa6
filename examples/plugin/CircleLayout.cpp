// Places the nodes on a circle, in the order of the graph's nodes.
#include <grevel/Grevel.h>

#include <cmath>
#include <numbers>

namespace {

class CircleLayout : public grv::LayoutAlgorithm {
public:
  explicit CircleLayout(const grv::PluginContext *context) : grv::LayoutAlgorithm(context) {
    parameters.add<double>("radius", "The radius of the circle.", "100", false);
  }
  std::string name() const override { return "Circle Layout"; }
  std::string group() const override { return "Basic"; }
  std::string author() const override { return "The Grevel developers"; }
  std::string date() const override { return "22/12/2026"; }
  std::string info() const override { return "Places the nodes evenly on a circle."; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }

  bool run() override {
    double radius = 100;
    // The starting value repeats the default declared in the constructor, because a run without a
    // data set reads no parameter and places the nodes at radius 100.
    if (dataSet != nullptr) dataSet->get("radius", radius);
    const unsigned count = graph->nodeCount();
    unsigned i = 0;
    for (grv::node n : graph->nodes()) {
      // The factor 2 * pi makes the whole expression floating point, so dividing by the count does
      // not truncate: four nodes get 0, pi/2, pi and 3 pi/2. An empty graph never enters the loop,
      // so the count is not zero here.
      const double angle = 2 * std::numbers::pi * i++ / count;
      result->setNodeValue(n, grv::Coord(static_cast<float>(radius * std::cos(angle)),
                                         static_cast<float>(radius * std::sin(angle)), 0));
    }
    // An empty bend list draws each edge straight between the positions set above.
    for (grv::edge e : graph->edges())
      result->setEdgeValue(e, {});
    return true;
  }
};

} // namespace

GREVEL_PLUGIN(CircleLayout)
