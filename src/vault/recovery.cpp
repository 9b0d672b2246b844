/*
 * Reads and deletes the single settings row that holds the unconfirmed recovery key, giving
 * database failures the storage text.
 */
#include "vault/recovery.h"

#include <optional>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "db/rows.h"

namespace odl::vault {

Result<std::optional<SecretString>> read_pending_recovery(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement statement,
      relabel(vault.connection.prepare("SELECT value FROM settings WHERE key='pending_recovery'"),
              kStorageText));
  // The column is read straight into a SecretString, so this function makes no plain string of the
  // key.
  ODL_ASSIGN_OR_RETURN(std::optional<std::tuple<SecretString>> found,
                       db::next_row<SecretString>(statement, kStorageText));
  // No row is a success with an empty value, not a failure.
  if (!found) return std::optional<SecretString>();
  return std::optional<SecretString>(std::move(std::get<0>(*found)));
}

Status clear_pending_recovery(db::OpenVault& vault) {
  return relabel(vault.connection.exec("DELETE FROM settings WHERE key='pending_recovery'"), kStorageText);
}

}  // namespace odl::vault
