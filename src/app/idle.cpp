#include "app/idle.h"

#include <chrono>
#include <utility>

namespace odl::app {
namespace {

using std::chrono::seconds;

constexpr auto kTickInterval = seconds(1);
constexpr std::int64_t kForcedLockSeconds = 3;

// Whole seconds from `from` to `to`; zero when `from` lies ahead.
std::int64_t whole_seconds(Instant from, Instant to) {
  if (to <= from) return 0;
  return std::chrono::duration_cast<seconds>(to - from).count();
}

bool idle_time_reached(const Activity& activity, Instant now) {
  if (activity.idle_minutes == 0) return false;
  // seconds >= minutes * 60, without overflowing the product.
  const auto idle = static_cast<std::uint64_t>(whole_seconds(activity.last_activity, now));
  return idle / 60 >= activity.idle_minutes;
}

}  // namespace

IdleMonitor::IdleMonitor(AppState& state, desktop::Desktop& desktop, SessionProbe session_locked)
    : state_(state), desktop_(desktop), session_locked_(std::move(session_locked)) {}

IdleMonitor::~IdleMonitor() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void IdleMonitor::start() { thread_ = std::thread([this] { run(); }); }

void IdleMonitor::run() {
  std::unique_lock lock(stop_mutex_);
  while (!stop_signal_.wait_for(lock, kTickInterval, [this] { return stopping_; })) {
    lock.unlock();
    tick();
    lock.lock();
  }
}

void IdleMonitor::tick() {
  const bool locked_session = session_locked_ && session_locked_();
  Monitor& monitor = state_.monitor();

  // Request a lock, emitting while the Monitor lock is held (emitting never
  // waits for the UI thread).
  const bool armed = monitor.with_activity([&](std::optional<Activity>& activity) {
    if (!activity) return false;
    if (activity->lock_request.state == LockRequest::State::none &&
        (locked_session || idle_time_reached(*activity, monitor.now()))) {
      activity->lock_request.state = LockRequest::State::requested;
      desktop_.emit("vault-lock-request", json::Value(true));
    }
    return true;
  });
  if (!armed) return;

  // A broken AppState lock is used like a whole one here.
  StateLock state = state_.lock();
  if (!monitor.is_lock_pending()) return;
  state.pdf_job().reset();
  const Instant now = monitor.now();

  bool force = false;
  monitor.with_activity([&](std::optional<Activity>& activity) {
    if (!activity) return;
    LockRequest& request = activity->lock_request;
    if (request.state == LockRequest::State::requested) {
      request = LockRequest{LockRequest::State::requested_at, now};
    } else if (request.state == LockRequest::State::requested_at) {
      force = now >= request.at && whole_seconds(request.at, now) >= kForcedLockSeconds;
    }
  });
  if (!force) return;

  // The page did not lock in time: lock with the AppState lock held, so no
  // request can use the vault in between.
  state.drop_vault();
  monitor.mark_locked();
  desktop_.emit("vault-locked", json::Value(false));
}

}  // namespace odl::app
