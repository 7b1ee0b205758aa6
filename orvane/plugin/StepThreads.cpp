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
  {
    const std::lock_guard lock(mutex_);
    call_ = call;
    body_ = body;
    size_ = size;
    chunk_ = chunk;
    next_.store(0, std::memory_order_relaxed);
    failure_ = nullptr;
    busy_ = static_cast<unsigned>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  work(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  if (failure_) std::rethrow_exception(failure_);
}

void StepThreads::work(unsigned thread) {
  for (;;) {
    const std::size_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
    if (first >= size_) return;
    try {
      call_(body_, first, std::min(size_, first + chunk_), thread);
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      // The remaining items are not worth running once the loop has failed.
      next_.store(size_, std::memory_order_relaxed);
    }
  }
}

void StepThreads::serve(unsigned thread) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    lock.unlock();
    work(thread);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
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
