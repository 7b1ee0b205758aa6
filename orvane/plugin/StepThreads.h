#pragma once

#include <algorithm>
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
/// An iteration runs some fifty loops, one right after the other, with the caller's
/// serial work of up to a few hundred microseconds between some. Between loops a worker
/// spins for half a millisecond, so that the next loop finds it awake; then it sleeps until
/// a loop comes. While the other threads still run the last chunks of a loop it spins on
/// (up to a few milliseconds), as the next loop comes right after; the caller spins as long
/// for the end of its loop. Waking a sleeping thread takes longer than most of the loops
/// of a small drawing. Past its first tens of microseconds a spinning thread yields its
/// core between looks, so that on a busy machine it takes little from the threads at
/// work. A thread that has spun in vain sleeps on a condition variable, which every change
/// it waits for is announced to under its mutex, so that no wake-up is lost between its
/// last look and its sleep. Which thread runs which part of a loop is left to chance; the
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

  /// A chunk for a loop over `size` items of about the same cost whose calls do not
  /// depend on where the chunks start: about four for every thread, so that the threads
  /// end close together and one taken from its core for a while holds up little; but
  /// from 64 items, below which a chunk costs about as much to hand out as to run, to
  /// 1024. A fixed chunk of 1024 cut the 10,000 nodes of a drawing into ten: on fifteen
  /// threads, five waited for the others.
  std::size_t evenChunk(std::size_t size) const {
    const std::size_t pieces = 4 * std::size_t(count());
    return std::clamp<std::size_t>((size + pieces - 1) / pieces, 64, 1024);
  }

  /// Calls `body(first, last, thread)` for the consecutive ranges of `chunk` items (the
  /// last one shorter) that cover [0, size), on all threads, and returns when every call
  /// has returned. `thread`, below `count()`, tells which thread makes the call, so that
  /// each may use scratch space of its own. The first exception a call throws is thrown
  /// again here once the others are done. Not to be called from within a body.
  template <typename Body> void forChunks(std::size_t size, std::size_t chunk, Body &&body) {
    if (chunk == 0) chunk = 1;
    if (workers_.empty() || size <= chunk || size >= (std::size_t(1) << 31)) {
      for (std::size_t first = 0; first < size; first += chunk)
        body(first, first + chunk < size ? first + chunk : size, 0u);
      return;
    }
    run(
        size, chunk,
        [](void *b, std::size_t first, std::size_t last, unsigned thread) {
          (*static_cast<Body *>(b))(first, last, thread);
        },
        &body);
  }

private:
  using Call = void (*)(void *, std::size_t, std::size_t, unsigned);
  struct Loop {
    Call call = nullptr;
    void *body = nullptr;
    std::size_t size = 0, chunk = 1;
    std::uint32_t chunks = 0;
    // The loop's number, as the upper half of `ticket_` holds it.
    std::uint32_t number = 0;
  };
  void run(std::size_t size, std::size_t chunk, Call call, void *body);
  // Runs chunks of `loop` until none are left, and returns how many it ran; `loop`
  // becomes the loop they belong to where a later one took its place (see the source).
  std::uint32_t work(Loop &loop, unsigned thread);
  // Counts `ran` chunks of `loop` as finished, waking the caller with the last.
  void finish(const Loop &loop, std::uint32_t ran);
  void serve(unsigned thread);

  std::vector<std::thread> workers_;
  // The loop being run, written by the caller alone, under `sequence_`: odd while it is
  // being written, then twice the loop's number. A worker that reads it while the next
  // loop is being written sees the sequence move and reads again, so it never runs a
  // loop made of two.
  std::atomic<std::uint32_t> sequence_{0};
  struct {
    std::atomic<Call> call{nullptr};
    std::atomic<void *> body{nullptr};
    std::atomic<std::size_t> size{0}, chunk{1};
    std::atomic<std::uint32_t> chunks{0};
    // The loop's number in the upper half, its count of chunks in the lower.
    std::atomic<std::uint64_t> numbered{0};
  } loop_;
  std::atomic<bool> stop_{false};
  // Where the threads sleep once they have spun in vain: the workers for the sequence to
  // move, the caller for the last chunks of its loop.
  std::mutex sleepMutex_;
  std::condition_variable workersWake_, callerWakes_;
  // Announces a change of `sequence_` or `finished_` to the threads asleep on `wake`:
  // taking the mutex after the change means that a thread looking at it under the mutex
  // either saw the change or is already asleep and is woken.
  void announce(std::condition_variable &wake, bool all);
  std::mutex failureMutex_;
  std::exception_ptr failure_;
  // The loop's number and the first chunk not yet handed out, in one word, taken from by
  // adding one: a take moves the line between the cores once, where an exchange that
  // fails and tries again moves it as often as the threads race for it (the limit
  // passes hand out some six hundred chunks of a few microseconds each). A worker that
  // wakes late takes chunks only of the loop it was woken for, and none once they are
  // all taken, so the caller waits for the chunks alone, never for a worker still to be
  // scheduled. The count of chunks taken passes the loop's chunks by at most the
  // threads, so it stays within its half.
  alignas(64) std::atomic<std::uint64_t> ticket_{0};
  // The chunks of the present loop that have run; apart from the ticket, which the
  // threads take from while others report.
  alignas(64) std::atomic<std::uint32_t> finished_{0};
};

/// The threads a run takes for `requested` (0: one per core this process may run on).
unsigned threadCount(unsigned requested);
