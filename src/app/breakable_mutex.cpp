#include "app/breakable_mutex.h"

#include <exception>
#include <utility>

namespace odl::app {

BreakableLock::BreakableLock(BreakableMutex& mutex)
    : mutex_(&mutex), exceptions_(std::uncaught_exceptions()) {
  mutex_->mutex_.lock();
  owns_ = true;
  broken_ = mutex_->broken();
}

BreakableLock::BreakableLock(BreakableMutex& mutex, std::try_to_lock_t)
    : mutex_(&mutex), exceptions_(std::uncaught_exceptions()) {
  owns_ = mutex_->mutex_.try_lock();
  if (owns_) broken_ = mutex_->broken();
}

BreakableLock::BreakableLock(BreakableLock&& other) noexcept
    : mutex_(other.mutex_),
      owns_(std::exchange(other.owns_, false)),
      broken_(other.broken_),
      exceptions_(other.exceptions_) {}

BreakableLock::~BreakableLock() {
  if (!owns_) return;
  // More exceptions in flight than when the lock was taken: the holder is
  // being unwound and may have left the guarded state half changed.
  if (std::uncaught_exceptions() > exceptions_) mark_broken();
  unlock();
}

void BreakableLock::mark_broken() { mutex_->broken_.store(true, std::memory_order_release); }

void BreakableLock::unlock() {
  if (!owns_) return;
  owns_ = false;
  mutex_->mutex_.unlock();
}

}  // namespace odl::app
