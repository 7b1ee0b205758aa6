#pragma once

#include <string>

namespace grv {

/// What the user wants of a running algorithm.
enum class ProgressState { Continue, Cancel, Stop };

/// The channel through which a running algorithm reports progress and comments, and
/// learns whether the user wants it to stop (keep the result so far) or cancel.
class PluginProgress {
public:
  virtual ~PluginProgress() = default;

  /// Reports that `step` of `maxStep` steps are done; returns the present state.
  virtual ProgressState reportProgress(unsigned step, unsigned maxStep) = 0;
  /// Shows a one-line comment on the run.
  virtual void showComment(const std::string &text) = 0;
  /// The present state, as the last report returned it or as set since.
  virtual ProgressState progressState() const = 0;
  virtual void cancel() = 0;
  virtual void stop() = 0;
  /// An error message that an algorithm leaves for its caller.
  virtual void setError(const std::string &message) = 0;
  virtual std::string getError() const = 0;
};

/// A `PluginProgress` that only records: the state, the last step and comment, the
/// error. Subclasses override the hooks to show them.
class SimplePluginProgress : public PluginProgress {
public:
  ProgressState reportProgress(unsigned step, unsigned maxStep) override {
    step_ = step;
    maxStep_ = maxStep;
    progressChanged(step, maxStep);
    return state_;
  }
  void showComment(const std::string &text) override {
    comment_ = text;
    commentChanged(text);
  }
  ProgressState progressState() const override { return state_; }
  void cancel() override { state_ = ProgressState::Cancel; }
  void stop() override { state_ = ProgressState::Stop; }
  void setError(const std::string &message) override { error_ = message; }
  std::string getError() const override { return error_; }

  unsigned step() const { return step_; }
  unsigned maxStep() const { return maxStep_; }
  const std::string &comment() const { return comment_; }

protected:
  /// Called by every `reportProgress`, before the state is returned.
  virtual void progressChanged(unsigned /*step*/, unsigned /*maxStep*/) {}
  /// Called by every `showComment`.
  virtual void commentChanged(const std::string & /*text*/) {}

  ProgressState state_ = ProgressState::Continue;

private:
  unsigned step_ = 0;
  unsigned maxStep_ = 0;
  std::string comment_;
  std::string error_;
};

} // namespace grv
