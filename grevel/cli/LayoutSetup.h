#pragma once

#include "Parameters.h"

#include <grevel/Plugin.h>
#include <grevel/PluginProgress.h>
#include <grevel/io/GraphFile.h>
#include <grevel/runsetup/OrvaneSetup.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace grv::cli {

/// What the command settles before running `algorithm` on `graph` with the data set
/// `parameters`, built from the assignments `given`. For Orvane: the checks, the
/// strength defaults and the choice of delta of `setup::prepareOrvaneRun`; for "Bend
/// Reduction", that "gamma" is 0 or more; nothing for other algorithms. `missingStrengths` lists
/// the elements the strength attribute has no value for, where the graph was not read from a file.
/// Trial runs use `threads` threads (0: one per core), tell `reports` how they go, and end,
/// with no further trial, once its `goOn` answers false. Throws `setup::SetupError`.
std::optional<setup::OrvaneRunSetup>
setUpRun(const std::string &algorithm, Graph &graph, DataSet &parameters,
         const std::vector<ParameterAssignment> &given,
         const std::optional<io::MissingValues> &missingStrengths = std::nullopt,
         unsigned threads = 0, const setup::TrialReports &reports = {});

/// How running a layout algorithm ended: whether it succeeded, and why not when it did not.
struct RunOutcome {
  bool ok = false;
  std::string error;
};

/// Makes the layout algorithm `name` on `context` and runs it. Exceptions from the plug-in
/// are failures of the run, not of the caller; `progress` gives the message of a run that
/// failed without one.
RunOutcome runAlgorithm(const std::string &name, PluginContext &context,
                        const PluginProgress &progress);

/// The bends of the bendable edges before and after "Bend Reduction".
struct BendCounts {
  std::size_t edges = 0;
  std::size_t before = 0;
  std::size_t after = 0;
  /// Whether the edges are a run's bendable edges, not those "Bend Reduction" was given.
  bool bendable = true;
};

/// The bends of the edges `selected` marks (every edge without a selection) in `before`
/// and in `after`.
BendCounts countBends(const Graph &graph, const LayoutProperty &before, const LayoutProperty &after,
                      const BooleanProperty *selected);

/// What "Bend Reduction" run on its own did: the bends of the edges of its "edges"
/// parameter (every edge without one) before and after. None for another algorithm.
std::optional<BendCounts> bendReductionCounts(const std::string &algorithm, const Graph &graph,
                                              const LayoutProperty &before,
                                              const LayoutProperty &after,
                                              const DataSet &parameters);

/// Removes the bends that are not needed from the bendable edges of a run (the data set's
/// "bendable edges") in `result`, with the host algorithm "Bend Reduction", keeping the
/// run's "gamma" from every node and the run's "size". None when the run has no bendable
/// edges. Throws `std::runtime_error` with the algorithm's message when it fails.
std::optional<BendCounts> reduceBends(Graph &graph, LayoutProperty &result,
                                      const DataSet &parameters);

/// What the summary line adds after the timings: the delta used and how it was chosen,
/// the scale factor (median edge length after / before) and the elements whose strength
/// defaulted to 1. Starts with "; " when not empty.
std::string summaryNotes(const std::optional<setup::OrvaneRunSetup> &setup,
                         std::optional<double> scale, const std::optional<BendCounts> &bends);

/// The caption of the result in a side-by-side picture: the algorithm, the delta used and
/// the scale factor.
std::string resultCaption(const std::string &algorithm,
                          const std::optional<setup::OrvaneRunSetup> &setup,
                          std::optional<double> scale);

} // namespace grv::cli
