#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

/// The threads one run spreads the loops of its force and limit steps over: the calling
/// thread and `count() - 1` workers, started with the object and stopped with it.
///
/// Workers wait on a condition variable between loops, never spinning: the machine a
/// layout runs on is often busy with other work, and a thread that spins while it waits
/// takes a core from it. Which thread runs which part of a loop is left to chance; the
/// callers make their results independent of it.
class StepThreads {
public:
  /// Starts `count - 1` workers (none for a count of 0 or 1).
  explicit StepThreads(unsigned count);
  ~StepThreads();
  StepThreads(const StepThreads &) = delete;
  StepThreads &operator=(const StepThreads &) = delete;

  /// The threads a loop runs on, the caller's included.
  unsigned count() const { return static_cast<unsigned>(workers_.size()) + 1; }

  /// Calls `body(first, last, thread)` for the consecutive ranges of `chunk` items (the
  /// last one shorter) that cover [0, size), on all threads, and returns when every call
  /// has returned. `thread`, below `count()`, tells which thread makes the call, so that
  /// each may use scratch space of its own. The first exception a call throws is thrown
  /// again here once the others are done.
  template <typename Body> void forChunks(std::size_t size, std::size_t chunk, Body &&body) {
    if (chunk == 0) chunk = 1;
    if (workers_.empty() || size <= chunk) {
      for (std::size_t first = 0; first < size; first += chunk)
        body(first, first + chunk < size ? first + chunk : size, 0u);
      return;
    }
    run(size, chunk, [](void *b, std::size_t first, std::size_t last, unsigned thread) {
      (*static_cast<Body *>(b))(first, last, thread);
    }, &body);
  }

private:
  using Call = void (*)(void *, std::size_t, std::size_t, unsigned);
  void run(std::size_t size, std::size_t chunk, Call call, void *body);
  void work(unsigned thread);
  void serve(unsigned thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  // The loop being run, replaced under the mutex.
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  unsigned busy_ = 0;
  Call call_ = nullptr;
  void *body_ = nullptr;
  std::size_t size_ = 0, chunk_ = 1;
  // The first item not yet handed out.
  std::atomic<std::size_t> next_{0};
  std::exception_ptr failure_;
};

/// The threads a run takes for `requested` (0: one per core this process may run on).
unsigned threadCount(unsigned requested);
