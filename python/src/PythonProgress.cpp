#include "PythonProgress.h"

namespace py = pybind11;

namespace grv::python {

PythonProgress::PythonProgress(py::object callback) : callback_(std::move(callback)) {}

// The Python objects held are released under the GIL, wherever the reporter is destroyed.
PythonProgress::~PythonProgress() {
  py::gil_scoped_acquire gil;
  failure_.reset();
  callback_ = py::object();
}

void PythonProgress::absorb(py::error_already_set &error) {
  if (error.matches(PyExc_KeyboardInterrupt)) {
    ++interrupts_;
    state_ = interrupts_ >= 2 ? ProgressState::Cancel : ProgressState::Stop;
  } else {
    if (!failure_) failure_.emplace(std::move(error));
    state_ = ProgressState::Cancel;
  }
}

void PythonProgress::followSignals() {
  if (PyErr_CheckSignals() != 0) {
    py::error_already_set error;
    absorb(error);
  }
}

void PythonProgress::progressChanged(unsigned step, unsigned maxStep) {
  py::gil_scoped_acquire gil;
  followSignals();
  if (callback_.is_none() || failure_ || state_ == ProgressState::Cancel) return;
  try {
    // A comment that is not valid UTF-8 must not fail the run.
    const std::string &text = comment();
    py::object line = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    callback_(step, maxStep, line);
  } catch (py::error_already_set &error) {
    absorb(error);
  }
}

void PythonProgress::rethrow() {
  if (!failure_) return;
  py::error_already_set error = std::move(*failure_);
  failure_.reset();
  throw error;
}

} // namespace grv::python
