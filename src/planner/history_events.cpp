/*
 * Builds and stores the rows of the task history. An operation is taken once, and its id, instant
 * and local offset then supply the grouping and time columns of each event recorded with it. For
 * an event, the writer first assembles a context object from the stage lists, the task before and
 * after, and assignee names read from the database, and then inserts one row. Names are copied
 * into that row as they stand, so later renames do not alter it.
 */
#include "planner/history_events.h"

#include <chrono>
#include <ctime>

#include "core/calendar_date.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "json/json.h"
#include "planner/assignees.h"
#include "planner/planner_state.h"

namespace odl::planner {
namespace {

using db::kHistoryStorageText;

// The thirteen columns are bound by position in record_task_event, so a column added or moved here
// needs the same change there. The row id is left to the database.
constexpr std::string_view kInsertEvent =
    "INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload,operation_id,"
    "local_date,utc_offset,epoch_ms,context,assignee_id,previous_assignee_id) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)";

json::Value optional_text(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(); }

// The context stored beside every event; keys in ascending byte order.
Result<json::Value> event_context(db::Connection& connection, const std::vector<Stage>& stages_before,
                                  const std::vector<Stage>& stages_after, const Task& task, const Task* previous) {
  // Both assignee lookups come before the object is built, so a missing assignee ends the function
  // with an error instead of a partial context.
  const std::optional<std::string> previous_assignee = previous ? previous->assignee_id : std::nullopt;
  ODL_ASSIGN_OR_RETURN(json::Value assignee, history_assignee_snapshot(connection, task.assignee_id));
  ODL_ASSIGN_OR_RETURN(json::Value previous_snapshot, history_assignee_snapshot(connection, previous_assignee));
  json::Value context;
  context.add("archived", task.archived);
  context.add("assignee", std::move(assignee));
  context.add("completed", stage_completed(stages_after, task.stage_id));
  context.add("deadline", optional_text(task.deadline));
  context.add("deleted", task.deleted);
  // null here means that the task is new. A task that was in the inbox gives an object whose id is
  // null.
  context.add("from", previous ? history_stage_snapshot(stages_before, *previous) : json::Value());
  context.add("previousAssignee", std::move(previous_snapshot));
  context.add("previousDeadline", previous ? optional_text(previous->deadline) : json::Value());
  context.add("previousStartDate", previous ? optional_text(previous->start_date) : json::Value());
  context.add("startDate", optional_text(task.start_date));
  context.add("title", task.title);
  context.add("to", history_stage_snapshot(stages_after, task));
  return context;
}

}  // namespace

std::int32_t local_utc_offset(UtcInstant instant) {
  // floor rounds towards the past, so half a millisecond before 1970 becomes second -1, where
  // truncation would give 0.
  const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  // If the system cannot convert the time, the offset falls back to UTC.
  if (::localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

HistoryOperation new_operation() {
  HistoryOperation operation;
  operation.id = files::new_uuid();
  operation.utc = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  // Uses the stored instant rather than a second clock reading, so the offset fits `utc` even when
  // a daylight-saving change is near.
  operation.offset_seconds = local_utc_offset(operation.utc);
  return operation;
}

std::string operation_local_date(const HistoryOperation& operation) {
  using namespace std::chrono;
  // Shifting by the offset before cutting to days gives the local date: 22:30 on 1 March plus
  // 10800 seconds is 01:30 on 2 March, and 02:00 with -18000 falls on 28 February.
  const sys_days day = floor<days>(operation.utc + seconds(operation.offset_seconds));
  const year_month_day date{day};
  return format_calendar_date(CalendarDate{static_cast<int>(date.year()),
                                           static_cast<int>(static_cast<unsigned>(date.month())),
                                           static_cast<int>(static_cast<unsigned>(date.day()))});
}

std::int64_t operation_epoch_ms(const HistoryOperation& operation) {
  // Rounds down before 1970 too: -500000 nanoseconds gives -1, not 0.
  return std::chrono::floor<std::chrono::milliseconds>(operation.utc).time_since_epoch().count();
}

json::Value history_stage_snapshot(const std::vector<Stage>& stages, const Task& task) {
  json::Value snapshot;
  if (!task.stage_id) {
    snapshot.add("id", json::Value());
    snapshot.add("name", kInboxStageName);
    return snapshot;
  }
  // Stays in place when no stage matches; the snapshot then still carries the task's stage id
  // beside the placeholder name.
  std::string_view name = kUnknownStageName;
  for (const Stage& stage : stages) {
    if (stage.id == *task.stage_id) {
      name = stage.title;
      break;
    }
  }
  snapshot.add("id", *task.stage_id);
  snapshot.add("name", name);
  return snapshot;
}

Result<json::Value> history_assignee_snapshot(db::Connection& connection,
                                              const std::optional<std::string>& assignee_id) {
  // The lookup is the one used for assignment payloads; relabelling its error makes a failure here
  // read as a history failure.
  return relabel(assignee_snapshot(connection, assignee_id), kHistoryStorageText);
}

Status record_task_event(db::Connection& connection, const HistoryOperation& operation,
                         const std::vector<Stage>& stages_before, const std::vector<Stage>& stages_after,
                         const Task& task, const Task* previous, std::string_view kind, std::string_view reason,
                         const json::Value& payload) {
  // Built before the insert, so a failed assignee lookup leaves no row behind.
  ODL_ASSIGN_OR_RETURN(const json::Value context,
                       event_context(connection, stages_before, stages_after, task, previous));
  const std::optional<std::string> previous_assignee = previous ? previous->assignee_id : std::nullopt;
  // The values follow the column order of kInsertEvent. Time columns come from `operation`, never
  // from a new clock reading, which keeps them equal across the events of one request. The
  // revision is that of the task after the change.
  ODL_TRY(db::run(connection, kHistoryStorageText, kInsertEvent, task.id, task.revision, format_utc_time(operation.utc),
                  kind, reason, json::write(payload), operation.id, operation_local_date(operation),
                  operation.offset_seconds, operation_epoch_ms(operation), json::write(context), task.assignee_id,
                  previous_assignee));
  return ok_status();
}

}  // namespace odl::planner
