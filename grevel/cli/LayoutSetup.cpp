/*
 * Prepares a layout run, runs the plug-in and words what came of it for the reader. setUpRun works
 * on the data set before the run and may hand back a setup; summaryNotes and resultCaption read
 * such a setup afterwards, so it has to be kept until the text is made. Bends are counted by
 * countBends, reached through reduceBends, which runs "Bend Reduction" itself, or through
 * bendReductionCounts, which only compares two layouts it is handed. The two runners report
 * failure differently: runAlgorithm returns it in a RunOutcome, reduceBends throws.
 */
#include "LayoutSetup.h"

#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace grv::cli {

namespace {

// Looks at the assignments rather than the data set because buildParameters also fills in declared
// defaults, after which a given value and a default look the same there.
bool isGiven(const std::vector<ParameterAssignment> &given, const std::string &name) {
  return std::any_of(given.begin(), given.end(),
                     [&](const ParameterAssignment &a) { return a.name == name; });
}

// Three significant digits are what a reader compares; more only looks precise.
std::string shortNumber(double value) {
  // For example, 0.12345 becomes 0.123 and 1234.5 becomes 1.23e+03, as %g turns to an exponent
  // when three digits cannot reach the decimal point.
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The shortest text that reads back as `value` exactly.
std::string exactNumber(double value) {
  char text[32];
  // to_chars writes no terminating null, so the string is built from the two pointers. A value of
  // 0.1 gives 0.1, with no trailing digits.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : shortNumber(value);
}

std::string scaleText(std::optional<double> scale) {
  return scale ? "scale ×" + shortNumber(*scale) : "scale -";
}

std::string plural(std::size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::optional<setup::OrvaneRunSetup>
setUpRun(const std::string &algorithm, Graph &graph, DataSet &parameters,
         const std::vector<ParameterAssignment> &given,
         const std::optional<io::MissingValues> &missingStrengths, unsigned threads,
         const setup::TrialReports &reports) {
  if (algorithm == "Bend Reduction") {
    double gamma = 0;
    // The negated comparison also refuses NaN, for which gamma >= 0 is false.
    if (parameters.get<double>("gamma", gamma) && !(gamma >= 0))
      throw setup::SetupError("parameter \"gamma\", the distance a straightened edge keeps from "
                              "the nodes, must be 0 or more");
  }
  if (algorithm != "Orvane") return std::nullopt;
  std::optional<std::vector<node>> nodes;
  std::optional<std::vector<edge>> edges;
  // Without missingStrengths both optionals stay unset, which is distinct from two empty lists
  // saying that no element lacks a value.
  if (missingStrengths) nodes = missingStrengths->nodes, edges = missingStrengths->edges;
  return setup::prepareOrvaneRun(graph, parameters, isGiven(given, "delta"),
                                 isGiven(given, "gamma"), nodes, edges, threads, reports);
}

// Edges without bends count too: one edge going from 3 bends to 1 and another that has none give
// edges 2, before 3, after 1.
BendCounts countBends(const Graph &graph, const LayoutProperty &before, const LayoutProperty &after,
                      const BooleanProperty *selected) {
  BendCounts counts;
  for (edge e : graph.edges()) {
    if (selected != nullptr && !selected->getEdgeValue(e)) continue;
    ++counts.edges;
    counts.before += before.getEdgeValue(e).size();
    counts.after += after.getEdgeValue(e).size();
  }
  return counts;
}

std::optional<BendCounts> bendReductionCounts(const std::string &algorithm, const Graph &graph,
                                              const LayoutProperty &before,
                                              const LayoutProperty &after,
                                              const DataSet &parameters) {
  if (algorithm != "Bend Reduction") return std::nullopt;
  // Stays null when the data set has no such entry, and countBends then takes every edge, so the
  // result of get need not be tested.
  BooleanProperty *selected = nullptr;
  parameters.get<BooleanProperty *>("edges", selected);
  BendCounts counts = countBends(graph, before, after, selected);
  // Makes summaryNotes write "edges" instead of "bendable edges".
  counts.bendable = false;
  return counts;
}

std::optional<BendCounts> reduceBends(Graph &graph, LayoutProperty &result,
                                      const DataSet &parameters) {
  BooleanProperty *bendable = nullptr;
  if (!parameters.get<BooleanProperty *>("bendable edges", bendable) || bendable == nullptr)
    return std::nullopt;
  LayoutProperty before(&graph);
  // The copy must be taken before the run, which overwrites result; the count at the end needs
  // both states.
  before = result;
  DataSet reduction;
  // result serves as the starting layout here and, through the context below, as the place for the
  // output.
  reduction.set<LayoutProperty *>("layout", &result);
  SizeProperty *sizes = nullptr;
  if (parameters.get<SizeProperty *>("size", sizes) && sizes != nullptr)
    reduction.set<SizeProperty *>("size", sizes);
  reduction.set<BooleanProperty *>("edges", bendable);
  double gamma = 0;
  parameters.get<double>("gamma", gamma);
  // A negative gamma such as -5 is raised to 0, the least value setUpRun lets through for "Bend
  // Reduction"; a run without gamma also gets 0.
  reduction.set<double>("gamma", std::max(0.0, gamma));
  // progress, context and reduction are declared before plugin, so they are destroyed after it and
  // outlast any pointer the plug-in keeps to them.
  SimplePluginProgress progress;
  PluginContext context{&graph, &reduction, &progress, &result};
  std::unique_ptr<Plugin> plugin =
      PluginLister::instance().createPlugin("Bend Reduction", &context);
  auto *algorithm = dynamic_cast<LayoutAlgorithm *>(plugin.get());
  if (algorithm == nullptr || !algorithm->run())
    throw std::runtime_error("Bend Reduction failed: " + progress.getError());
  return countBends(graph, before, result, bendable);
}

// outcome.ok becomes true only when run returns true. Callers must go by ok and not by an empty
// error, since check is handed the error string and nothing clears it after a check that passes.
RunOutcome runAlgorithm(const std::string &name, PluginContext &context,
                        const PluginProgress &progress) {
  RunOutcome outcome;
  try {
    // Creation sits inside the try block, so an exception from making the plug-in also becomes a
    // failed outcome.
    std::unique_ptr<Plugin> plugin = PluginLister::instance().createPlugin(name, &context);
    auto *algorithm = dynamic_cast<LayoutAlgorithm *>(plugin.get());
    if (algorithm == nullptr) {
      outcome.error = "the plug-in made no layout algorithm";
    } else if (algorithm->check(outcome.error)) {
      outcome.ok = algorithm->run();
      // A message already in outcome.error wins; progress is asked only when there is none.
      if (!outcome.ok && outcome.error.empty()) outcome.error = progress.getError();
    } else if (outcome.error.empty()) {
      outcome.error = "it cannot run on this graph";
    }
  } catch (const std::exception &e) {
    outcome.ok = false;
    outcome.error = e.what();
  } catch (...) {
    outcome.ok = false;
    outcome.error = "it threw something that is not an exception";
  }
  return outcome;
}

std::string summaryNotes(const std::optional<setup::OrvaneRunSetup> &setup,
                         std::optional<double> scale, const std::optional<BendCounts> &bends) {
  std::string notes = "; ";
  if (setup) {
    notes += "delta " + shortNumber(setup->delta);
    if (setup->deltaChosen)
      notes += setup->trials == 0
                   ? std::string(" (chosen from the drawing)")
                   : " (chosen from the drawing in " + plural(setup->trials, "trial", "trials") +
                         ", " + plural(setup->trialIterationsMade, "iteration", "iterations") + ")";
    notes += ", gamma " + shortNumber(setup->gamma);
    // The trials take a good part of the wait on large drawings; these values, read back
    // exactly, give the same run without them.
    if (setup->deltaChosen && setup->trials > 0)
      notes += " (-p delta=" + exactNumber(setup->delta) +
               (setup->gammaChosen ? " -p gamma=" + exactNumber(setup->gamma) : "") +
               " repeats this run without the trials)";
    notes += ", ";
  }
  notes += scaleText(scale);
  // A count over no edges is left out. Two bendable edges going from 7 bends to 3 give "; bends of
  // the 2 bendable edges 7 → 3".
  if (bends && bends->edges > 0)
    notes += "; bends of the " +
             (bends->bendable ? plural(bends->edges, "bendable edge", "bendable edges")
                              : plural(bends->edges, "edge", "edges")) +
             " " + std::to_string(bends->before) + " → " + std::to_string(bends->after);
  if (setup && setup->restLengthSpread > setup::largeRestLengthSpread)
    notes += "; the strengths make edge rest lengths differ " +
             shortNumber(setup->restLengthSpread) +
             "-fold (ninth decile / first), more than a drawing can give: expect spikes";
  // Both counts appear as soon as one is above 0, so the text can say "3 nodes and 0 edges".
  if (setup && (setup->defaultedNodes > 0 || setup->defaultedEdges > 0))
    notes += "; strength 1 for " + plural(setup->defaultedNodes, "node", "nodes") + " and " +
             plural(setup->defaultedEdges, "edge", "edges") + " without a value";
  return notes;
}

// Gives, for instance, "Orvane, delta 12.5, scale ×1.2"; without a setup the delta part drops out,
// and without a scale the caption ends in "scale -".
std::string resultCaption(const std::string &algorithm,
                          const std::optional<setup::OrvaneRunSetup> &setup,
                          std::optional<double> scale) {
  std::string caption = algorithm;
  if (setup) caption += ", delta " + shortNumber(setup->delta);
  return caption + ", " + scaleText(scale);
}

} // namespace grv::cli
