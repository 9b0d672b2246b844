#include "planner/overview.h"

#include <utility>

#include "db/storage_texts.h"
#include "planner/planner_state.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;

json::Value optional_text(std::optional<std::string> text) {
  return text ? json::Value(std::move(*text)) : json::Value();
}

// The first row of a cached statement without parameters.
Result<db::Statement> first_row(db::Connection& connection, std::string_view sql) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, relabel(connection.cached(sql), kPlannerStorageText));
  ODL_ASSIGN_OR_RETURN(const bool row, relabel(statement.step(), kPlannerStorageText));
  if (!row) return fail(kPlannerStorageText);
  return statement;
}

}  // namespace

Result<json::Value> planner_overview(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const PlannerState state, read_planner_revision(connection, {}));

  json::Value draft_id, draft_title;
  {
    ODL_ASSIGN_OR_RETURN(
        const db::Statement draft,
        first_row(connection,
                  "SELECT json_extract(draft,'$.id'),json_extract(draft,'$.title') FROM planner_meta WHERE id=1"));
    ODL_ASSIGN_OR_RETURN(std::optional<std::string> id,
                         relabel(draft.column_optional_text(0), kPlannerStorageText));
    ODL_ASSIGN_OR_RETURN(std::optional<std::string> title,
                         relabel(draft.column_optional_text(1), kPlannerStorageText));
    draft_id = optional_text(std::move(id));
    draft_title = optional_text(std::move(title));
  }

  json::Value counts;
  {
    ODL_ASSIGN_OR_RETURN(
        const db::Statement count,
        first_row(connection,
                  "SELECT count(*) FILTER(WHERE archived=0 AND deleted=0),count(*) FILTER(WHERE archived=1 AND "
                  "deleted=0),count(*) FILTER(WHERE deleted=1) FROM planner_tasks"));
    const char* const lists[] = {"active", "archived", "deleted"};
    for (int column = 0; column < 3; ++column) {
      ODL_ASSIGN_OR_RETURN(const std::int64_t number, relabel(count.column_int64(column), kPlannerStorageText));
      counts.add(lists[column], number);
    }
  }

  json::Array stages;
  stages.reserve(state.stages.size());
  for (const Stage& stage : state.stages) {
    json::Value object;
    object.add("completed", stage.completed);
    object.add("id", stage.id);
    object.add("title", stage.title);
    stages.push_back(std::move(object));
  }

  json::Value overview;
  overview.add("counts", std::move(counts));
  overview.add("draftId", std::move(draft_id));
  overview.add("draftTitle", std::move(draft_title));
  overview.add("revision", state.revision);
  overview.add("stages", json::Value(std::move(stages)));
  return overview;
}

}  // namespace odl::planner
