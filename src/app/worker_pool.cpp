#include "app/worker_pool.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "core/secret.h"

namespace odl::app {

WorkerPool::WorkerPool(std::size_t workers, std::size_t capacity) : capacity_(capacity) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the pool makes do with those it has
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::post(Job& job) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (threads_.empty() || stopping_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
    queued_.store(jobs_.size(), std::memory_order_relaxed);
    // Each lingering worker comes back to the lock and takes a job; a
    // sleeping one is woken for every job beyond them.
    wake = jobs_.size() > lingering_;
  }
  if (wake) ready_.notify_one();
  return true;
}

void WorkerPool::linger() {
  const auto until = std::chrono::steady_clock::now() + kLinger;
  while (queued_.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // stopping, with nothing left to run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    queued_.store(jobs_.size(), std::memory_order_relaxed);
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds goes before the next is taken
    wipe_stack();   // the job's locals held its request and its reply
    lock.lock();
    if (jobs_.empty() && !stopping_) {
      ++lingering_;
      lock.unlock();
      linger();
      lock.lock();
      --lingering_;
    }
  }
}

}  // namespace odl::app
