#pragma once

#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>

#include <functional>
#include <string>
#include <vector>

namespace orvane_test {

/// Loads the plug-ins of the host's plug-in path once per test program, as the host does
/// at start-up, and tells whether "Orvane" is then available.
inline bool orvaneLoaded() {
  static const bool loaded = [] {
    grv::PluginLister::instance().loadPlugins();
    return grv::PluginLister::instance().pluginExists("Orvane");
  }();
  return loaded;
}

/// The reasons the host gave for every library or plug-in it did not offer.
inline std::string loadErrors() {
  std::string text;
  for (const auto &e : grv::PluginLister::instance().loadErrors())
    text += e.library + " [" + e.plugin + "]: " + e.reason + "\n";
  return text;
}

/// A progress reporter that records every step and comment, and answers `answer` from
/// the first report of `stopStep` on. `onReport` runs at each report, before the answer.
class ScriptedProgress : public grv::SimplePluginProgress {
public:
  std::vector<unsigned> steps;
  std::vector<unsigned> maxSteps;
  std::vector<std::string> comments;
  unsigned stopStep = ~0u;
  grv::ProgressState answer = grv::ProgressState::Continue;
  std::function<void(unsigned)> onReport;

protected:
  void progressChanged(unsigned step, unsigned maxStep) override {
    steps.push_back(step);
    maxSteps.push_back(maxStep);
    if (onReport) onReport(step);
    if (step == stopStep) state_ = answer;
  }
  void commentChanged(const std::string &text) override { comments.push_back(text); }
};

/// Runs "Orvane" by name into `result`, as the command-line host does.
inline bool runOrvane(grv::Graph &graph, grv::LayoutProperty &result, grv::DataSet *dataSet,
                      grv::PluginProgress *progress, std::string &error) {
  return graph.applyPropertyAlgorithm("Orvane", &result, error, dataSet, progress);
}

} // namespace orvane_test
