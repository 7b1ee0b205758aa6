// A layout that moves every node of the initial layout by ("dx", 0).
#include <grevel/Grevel.h>

namespace {

class ShiftLayout : public grv::LayoutAlgorithm {
public:
  explicit ShiftLayout(const grv::PluginContext *context) : grv::LayoutAlgorithm(context) {
    // The default is given as text and has to agree with the 1 that run() starts from. The false
    // marks the parameter as optional.
    parameters.add<double>("dx", "How far to move", "1", false);
  }
  std::string name() const override { return "Test Shift"; }
  std::string group() const override { return "Tests"; }
  std::string author() const override { return "Tests"; }
  std::string date() const override { return "2026-12-22"; }
  std::string info() const override { return "Moves every node"; }
  std::string release() const override { return "2.4"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }

  bool run() override {
    // Holds when the algorithm is run without a data set, as dataSet is then null.
    double dx = 1;
    if (dataSet != nullptr) dataSet->get("dx", dx);
    // Positions are read from the graph's property and written to result, so the input stays as it
    // was.
    grv::LayoutProperty *layout = graph->getProperty<grv::LayoutProperty>("viewLayout");
    for (grv::node n : graph->nodes())
      result->setNodeValue(n, layout->getNodeValue(n) + grv::Coord(static_cast<float>(dx), 0, 0));
    pluginProgress->showComment("shifted");
    return true;
  }
};

} // namespace

GREVEL_PLUGIN(ShiftLayout)
