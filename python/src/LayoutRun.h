#pragma once

#include "HostGraph.h"

#include <Parameters.h>

#include <grevel/PluginLister.h>
#include <grevel/PluginProgress.h>
#include <grevel/runsetup/OrvaneSetup.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace grv::python {

/// A request that names no layout algorithm of the host, or a parameter the algorithm
/// cannot take; the message says what would be accepted.
struct RequestError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

/// The registered layout algorithm `name`. Throws `RequestError` naming the layout
/// algorithms there are.
const PluginInfo &findLayoutAlgorithm(const std::string &name);

/// The parameter values for running `algorithm` on `graph`, checked against the
/// declaration as the command checks those of its command line; trial runs that choose
/// delta use `threads` threads (0: one per core) and report to `trials` (which may end
/// them) as the command's do. Throws `RequestError`.
cli::RunParameters checkParameters(const PluginInfo &algorithm,
                                   const std::vector<cli::ParameterAssignment> &given,
                                   HostGraph &graph, unsigned threads = 0,
                                   const setup::TrialReports &trials = {});

/// How a run ended, and what it reports.
struct LayoutOutcome {
  bool ok = false;
  /// Why the run failed, when it did.
  std::string error;
  /// The algorithm's progress state when it returned.
  ProgressState state = ProgressState::Continue;
  /// The last step the algorithm reported.
  unsigned iterations = 0;
  /// The "delta" and "gamma" the run used, when the algorithm has them.
  std::optional<double> delta, gamma;
  /// The median edge length after the run over the one before, as the command's summary
  /// gives it; none without edges of some length.
  std::optional<double> scale;
  /// The algorithm's processor times, when it reports them.
  std::optional<double> preprocTime, mainCycleTime, totalTime;
  double wallTime = 0;
};

/// Runs `algorithm` on `graph` with `parameters`, as the command does: into a copy of the
/// drawing, which replaces "viewLayout" when the run succeeds or is stopped, after the
/// bends that the bendable edges do not need are removed (unless `keepBends`). Exceptions
/// of the plug-in are failures of the run. The run may use `threads` threads (0: one per
/// core). Does not touch Python: it may run without the GIL.
LayoutOutcome runLayout(const PluginInfo &algorithm, HostGraph &graph,
                        cli::RunParameters &parameters, SimplePluginProgress &progress,
                        bool keepBends = false, unsigned threads = 0);

} // namespace grv::python
