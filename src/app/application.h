// The back end of one running application: its state, the router, the
// command entry and the idle-monitor thread, made by `setup`.
//
// A host builds its Desktop, calls Application::setup once before any
// command can arrive, hands every command call to dispatcher().call(), and
// asks close_requested() when the user asks to close the window.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/app_state.h"
#include "app/dispatcher.h"
#include "app/idle.h"
#include "app/registry.h"
#include "app/router.h"
#include "app/session_probe.h"
#include "core/result.h"
#include "desktop/desktop.h"

namespace odl::app {

struct SetupOptions {
  // The handlers of the vault, the journal and the planner.
  Registry registry;
  // Whether the user's session is locked; asked once a second.
  SessionProbe session_locked = logind_session_locked;
  // The body of keyboard_state; none answers null.
  Dispatcher::KeyboardState keyboard_state;
  // Installs the native context-menu bridge; run only when the window
  // "main" exists, after its theme is applied. Its failure ends setup.
  std::function<Status()> install_context_menu;
};

class Application {
 public:
  // In this order: starts the cryptography; resolves and creates the
  // application-data folder; makes the Monitor (disarmed) and the AppState
  // for the folder "vault" in it (not created); when the window "main"
  // exists, applies the stored theme and installs the context menu; starts
  // the idle-monitor thread. The first failure is the result.
  // `desktop` must outlive the application.
  static Result<std::unique_ptr<Application>> setup(desktop::Desktop& desktop, SetupOptions options);

  // Waits for the calls in flight, then stops the idle-monitor thread.
  ~Application();

  Dispatcher& dispatcher() { return *dispatcher_; }
  AppState& state() { return *state_; }
  const std::filesystem::path& app_data() const { return app_data_; }

  // The window-close rule: true when the window may close now (the AppState
  // lock is free and whole, and no vault is open). Otherwise the close is to
  // be cancelled: "close-request" has been emitted, and the page will save
  // and send `close`. Never waits for the lock.
  bool close_requested();

 private:
  Application(desktop::Desktop& desktop, std::filesystem::path app_data, SetupOptions& options);

  desktop::Desktop& desktop_;
  const std::filesystem::path app_data_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::unique_ptr<IdleMonitor> idle_;
};

// The window-close rule on its own: see Application::close_requested.
bool close_requested(AppState* state, desktop::Desktop& desktop);

}  // namespace odl::app
