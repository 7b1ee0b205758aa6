#include "LayoutSetup.h"

#include <algorithm>
#include <cstdio>

namespace grv::cli {

namespace {

bool isGiven(const std::vector<ParameterAssignment> &given, const std::string &name) {
  return std::any_of(given.begin(), given.end(),
                     [&](const ParameterAssignment &a) { return a.name == name; });
}

// Three significant digits are what a reader compares; more only looks precise.
std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string scaleText(std::optional<double> scale) {
  return scale ? "scale ×" + shortNumber(*scale) : "scale -";
}

std::string plural(std::size_t count, const char *one, const char *many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::optional<setup::OrvaneRunSetup> setUpRun(const std::string &algorithm, Graph &graph,
                                              DataSet &parameters,
                                              const std::vector<ParameterAssignment> &given) {
  if (algorithm != "Orvane") return std::nullopt;
  return setup::prepareOrvaneRun(graph, parameters, isGiven(given, "delta"),
                                 isGiven(given, "gamma"));
}

std::string summaryNotes(const std::optional<setup::OrvaneRunSetup> &setup,
                         std::optional<double> scale) {
  std::string notes = "; ";
  if (setup) {
    notes += "delta " + shortNumber(setup->delta);
    if (setup->deltaChosen)
      notes += " (chosen from the drawing in " + plural(setup->trials, "trial", "trials") + ")";
    notes += ", gamma " + shortNumber(setup->gamma);
    notes += ", ";
  }
  notes += scaleText(scale);
  if (setup && (setup->defaultedNodes > 0 || setup->defaultedEdges > 0))
    notes += "; strength 1 for " + plural(setup->defaultedNodes, "node", "nodes") + " and " +
             plural(setup->defaultedEdges, "edge", "edges") + " without a value";
  return notes;
}

std::string resultCaption(const std::string &algorithm,
                          const std::optional<setup::OrvaneRunSetup> &setup,
                          std::optional<double> scale) {
  std::string caption = algorithm;
  if (setup) caption += ", delta " + shortNumber(setup->delta);
  return caption + ", " + scaleText(scale);
}

} // namespace grv::cli
