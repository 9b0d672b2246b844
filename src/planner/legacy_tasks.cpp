/*
 * Reads the JSON task payloads of older databases and drives the two upgrade steps that depend on
 * them. visit_legacy_task is the strict reader shared by both steps: it accepts a payload only
 * when its members fit the task record. record_migration_baselines gathers stages, tasks and draft
 * first and writes history events afterwards, so an unreadable task stops it before the first
 * event. convert_legacy_tasks instead walks the table row by row, writes the new columns and reads
 * each description back. Both work on the caller's connection and leave the rollback after a
 * failure to the caller.
 */
#include "planner/legacy_tasks.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "journal/document.h"
#include "json/json.h"
#include "json/value.h"
#include "planner/history_events.h"
#include "planner/planner_state.h"
#include "planner/stored.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"

namespace odl::planner {
namespace {

using db::kHistoryStorageText;
using db::kPlannerStorageText;
using db::kTaskStoreText;

// The order must match enum Key, because visit_legacy_task casts a name's index here straight to a
// Key. "stageId" sits at index 7 and kStageId is 7; a name added in only one of the two places
// would send values into the wrong member.
constexpr std::array<std::string_view, 13> kLegacyKeys = {
    "id",       "title",   "document", "excerpt",  "startDate", "deadline",  "assigneeId",
    "stageId",  "position", "archived", "deleted", "revision",  "updatedAt"};
// The values also index the `seen` array, so they must stay consecutive from 0.
enum Key { kId, kTitle, kDocument, kExcerpt, kStartDate, kDeadline, kAssigneeId, kStageId, kPosition,
           kArchived, kDeleted, kRevision, kUpdatedAt };
constexpr std::array<Key, 7> kRequiredKeys = {kId, kTitle, kPosition, kArchived, kDeleted, kRevision, kUpdatedAt};

// Gives the number only if it fits a signed 64-bit integer. An unsigned value above INT64_MAX,
// such as 18446744073709551615, yields nullopt instead of wrapping to -1, and so does a value held
// as neither integer kind.
std::optional<std::int64_t> integer_of(const json::Value& value) {
  if (value.is_signed()) return value.as_signed();
  if (value.is_unsigned() && value.as_unsigned() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(value.as_unsigned());
  }
  return std::nullopt;
}

// A string or null into `target`.
Status take_optional_text(std::optional<std::string>& target, json::Value& value) {
  // Null leaves the target untouched, which in a fresh Task means no value, the same result as a
  // missing key.
  if (value.is_null()) return ok_status();
  if (!value.is_string()) return fail("a date or id is neither a string nor null");
  target = std::move(value.as_string());
  return ok_status();
}

// Stores `value` under `key` in `task`; a failure when its type is wrong.
Status take_member(Task& task, Key key, json::Value value) {
  switch (key) {
    case kId:
    case kTitle:
    case kExcerpt:
    case kUpdatedAt: {
      if (!value.is_string()) return fail("a text member is no string");
      std::string& target = key == kId ? task.id : key == kTitle ? task.title
                          : key == kExcerpt ? task.excerpt : task.updated_at;
      target = std::move(value.as_string());
      return ok_status();
    }
    case kDocument:
      // Any JSON value is taken here; convert_legacy_task checks the structure later with
      // validate_document.
      task.document = std::move(value);
      return ok_status();
    case kStartDate: return take_optional_text(task.start_date, value);
    case kDeadline: return take_optional_text(task.deadline, value);
    case kAssigneeId: return take_optional_text(task.assignee_id, value);
    case kStageId: return take_optional_text(task.stage_id, value);
    case kPosition:
    case kRevision: {
      const std::optional<std::int64_t> number = integer_of(value);
      if (!number) return fail("a number member is no 64-bit integer");
      (key == kPosition ? task.position : task.revision) = *number;
      return ok_status();
    }
    case kArchived:
    case kDeleted:
      if (!value.is_bool()) return fail("a flag is no boolean");
      (key == kArchived ? task.archived : task.deleted) = value.as_bool();
      return ok_status();
  }
  return fail("unknown member");
}

}  // namespace

// Looks up each member's index in kLegacyKeys, moves its value into the task, and checks for
// missing required keys once all members are read. Member order therefore does not matter.
Result<Task> visit_legacy_task(std::string_view payload) {
  ODL_ASSIGN_OR_RETURN(json::Value parsed, json::parse(payload));
  if (!parsed.is_object()) return fail("the payload is no JSON object");
  Task task;
  std::array<bool, kLegacyKeys.size()> seen{};
  for (auto& [name, value] : parsed.as_object()) {
    std::size_t key = 0;
    while (key < kLegacyKeys.size() && kLegacyKeys[key] != name) ++key;
    // Refusing an unknown member keeps the conversion from silently dropping data that has no
    // place in Task.
    if (key == kLegacyKeys.size()) return fail("the payload has a member outside the task record");
    if (seen[key]) return fail("the payload repeats a member");
    seen[key] = true;
    // The index is below kLegacyKeys.size() here, so the cast always names a real Key.
    ODL_TRY(take_member(task, static_cast<Key>(key), std::move(value)));
  }
  // Presence alone is tested here; a required member that is present with a wrong type, null
  // included, has already failed in take_member.
  for (Key key : kRequiredKeys) {
    if (!seen[key]) return fail("the payload lacks a required member");
  }
  return task;
}

Status record_migration_baselines(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const std::vector<Stage> stages, read_stage_list(connection));
  std::vector<Task> tasks;
  {
    // The assignment table wins over the payload: json_set overwrites "assigneeId" with the joined
    // value, and a task without an assignment row gets JSON null because the LEFT JOIN supplies
    // NULL.
    ODL_ASSIGN_OR_RETURN(db::Statement rows,
                         relabel(connection.prepare(
                                         "SELECT json_set(t.payload,'$.assigneeId',a.assignee_id) "
                                         "FROM planner_tasks t LEFT JOIN planner_task_assignees a "
                                         "ON a.task_id=t.id ORDER BY t.id"),
                                     kPlannerStorageText));
    for (;;) {
      ODL_ASSIGN_OR_RETURN(const std::optional<std::tuple<std::string>> row,
                           db::next_row<std::string>(rows, kPlannerStorageText));
      if (!row) break;
      ODL_ASSIGN_OR_RETURN(Task task, relabel(visit_legacy_task(std::get<0>(*row)), kDamagedPlannerText));
      tasks.push_back(std::move(task));
    }
  }
  {
    // The draft is parsed only as a check and its value is dropped. A damaged draft thus stops the
    // step before any event is written.
    ODL_ASSIGN_OR_RETURN(db::Statement meta,
                         relabel(connection.prepare("SELECT draft FROM planner_meta WHERE id=1"), kPlannerStorageText));
    ODL_ASSIGN_OR_RETURN(std::tuple<std::optional<std::string>> draft,
                         db::single_row<std::optional<std::string>>(meta, kPlannerStorageText));
    ODL_TRY(relabel(parse_planner_draft(std::move(std::get<0>(draft))), kDamagedPlannerText));
  }

  // One operation is created outside the loop so that all baseline events share it.
  const HistoryOperation operation = new_operation();
  for (const Task& task : tasks) {
    json::Object payload;
    // The three keys are written for every task, with an explicit null when there is no assignee
    // or stage.
    payload.emplace_back("assignee", task.assignee_id ? json::Value(*task.assignee_id) : json::Value());
    payload.emplace_back("completed", json::Value(stage_completed(stages, task.stage_id)));
    payload.emplace_back("stageId", task.stage_id ? json::Value(*task.stage_id) : json::Value());
    // The same stages and the same task are passed for both sides, as a baseline records a state
    // and not a change.
    ODL_TRY(relabel(record_task_event(connection, operation, stages, stages, task, &task, "baseline",
                                          "migration", json::Value(std::move(payload))),
                        kHistoryStorageText));
  }
  return ok_status();
}

namespace {

// Fetches one row past the cursor at a time, so no read of planner_tasks has to stay open while
// its rows are updated.
constexpr std::string_view kNextLegacyTask = "SELECT id,payload FROM planner_tasks WHERE id>? ORDER BY id LIMIT 1";
// The parameters are those of bind_task_row, with the excerpt as ?11. A
// converted task never has a start date, so ?5 is bound but not set: the
// column keeps the NULL the upgrade gave it.
constexpr std::string_view kConvertTask =
    "UPDATE planner_tasks SET title=?2,stage_id=?3,position=?4,deadline=?6,archived=?7,deleted=?8,\n"
    "    updated_at=?9,revision=?10,excerpt=?11,created_at=(SELECT occurred_at FROM planner_task_events\n"
    "    WHERE task_id=?1 AND kind='created' ORDER BY id LIMIT 1) WHERE id=?1";

// Checks the payload completely before the first write, then stores the description, updates the
// row and compares the stored description with the payload's. `update` is prepared once by the
// caller and reused for each row.
Status convert_legacy_task(db::Connection& connection, db::Statement& update, std::string_view row_id,
                           std::string_view payload) {
  ODL_ASSIGN_OR_RETURN(const Task task, relabel(visit_legacy_task(payload), kDamagedLegacyTaskText));
  ODL_TRY(files::validate_id(task.id));
  // The UPDATE finds its row by task.id, so a payload carrying another id would overwrite a
  // different task. A start date is refused because kConvertTask does not store one and it would
  // be lost.
  if (task.id != row_id || task.start_date) return fail(kDamagedTaskDataText);
  ODL_TRY(check_task_period(std::nullopt, task.deadline));
  ODL_TRY(journal::validate_document(task.document));
  // The description goes first because the excerpt this call returns is bound into the UPDATE; the
  // payload's own excerpt is not used.
  ODL_ASSIGN_OR_RETURN(const std::string excerpt, write_task_document(connection, task));
  ODL_TRY(relabel(bind_task_row(update, task, excerpt), kTaskStoreText));
  ODL_ASSIGN_OR_RETURN(const std::int64_t changed, relabel(update.execute(), kTaskStoreText));
  // Reset here so that the next task can bind new values to the same statement.
  update.reset();
  // Zero changed rows would mean that the task's row was not found.
  if (changed != 1) return fail(kTaskStoreText);
  ODL_ASSIGN_OR_RETURN(const Task converted, load_task_with_document(connection, task.id));
  if (!(converted.document == task.document)) return fail(kDocumentMovedText);
  return ok_status();
}

}  // namespace

Status convert_legacy_tasks(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(db::Statement next, relabel(connection.prepare(kNextLegacyTask), kTaskStoreText));
  ODL_ASSIGN_OR_RETURN(db::Statement update, relabel(connection.prepare(kConvertTask), kTaskStoreText));
  std::string cursor;
  for (;;) {
    ODL_TRY(relabel(db::bind_values(next, cursor), kTaskStoreText));
    ODL_ASSIGN_OR_RETURN(auto row,
                         (db::next_row<std::string, std::string>(next, kTaskStoreText)));
    if (!row) return ok_status();
    // These refer to strings held by `row`, so they stay valid after the statement is reset.
    auto& [id, payload] = *row;
    // The reset ends the read before the table is updated, and lets the loop bind the next cursor.
    next.reset();
    ODL_TRY(convert_legacy_task(connection, update, id, payload));
    // Moves past the converted row: after id "a", the query asks for id>'a' and finds "b" next.
    // The id is moved only now because the conversion still needed it.
    cursor = std::move(id);
  }
}

}  // namespace odl::planner
