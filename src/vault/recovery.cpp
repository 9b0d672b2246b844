#include "vault/recovery.h"

#include <utility>

#include "core/errors.h"

namespace odl::vault {

Result<std::optional<SecretString>> read_pending_recovery(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement statement,
      relabel(vault.connection.prepare("SELECT value FROM settings WHERE key='pending_recovery'"),
              kStorageText));
  ODL_ASSIGN_OR_RETURN(const bool found, relabel(statement.step(), kStorageText));
  if (!found) return std::optional<SecretString>();
  ODL_ASSIGN_OR_RETURN(SecretString value, relabel(statement.column_secret_text(0), kStorageText));
  return std::optional<SecretString>(std::move(value));
}

Status clear_pending_recovery(db::OpenVault& vault) {
  return relabel(vault.connection.exec("DELETE FROM settings WHERE key='pending_recovery'"), kStorageText);
}

}  // namespace odl::vault
