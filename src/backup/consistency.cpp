/*
 * Reduces the planner's row checks to one yes-or-no query, then has FTS5 examine the task index;
 * the first failure ends the check with its text.
 */
#include "backup/consistency.h"

#include <string>
#include <string_view>

#include "db/schema_steps.h"

namespace odl::backup {
namespace {

constexpr std::string_view kTaskIntegrityText = "Нарушена целостность задач";

// Each part yields 0 or 1, so 5 tasks with 4 documents answer 1.
constexpr std::string_view kTaskCounts =
    "SELECT EXISTS(SELECT 1 FROM pragma_foreign_key_check)\n"
    "        OR (SELECT count(*) FROM planner_tasks)!=(SELECT count(*) FROM planner_task_documents)\n"
    "        OR (SELECT count(*) FROM planner_tasks)!=(SELECT count(*) FROM planner_task_fts)";

Failure task_store_error() { return fail(std::string(db::kTaskStoreText)); }

}  // namespace

Status check_database_consistency(db::Connection& connection) {
  {
    Result<db::Statement> counts = connection.prepare(kTaskCounts);
    if (!counts.ok()) return task_store_error();
    Result<bool> row = counts->step();
    if (!row.ok() || !*row) return task_store_error();
    Result<std::int64_t> broken = counts->column_int64(0);
    if (!broken.ok()) return task_store_error();
    if (*broken != 0) return fail(std::string(kTaskIntegrityText));
  }
  // FTS5 takes this insert as a command: it stores no row and fails when the index is damaged.
  if (!connection.exec("INSERT INTO planner_task_fts(planner_task_fts) VALUES('integrity-check')").ok()) {
    return task_store_error();
  }
  return ok_status();
}

}  // namespace odl::backup
