// A mutex that remembers a holder that ended abnormally.
//
// When a request handler fails with an exception while it holds the lock,
// whatever it guarded may be half changed. The lock stays usable, but every
// later holder is told that it is broken and decides what that means: the
// router refuses vault work, the appearance requests refuse theirs, the idle
// monitor carries on as if the lock were whole.
#pragma once

#include <atomic>
#include <mutex>

namespace odl::app {

class BreakableMutex {
 public:
  BreakableMutex() = default;
  BreakableMutex(const BreakableMutex&) = delete;
  BreakableMutex& operator=(const BreakableMutex&) = delete;

  // Whether a holder has ended abnormally. May be read without the lock.
  bool broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  friend class BreakableLock;
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
};

// Holds a BreakableMutex. Released while an exception unwinds through it,
// the guard marks the mutex broken.
class [[nodiscard]] BreakableLock {
 public:
  // Waits for the mutex.
  explicit BreakableLock(BreakableMutex& mutex);
  // Takes the mutex only when it is free at once; see owns_lock().
  BreakableLock(BreakableMutex& mutex, std::try_to_lock_t);
  ~BreakableLock();

  BreakableLock(BreakableLock&& other) noexcept;
  BreakableLock(const BreakableLock&) = delete;
  BreakableLock& operator=(const BreakableLock&) = delete;
  BreakableLock& operator=(BreakableLock&&) = delete;

  bool owns_lock() const { return owns_; }
  // Whether the mutex was broken when this guard took it.
  bool broken() const { return broken_; }
  // Marks the mutex broken for every later holder.
  void mark_broken();
  // Releases the mutex early; the guard then owns nothing.
  void unlock();

 private:
  BreakableMutex* mutex_;
  bool owns_ = false;
  bool broken_ = false;
  int exceptions_ = 0;  // uncaught exceptions when the lock was taken
};

}  // namespace odl::app
