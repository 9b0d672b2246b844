// The consistency checks: whether the content of a "journal.db" can be
// trusted before the application works on it. Each check only reads, and
// answers success or exactly one text, that of the first defect it finds
// (later rows are not read). A check never repairs anything: the caller
// decides (an upgrade is rolled back, a restore abandoned, a purge skipped).
//
// Every check reads through the planner's own readers and rules (strict
// column reads, stage and draft parsing, the draft validation, assignee
// names, task-link marks, the document model), so data a check passes is
// data the planner can work on. Texts of those services pass unchanged.
#pragma once

#include "consistency/consistency.h"
#include "core/result.h"
#include "db/connection.h"
#include "planner/trash_check.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::consistency {

// Tasks, their descriptions and their full-text rows: no foreign-key
// violation anywhere and as many tasks as descriptions and full-text rows
// ("Нарушена целостность задач"); FTS5's own integrity command; then every
// description is JSON ("Повреждено описание") and its task's excerpt, the
// full-text title and text and the creation time agree with it ("Повреждены
// данные или поисковый индекс задачи"). Any failing statement, row or
// column: "Ошибка хранилища задач".
Status check_task_store(db::Connection& connection);

// The stage list, the planner revision, every task (its stage, the strict
// draft validation of its fields, its position and revision) and the stored
// draft (validated leniently).
Status check_planner_stages(db::OpenVault& vault);

// The trash rows against the deleted flags of the tasks, and their times:
// planner::check_planner_trash (planner/trash_check.h), below the other
// checks because the planner's trash purge runs it too.
using planner::check_planner_trash;

// Assignees (names, keys, revisions, times), assignments, and the assignee
// snapshots inside history payloads.
Status check_assignees(db::Connection& connection);

// Every history event, in history order (by epoch_ms, then id): its task
// and revision, kind, times, local date and offset, its context and the
// index columns derived from it.
Status check_task_history(db::Connection& connection);

// The live links between diary fragments and tasks against the entry
// documents, both ways; with `known`, the entries' fragments are taken from
// it rather than from every document read again.
Status check_task_links(db::OpenVault& vault, const EntryFragments* known = nullptr);

}  // namespace odl::consistency
