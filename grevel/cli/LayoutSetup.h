#pragma once

#include "Parameters.h"

#include <grevel/runsetup/OrvaneSetup.h>

#include <optional>
#include <string>
#include <vector>

namespace grv::cli {

/// What the command settles before running `algorithm` on `graph` with the data set
/// `parameters`, built from the assignments `given`. For Orvane: the checks, the
/// strength defaults and the choice of delta of `setup::prepareOrvaneRun`; nothing for
/// other algorithms. Throws `setup::SetupError`.
std::optional<setup::OrvaneRunSetup> setUpRun(const std::string &algorithm, Graph &graph,
                                              DataSet &parameters,
                                              const std::vector<ParameterAssignment> &given);

/// What the summary line adds after the timings: the delta used and how it was chosen,
/// the scale factor (median edge length after / before) and the elements whose strength
/// defaulted to 1. Starts with "; " when not empty.
std::string summaryNotes(const std::optional<setup::OrvaneRunSetup> &setup,
                         std::optional<double> scale);

/// The caption of the result in a side-by-side picture: the algorithm, the delta used and
/// the scale factor.
std::string resultCaption(const std::string &algorithm,
                          const std::optional<setup::OrvaneRunSetup> &setup,
                          std::optional<double> scale);

} // namespace grv::cli
