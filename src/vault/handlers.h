// The vault's requests as the router serves them: create, unlock,
// changePassword, pendingRecovery, confirmRecovery, settings, setSettings.
// (status, lock and close are the router's own.)
#pragma once

#include <functional>

#include "app/registry.h"
#include "core/result.h"
#include "db/open_vault.h"
#include "vault/lifecycle.h"

namespace odl::vault {

// Work on a newly unlocked vault before the router keeps it: the planner's
// trash purge, which sits above the vault and is handed in by the caller.
// Its failure is the unlock's answer; the new vault is then dropped and
// whatever was held before stays.
using UnlockedVaultWork = std::function<Status(db::OpenVault&)>;

// `checks` are run by create and unlock (see create_vault, unlock_vault);
// `prepare_unlocked` after every unlock, and may be empty (nothing to do).
void register_vault_handlers(app::Registry& registry, DatabaseChecks checks, UnlockedVaultWork prepare_unlocked);

}  // namespace odl::vault
