#include "vault/handlers.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "crypto/wrap.h"
#include "db/open_vault.h"
#include "files/layout.h"
#include "files/leftovers.h"
#include "vault/lifecycle.h"
#include "vault/recovery.h"
#include "vault/settings.h"

namespace odl::vault {
namespace {

using app::Reply;
using app::StateCall;
using app::VaultCall;

// A JSON text holding a secret in one allocation of its own; the host wipes
// the texts of a reply once it has written it out.
json::Value secret_text(const SecretString& secret) { return json::Value(std::string(secret.view())); }

Reply done(const Status& status) {
  ODL_TRY(status);
  return json::Value(true);
}

Reply create(StateCall& call, protocol::Create& request, const DatabaseChecks& checks) {
  Result<CreatedVault> created = create_vault(call.state.vault_dir(), request.password.view(), checks);
  request.password.clear();
  ODL_TRY(created);
  json::Value answer;
  answer.add("recoveryKey", secret_text(created->recovery_key));
  call.state.install_vault(std::make_unique<db::OpenVault>(std::move(created->vault)));
  call.state.monitor().mark_unlocked(kDefaultIdleLockMinutes);
  return answer;
}

Reply unlock(StateCall& call, protocol::Unlock& request, const DatabaseChecks& checks,
             const UnlockedVaultWork& prepare_unlocked) {
  Result<db::OpenVault> opened =
      unlock_vault(call.state.vault_dir(), request.credential.view(), request.recovery, checks);
  request.credential.clear();
  ODL_TRY(opened);
  // Until it is installed, a failure drops only the new vault.
  if (prepare_unlocked) ODL_TRY(prepare_unlocked(*opened));
  ODL_ASSIGN_OR_RETURN(const json::Value settings, read_preferences(*opened));
  const std::uint64_t minutes = idle_lock_minutes(settings);
  call.state.install_vault(std::make_unique<db::OpenVault>(std::move(opened).value()));
  call.state.monitor().mark_unlocked(minutes);
  // Staging that runs ended by force left beside the vault and that start-up
  // did not remove; only names older than this process, whose own work all
  // holds the state lock, so none of it is in progress.
  if (Result<std::filesystem::path> app_data = files::parent_folder(call.state.vault_dir()); app_data.ok()) {
    files::remove_leftovers(*app_data, files::process_started_at());
  }
  return json::Value(true);
}

Reply change(VaultCall& call, protocol::ChangePassword& request) {
  const Status changed = change_password(call.vault, request.password.view());
  request.password.clear();
  return done(changed);
}

Reply pending(VaultCall& call, protocol::PendingRecovery&) {
  ODL_ASSIGN_OR_RETURN(const std::optional<SecretString> key, read_pending_recovery(call.vault));
  if (!key) return json::Value(nullptr);
  return secret_text(*key);
}

Reply confirm(VaultCall& call, protocol::ConfirmRecovery& request) {
  {
    // Only a check of the typed key: the master key it opens is wiped at once.
    Result<SecretBytes> checked = crypto::unwrap_master_key(call.vault.manifest, request.key.view(), true);
    request.key.clear();
    ODL_TRY(checked);
  }
  ODL_TRY(clear_pending_recovery(call.vault));
  return done(mark_recovery_confirmed(call.vault));
}

Reply settings(VaultCall& call, protocol::Settings&) { return read_preferences(call.vault); }

Reply set(VaultCall& call, protocol::SetSettings& request) {
  return done(set_settings(call.vault, std::move(request.value), call.monitor));
}

}  // namespace

void register_vault_handlers(app::Registry& registry, DatabaseChecks checks, UnlockedVaultWork prepare_unlocked) {
  registry.on_state<protocol::Create>(
      [checks](StateCall& call, protocol::Create& request) { return create(call, request, checks); });
  registry.on_state<protocol::Unlock>([checks, prepare = std::move(prepare_unlocked)](
                                          StateCall& call, protocol::Unlock& request) {
    return unlock(call, request, checks, prepare);
  });
  registry.on_vault<protocol::ChangePassword>(change);
  registry.on_vault<protocol::PendingRecovery>(pending);
  registry.on_vault<protocol::ConfirmRecovery>(confirm);
  registry.on_vault<protocol::Settings>(settings);
  registry.on_vault<protocol::SetSettings>(set);
}

}  // namespace odl::vault
