/*
 * Covers which releases mark the mutex broken: unwinding by an exception does, a normal scope exit
 * or an early unlock does not. The mark stays, so a later guard still gets the mutex but is told
 * about it.
 */
#include "app/breakable_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace odl::app {
namespace {

TEST(BreakableMutex, HolderUnwoundByAnExceptionBreaksIt) {
  BreakableMutex mutex;
  { BreakableLock lock(mutex); }
  EXPECT_FALSE(mutex.broken()) << "a normal release";

  EXPECT_THROW(
      {
        BreakableLock lock(mutex);
        throw std::runtime_error("handler failed");
      },
      std::runtime_error);
  EXPECT_TRUE(mutex.broken());

  BreakableLock next(mutex);  // still usable
  EXPECT_TRUE(next.owns_lock());
  EXPECT_TRUE(next.broken());
}

TEST(BreakableMutex, LockTakenDuringAnotherUnwindBreaksOnlyOnItsOwnFailure) {
  BreakableMutex mutex;
  struct TakesLockWhileUnwinding {
    BreakableMutex& m;
    ~TakesLockWhileUnwinding() { BreakableLock lock(m); }  // released normally
  };
  try {
    // The destructor takes its lock with one exception already in flight, so the guard records 1
    // and finds 1 at release; 1 > 1 is false and the mutex stays whole.
    TakesLockWhileUnwinding guard{mutex};
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(mutex.broken());
}

TEST(BreakableMutex, TryLockNeverWaits) {
  BreakableMutex mutex;
  BreakableLock held(mutex);
  std::thread([&] {
    BreakableLock attempt(mutex, std::try_to_lock);
    EXPECT_FALSE(attempt.owns_lock());
  }).join();
  held.unlock();
  BreakableLock free_now(mutex, std::try_to_lock);
  EXPECT_TRUE(free_now.owns_lock());
}

TEST(BreakableMutex, EarlyUnlockThenUnwindLeavesItWhole) {
  BreakableMutex mutex;
  try {
    BreakableLock lock(mutex);
    // Gives up ownership, so the destructor returns before it compares exception counts.
    lock.unlock();
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(mutex.broken()) << "the lock was no longer held when the failure came";
}

}  // namespace
}  // namespace odl::app
