// The idle and session auto-lock.
//
// Once a second the idle-monitor thread checks whether the user's session is
// locked or the idle time has run out, and then asks the page to lock
// ("vault-lock-request", true). If the page has not locked within 3 whole
// seconds of the moment the thread first saw the request while holding the
// AppState lock, the thread drops the vault itself ("vault-locked", false).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "desktop/desktop.h"

namespace odl::app {

// Whether the session this process runs in is locked. Any failure to find
// out counts as not locked.
using SessionProbe = std::function<bool()>;

class IdleMonitor {
 public:
  // `state` and `desktop` must outlive the monitor. The clock is the
  // state's Monitor's own.
  IdleMonitor(AppState& state, desktop::Desktop& desktop, SessionProbe session_locked);
  // Stops and joins the thread, if started.
  ~IdleMonitor();
  IdleMonitor(const IdleMonitor&) = delete;
  IdleMonitor& operator=(const IdleMonitor&) = delete;

  // One tick, without the sleep before it.
  void tick();

  // Starts the thread: sleep one second, tick, for as long as the monitor
  // lives. Throws std::system_error when the thread cannot be started.
  void start();

 private:
  void run();

  AppState& state_;
  desktop::Desktop& desktop_;
  SessionProbe session_locked_;

  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace odl::app
