#include "handlers/handlers.h"

#include "app/pdf_export.h"
#include "backup/handlers.h"
#include "consistency/consistency.h"
#include "journal/handlers.h"
#include "planner/handlers.h"
#include "vault/handlers.h"

namespace odl::handlers {

app::Registry all() {
  app::Registry registry;
  // Every area that serves requests registers its handlers here.
  app::register_pdf_export(registry);
  vault::register_vault_handlers(registry, consistency::database_checks());
  journal::register_journal_handlers(registry);
  planner::register_planner_handlers(registry);
  backup::register_backup_handlers(registry);
  return registry;
}

}  // namespace odl::handlers
