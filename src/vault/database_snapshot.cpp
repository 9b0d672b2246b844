#include "vault/database_snapshot.h"

#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/errors.h"
#include "db/open.h"

namespace odl::vault {
namespace {

// Copies every page of the vault's "main" database into the snapshot's,
// waiting out busy and locked answers in steps of 1 ms.
Status copy_pages(db::Connection& from, db::Connection& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (backup == nullptr) return storage_error();
  bool copied = false;
  for (;;) {
    const int code = sqlite3_backup_step(backup, kSnapshotPagesPerStep);
    if (code == SQLITE_DONE) {
      copied = true;
      break;
    }
    if (code != SQLITE_OK && code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool finished = sqlite3_backup_finish(backup) == SQLITE_OK;
  if (!copied || !finished) return storage_error();
  return ok_status();
}

}  // namespace

Result<std::string> check_sqlite_integrity(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(db::Statement check, connection.prepare("PRAGMA integrity_check"));
  ODL_ASSIGN_OR_RETURN(const bool row, check.step());
  if (!row) return storage_error();
  return check.column_text(0);
}

Status write_database_snapshot(db::OpenVault& vault, const std::filesystem::path& path) {
  ODL_ASSIGN_OR_RETURN(db::Connection snapshot,
                       db::open_database(path, vault.master_key, db::OpenMode::create));
  ODL_TRY(copy_pages(vault.connection, snapshot));
  ODL_ASSIGN_OR_RETURN(const std::string verdict, check_sqlite_integrity(snapshot));
  if (verdict != "ok") return fail(kSnapshotCheckText);
  return ok_status();
}

}  // namespace odl::vault
