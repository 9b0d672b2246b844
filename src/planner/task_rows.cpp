/*
 * Reads tasks from SQLite and maps rows to records. The single-row and list reads share one column
 * list and one join, so a single mapping function serves them all; the read with a description
 * adds its column after the shared ones. Lists are chosen by name through a fixed set of filters.
 * Errors of the database layer are relabelled with the task store text, except in the existence
 * test and the bare row mapping, whose callers get them as they are.
 */
#include "planner/task_rows.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "json/json.h"

namespace odl::planner {
namespace {

using db::kTaskStoreText;

// `filter` and `order` become part of the SQL itself, so they must be program text, with values
// left as placeholders. Since `order` comes last, it may also carry a LIMIT.
std::string task_select(std::string_view filter, std::string_view order) {
  std::string sql = "SELECT ";
  sql += kTaskColumns;
  sql += " FROM ";
  sql += kTaskJoin;
  sql += " WHERE ";
  sql += filter;
  if (!order.empty()) {
    sql += " ORDER BY ";
    sql += order;
  }
  return sql;
}

}  // namespace

Result<Task> map_task_row(const db::Statement& row) {
  using Text = std::optional<std::string>;
  Task task;
  // The targets, the type list and kTaskColumns must stay in the same order. Swapping two
  // neighbours of one type, such as archived and deleted, would still compile and mix up the
  // values.
  ODL_ASSIGN_OR_RETURN(std::tie(task.id, task.title, task.stage_id, task.position, task.start_date, task.deadline,
                                task.archived, task.deleted, task.updated_at, task.revision, task.excerpt,
                                task.assignee_id),
                       (db::read_row<std::string, std::string, Text, std::int64_t, Text, Text, bool, bool, std::string,
                                     std::int64_t, std::string, Text>(row)));
  return task;
}

Result<bool> task_exists(db::Connection& connection, std::string_view id) {
  // EXISTS gives one row, 0 or 1, for any id, so a missing task is an answer and not an empty
  // result.
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kStorageText, "SELECT EXISTS(SELECT 1 FROM planner_tasks WHERE id=?)", id));
  ODL_ASSIGN_OR_RETURN(const std::tuple<bool> exists, db::single_row<bool>(statement, kStorageText));
  return std::get<0>(exists);
}

Result<Task> load_task_row(db::Connection& connection, std::string_view id) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kTaskStoreText, task_select("t.id=?", ""), id));
  ODL_ASSIGN_OR_RETURN(std::optional<Task> task, db::read_next_row(statement, kTaskStoreText, map_task_row));
  if (!task) return fail(kTaskStoreText);
  return std::move(*task);
}

Result<Task> load_task_with_document(db::Connection& connection, std::string_view id) {
  std::string sql = "SELECT ";
  sql += kTaskColumns;
  sql += ",d.document_json FROM ";
  sql += kTaskJoin;
  // This is an inner join, so a task without a stored description yields no row and fails like a
  // missing task.
  sql += "\n         JOIN planner_task_documents d ON d.task_id=t.id WHERE t.id=?";
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kTaskStoreText, sql, id));
  ODL_ASSIGN_OR_RETURN(std::optional<Task> row, db::read_next_row(statement, kTaskStoreText, map_task_row));
  if (!row) return fail(kTaskStoreText);
  Task task = std::move(*row);
  // The statement still stands on the row just mapped. Index 12 is the thirteenth column, right
  // after the twelve shared ones.
  ODL_ASSIGN_OR_RETURN(const std::string document_json, relabel(statement.column_text(12), kTaskStoreText));
  // The row was read, so bad JSON gets its own text instead of the store's.
  ODL_ASSIGN_OR_RETURN(task.document, relabel(json::parse(document_json), kDamagedTaskDocumentText));
  return task;
}

Result<std::string_view> task_list_filter(std::string_view list) {
  if (list == "all") return kAllTasksFilter;
  // An empty name falls back to the active list; any other unknown name is refused.
  if (list == "active" || list.empty()) return kActiveTasksFilter;
  if (list == "archived") return kArchivedTasksFilter;
  if (list == "deleted") return kDeletedTasksFilter;
  return fail(kUnknownTaskListText);
}

Result<std::vector<Task>> run_task_query(db::Connection& connection, std::string_view filter,
                                         const std::vector<std::string>& parameters,
                                         std::string_view order) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       relabel(connection.cached(task_select(filter, order)), kTaskStoreText));
  ODL_TRY(relabel(db::bind_texts(statement, parameters), kTaskStoreText));
  std::vector<Task> tasks;
  tasks.reserve(4);
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<Task> task, db::read_next_row(statement, kTaskStoreText, map_task_row));
    // Running out of rows ends the read with success. An error on a later row returns at once and
    // discards the tasks collected so far.
    if (!task) return tasks;
    tasks.push_back(std::move(*task));
  }
}

}  // namespace odl::planner
