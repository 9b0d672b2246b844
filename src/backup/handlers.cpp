#include "backup/handlers.h"

#include <string>
#include <utility>

#include "backup/restore.h"
#include "core/utc_time.h"
#include "db/open_vault.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/save_target.h"
#include "vault/backup_archive.h"
#include "vault/daily_backup.h"

namespace odl::backup {
namespace {

namespace fs = std::filesystem;
using app::Reply;
using app::StateCall;
using app::VaultCall;

Reply done(const Status& status) {
  if (!status.ok()) return status.failure();
  return json::Value(true);
}

Reply backup(VaultCall& call, protocol::Backup&) {
  const fs::path& target = *call.chosen;
  // The final rename would silently replace vault.json or journal.db with
  // the archive if the user picked a name inside the vault.
  ODL_TRY(files::check_save_target(call.vault.vault_dir, target));
  return done(vault::write_backup_archive(call.vault, target, false));
}

Reply daily_backup(VaultCall& call, protocol::DailyBackup&) { return done(vault::run_daily_backup(call.vault)); }

Reply restore(StateCall& call, protocol::Restore& request) {
  Result<fs::path> parent = files::parent_folder(call.state.vault_dir());
  if (!parent.ok()) {
    request.credential.clear();
    return parent.failure();
  }
  const fs::path target = *parent / files::restore_dir_name(files::new_uuid());
  {
    Result<db::OpenVault> restored = restore_backup(*call.chosen, target, request.credential.view(), request.recovery);
    request.credential.clear();
    if (!restored.ok()) return restored.failure();
  }  // the restored vault does not stay open

  // From here on the application is locked, whatever happens.
  call.state.drop_vault();
  call.state.monitor().mark_locked();
  call.desktop.emit("vault-locked", json::Value(nullptr));
  return done(swap_in_restored_vault(call.state.vault_dir(), target, unix_now_ms()));
}

}  // namespace

void register_backup_handlers(app::Registry& registry) {
  registry.on_vault<protocol::Backup>(backup);
  registry.on_vault<protocol::DailyBackup>(daily_backup);
  registry.on_state<protocol::Restore>(restore);
}

}  // namespace odl::backup
