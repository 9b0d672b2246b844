// The schema steps, each bringing "journal.db" one version further. A new
// database runs them all (build_new_schema); an older one runs those after
// its stored version, inside one transaction.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "db/schema.h"
#include "db/storage_texts.h"  // the failure texts of the steps

namespace odl::db {

// The default stages of a new planner, in position order; only the last is
// completed.
inline constexpr std::string_view kDefaultStageTitles[] = {"К выполнению", "В работе", "Готово"};

// Version 1: entries, entry_dates, entry_fts, attachments, settings. One
// script in its own "BEGIN IMMEDIATE" transaction (rolled back on failure).
// Failure: the storage text.
Status create_schema_v1(Connection& connection);

// Version 2: planner_stages, planner_tasks (id, payload), planner_meta with
// its one row, and the three default stages, each with a fresh id.
// Failure: "Не удалось сохранить Планер".
Status migrate_to_v2(Connection& connection);
// The same in a transaction of its own (a new database).
Status migrate_new_to_v2(Connection& connection);

// Version 3: task_links. Failure: "Не удалось сохранить связь с задачей".
Status migrate_to_v3(Connection& connection);
Status migrate_new_to_v3(Connection& connection);

// Version 4: assignees, assignments and the first seven columns of the task
// history, with one baseline event for every task there is.
// Failure: "Не удалось сохранить исполнителей".
Status migrate_to_v4(Connection& connection);

// Version 5: the later history columns and their indexes; then `rows` (the
// backfill of older events and the new baseline events, which a new
// database, having no events and no tasks, leaves empty); then the version.
// Failure: "Не удалось сохранить историю задачи", or the text of `rows`.
Status migrate_to_v5(Connection& connection, const SchemaPass& rows);

// The trash table, trash rows for deleted tasks and the three triggers on the
// task payload; the version stays. Failure: "Не удалось обработать корзину Планера".
Status migrate_trash(Connection& connection);

// Version 9: the task columns, planner_task_documents and planner_task_fts;
// then `convert_tasks` (moving every legacy payload into the columns; empty
// for a new database); then the payload column dropped, the task indexes and
// the triggers on `deleted`; then `check_task_store`.
// Failure: "Ошибка хранилища задач", or the text of a pass.
Status migrate_to_v9(Connection& connection, const SchemaPass& convert_tasks,
                     const SchemaPass& check_task_store);

}  // namespace odl::db
