// A layout plug-in for the command's tests only: it shifts every node by "delta" (times
// its "strength") per iteration, waits "pause" milliseconds between iterations so that a
// test can interrupt it, bends the "crossable edges" at their middle at the end, and
// fails on request. It is built into a folder of its own, never the host's plug-in folder.
#include <grevel/Plugin.h>
#include <grevel/PluginLister.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// Copies a start layout into the result, then loops: move the nodes along x, wait, report
// progress. That report is the one place where a caller can end the run early. The constructor
// declares the parameters and run() reads them back by the same names, so a renamed one must
// change in both. Bends and output values come after the loop, so a run that fails or is stopped
// never reaches them.
class StepLayout : public grv::LayoutAlgorithm {
public:
  explicit StepLayout(const grv::PluginContext *context) : grv::LayoutAlgorithm(context) {
    parameters.add<grv::LayoutProperty *>("initial layout", "<p>Where the nodes start.</p>",
                                          "viewLayout");
    parameters.add<grv::SizeProperty *>("size", "The node sizes.", "viewSize");
    parameters.add<double>("delta", "<b>Shift</b> per iteration &amp; node.", "10");
    parameters.add<unsigned int>("nb iterations", "Number of iterations.", "5");
    parameters.add<unsigned int>("pause", "Milliseconds to wait after each iteration.", "0");
    parameters.add<bool>("fail", "Fail instead of laying out.", "false");
    parameters.add<grv::BooleanProperty *>("crossable edges", "Edges bent at their middle.", "",
                                           false);
    parameters.add<grv::DoubleProperty *>("strength", "Factor of each node's shift.", "", false);
    parameters.add<double>("shift made", "How far the nodes moved.", "", false,
                           grv::ParameterDirection::Out);
    addDependency("Planar Augmentation", "1.1");
  }

  std::string name() const override { return "Step Layout"; }
  std::string group() const override { return "Testing"; }
  std::string author() const override { return "The grevel tests"; }
  std::string date() const override { return "22/12/2026"; }
  std::string info() const override { return "For tests only"; }
  std::string release() const override { return "1.0"; }
  std::string grevelRelease() const override { return grv::GREVEL_RELEASE; }

  bool run() override {
    grv::LayoutProperty *initial = nullptr;
    grv::BooleanProperty *crossable = nullptr;
    grv::DoubleProperty *strength = nullptr;
    // The same values as the defaults declared in the constructor, for a run without a data set.
    double delta = 10;
    unsigned iterations = 5, pause = 0;
    bool fail = false;
    if (dataSet != nullptr) {
      dataSet->get("initial layout", initial);
      dataSet->get("delta", delta);
      dataSet->get("nb iterations", iterations);
      dataSet->get("pause", pause);
      dataSet->get("fail", fail);
      dataSet->get("crossable edges", crossable);
      dataSet->get("strength", strength);
    }
    // Checked before anything is written, so a requested failure leaves the result untouched.
    if (fail) {
      pluginProgress->setError("asked to fail");
      return false;
    }
    if (initial == nullptr) initial = graph->getProperty<grv::LayoutProperty>("viewLayout");
    // When the start layout is the result property itself, there is nothing to copy and the nodes
    // shift in place.
    if (initial != result) *result = *initial;
    pluginProgress->showComment("Step Layout: starting.");
    for (unsigned i = 0; i < iterations; ++i) {
      for (grv::node n : graph->nodes()) {
        grv::Coord c = result->getNodeValue(n);
        // Shifts add up: with delta 10, 5 iterations and no strength property, a node from x = 3
        // ends at 53; with a strength of 0.5 it ends at 28.
        c.x += static_cast<float>(delta * (strength ? strength->getNodeValue(n) : 1.0));
        result->setNodeValue(n, c);
      }
      pluginProgress->showComment("Step Layout: iteration " + std::to_string(i + 1) + " of " +
                                  std::to_string(iterations));
      if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      // Reported after the pause, so that a stop requested during the wait takes effect in this
      // same iteration.
      const grv::ProgressState state = pluginProgress->reportProgress(i + 1, iterations);
      // Cancel makes the run fail; any other state but Continue ends it as a success with the
      // shifts made so far.
      if (state != grv::ProgressState::Continue) return state != grv::ProgressState::Cancel;
    }
    if (crossable != nullptr)
      for (grv::edge e : graph->edges())
        if (crossable->getEdgeValue(e)) {
          const auto [s, t] = graph->ends(e);
          // The loop moved nodes but no bends, so the middle is taken from the final positions:
          // ends at (50, 0) and (60, 20) give the single bend (55, 10).
          result->setEdgeValue(e, {(result->getNodeValue(s) + result->getNodeValue(t)) / 2.f});
        }
    if (dataSet != nullptr) {
      dataSet->set<double>("PreprocTime", 0.25);
      dataSet->set<double>("MainCycleTime", 0.5);
      dataSet->set<double>("TotalTime", 0.75);
      // Only a loop that ran to its end gets here, so the requested count is also the count made.
      dataSet->set<unsigned int>("iterations made", iterations);
    }
    return true;
  }
};

} // namespace

GREVEL_PLUGIN(StepLayout)
