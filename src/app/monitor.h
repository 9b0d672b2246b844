// The idle monitor's shared state: whether the vault is armed for an
// automatic lock, since when the user has been idle, and whether a lock has
// been requested from the page.
//
// Monitor is a handle: copies reach the same state. Every operation takes the
// Monitor lock for its whole run and carries on over a broken lock as if it
// were whole. Lock order for the whole back end: the AppState lock before the
// Monitor lock, never the other way round.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/breakable_mutex.h"

namespace odl::app {

using Instant = std::chrono::steady_clock::time_point;
// The monotonic clock; injected so tests can move time by hand.
using Clock = std::function<Instant()>;

// Whether the idle monitor has asked the page to lock.
struct LockRequest {
  enum class State {
    none,          // nothing outstanding
    requested,     // "vault-lock-request" emitted, not yet stamped
    requested_at,  // stamped: the 3-second wait runs from `at`
  };
  State state = State::none;
  Instant at{};

  bool pending() const { return state != State::none; }
  friend bool operator==(const LockRequest&, const LockRequest&) = default;
};

// The armed state.
struct Activity {
  LockRequest lock_request;
  std::uint64_t idle_minutes = 0;  // 0: no idle lock, only a locked session
  Instant last_activity{};
};

class Monitor {
 public:
  // Disarmed.
  explicit Monitor(Clock clock = &std::chrono::steady_clock::now);

  // True when armed and a lock request is outstanding.
  bool is_lock_pending() const;
  // Arms with the given minutes, idle from now, no request outstanding.
  void mark_unlocked(std::uint64_t idle_minutes);
  // Disarms, whatever the state.
  void mark_locked();
  // When armed and the minutes differ: stores them and restarts the idle clock.
  void set_idle_timeout(std::uint64_t idle_minutes);
  // User activity: when armed, restarts the idle clock; a request stays.
  void touch();

  // The current instant of this Monitor's clock.
  Instant now() const { return shared_->clock(); }

  // Runs `f` on the optional Activity with the Monitor lock held.
  template <class F>
  auto with_activity(F&& f) const {
    BreakableLock lock(shared_->mutex);
    return std::forward<F>(f)(shared_->activity);
  }

  // A copy of the state, for inspection.
  std::optional<Activity> snapshot() const {
    return with_activity([](const std::optional<Activity>& a) { return a; });
  }

 private:
  struct Shared {
    explicit Shared(Clock c) : clock(std::move(c)) {}
    BreakableMutex mutex;
    std::optional<Activity> activity;
    Clock clock;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace odl::app
