/*
 * Checks the state transitions of Monitor without any ticking thread: arming, disarming, changing
 * the timeout and touching. Each test changes the state through one handle and reads it back
 * through snapshot, which returns a copy taken under the lock.
 */
#include "app/monitor.h"

#include <gtest/gtest.h>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;

TEST(Monitor, CopiesShareOneState) {
  Monitor monitor;
  Monitor copy = monitor;
  // Armed through the copy and disarmed through the original, so sharing is shown in both
  // directions.
  copy.mark_unlocked(5);
  ASSERT_TRUE(monitor.snapshot().has_value());
  EXPECT_EQ(monitor.snapshot()->idle_minutes, 5u);
  monitor.mark_locked();
  EXPECT_FALSE(copy.snapshot().has_value());
}

TEST(Monitor, ArmingStartsIdleFromNowWithNoRequest) {
  FakeClock clock;
  Monitor monitor(clock.clock());
  monitor.mark_unlocked(30);
  // Sets the request directly, standing in for the tick that would normally do it.
  monitor.with_activity([](std::optional<Activity>& a) { a->lock_request.state = LockRequest::State::requested; });
  clock.advance(5s);
  monitor.mark_unlocked(10);  // replaces whatever was there
  const Activity activity = *monitor.snapshot();
  EXPECT_EQ(activity.lock_request, LockRequest{});
  EXPECT_EQ(activity.idle_minutes, 10u);
  EXPECT_EQ(activity.last_activity, clock.now());
  EXPECT_FALSE(monitor.is_lock_pending());
}

TEST(Monitor, SetIdleTimeoutRestartsTheClockOnlyForOtherMinutes) {
  FakeClock clock;
  Monitor monitor(clock.clock());
  // Must not arm the monitor: with no Activity there is nowhere to store the minutes.
  monitor.set_idle_timeout(10);
  EXPECT_FALSE(monitor.snapshot().has_value()) << "disarmed: nothing";

  monitor.mark_unlocked(30);
  const Instant armed_at = clock.now();
  clock.advance(7s);
  // Seven seconds have passed, so a restarted clock would show as a later last_activity.
  monitor.set_idle_timeout(30);
  EXPECT_EQ(monitor.snapshot()->last_activity, armed_at) << "same minutes";
  monitor.set_idle_timeout(45);
  EXPECT_EQ(monitor.snapshot()->idle_minutes, 45u);
  EXPECT_EQ(monitor.snapshot()->last_activity, clock.now());
}

TEST(Monitor, TouchMovesActivityOnlyWhenArmedAndKeepsARequest) {
  FakeClock clock;
  Monitor monitor(clock.clock());
  monitor.touch();
  EXPECT_FALSE(monitor.snapshot().has_value());

  monitor.mark_unlocked(1);
  monitor.with_activity([](std::optional<Activity>& a) { a->lock_request.state = LockRequest::State::requested; });
  clock.advance(3s);
  // Only last_activity moves to the 3-second mark; the user's return does not withdraw a request
  // already made.
  monitor.touch();
  EXPECT_EQ(monitor.snapshot()->last_activity, clock.now());
  EXPECT_TRUE(monitor.is_lock_pending());
}

TEST(Monitor, OperationsCarryOnOverABrokenLock) {
  Monitor monitor;
  try {
    // Throws out of with_activity while the Monitor lock is held; the later arm and read must
    // still work.
    monitor.with_activity([](std::optional<Activity>&) -> int { throw 1; });
  } catch (int) {
  }
  monitor.mark_unlocked(3);
  EXPECT_EQ(monitor.snapshot()->idle_minutes, 3u);
}

}  // namespace
}  // namespace odl::app
