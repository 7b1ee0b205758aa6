#include "Interrupt.h"

#include <csignal>

namespace grv::cli {

namespace {

// The only state a signal handler may touch safely. It is written by the handler and
// read by the process's one thread; nothing else keeps global state here.
volatile std::sig_atomic_t pressCount = 0;
// What SIGINT did before the watch: set by the watch before it catches the signal.
struct sigaction actionBefore {};

extern "C" void onInterrupt(int) {
  if (pressCount < 1000) pressCount = pressCount + 1;
  // From the second press on the action from before the watch is back (the system's, or one
  // that removes temporary files first): a run that no longer looks at the count can still be
  // ended by pressing again.
  if (pressCount >= 2) sigaction(SIGINT, &actionBefore, nullptr);
}

} // namespace

InterruptWatch::InterruptWatch() {
  pressCount = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Restart interrupted reads and writes: the signal must not make file I/O fail.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, nullptr, &previous_);
  actionBefore = previous_;
  sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previous_, nullptr); }

int InterruptWatch::presses() const { return pressCount; }

} // namespace grv::cli
