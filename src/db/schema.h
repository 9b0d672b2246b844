// The layout of "journal.db" and how a new database gets it.
//
// Tables (version 9): entries, entry_fts (FTS5), attachments, settings,
// planner_stages, planner_tasks, planner_meta, planner_task_documents,
// planner_task_fts (FTS5), task_links, planner_assignees,
// planner_task_assignees, planner_task_events, planner_trash; with their
// indexes and the three triggers that keep planner_trash equal to the set of
// deleted tasks. The schema version is kept in PRAGMA user_version.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"

namespace odl::db {

inline constexpr std::int64_t kSchemaVersion = 9;

// "PRAGMA user_version". Failure: the storage text.
Result<std::int64_t> read_schema_version(Connection& connection);

// A piece of work one schema step hands to its caller: it runs on the
// step's connection (inside the step's transaction) and answers nothing or
// one text. An empty one is not run.
using SchemaPass = std::function<Status(Connection&)>;

// Builds the version-9 schema in a new, empty, keyed database: the version-1
// script, the version-2 and version-3 steps in transactions of their own
// (the three default stages among them), the version-4 step, the settings
// row "pending_recovery" holding `recovery_key_text`, and then one
// transaction with the version-5, trash and version-9 steps, ending with
// `check_task_store` (the planner's task-store check, which needs the
// document model). The first failure ends it with its text; the caller
// throws the database away then.
Status build_new_schema(Connection& connection, std::string_view recovery_key_text,
                        const SchemaPass& check_task_store);

}  // namespace odl::db
