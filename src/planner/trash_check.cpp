#include "planner/trash_check.h"

#include <cstdint>
#include <string>
#include <tuple>

#include "db/rows.h"
#include "db/storage_texts.h"

namespace odl::planner {
namespace {

using db::kTrashStorageText;

// Deleted tasks without a trash row, and trash rows of tasks not deleted.
constexpr std::string_view kUnmatched =
    "SELECT count(*) FROM planner_tasks t LEFT JOIN planner_trash x ON x.task_id=t.id "
    "WHERE (t.deleted=1 AND x.task_id IS NULL) OR (t.deleted=0 AND x.task_id IS NOT NULL)";
// Trash rows of no task, or with a time that is no whole non-negative number.
constexpr std::string_view kBadRows =
    "SELECT count(*) FROM planner_trash x LEFT JOIN planner_tasks t ON x.task_id=t.id "
    "WHERE t.id IS NULL OR typeof(x.deleted_at)!='integer' OR x.deleted_at<0";

Result<std::int64_t> count(db::Connection& connection, std::string_view sql) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kTrashStorageText, sql));
  ODL_ASSIGN_OR_RETURN(const std::tuple<std::int64_t> number,
                       db::single_row<std::int64_t>(statement, kTrashStorageText));
  return std::get<0>(number);
}

}  // namespace

Status check_planner_trash(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t unmatched, count(connection, kUnmatched));
  ODL_ASSIGN_OR_RETURN(const std::int64_t bad_rows, count(connection, kBadRows));
  if (unmatched != 0 || bad_rows != 0) return fail(kDamagedTrashText);
  return ok_status();
}

}  // namespace odl::planner
