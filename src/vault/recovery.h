// The recovery key waiting for the user's confirmation.
//
// create_vault stores the recovery-key text in the settings row
// "pending_recovery"; the page shows it again until the user has typed it
// back correctly, which deletes the row.
#pragma once

#include <optional>

#include "core/result.h"
#include "core/secret.h"
#include "db/open_vault.h"

namespace odl::vault {

// The waiting recovery-key text, or none when the row does not exist.
// Failure: the storage text.
Result<std::optional<SecretString>> read_pending_recovery(db::OpenVault& vault);

// Deletes the row (a missing row is fine). Failure: the storage text.
Status clear_pending_recovery(db::OpenVault& vault);

}  // namespace odl::vault
