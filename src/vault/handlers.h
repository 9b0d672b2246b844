// The vault's requests as the router serves them: create, unlock,
// changePassword, pendingRecovery, confirmRecovery, settings, setSettings.
// (status, lock and close are the router's own.)
#pragma once

#include "app/registry.h"
#include "vault/lifecycle.h"

namespace odl::vault {

// `checks` are run by create and unlock (see create_vault, unlock_vault).
void register_vault_handlers(app::Registry& registry, DatabaseChecks checks);

}  // namespace odl::vault
