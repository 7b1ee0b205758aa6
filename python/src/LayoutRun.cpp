#include "LayoutRun.h"

#include <LayoutSetup.h>

#include <grevel/io/GraphFile.h>

#include <chrono>
#include <memory>

namespace grv::python {

namespace {

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

std::optional<double> reported(const DataSet &data, const std::string &key) {
  double value = 0;
  if (!data.get<double>(key, value)) return std::nullopt;
  return value;
}

} // namespace

const PluginInfo &findLayoutAlgorithm(const std::string &name) {
  const PluginLister &lister = PluginLister::instance();
  const PluginInfo *info = lister.pluginInfo(name);
  if (info == nullptr) {
    std::string names;
    for (const PluginInfo *p : lister.availablePlugins())
      if (p->category == LAYOUT_ALGORITHM_CATEGORY)
        names += (names.empty() ? "" : ", ") + quoted(p->name);
    const bool failed = !lister.loadErrors().empty();
    throw RequestError(
        "no layout algorithm named " + quoted(name) + "; the layout algorithms are " +
        (names.empty() ? "none" : names) +
        (failed ? " (grevel.plugins() tells why some plug-ins were not loaded)" : ""));
  }
  if (info->category != LAYOUT_ALGORITHM_CATEGORY)
    throw RequestError(quoted(name) + " is not a layout algorithm (its category is " +
                       info->category + ")");
  return *info;
}

cli::RunParameters checkParameters(const PluginInfo &algorithm,
                                   const std::vector<cli::ParameterAssignment> &given,
                                   HostGraph &graph, unsigned threads,
                                   const setup::TrialReports &trials) {
  try {
    cli::RunParameters run =
        cli::buildParameters(algorithm.name, algorithm.parameters, given, graph.graph());
    // The same checks, strengths and choice of delta as the command's; the completed
    // strengths live as long as the parameters that refer to them.
    // A graph built in memory has no file to tell which elements lack a strength; the
    // columns it was built from do.
    std::optional<io::MissingValues> missing;
    DoubleProperty *strength = nullptr;
    if (run.dataSet().get<DoubleProperty *>("strength", strength) && strength != nullptr)
      missing = graph.missingValues(strength->getName());
    std::optional<setup::OrvaneRunSetup> settled =
        cli::setUpRun(algorithm.name, graph.graph(), run.dataSet(), given, missing, threads, trials);
    if (settled && settled->strength) run.own(std::move(settled->strength));
    return run;
  } catch (const cli::ParameterError &e) {
    throw RequestError(e.what());
  } catch (const setup::SetupError &e) {
    throw RequestError(e.what());
  }
}

LayoutOutcome runLayout(const PluginInfo &algorithm, HostGraph &graph,
                        cli::RunParameters &parameters, SimplePluginProgress &progress,
                        bool keepBends, unsigned threads) {
  LayoutOutcome outcome;
  LayoutProperty &drawing = graph.layout();
  // The algorithm writes into a copy, so that nothing of a failed run reaches the graph.
  LayoutProperty result(&graph.graph());
  result = drawing;
  PluginContext context{&graph.graph(), &parameters.dataSet(), &progress, &result, threads};
  const auto start = std::chrono::steady_clock::now();
  const cli::RunOutcome run = cli::runAlgorithm(algorithm.name, context, progress);
  outcome.ok = run.ok;
  outcome.error = run.error;
  outcome.wallTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.state = progress.progressState();
  outcome.iterations = progress.step();
  const DataSet &data = parameters.dataSet();
  outcome.delta = reported(data, "delta");
  outcome.gamma = reported(data, "gamma");
  outcome.preprocTime = reported(data, "PreprocTime");
  outcome.mainCycleTime = reported(data, "MainCycleTime");
  outcome.totalTime = reported(data, "TotalTime");
  if (outcome.ok) {
    // The needless bends of the bendable edges go, as the command removes them by default.
    if (!keepBends) {
      try {
        cli::reduceBends(graph.graph(), result, parameters.dataSet());
      } catch (const std::exception &e) {
        outcome.ok = false;
        outcome.error = e.what();
        return outcome;
      }
    }
    outcome.scale = setup::scaleFactor(graph.graph(), drawing, result);
    drawing = result;
  }
  return outcome;
}

} // namespace grv::python
