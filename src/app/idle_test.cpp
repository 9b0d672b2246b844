/*
 * Drives the idle auto-lock with a fake clock, a fake desktop and a switchable session probe, so
 * time moves only when a test advances it. A typical test arms the state with unlock, moves the
 * clock, calls tick on its own thread, then compares the emitted events and the state left behind.
 * The last test instead runs the real thread on the real clock.
 */
#include "app/idle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using namespace std::chrono_literals;
using testing::Event;
using testing::FakeClock;
using testing::FakeDesktop;
using State = LockRequest::State;

const Event kRequest{"vault-lock-request", "true"};
const Event kForced{"vault-locked", "false"};

class IdleTest : public ::testing::Test {
 protected:
  IdleTest() : state(std::filesystem::path("/nowhere/vault"), Monitor(clock.clock())) {}

  void unlock(std::uint64_t minutes) {
    state.lock().install_vault(testing::fake_vault(7));
    state.monitor().mark_unlocked(minutes);
  }
  // Gives none both when disarmed and when armed without a request; armed() tells the two apart.
  State request_state() {
    auto activity = state.monitor().snapshot();
    return activity ? activity->lock_request.state : State::none;
  }
  bool armed() { return state.monitor().snapshot().has_value(); }
  // Ticks once a second (of the fake clock) `count` times.
  void ticks(int count) {
    for (int i = 0; i < count; ++i) {
      // The clock moves before the tick, so the nth tick sees n more seconds.
      clock.advance(1s);
      idle.tick();
    }
  }

  // Declared before state and idle: state's constructor takes its clock, and idle keeps references
  // to state and desktop, so it must be destroyed first.
  FakeClock clock;
  FakeDesktop desktop;
  std::atomic<bool> session_locked{false};
  AppState state;
  IdleMonitor idle{state, desktop, [this] { return session_locked.load(); }};
};

TEST_F(IdleTest, IdleTimeRequestsALockAndTheThirdTickForcesIt) {
  unlock(1);
  // 59 / 60 is 0 in whole minutes, below the 1 asked for; one more second gives 60 / 60 = 1.
  clock.advance(59s);
  idle.tick();
  EXPECT_TRUE(desktop.events().empty()) << "59 s idle is not a minute";
  EXPECT_EQ(request_state(), State::none);

  clock.advance(1s);
  idle.tick();  // 60 s: requested and, holding the AppState lock, stamped at once
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
  ASSERT_EQ(request_state(), State::requested_at);
  EXPECT_EQ(state.monitor().snapshot()->lock_request.at, clock.now());

  // These ticks see 1 and 2 seconds since the stamp, both under the limit of 3.
  ticks(2);
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest}) << "no second request, no lock yet";
  EXPECT_EQ(testing::held_vault_id(state), 7);

  ticks(1);  // 3 whole seconds after the stamp
  EXPECT_EQ(desktop.events(), (std::vector<Event>{kRequest, kForced}));
  EXPECT_EQ(testing::held_vault_id(state), 0);
  EXPECT_FALSE(armed());

  ticks(5);
  EXPECT_EQ(desktop.events().size(), 2u) << "locked: nothing more";
}

TEST_F(IdleTest, ForcedLockCountsWholeSecondsFromTheStamp) {
  unlock(1);
  clock.advance(60s);
  idle.tick();
  // The cast to seconds truncates, so 2999 ms counts as 2 and the last millisecond makes it 3.
  clock.advance(2999ms);
  idle.tick();
  EXPECT_TRUE(armed()) << "2.999 s is two whole seconds";
  clock.advance(1ms);
  idle.tick();
  EXPECT_FALSE(armed());
}

TEST_F(IdleTest, ZeroMinutesMeansOnlyALockedSessionRequests) {
  unlock(0);
  // An hour idle requests nothing, because zero minutes returns early, before any comparison.
  ticks(3600);
  EXPECT_TRUE(desktop.events().empty());
  session_locked = true;
  ticks(1);
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
}

TEST_F(IdleTest, LockedSessionRequestsAtTheNextTick) {
  unlock(30);
  session_locked = true;
  // Only 1 second of 30 minutes has passed, so the request comes from the probe alone.
  ticks(1);
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
  EXPECT_EQ(request_state(), State::requested_at);
}

TEST_F(IdleTest, NothingHappensWhileDisarmed) {
  session_locked = true;
  // With no Activity, tick returns before it takes the AppState lock, whatever the probe says.
  ticks(10);
  EXPECT_TRUE(desktop.events().empty());
  EXPECT_FALSE(armed());
}

TEST_F(IdleTest, TouchWhilePendingKeepsTheRequest) {
  unlock(1);
  clock.advance(60s);
  idle.tick();
  // Moves last_activity only; the stamp stays, so the third tick after it still forces the lock.
  state.monitor().touch();
  ticks(1);
  EXPECT_TRUE(state.monitor().is_lock_pending());
  ticks(2);
  EXPECT_FALSE(armed()) << "the forced lock still follows";
}

TEST_F(IdleTest, TouchRestartsTheIdleClock) {
  unlock(1);
  clock.advance(50s);
  state.monitor().touch();
  // 100 seconds since arming but 50 since the touch; the 10 that follow make the full minute.
  clock.advance(50s);
  idle.tick();
  EXPECT_TRUE(desktop.events().empty());
  clock.advance(10s);
  idle.tick();
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
}

TEST_F(IdleTest, LockDuringThePendingRequestPreventsTheForcedLock) {
  unlock(1);
  clock.advance(60s);
  idle.tick();
  {
    // Taken before the Monitor lock, as the lock order demands. Disarming discards the request
    // together with its stamp, so later ticks find nothing to force.
    StateLock lock = state.lock();  // what the router's lock arm does
    lock.drop_vault();
    lock.monitor().mark_locked();
  }
  ticks(5);
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
  EXPECT_EQ(testing::held_vault_id(state), 0);
}

TEST_F(IdleTest, UnlockAgainClearsTheRequest) {
  unlock(1);
  clock.advance(60s);
  idle.tick();
  // Replaces the whole Activity, so five further ticks see at most 5 idle seconds and no old
  // stamp.
  state.monitor().mark_unlocked(1);
  ticks(5);
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
  EXPECT_TRUE(armed());
  EXPECT_EQ(request_state(), State::none);
}

TEST_F(IdleTest, PendingTicksDropThePdfJob) {
  unlock(1);
  // The temporary StateLock is released when the expression ends, so the next tick can take it.
  auto has_job = [&] { return state.lock().pdf_job() != nullptr; };
  state.lock().pdf_job() = std::make_unique<PdfJob>();
  ticks(1);
  EXPECT_TRUE(has_job()) << "no request pending";
  clock.advance(60s);
  idle.tick();
  EXPECT_FALSE(has_job());
  // Put back while the request is pending: tick resets the job before it looks at the stamp.
  state.lock().pdf_job() = std::make_unique<PdfJob>();
  ticks(1);
  EXPECT_FALSE(has_job()) << "every pending tick drops it";
}

TEST_F(IdleTest, StampWaitsForARequestHoldingTheLock) {
  unlock(1);
  clock.advance(60s);
  // Held in an optional so the test can release it midway with reset, while the ticker thread is
  // waiting.
  std::optional<StateLock> busy(state.lock());  // a long request
  std::thread ticker([&] { idle.tick(); });
  // The request is emitted under the Monitor lock alone, before the tick
  // waits for the AppState lock.
  while (request_state() != State::requested) std::this_thread::sleep_for(1ms);
  // The request is made at 60 s and the stamp at 70 s, since tick reads the clock again once it
  // has the AppState lock. The forced lock is therefore due at 73 s.
  clock.advance(10s);  // the request runs on
  const Instant released_at = clock.now();
  busy.reset();
  ticker.join();
  ASSERT_EQ(request_state(), State::requested_at);
  EXPECT_EQ(state.monitor().snapshot()->lock_request.at, released_at);
  ticks(2);
  EXPECT_TRUE(armed()) << "3 s from the stamp, not from the request";
  ticks(1);
  EXPECT_FALSE(armed());
}

TEST_F(IdleTest, BrokenLocksAreUsedLikeWholeOnes) {
  unlock(1);
  try {
    // The exception unwinds past the held lock, which leaves it broken; tick never checks broken()
    // and goes on.
    StateLock lock = state.lock();
    throw 1;
  } catch (int) {
  }
  ASSERT_TRUE(state.lock().broken());
  clock.advance(60s);
  idle.tick();
  ticks(3);
  EXPECT_EQ(desktop.events(), (std::vector<Event>{kRequest, kForced}));
}

TEST(IdleThread, TicksOnItsOwnAndStops) {
  FakeDesktop desktop;
  AppState state(std::filesystem::path("/nowhere/vault"), Monitor());
  std::atomic<int> probes{0};
  {
    IdleMonitor idle(state, desktop, [&] {
      ++probes;
      return true;
    });
    // Started while still disarmed, so ticks do nothing until mark_unlocked arms the state.
    idle.start();
    state.monitor().mark_unlocked(30);
    while (desktop.events().empty()) std::this_thread::sleep_for(10ms);
  }  // joins
  // The monitor is stopped soon after the first event, well inside the 3-second wait, so no forced
  // lock follows.
  EXPECT_EQ(desktop.events(), std::vector<Event>{kRequest});
  EXPECT_GE(probes, 1);
}

}  // namespace
}  // namespace odl::app
