// The consistency checks of a database's planner data, as a restore runs
// them on the staged copy before it may replace the vault.
#pragma once

#include "core/result.h"
#include "db/connection.h"

namespace odl::backup {

// The planner's checks in their fixed order (task store, stages, trash,
// assignees, task history, task links); the first failure's text. They
// only read.
//
// Until the full set exists, this runs the part of the task-store check
// that needs no planner code: no foreign-key violation anywhere and as many
// task rows as task documents and full-text rows ("Нарушена целостность
// задач"), and FTS5's own integrity command on the task index; any failing
// statement gives "Ошибка хранилища задач".
Status check_database_consistency(db::Connection& connection);

}  // namespace odl::backup
