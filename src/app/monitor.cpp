/*
 * Changes the armed state that all copies of a handle share. Arming replaces the Activity whole,
 * locking empties it, and the other changes do nothing while it is empty.
 */
#include "app/monitor.h"

#include <utility>

namespace odl::app {

Monitor::Monitor(Clock clock) : shared_(std::make_shared<Shared>(std::move(clock))) {}

bool Monitor::is_lock_pending() const {
  return with_activity([](const std::optional<Activity>& a) {
    return a.has_value() && a->lock_request.pending();
  });
}

void Monitor::mark_unlocked(std::uint64_t idle_minutes) {
  const Instant now = shared_->clock();  // read before the lock
  with_activity([&](std::optional<Activity>& a) {
    a = Activity{LockRequest{}, idle_minutes, now};
  });
}

void Monitor::mark_locked() {
  with_activity([](std::optional<Activity>& a) { a.reset(); });
}

void Monitor::set_idle_timeout(std::uint64_t idle_minutes) {
  with_activity([&](std::optional<Activity>& a) {
    // Storing the same minutes again must not count as user activity, or it would put off the idle
    // lock.
    if (!a || a->idle_minutes == idle_minutes) return;
    a->idle_minutes = idle_minutes;
    a->last_activity = shared_->clock();
  });
}

void Monitor::touch() {
  with_activity([&](std::optional<Activity>& a) {
    if (a) a->last_activity = shared_->clock();
  });
}

}  // namespace odl::app
