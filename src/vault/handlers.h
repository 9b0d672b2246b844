// The vault's requests as the router serves them: create, unlock,
// changePassword, pendingRecovery, confirmRecovery, settings, setSettings.
// (status, lock and close are the router's own.)
#pragma once

#include "app/registry.h"

namespace odl::vault {

void register_vault_handlers(app::Registry& registry);

}  // namespace odl::vault
