/*
 * Builds one registry by passing it through the registration function of each area. The vault area
 * also receives the database checks and a hook that purges the planner's trash at the time the
 * clock gives.
 */
#include "handlers/handlers.h"

#include <utility>

#include "app/pdf_export.h"
#include "backup/handlers.h"
#include "consistency/consistency.h"
#include "core/utc_time.h"
#include "journal/handlers.h"
#include "planner/handlers.h"
#include "planner/trash_purge.h"
#include "vault/handlers.h"

namespace odl::handlers {

app::Registry all(UnixClock clock) {
  app::Registry registry;
  // Every area that serves requests registers its handlers here.
  app::register_pdf_export(registry);
  vault::register_vault_handlers(
      registry, consistency::database_checks(), [clock = std::move(clock)](db::OpenVault& vault) -> Status {
        // An empty clock cannot be called, so it is tested first. A failed purge becomes the
        // hook's own failure.
        ODL_TRY(planner::purge_planner_trash(vault, clock ? clock() : unix_now_seconds()));
        return ok_status();
      });
  journal::register_journal_handlers(registry);
  planner::register_planner_handlers(registry);
  backup::register_backup_handlers(registry);
  return registry;
}

}  // namespace odl::handlers
