/*
 * Builds the board summary from three reads: the planner state for revision and stages, the
 * draft's id and title taken out of its stored JSON, and one counting pass over the tasks. A
 * failed read returns its error at once, so no partly filled answer gets out. It only reads and
 * leaves the planner tables as they are.
 */
#include "planner/overview.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "db/rows.h"
#include "db/storage_texts.h"
#include "planner/planner_state.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;

// An absent text becomes JSON null, so the member is still present in the answer.
json::Value optional_text(std::optional<std::string> text) {
  return text ? json::Value(std::move(*text)) : json::Value();
}

}  // namespace

Result<json::Value> planner_overview(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const PlannerState state, read_planner_revision(connection, {}));

  json::Value draft_id, draft_title;
  {
    // json_extract gives NULL both for a NULL draft and for a missing member, so neither case
    // needs a branch of its own.
    ODL_ASSIGN_OR_RETURN(
        db::Statement draft,
        db::bound(connection, kPlannerStorageText,
                  "SELECT json_extract(draft,'$.id'),json_extract(draft,'$.title') FROM planner_meta WHERE id=1"));
    std::optional<std::string> id;
    std::optional<std::string> title;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    ODL_ASSIGN_OR_RETURN(std::tie(id, title),
                         (db::single_row<std::optional<std::string>, std::optional<std::string>>(
                             draft, kPlannerStorageText)));
    draft_id = optional_text(std::move(id));
    draft_title = optional_text(std::move(title));
  }

  json::Value counts;
  {
    // The filters do not overlap: a task both archived and deleted counts as deleted only. An
    // aggregate returns one row even for an empty table, giving three zeros.
    ODL_ASSIGN_OR_RETURN(
        db::Statement count,
        db::bound(connection, kPlannerStorageText,
                  "SELECT count(*) FILTER(WHERE archived=0 AND deleted=0),count(*) FILTER(WHERE archived=1 AND "
                  "deleted=0),count(*) FILTER(WHERE deleted=1) FROM planner_tasks"));
    ODL_ASSIGN_OR_RETURN(const auto numbers,
                         (db::single_row<std::int64_t, std::int64_t, std::int64_t>(count, kPlannerStorageText)));
    counts.add("active", std::get<0>(numbers));
    counts.add("archived", std::get<1>(numbers));
    counts.add("deleted", std::get<2>(numbers));
  }

  json::Array stages;
  stages.reserve(state.stages.size());
  for (const Stage& stage : state.stages) {
    // Members are added in ascending key order here and in the outer object below.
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
