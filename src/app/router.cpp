#include "app/router.h"

#include <optional>
#include <string>
#include <utility>

#include "app/appearance.h"
#include "desktop/clipboard.h"
#include "desktop/dialogs.h"
#include "desktop/link.h"
#include "files/vault_status.h"

namespace odl::app {
namespace {

using protocol::Dialog;
using protocol::Gate;
using protocol::Request;
using protocol::Traits;

// Wipes the request's secret field when the route ends, by any path.
struct SecretWiper {
  Request& request;
  ~SecretWiper() { protocol::wipe_secrets(request); }
};

json::Value status_value(StateLock& state) {
  json::Value value;
  value.add("exists", files::vault_status(state.vault_dir()));
  value.add("unlocked", state.has_vault());
  return value;
}

// The router's own answers to the early gate's appearance requests.
std::optional<Reply> serve_own_early(AppState& state, desktop::Desktop& desktop, Request& request) {
  if (auto* r = std::get_if<protocol::Appearance>(&request)) return serve_appearance(state, desktop, *r);
  if (auto* r = std::get_if<protocol::SetAppearance>(&request)) return serve_appearance(state, desktop, *r);
  if (auto* r = std::get_if<protocol::AppearanceReady>(&request)) return serve_appearance(state, desktop, *r);
  return std::nullopt;
}

// The vault check of the desktop gate, under the lock.
Status check_vault(AppState& app_state) {
  StateLock state = app_state.lock();
  if (state.broken()) return fail(kStoreUnavailableText);
  if (!state.has_vault()) return fail(kLockedText);
  return ok_status();
}

}  // namespace

Router::Router(AppState& state, desktop::Desktop& desktop, Registry registry)
    : state_(state), desktop_(desktop), registry_(std::move(registry)) {}

Reply Router::route(Request& request) {
  SecretWiper wiper{request};
  const Traits& traits = protocol::request_traits(request);
  const Registry::Slot& slot = registry_.slot(request);

  // 1. Served before every other gate; each takes the lock itself.
  if (traits.gate == Gate::early) {
    if (std::optional<Reply> own = serve_own_early(state_, desktop_, request)) return std::move(*own);
    if (!slot.early) return fail(kUnknownOperationText);
    EarlyCall call{state_, desktop_};
    return slot.early(call, request);
  }

  // 2. A vault check under the lock, then the desktop work without it.
  if (traits.gate == Gate::desktop) {
    ODL_TRY(check_vault(state_));
    if (auto* link = std::get_if<protocol::OpenLink>(&request)) return desktop::open_link(desktop_, link->url);
    if (std::holds_alternative<protocol::ClipboardImageFiles>(request)) {
      return desktop::clipboard_image_files(desktop_);
    }
    return fail(kUnknownOperationText);
  }

  // 3. The file dialog, without the lock.
  ODL_ASSIGN_OR_RETURN(const std::optional<desktop::DialogRequest> dialog, dialog_of(request));
  std::optional<std::filesystem::path> chosen;
  if (dialog) {
    ODL_ASSIGN_OR_RETURN(chosen, desktop_.run_dialog(*dialog));
    if (!chosen) return json::Value(nullptr);
  }

  return route_locked(request, chosen);
}

Result<std::optional<desktop::DialogRequest>> Router::dialog_of(const Request& request) {
  switch (protocol::request_traits(request).dialog) {
    case Dialog::none:
      return std::optional<desktop::DialogRequest>();
    case Dialog::save_attachment: {
      // The proposed name is read from the vault, under the lock.
      StateLock state = state_.lock();
      if (state.broken()) return fail(kStoreUnavailableText);
      if (!state.has_vault()) return fail(kLockedText);
      const Registry::Slot& slot = registry_.slot(request);
      if (!slot.dialog_name) return fail(kUnknownOperationText);
      ODL_ASSIGN_OR_RETURN(std::string name, slot.dialog_name(*state.open_vault(), request));
      return std::optional(desktop::save_attachment_dialog(std::move(name)));
    }
    case Dialog::add_attachment:
      return std::optional(desktop::add_attachment_dialog());
    case Dialog::backup:
      return std::optional(desktop::backup_dialog(desktop::local_date_today()));
    case Dialog::restore:
      return std::optional(desktop::restore_dialog());
    case Dialog::export_entry:
      return std::optional(desktop::export_dialog());
  }
  return fail(kUnknownOperationText);
}

Reply Router::route_locked(Request& request, const std::optional<std::filesystem::path>& chosen) {
  const Traits& traits = protocol::request_traits(request);
  const Registry::Slot& slot = registry_.slot(request);

  // 4. The lock, held until the answer is built.
  StateLock state = state_.lock();
  if (state.broken() && !traits.served_broken) return fail(kStoreUnavailableText);
  Monitor& monitor = state.monitor();

  // 5. Work that would outlast a pending lock.
  if (traits.refused_while_locking && monitor.is_lock_pending()) return fail(kLockingText);

  // 6. The arms that need no vault.
  if (traits.gate == Gate::no_vault) {
    if (std::holds_alternative<protocol::Status>(request)) return status_value(state);
    if (auto* lock = std::get_if<protocol::Lock>(&request)) {
      if (lock->automatic && !monitor.is_lock_pending()) return json::Value(false);
      state.drop_vault();
      monitor.mark_locked();
      desktop_.emit("vault-locked", json::Value(nullptr));
      return json::Value(true);
    }
    if (std::holds_alternative<protocol::Close>(request)) {
      state.drop_vault();
      monitor.mark_locked();
      state.unlock();  // the window-close hook tries this lock; never destroy while holding it
      if (desktop_.has_main_window()) desktop_.destroy_main_window();
      return json::Value(true);
    }
    if (!slot.state) return fail(kUnknownOperationText);
    StateCall call{state, chosen, desktop_};
    return slot.state(call, request);
  }

  // 7. Everything else needs the open vault.
  if (!state.has_vault()) return fail(kLockedText);

  // 8. Exactly one handler, with the vault and the lock held.
  if (slot.state) {
    StateCall call{state, chosen, desktop_};
    return slot.state(call, request);
  }
  if (slot.vault) {
    VaultCall call{*state.open_vault(), chosen, monitor, desktop_};
    return slot.vault(call, request);
  }
  return fail(kUnknownOperationText);
}

}  // namespace odl::app
