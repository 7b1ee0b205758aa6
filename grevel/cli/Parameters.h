#pragma once

#include <grevel/DataSet.h>
#include <grevel/Graph.h>
#include <grevel/Plugin.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace grv::cli {

/// A parameter given on the command line that the algorithm cannot take; the message
/// says why and lists what would be accepted.
struct ParameterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One "NAME=VALUE" of the command line.
struct ParameterAssignment {
  std::string name;
  std::string value;
};

/// Splits "NAME=VALUE" at its first '='. Throws `ParameterError` when there is none or
/// the name is empty.
ParameterAssignment splitAssignment(const std::string &text);

/// The parameter values of one run, with the properties made for it.
///
/// A property parameter refers to a property of the graph; where the graph's attribute
/// has to be converted (an integer attribute given for a double property), the
/// converted copy is owned here, so the set must outlive the run.
class RunParameters {
public:
  RunParameters() = default;
  RunParameters(RunParameters &&) noexcept = default;
  RunParameters &operator=(RunParameters &&) noexcept = default;

  DataSet &dataSet() { return dataSet_; }
  const DataSet &dataSet() const { return dataSet_; }
  /// Keeps `property` alive as long as the set.
  PropertyInterface *own(std::unique_ptr<PropertyInterface> property);

private:
  DataSet dataSet_;
  std::vector<std::unique_ptr<PropertyInterface>> owned_;
};

/// Builds the data set for running `algorithm`, whose parameters are `declared`, on
/// `graph`. Every parameter that is read by the algorithm and not given gets its declared
/// default when that default can be read; each given one is checked against its
/// declaration:
/// - numbers must parse whole and be finite and in range;
/// - booleans are true or false in any case, or 1 or 0;
/// - a property parameter names a property of the graph of the matching type (a double
///   property may also be given an integer one, which is converted).
/// Throws `ParameterError`, listing the valid names, for an unknown parameter, a value
/// that does not fit, a parameter given twice or one that the algorithm only writes.
RunParameters buildParameters(const std::string &algorithm,
                              const std::vector<ParameterDescription> &declared,
                              const std::vector<ParameterAssignment> &given, Graph &graph);

} // namespace grv::cli
