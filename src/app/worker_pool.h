// A fixed set of worker threads taking jobs from a bounded queue, first in,
// first out. The threads are started once, with the pool, so a job costs a
// queue hand-over rather than a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace odl::app {

class WorkerPool {
 public:
  using Job = std::function<void()>;

  // `workers` threads (at least one) and room for `capacity` jobs waiting.
  // Threads that cannot be started are done without, down to none: post()
  // then refuses every job.
  WorkerPool(std::size_t workers, std::size_t capacity);
  // Runs the jobs already taken, then ends the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job` for the next free worker: false (and `job` untouched) when
  // the queue is full or the pool has no thread. A job must not throw.
  bool post(Job& job);

  std::size_t workers() const { return threads_.size(); }

 private:
  // A worker that has just finished a job looks out for the next one for a
  // moment before it goes to sleep: calls often come one right after the
  // answer to another, and waking a sleeping thread costs far more. It
  // yields its processor between looks, so that on a busy machine the
  // threads that bring the next call (the host's reader, the page) run
  // rather than wait behind it. A wake-up costs up to 100-150 us on a
  // virtual machine, and a call through the headless host's pipes comes back
  // about 100 us after the answer: a shorter look missed many of them.
  static constexpr std::chrono::microseconds kLinger{250};
  void linger();
  void work();

  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::atomic<std::size_t> queued_{0};  // jobs_.size(), read without the lock
  std::size_t lingering_ = 0;           // workers in linger(), counted under the lock
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace odl::app
