#include "vault/recovery.h"

#include <utility>

#include "core/errors.h"

namespace odl::vault {

Result<std::optional<SecretString>> read_pending_recovery(db::OpenVault& vault) {
  Result<db::Statement> statement =
      vault.connection.prepare("SELECT value FROM settings WHERE key='pending_recovery'");
  if (!statement.ok()) return storage_error();
  Result<bool> row = statement->step();
  if (!row.ok()) return storage_error();
  if (!*row) return std::optional<SecretString>();
  Result<SecretString> value = statement->column_secret_text(0);
  if (!value.ok()) return storage_error();
  return std::optional<SecretString>(std::move(value).value());
}

Status clear_pending_recovery(db::OpenVault& vault) {
  if (!vault.connection.exec("DELETE FROM settings WHERE key='pending_recovery'").ok()) {
    return storage_error();
  }
  return ok_status();
}

}  // namespace odl::vault
