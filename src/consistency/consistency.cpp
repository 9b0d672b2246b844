#include "consistency/consistency.h"

#include "consistency/checks.h"
#include "core/errors.h"
#include "db/open_vault.h"
#include "planner/legacy_tasks.h"

namespace odl::consistency {
namespace {

// Runs `checks` inside a savepoint, so that they read one snapshot of the
// database and take its lock once rather than once per statement; inside
// an open transaction (an upgrade's) the savepoint nests in it. The checks
// write nothing, so releasing it changes nothing.
template <class Checks>
Status in_one_snapshot(db::Connection& connection, Checks&& checks) {
  if (!connection.exec("SAVEPOINT consistency_checks").ok()) return storage_error();
  const Status checked = checks();
  if (!connection.exec("RELEASE consistency_checks").ok()) {
    (void)connection.exec("ROLLBACK TO consistency_checks; RELEASE consistency_checks");
    if (checked.ok()) return storage_error();
  }
  return checked;
}

Status run_upgraded_checks(db::OpenVault& vault, const EntryFragments* known = nullptr) {
  ODL_TRY(check_planner_stages(vault));
  ODL_TRY(check_planner_trash(vault.connection));
  ODL_TRY(check_assignees(vault.connection));
  ODL_TRY(check_task_history(vault.connection));
  return check_task_links(vault, known);
}

}  // namespace

Status check_upgraded_database(db::OpenVault& vault) {
  return in_one_snapshot(vault.connection, [&] { return run_upgraded_checks(vault); });
}

Status check_database_consistency(db::OpenVault& vault, const EntryFragments* known) {
  return in_one_snapshot(vault.connection, [&]() -> Status {
    ODL_TRY(check_task_store(vault.connection));
    return run_upgraded_checks(vault, known);
  });
}

vault::DatabaseChecks database_checks() {
  return {check_task_store, check_upgraded_database, planner::record_migration_baselines,
          planner::convert_legacy_tasks};
}

}  // namespace odl::consistency
