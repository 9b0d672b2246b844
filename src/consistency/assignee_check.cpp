/*
 * Checks the planner's assignees, the assignments that name them and the payloads of task history.
 * check_assignees goes over the assignee rows first, then runs one counting query for assignments
 * and events that refer to nothing, then reads the events one by one through check_event. The
 * order matters: kEvents joins the tasks, so an event of a missing task would drop out of the loop
 * unnoticed if kOrphans had not counted it before. The first defect ends the run with its text.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "core/rfc3339.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/assignee_list.h"
#include "planner/assignees.h"

namespace odl::consistency {
namespace {

using db::kAssigneeStorageText;

constexpr std::string_view kAssigneeDataText = "Повреждены данные исполнителей";
constexpr std::string_view kAssigneeDateText = "Повреждена дата исполнителя";
constexpr std::string_view kOrphansText = "Повреждены назначения или история задач";
constexpr std::string_view kEventDateText = "Повреждена дата события";
constexpr std::string_view kHistoryText = "Повреждена история задач";
constexpr std::string_view kBaselineText = "Повреждено начальное состояние";
constexpr std::string_view kUnknownKindText = "Неизвестное событие задачи";
constexpr std::string_view kSnapshotText = "Повреждён снимок исполнителя";
constexpr std::string_view kSnapshotNameText = "Повреждено имя в истории";

// Compared exactly, so another spelling, or an unlisted reason such as "import", makes the history
// damaged.
constexpr std::array<std::string_view, 5> kReasons = {"migration", "task", "stageSettings", "diary",
                                                      "undoCreation"};

// Two counts added up, so that expect_none can judge them as one number. The LEFT JOINs keep rows
// without a partner, whose joined id is then NULL. The second count also takes in events with a
// revision below 1 or a payload SQLite does not read as JSON.
constexpr std::string_view kOrphans =
    "SELECT (SELECT count(*) FROM planner_task_assignees a LEFT JOIN planner_tasks t ON t.id=a.task_id "
    "LEFT JOIN planner_assignees p ON p.id=a.assignee_id WHERE t.id IS NULL OR p.id IS NULL)"
    "+(SELECT count(*) FROM planner_task_events e LEFT JOIN planner_tasks t ON t.id=e.task_id "
    "WHERE t.id IS NULL OR e.revision<1 OR NOT json_valid(e.payload))";
// The columns stand in the order read_event_row takes them. There is no ORDER BY, so which of
// several damaged events answers is not settled here.
constexpr std::string_view kEvents =
    "SELECT e.kind,e.reason,e.occurred_at,e.payload,e.revision,t.revision FROM planner_task_events e "
    "JOIN planner_tasks t ON t.id=e.task_id";

Status check_assignee(db::Connection& connection, const planner::Assignee& assignee) {
  ODL_TRY(files::validate_id(assignee.id));
  // The stored name must already be in its normal form: normalising it has to give back the same
  // text, and the key derived from it must equal the stored name_key. A name with two spaces
  // between its words still normalises, but differs from the result and is refused below.
  ODL_ASSIGN_OR_RETURN(const planner::AssigneeName normal, planner::normalize_assignee_name(assignee.name));
  ODL_ASSIGN_OR_RETURN(db::Statement key, db::bound(connection, kAssigneeStorageText,
                                                     "SELECT name_key FROM planner_assignees WHERE id=?", assignee.id));
  ODL_ASSIGN_OR_RETURN(const auto [name_key], db::single_row<std::string>(key, kAssigneeStorageText));
  if (normal.name != assignee.name || normal.name_key != name_key || assignee.revision < 1) {
    return failure(kAssigneeDataText);
  }
  if (!is_rfc3339(assignee.created_at) || !is_rfc3339(assignee.updated_at)) return failure(kAssigneeDateText);
  return ok_status();
}

// One row of kEvents.
struct EventRow {
  std::string kind;
  std::string reason;
  std::string occurred_at;
  std::string payload;
  std::int64_t revision = 0;
  std::int64_t task_revision = 0;
};

Result<EventRow> read_event_row(const db::Statement& rows) {
  EventRow row;
  // std::tie assigns by position, so the fields, the types in read_row and the columns of kEvents
  // must be changed together.
  ODL_ASSIGN_OR_RETURN(std::tie(row.kind, row.reason, row.occurred_at, row.payload, row.revision, row.task_revision),
                       (db::read_row<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>(
                           rows)));
  return row;
}

// The payload members of `kind` that hold assignee snapshots.
Result<std::vector<std::string_view>> snapshot_members(const EventRow& event, const json::Value& payload) {
  const std::string_view kind = event.kind;
  // These kinds have no snapshot to look at; an empty list is a pass.
  if (kind == "moved" || kind == "edited" || kind == "created" || kind == "deleted" || kind == "archived" ||
      kind == "restored" || kind == "unarchived") {
    return std::vector<std::string_view>{};
  }
  if (kind == "completed" || kind == "reopened") return std::vector<std::string_view>{"assignee"};
  // Both sides must be present as members even when one of them is null, as check_event demands.
  if (kind == "assigned" || kind == "reassigned" || kind == "unassigned") {
    return std::vector<std::string_view>{"previous", "current"};
  }
  if (kind == "baseline") {
    // The version-4 upgrade writes "completed" as 1 or 0, the version-5 one as a boolean.
    const json::Value* completed = member(payload, "completed");
    // Only the type of "completed" is judged, not its value: the number 3 passes, the string "да"
    // does not.
    if (event.reason != "migration" || completed == nullptr || !(completed->is_bool() || completed->is_number())) {
      return failure(kBaselineText);
    }
    return std::vector<std::string_view>{};
  }
  // A kind missing from the lists above counts as damage, so a new kind of event has to be added
  // here too.
  return failure(kUnknownKindText);
}

Status check_event(db::Connection& connection, const EventRow& event) {
  if (!is_rfc3339(event.occurred_at)) return failure(kEventDateText);
  // An event cannot be ahead of its task: revision 5 fails while the task is at 4. The lower
  // bound, 1, was already held by kOrphans.
  if (event.revision > event.task_revision) return failure(kHistoryText);
  if (std::find(kReasons.begin(), kReasons.end(), event.reason) == kReasons.end()) return failure(kHistoryText);
  Result<json::Value> payload = parse_stored_json(event.payload);
  // Reached even though json_valid passed: arrays nested 200 deep are JSON to SQLite but too deep
  // for this parser.
  if (!payload.ok()) return failure(kHistoryText);
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string_view> members, snapshot_members(event, *payload));
  for (std::string_view name : members) {
    const json::Value* snapshot = member(*payload, name);
    // A missing member is damage, while null says that nobody was assigned. A payload that is no
    // object, such as [], ends up here as well, since member finds nothing in it.
    if (snapshot == nullptr) return failure(kSnapshotText);
    if (snapshot->is_null()) continue;
    ODL_TRY(check_assignee_snapshot(connection, *snapshot, kSnapshotText, kSnapshotNameText));
  }
  return ok_status();
}

}  // namespace

Status check_assignees(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const std::vector<planner::Assignee> assignees, planner::list_assignees(connection));
  for (const planner::Assignee& assignee : assignees) ODL_TRY(check_assignee(connection, assignee));

  // Must stay ahead of the event loop, which cannot see events without a task.
  ODL_TRY(expect_none(connection, kOrphans, kAssigneeStorageText, kOrphansText));

  ODL_ASSIGN_OR_RETURN(db::Statement rows, relabel(connection.prepare(kEvents), kAssigneeStorageText));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const std::optional<EventRow> event,
                         db::read_next_row(rows, kAssigneeStorageText, read_event_row));
    if (!event) return ok_status();
    ODL_TRY(check_event(connection, *event));
  }
}

}  // namespace odl::consistency
