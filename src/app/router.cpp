#include "app/router.h"

#include <optional>
#include <string>
#include <utility>

#include "app/appearance.h"
#include "core/secret.h"
#include "desktop/clipboard.h"
#include "desktop/dialogs.h"
#include "desktop/link.h"
#include "files/vault_status.h"

namespace odl::app {
namespace {

using protocol::Request;

template <class... Ts>
bool is_one_of(const Request& request) {
  return (std::holds_alternative<Ts>(request) || ...);
}

void zero(SecretString& secret) {
  // The buffer belongs to the request; only its bytes are cleared here.
  wipe(const_cast<std::uint8_t*>(secret.data()), secret.size());
}

// Wipes the request's credentials when the route ends, by any path.
struct CredentialWiper {
  Request& request;
  ~CredentialWiper() { wipe_credentials(request); }
};

json::Value status_value(StateLock& state) {
  json::Value value;
  value.add("exists", files::vault_status(state.vault_dir()));
  value.add("unlocked", state.has_vault());
  return value;
}

}  // namespace

void wipe_credentials(Request& request) {
  std::visit(
      [](auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, protocol::Create> ||
                      std::is_same_v<R, protocol::ChangePassword>) {
          zero(r.password);
        } else if constexpr (std::is_same_v<R, protocol::Unlock> ||
                             std::is_same_v<R, protocol::Restore>) {
          zero(r.credential);
        } else if constexpr (std::is_same_v<R, protocol::ConfirmRecovery>) {
          zero(r.key);
        } else if constexpr (std::is_same_v<R, protocol::AddPastedImage>) {
          // The picture is plaintext too; its handler takes it over, but a
          // request refused before the handler still holds it.
          wipe(r.data);
        }
      },
      request);
}

Router::Router(AppState& state, desktop::Desktop& desktop, Registry registry)
    : state_(state), desktop_(desktop), registry_(std::move(registry)) {}

Reply Router::route(Request& request) {
  CredentialWiper wiper{request};
  const Registry::Slot& slot = registry_.slot(request);

  // 1. Served before every other gate; each takes the lock itself.
  if (auto* r = std::get_if<protocol::Appearance>(&request)) return serve_appearance(state_, desktop_, *r);
  if (auto* r = std::get_if<protocol::SetAppearance>(&request)) return serve_appearance(state_, desktop_, *r);
  if (auto* r = std::get_if<protocol::AppearanceReady>(&request)) return serve_appearance(state_, desktop_, *r);
  if (is_one_of<protocol::BeginPdfExport, protocol::PrintPdfExport, protocol::CancelPdfExport>(request)) {
    if (!slot.early) return fail(kUnknownOperationText);
    EarlyCall call{state_, desktop_};
    return slot.early(call, request);
  }

  // 2. A vault check under the lock, then the desktop work without it.
  if (is_one_of<protocol::OpenLink, protocol::ClipboardImageFiles>(request)) {
    {
      StateLock state = state_.lock();
      if (state.broken()) return fail(kStoreUnavailableText);
      if (!state.has_vault()) return fail(kLockedText);
    }
    if (auto* link = std::get_if<protocol::OpenLink>(&request)) return desktop::open_link(desktop_, link->url);
    return desktop::clipboard_image_files(desktop_);
  }

  // 3. File dialogs, without the lock.
  std::optional<desktop::DialogRequest> dialog;
  if (auto* r = std::get_if<protocol::SaveAttachment>(&request)) {
    StateLock state = state_.lock();
    if (state.broken()) return fail(kStoreUnavailableText);
    if (!state.has_vault()) return fail(kLockedText);
    if (!registry_.attachment_name()) return fail(kUnknownOperationText);
    ODL_ASSIGN_OR_RETURN(std::string name, registry_.attachment_name()(*state.open_vault(), *r));
    dialog = desktop::save_attachment_dialog(std::move(name));
  } else if (std::holds_alternative<protocol::AddAttachment>(request)) {
    dialog = desktop::add_attachment_dialog();
  } else if (std::holds_alternative<protocol::Backup>(request)) {
    dialog = desktop::backup_dialog(desktop::local_date_today());
  } else if (std::holds_alternative<protocol::Restore>(request)) {
    dialog = desktop::restore_dialog();
  } else if (std::holds_alternative<protocol::Export>(request)) {
    dialog = desktop::export_dialog();
  }
  std::optional<std::filesystem::path> chosen;
  if (dialog) {
    ODL_ASSIGN_OR_RETURN(chosen, desktop_.run_dialog(*dialog));
    if (!chosen) return json::Value(nullptr);
  }

  return route_locked(request, chosen);
}

Reply Router::route_locked(Request& request, const std::optional<std::filesystem::path>& chosen) {
  const Registry::Slot& slot = registry_.slot(request);

  // 4. The lock, held until the answer is built.
  StateLock state = state_.lock();
  const bool goes_ahead_broken = is_one_of<protocol::Lock, protocol::Close>(request);
  if (state.broken() && !goes_ahead_broken) return fail(kStoreUnavailableText);
  Monitor& monitor = state.monitor();

  // 5. Work that would outlast a pending lock.
  if (is_one_of<protocol::SaveAttachment, protocol::Backup, protocol::DailyBackup, protocol::Export>(request) &&
      monitor.is_lock_pending()) {
    return fail(kLockingText);
  }

  // 6. The arms that need no vault.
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
  if (is_one_of<protocol::Create, protocol::Unlock, protocol::Restore>(request)) {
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
