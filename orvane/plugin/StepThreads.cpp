#include "StepThreads.h"

#include <algorithm>
#include <chrono>

#include <sched.h>

namespace {

// How long a thread spins for the next loop, or for the last chunks of its own, before it
// sleeps: longer than the caller's serial work between the loops of an iteration (a few
// hundred microseconds at most), short against a step.
constexpr std::chrono::microseconds spinTime(500);
// How long a thread spins before it gives up its core between looks: for the few
// microseconds that most loops are apart it only spins; beyond, on a machine with more
// runnable threads than cores, the threads still at work (ours or others') get the core.
constexpr std::chrono::microseconds yieldAfter(50);
// A worker whose part of a loop is done while other threads still run theirs spins on, as
// the next loop follows this one's end closely; waking it would cost more than the wait.
// But not beyond this, should a loop's last chunks take long.
constexpr std::chrono::microseconds longestSpin(2000);

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until `done()`, for `spinTime` from the start or from when `waiting()` last held,
// whichever is later, but not beyond `longestSpin`; tells whether `done()`. Past the first
// `yieldAfter` it yields between looks.
template <typename Done, typename Waiting> bool spinUntil(Done done, Waiting waiting) {
  const auto start = std::chrono::steady_clock::now();
  const auto latest = start + longestSpin;
  auto until = start + spinTime;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
      pause();
    }
    const auto now = std::chrono::steady_clock::now();
    if (waiting()) until = std::min(latest, now + spinTime);
    if (now >= until) return done();
    if (now - start > yieldAfter) std::this_thread::yield();
  }
}

} // namespace

StepThreads::StepThreads(unsigned count) {
  for (unsigned thread = 1; thread < count; ++thread)
    workers_.emplace_back([this, thread] { serve(thread); });
}

StepThreads::~StepThreads() {
  stop_.store(true, std::memory_order_relaxed);
  sequence_.fetch_add(2, std::memory_order_release);
  announce(workersWake_, true);
  for (std::thread &worker : workers_)
    worker.join();
}

void StepThreads::run(std::size_t size, std::size_t chunk, Call call, void *body) {
  const std::uint32_t sequence = sequence_.load(std::memory_order_relaxed);
  Loop loop{call,
            body,
            size,
            chunk,
            static_cast<std::uint32_t>((size + chunk - 1) / chunk),
            (sequence + 2) / 2};
  failure_ = nullptr;
  finished_.store(0, std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  loop_.call.store(call, std::memory_order_relaxed);
  loop_.body.store(body, std::memory_order_relaxed);
  loop_.size.store(size, std::memory_order_relaxed);
  loop_.chunk.store(chunk, std::memory_order_relaxed);
  loop_.chunks.store(loop.chunks, std::memory_order_relaxed);
  loop_.numbered.store(std::uint64_t(loop.number) << 32 | loop.chunks, std::memory_order_relaxed);
  // After the description of the loop: a thread that takes a chunk of this loop from the
  // ticket while it meant to take one of the last (see `work`) reads the loop from there.
  ticket_.store(std::uint64_t(loop.number) << 32, std::memory_order_release);
  sequence_.store(sequence + 2, std::memory_order_release);
  announce(workersWake_, true);
  finish(loop, work(loop, 0));
  const auto done = [&] { return finished_.load(std::memory_order_acquire) == loop.chunks; };
  // The caller's wait is the loop's end: it spins for as long as a worker would.
  if (!spinUntil(done, [&] { return true; })) {
    std::unique_lock lock(sleepMutex_);
    callerWakes_.wait(lock, done);
  }
  if (failure_) std::rethrow_exception(failure_);
}

std::uint32_t StepThreads::work(Loop &loop, unsigned thread) {
  std::uint32_t ran = 0;
  for (;;) {
    // A look first, so that a thread of a loop that is over, or whose chunks are all
    // taken, does not take from the ticket at all.
    std::uint64_t ticket = ticket_.load(std::memory_order_relaxed);
    if ((ticket >> 32) != loop.number || (ticket & 0xffffffffu) >= loop.chunks) return ran;
    ticket = ticket_.fetch_add(1, std::memory_order_acquire);
    const auto number = static_cast<std::uint32_t>(ticket >> 32);
    const auto taken = static_cast<std::uint32_t>(ticket & 0xffffffffu);
    if (number != loop.number) {
      // Between the look and the take, the last chunks of `loop` were taken and run, and
      // a later loop began: what was taken is that loop's. Only a thread that ran no
      // chunk of `loop` gets here, as `loop` ends only once every thread has counted the
      // chunks it ran. A chunk taken is one to run: the loop cannot end without it, so
      // the description it gave out before the ticket is still its own. Past its chunks
      // nothing was taken, and the loop may be over and the next being described, which
      // the loop's number beside its count of chunks tells.
      const std::uint64_t numbered = loop_.numbered.load(std::memory_order_relaxed);
      if (static_cast<std::uint32_t>(numbered >> 32) != number ||
          taken >= static_cast<std::uint32_t>(numbered))
        return ran;
      loop = Loop{loop_.call.load(std::memory_order_relaxed),
                  loop_.body.load(std::memory_order_relaxed),
                  loop_.size.load(std::memory_order_relaxed),
                  loop_.chunk.load(std::memory_order_relaxed),
                  static_cast<std::uint32_t>(numbered),
                  number};
    }
    if (taken >= loop.chunks) return ran;
    const std::size_t first = std::size_t(taken) * loop.chunk;
    try {
      loop.call(loop.body, first, std::min(loop.size, first + loop.chunk), thread);
    } catch (...) {
      const std::lock_guard lock(failureMutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    ++ran;
  }
}

void StepThreads::finish(const Loop &loop, std::uint32_t ran) {
  if (ran == 0) return;
  if (finished_.fetch_add(ran, std::memory_order_acq_rel) + ran == loop.chunks)
    announce(callerWakes_, false);
}

void StepThreads::announce(std::condition_variable &wake, bool all) {
  { const std::lock_guard lock(sleepMutex_); }
  if (all)
    wake.notify_all();
  else
    wake.notify_one();
}

void StepThreads::serve(unsigned thread) {
  std::uint32_t seen = 0, seenChunks = 0;
  for (;;) {
    const auto moved = [&] {
      const std::uint32_t now = sequence_.load(std::memory_order_acquire);
      return now != seen && now % 2 == 0;
    };
    // The loop this worker last took part in still runs.
    const auto loopRuns = [&] {
      return sequence_.load(std::memory_order_relaxed) == seen &&
             finished_.load(std::memory_order_relaxed) < seenChunks;
    };
    if (!spinUntil(moved, loopRuns)) {
      std::unique_lock lock(sleepMutex_);
      workersWake_.wait(lock, [&] { return sequence_.load(std::memory_order_acquire) != seen; });
    }
    // The stop is looked at after the sequence it came with: a worker that saw the last
    // loop's sequence move on and then read the stop's would otherwise take the stop for a
    // loop, run nothing of it, and sleep for a loop that never comes.
    const std::uint32_t sequence = sequence_.load(std::memory_order_acquire);
    if (stop_.load(std::memory_order_relaxed)) return;
    if (sequence % 2 != 0) continue;
    Loop loop{
        loop_.call.load(std::memory_order_relaxed),   loop_.body.load(std::memory_order_relaxed),
        loop_.size.load(std::memory_order_relaxed),   loop_.chunk.load(std::memory_order_relaxed),
        loop_.chunks.load(std::memory_order_relaxed), sequence / 2};
    std::atomic_thread_fence(std::memory_order_acquire);
    // Read while the caller wrote the next loop: that one is read instead.
    if (sequence_.load(std::memory_order_relaxed) != sequence) continue;
    seen = sequence;
    seenChunks = loop.chunks;
    finish(loop, work(loop, thread));
  }
}

unsigned threadCount(unsigned requested) {
  if (requested > 0) return std::min(requested, 256u);
  // The cores this process may run on, which a container or `taskset` may make fewer than
  // the machine's.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}
