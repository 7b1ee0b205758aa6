#include "Interrupt.h"

#include <csignal>

namespace grv::cli {

namespace {

// The only state a signal handler may touch safely. It is written by the handler and
// read by the process's one thread; nothing else keeps global state here.
volatile std::sig_atomic_t pressCount = 0;

extern "C" void onInterrupt(int) {
  if (pressCount < 1000) pressCount = pressCount + 1;
  // From the second press on the default action is back: a run that no longer looks at
  // the count can still be ended by pressing again.
  if (pressCount >= 2) std::signal(SIGINT, SIG_DFL);
}

} // namespace

InterruptWatch::InterruptWatch() {
  pressCount = 0;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // Restart interrupted reads and writes: the signal must not make file I/O fail.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &previous_, nullptr); }

int InterruptWatch::presses() const { return pressCount; }

} // namespace grv::cli
