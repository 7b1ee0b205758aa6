#include "StepThreads.h"

#include <algorithm>

#include <sched.h>

StepThreads::StepThreads(unsigned count) {
  for (unsigned thread = 1; thread < count; ++thread)
    workers_.emplace_back([this, thread] { serve(thread); });
}

StepThreads::~StepThreads() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread &worker : workers_)
    worker.join();
}

void StepThreads::run(std::size_t size, std::size_t chunk, Call call, void *body) {
  Loop loop;
  {
    const std::lock_guard lock(mutex_);
    loop = {call, body, size, chunk, (size + chunk - 1) / chunk, (loop_.number + 1) & 0xffffffffu};
    loop_ = loop;
    failure_ = nullptr;
    finished_.store(0, std::memory_order_relaxed);
    ticket_.store(loop.number << 32, std::memory_order_relaxed);
  }
  wake_.notify_all();
  work(loop, 0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return finished_.load(std::memory_order_acquire) == loop.chunks; });
  if (failure_) std::rethrow_exception(failure_);
}

void StepThreads::work(const Loop &loop, unsigned thread) {
  for (;;) {
    std::uint64_t ticket = ticket_.load(std::memory_order_relaxed);
    std::size_t first = 0;
    do {
      first = static_cast<std::size_t>(ticket & 0xffffffffu);
      if ((ticket >> 32) != loop.number || first >= loop.size) return;
    } while (
        !ticket_.compare_exchange_weak(ticket, ticket + loop.chunk, std::memory_order_relaxed));
    try {
      loop.call(loop.body, first, std::min(loop.size, first + loop.chunk), thread);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
    if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == loop.chunks) {
      const std::lock_guard lock(mutex_);
      done_.notify_one();
    }
  }
}

void StepThreads::serve(unsigned thread) {
  std::uint64_t seen = 0;
  for (;;) {
    Loop loop;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || loop_.number != seen; });
      if (stop_) return;
      loop = loop_;
      seen = loop.number;
    }
    work(loop, thread);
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
