/*
 * Builds one SELECT condition out of the filters that are set and runs it through the shared task
 * statement. Each filter adds its SQL and its bound value together, so the placeholders and the
 * parameter list grow in the same order. Checks run along the way, and the first failing one
 * decides the error; the database is read only at the end.
 */
#include "planner/task_query.h"

#include <optional>

#include "files/id.h"
#include "journal/search_query.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"

namespace odl::planner {
namespace {

// Appends the filter of an assignee or stage value to `where`.
Status add_owner_filter(std::string& where, std::vector<std::string>& parameters, std::string_view column,
                        const std::optional<std::string>& value) {
  if (!value) return ok_status();
  where += " AND ";
  where += column;
  // "none" needs no parameter, because IS NULL has no placeholder. An empty string is not "none"
  // and goes to the id check.
  if (*value == "none") {
    where += " IS NULL";
    return ok_status();
  }
  ODL_TRY(files::validate_id(*value));
  where += "=?";
  parameters.push_back(*value);
  return ok_status();
}

}  // namespace

Result<std::string> task_search_expression(std::string_view search) {
  // The limit counts bytes, so 2,048 bytes hold only 1,024 Cyrillic letters in UTF-8.
  if (search.size() > kMaxTaskSearchBytes || search.find('\0') != std::string_view::npos) {
    return fail(kTaskSearchText);
  }
  return journal::join_prefix_phrases(search);
}

Result<std::vector<Task>> query_planner_tasks(db::Connection& connection, const TaskQuery& query) {
  ODL_TRY(check_task_period(query.from, query.to));
  ODL_ASSIGN_OR_RETURN(const std::string_view filter, task_list_filter(query.view));
  std::string where(filter);
  std::vector<std::string> parameters;
  // The prefixes a and t are the table aliases set in kTaskJoin.
  ODL_TRY(add_owner_filter(where, parameters, "a.assignee_id", query.assignee_id));
  ODL_TRY(add_owner_filter(where, parameters, "t.stage_id", query.stage_id));
  if (!query.include_undated && (query.from || query.to)) {
    where += " AND (t.start_date IS NOT NULL OR t.deadline IS NOT NULL)";
  }
  // Dates are compared as text, which for year-month-day strings is date order. A deadline equal
  // to `from` still matches.
  if (query.from) {
    where += " AND (t.deadline IS NULL OR t.deadline>=?)";
    parameters.push_back(*query.from);
  }
  if (query.to) {
    where += " AND (t.start_date IS NULL OR t.start_date<=?)";
    parameters.push_back(*query.to);
  }
  // The comparison is strict, so passing the last id of one page starts the next page right after
  // it.
  if (query.after) {
    ODL_TRY(files::validate_id(*query.after));
    where += " AND t.id>?";
    parameters.push_back(*query.after);
  }
  ODL_ASSIGN_OR_RETURN(std::string expression, task_search_expression(query.search));
  // Text made only of separators yields an empty expression and adds no condition.
  if (!expression.empty()) {
    where +=
        " AND t.id IN (SELECT d.task_id FROM planner_task_fts f\n"
        "            JOIN planner_task_documents d ON d.search_id=f.rowid WHERE planner_task_fts MATCH ?)";
    parameters.push_back(std::move(expression));
  }
  // The limit travels in the order text, which ends the statement.
  return run_task_query(connection, where, parameters, "t.id LIMIT 100");
}

}  // namespace odl::planner
