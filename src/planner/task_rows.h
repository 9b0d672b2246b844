// Reading tasks: the existence test, one row by id (with or without its
// description), lists through one
// statement template, and the mapping of a row to a Task without its
// description. Every database failure of these reads is kTaskStoreText;
// nothing here writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

// The twelve task columns, in the order map_task_row reads them, and the
// join that gives every task exactly one row.
inline constexpr std::string_view kTaskColumns =
    "t.id,t.title,t.stage_id,t.position,t.start_date,t.deadline,\n"
    "    t.archived,t.deleted,t.updated_at,t.revision,t.excerpt,a.assignee_id";
inline constexpr std::string_view kTaskJoin =
    "planner_tasks t LEFT JOIN planner_task_assignees a ON a.task_id=t.id";

// Lists: "all", "active" (also the empty name), "archived", "deleted".
inline constexpr std::string_view kAllTasksFilter = "1";
inline constexpr std::string_view kActiveTasksFilter = "t.deleted=0 AND t.archived=0";
inline constexpr std::string_view kArchivedTasksFilter = "t.deleted=0 AND t.archived=1";
inline constexpr std::string_view kDeletedTasksFilter = "t.deleted=1";
inline constexpr std::string_view kUnknownTaskListText = "Неизвестный список задач";

// The row's first twelve columns as a Task with a null description. A NULL
// where a value is required, another storage class, or text that is not
// UTF-8 fails the row with the database layer's error.
Result<Task> map_task_row(const db::Statement& row);

// Whether a task `id` is stored (in any list). The database layer's error
// passes unchanged: the caller chooses the words.
Result<bool> task_exists(db::Connection& connection, std::string_view id);

// Task `id` without its description. A missing row is kTaskStoreText too.
Result<Task> load_task_row(db::Connection& connection, std::string_view id);

inline constexpr std::string_view kDamagedTaskDocumentText = "Повреждено описание задачи";

// Task `id` with its description, decoded from the stored JSON but not
// checked against the document rules. A missing row (an id of no task, of
// any form) or any statement failure is kTaskStoreText; a stored text that
// is not JSON, "Повреждено описание задачи".
Result<Task> load_task_with_document(db::Connection& connection, std::string_view id);

// The filter of a list name, compared exactly; "Неизвестный список задач".
Result<std::string_view> task_list_filter(std::string_view list);

// The tasks of "SELECT <columns> FROM <join> WHERE <filter> ORDER BY
// <order>", the statement taken from the connection's cache and
// `parameters` bound as text to ?1, ?2, … (their number must match the
// statement's). Any failure: kTaskStoreText, and no task.
Result<std::vector<Task>> run_task_query(db::Connection& connection, std::string_view filter,
                                         const std::vector<std::string>& parameters,
                                         std::string_view order);

}  // namespace odl::planner
