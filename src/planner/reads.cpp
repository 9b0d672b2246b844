/*
 * Reads card lists, the stored draft and the state of chosen tasks. A list name becomes an SQL
 * filter, and that filter then decides the order, the paging and whether a cursor is allowed.
 */
#include "planner/reads.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/stored.h"
#include "planner/task_rows.h"

namespace odl::planner {

Status check_cards_view(std::string_view view) {
  if (view == "active" || view == "archived" || view == "deleted") return ok_status();
  return fail(kWrongViewText);
}

Result<std::vector<Task>> planner_cards(db::Connection& connection, std::string_view list,
                                        const std::optional<std::string>& after) {
  // The name is resolved first, so an unknown list is reported even when the cursor is bad as
  // well.
  ODL_ASSIGN_OR_RETURN(const std::string_view filter, task_list_filter(list));
  const bool paged = filter == kArchivedTasksFilter || filter == kDeletedTasksFilter;
  if (after) {
    ODL_TRY(files::validate_id(*after));
    if (!paged) return fail(kBoardCursorText);
    // The cursor is the last id of the page before: after 200 the next page starts at 201. This
    // works only because the pages are sorted by the same id.
    return run_task_query(connection, std::string(filter) + " AND t.id>?", {*after}, "t.id LIMIT 100");
  }
  if (paged) return run_task_query(connection, filter, {}, "t.id LIMIT 100");
  return run_task_query(connection, filter, {}, filter == kAllTasksFilter ? "t.id" : "t.position,t.id");
}

Result<std::optional<Draft>> get_planner_draft(db::Connection& connection) {
  using db::kPlannerStorageText;
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kPlannerStorageText, "SELECT draft FROM planner_meta WHERE id=1"));
  // A NULL column means no draft, while a missing row is a failure.
  ODL_ASSIGN_OR_RETURN(std::tuple<std::optional<std::string>> text,
                       db::single_row<std::optional<std::string>>(statement, kPlannerStorageText));
  return parse_planner_draft(std::move(std::get<0>(text)));
}

Result<std::vector<Task>> planner_task_states(db::Connection& connection, const std::vector<std::string>& ids) {
  std::vector<Task> tasks;
  for (const std::string& id : ids) {
    // The separate existence test lets an unknown id be skipped, while a stored row that cannot be
    // read still fails the call.
    ODL_ASSIGN_OR_RETURN(const bool exists, relabel(task_exists(connection, id), kTaskStatesText));
    if (!exists) continue;
    ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, id));
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace odl::planner
