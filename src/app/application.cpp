/*
 * Builds the back end in dependency order and takes it down so that nothing outlives what it uses.
 * The one AppState is handed to the router, the dispatcher and the idle monitor, so it is made
 * first and destroyed last. Setup returns at the first failing step, and the idle thread starts
 * only after every other step has succeeded.
 */
#include "app/application.h"

#include <utility>

#include "app/appearance.h"
#include "crypto/start.h"
#include "files/layout.h"
#include "files/leftovers.h"

namespace odl::app {

bool close_requested(AppState* state, desktop::Desktop& desktop) {
  if (state != nullptr) {
    // A null state, a busy lock and a broken lock all fall through to the emit below.
    if (std::optional<StateLock> lock = state->try_lock(); lock && !lock->broken()) {
      if (!lock->has_vault()) return true;
    }
  }
  desktop.emit("close-request", json::Value(nullptr));
  return false;
}

Application::Application(desktop::Desktop& desktop, std::filesystem::path app_data, SetupOptions& options)
    : desktop_(desktop), app_data_(std::move(app_data)) {
  Monitor monitor;
  state_ = std::make_unique<AppState>(files::vault_dir(app_data_), monitor);
  router_ = std::make_unique<Router>(*state_, desktop_, std::move(options.registry));
  dispatcher_ = std::make_unique<Dispatcher>(*state_, *router_, std::move(options.keyboard_state));
  idle_ = std::make_unique<IdleMonitor>(*state_, desktop_, std::move(options.session_locked));
}

Application::~Application() {
  dispatcher_.reset();  // the calls in flight use the router and the state
  idle_.reset();
}

Result<std::unique_ptr<Application>> Application::setup(desktop::Desktop& desktop, SetupOptions options) {
  ODL_TRY(crypto::start_crypto());
  ODL_ASSIGN_OR_RETURN(std::filesystem::path app_data, files::create_app_data_dir());
  // Only the instance holding the single-instance claim gets here, before any request.
  files::tidy_app_data_folder(app_data);
  // The constructor moves three members out of `options`; `install_context_menu` is left in place
  // for the step below.
  std::unique_ptr<Application> app(new Application(desktop, std::move(app_data), options));

  if (desktop.has_main_window()) {
    ODL_TRY(apply_window_theme(desktop, load_appearance(app->app_data_)));
    if (options.install_context_menu) ODL_TRY(options.install_context_menu());
  }
  app->idle_->start();  // a failure to start the thread is fatal (it throws)
  return app;
}

bool Application::close_requested() { return app::close_requested(state_.get(), desktop_); }

}  // namespace odl::app
