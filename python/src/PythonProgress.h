#pragma once

#include <grevel/PluginProgress.h>

#include <pybind11/pybind11.h>

#include <optional>

namespace grv::python {

/// The progress reporter of a run started from Python, whose algorithm runs without the
/// GIL. At each report it takes the GIL, lets Python handle the signals that arrived, and
/// calls the caller's `callback(step, maxStep, comment)` when there is one.
///
/// A `KeyboardInterrupt` (Ctrl-C, or raised by the callback) asks the algorithm to stop the
/// first time and to cancel the second. Any other exception of the callback cancels the run
/// and is kept for `rethrow`.
class PythonProgress final : public SimplePluginProgress {
public:
  /// `callback` may be None.
  explicit PythonProgress(pybind11::object callback);
  ~PythonProgress() override;
  PythonProgress(const PythonProgress &) = delete;
  PythonProgress &operator=(const PythonProgress &) = delete;

  /// Lets Python handle pending signals now, as a report would. Needs the GIL.
  void followSignals();
  /// The number of KeyboardInterrupts met so far.
  int interrupts() const { return interrupts_; }
  /// Raises the exception the callback raised, if any. Needs the GIL.
  void rethrow();

protected:
  void progressChanged(unsigned step, unsigned maxStep) override;

private:
  // Counts a KeyboardInterrupt or keeps another exception; the Python error is cleared.
  void absorb(pybind11::error_already_set &error);

  pybind11::object callback_;
  int interrupts_ = 0;
  std::optional<pybind11::error_already_set> failure_;
};

} // namespace grv::python
