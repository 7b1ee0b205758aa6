#pragma once

#include <signal.h>

namespace grv::cli {

/// Catches Ctrl-C (SIGINT) while it lives and counts the presses, so that a running
/// algorithm can be stopped on the first one and cancelled on the second.
///
/// The signal handler only bumps the count (and, after the second press, gives the
/// signal back to the system, so that a third press ends a process whose algorithm no
/// longer reports). Everything else reads the count at its own pace: the progress
/// reporter, and the command before it writes anything.
class InterruptWatch {
public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch &) = delete;
  InterruptWatch &operator=(const InterruptWatch &) = delete;

  /// The number of Ctrl-C presses since the watch began.
  int presses() const;
  bool stopRequested() const { return presses() >= 1; }
  bool cancelRequested() const { return presses() >= 2; }

private:
  struct sigaction previous_ {};
};

} // namespace grv::cli
