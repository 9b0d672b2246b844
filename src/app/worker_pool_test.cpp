#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace odl::app {
namespace {

// A gate the jobs wait at until it is opened.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void wait_for_waiters(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(WorkerPool, RunsJobsOnItsOwnFixedThreads) {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<int> ran{0};
  {
    WorkerPool pool(3, 1000);
    EXPECT_EQ(pool.workers(), 3u);
    for (int i = 0; i < 500; ++i) {
      WorkerPool::Job job = [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++ran;
      };
      ASSERT_TRUE(pool.post(job));
    }
  }  // the pool runs every job it took before it ends
  EXPECT_EQ(ran, 500);
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// A job posted right after one that blocks runs beside it, never behind it,
// also when the worker that just finished a job is the one looking out.
TEST(WorkerPool, AJobNeverWaitsBehindABlockedOne) {
  std::list<Gate> gates;  // outlive the pool, whose jobs wait at them
  WorkerPool pool(2, 10);
  for (int round = 0; round < 200; ++round) {
    std::atomic<bool> warmed{false};
    WorkerPool::Job warm = [&] { warmed = true; };
    ASSERT_TRUE(pool.post(warm));
    while (!warmed) std::this_thread::yield();

    Gate& gate = gates.emplace_back();
    std::atomic<bool> second{false};
    WorkerPool::Job blocked = [&] { gate.wait(); };
    WorkerPool::Job next = [&] { second = true; };
    ASSERT_TRUE(pool.post(blocked));
    ASSERT_TRUE(pool.post(next));
    while (!second) std::this_thread::yield();  // hangs if `next` waits behind `blocked`
    gate.open();
  }
}

TEST(WorkerPool, AFullQueueRefusesAndKeepsTheJob) {
  Gate gate;
  std::atomic<int> ran{0};
  WorkerPool pool(2, 3);
  auto blocking = [&] {
    gate.wait();
    ++ran;
  };
  for (int i = 0; i < 2; ++i) {
    WorkerPool::Job job = blocking;
    ASSERT_TRUE(pool.post(job));
  }
  gate.wait_for_waiters(2);  // both workers busy; now the queue fills
  for (int i = 0; i < 3; ++i) {
    WorkerPool::Job job = blocking;
    ASSERT_TRUE(pool.post(job)) << i;
  }
  WorkerPool::Job refused = [&] { ran += 100; };
  EXPECT_FALSE(pool.post(refused));
  EXPECT_TRUE(static_cast<bool>(refused)) << "a refused job stays with the caller";
  gate.open();
  refused();  // the caller may still run it
  while (ran < 105) std::this_thread::yield();
  EXPECT_EQ(ran, 105);
}

}  // namespace
}  // namespace odl::app
