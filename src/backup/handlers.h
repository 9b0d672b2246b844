// The backup requests as the router serves them: backup (to the file chosen
// in the save dialog), dailyBackup and restore (from the archive chosen in
// the open dialog).
#pragma once

#include "app/registry.h"

namespace odl::backup {

void register_backup_handlers(app::Registry& registry);

}  // namespace odl::backup
