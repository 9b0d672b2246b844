// The consistency checks in the orders in which they run, and the form in
// which the vault (below the planner) receives them. The combined checks
// read one snapshot of the database (a savepoint, nested in the caller's
// transaction when one is open) and leave nothing changed.
#pragma once

#include <string>
#include <unordered_map>

#include "core/result.h"
#include "task_links/task_link_marks.h"
#include "vault/lifecycle.h"

namespace odl::consistency {

// The fragment ids of the entry documents by entry id, collected by a caller
// that has read and checked every document already; an entry it does not
// name has none.
using EntryFragments = std::unordered_map<std::string, task_links::FragmentIds>;

// After a schema upgrade, inside its transaction (the task store has been
// checked at the end of the version-9 step): the stages, the trash, the
// assignees, the history and the links, in this order; the first failure's
// text.
Status check_upgraded_database(db::OpenVault& vault);

// Every planner check of a database, as a restore runs them on its unlocked
// staged copy: the task store, then the checks of check_upgraded_database.
// The first failure's text. With `known`, the link check takes the entries'
// fragments from it instead of reading every document again.
Status check_database_consistency(db::OpenVault& vault, const EntryFragments* known = nullptr);

// The checks as the vault runs them while it creates and upgrades
// databases, with the planner's parts of the upgrade steps.
vault::DatabaseChecks database_checks();

}  // namespace odl::consistency
