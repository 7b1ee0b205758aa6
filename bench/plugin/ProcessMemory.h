#pragma once

#include <fstream>
#include <string>

// The process's memory as Linux reports it, for the benchmarks' peak figures.
namespace processmemory {

// Linux keeps the peak resident size in /proc/self/status; writing 5 to clear_refs
// restarts it at the present size.
inline void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when it is missing.
inline double statusKiB(const std::string &wanted) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == wanted) {
      double kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

} // namespace processmemory
