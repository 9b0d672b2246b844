/*
 * Checks the stored task history against the tasks it belongs to and each event against itself,
 * stopping at the first failure and returning its text. check_task_history loads the current
 * revision of every task once, then the event ids in order, and passes the events one by one to
 * check_event. That function tests the row's own columns first and then the JSON context, which
 * the smaller helpers take apart. Revisions, ids and events come from separate statements, so they
 * are sure to agree only while the caller holds one snapshot of the database.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "consistency/history_events.h"
#include "core/calendar_date.h"
#include "core/rfc3339.h"
#include "core/text.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/draft_validation.h"

namespace odl::consistency {
namespace {

using db::kHistoryStorageText;

// Each rule fails with its own text, so the result tells which one an event broke; failures to
// read the task rows carry kHistoryStorageText instead.
constexpr std::string_view kUnknownTaskText = "История неизвестной задачи";
constexpr std::string_view kBadEventText = "Повреждено событие";
constexpr std::string_view kEventDateText = "Повреждена дата события";
constexpr std::string_view kEventTimeText = "Повреждено время истории";
constexpr std::string_view kLegacyEventText = "Повреждены старые события";
constexpr std::string_view kNoOperationText = "Нет операции";
constexpr std::string_view kNoOffsetText = "Нет часового пояса";
constexpr std::string_view kBadOffsetText = "Неверный часовой пояс";
constexpr std::string_view kLocalDateText = "Неверная локальная дата";
constexpr std::string_view kTaskDateKindText = "Повреждена дата задачи";
constexpr std::string_view kContextText = "Повреждено состояние истории";
constexpr std::string_view kAssigneeIndexText = "Повреждён индекс исполнителя";
constexpr std::string_view kEditedFieldsText = "Повреждены поля правки";
constexpr std::string_view kStageSnapshotText = "Повреждена стадия истории";
constexpr std::string_view kAssigneeSnapshotText = "Повреждён исполнитель истории";
constexpr std::string_view kAssigneeNameText = "Нет имени исполнителя";

// An event of a kind not listed here fails as damaged, so a new kind must be added before its
// events are stored.
constexpr std::array<std::string_view, 13> kKinds = {
    "created",   "moved",  "assigned", "reassigned", "unassigned", "completed", "reopened",
    "edited",    "archived", "unarchived", "deleted", "restored",  "baseline"};
constexpr std::array<std::string_view, 4> kEditableFields = {"title", "document", "startDate", "deadline"};

// One second less than a day (24 * 3600 - 1), in either direction, so a local date is never more
// than one day away from the UTC date.
constexpr std::int32_t kMaxOffsetSeconds = 86'399;
constexpr std::size_t kMaxTitleLength = 300;  // Unicode scalar values

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

using RevisionMap = std::unordered_map<std::string, std::int64_t>;

// Holding the revisions in memory lets check_event find a task by hash lookup instead of running a
// query for each event.
Result<RevisionMap> read_task_revisions(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       relabel(connection.prepare("SELECT id,revision FROM planner_tasks"), kHistoryStorageText));
  RevisionMap revisions;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(auto row, (db::next_row<std::string, std::int64_t>(rows, kHistoryStorageText)));
    // An empty row is the normal end of the results; a read error has already returned on the line
    // above.
    if (!row) return revisions;
    auto& [id, revision] = *row;
    revisions.insert_or_assign(std::move(id), revision);
  }
}

// The calendar date of the instant `epoch_ms` moved by `offset` seconds.
std::string local_date_of(std::int64_t epoch_ms, std::int32_t offset) {
  using namespace std::chrono;
  // floor rounds towards the past, which matters before 1970: -1 ms with offset 0 gives
  // 1969-12-31, while truncation would give 1970-01-01.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(epoch_ms)) + seconds(offset));
  const year_month_day date{day};
  return format_calendar_date(CalendarDate{static_cast<int>(date.year()),
                                           static_cast<int>(static_cast<unsigned>(date.month())),
                                           static_cast<int>(static_cast<unsigned>(date.day()))});
}

bool is_bool_member(const json::Value& object, std::string_view key) {
  const json::Value* found = member(object, key);
  return found != nullptr && found->is_bool();
}

// A missing or null date passes, as a task need not have one. A string must also satisfy the
// planner's own date rule, whose failure is returned unchanged.
Status check_context_dates(const json::Value& context) {
  for (std::string_view key : {"startDate", "deadline", "previousStartDate", "previousDeadline"}) {
    const json::Value* date = member(context, key);
    if (date == nullptr || date->is_null()) continue;
    if (!date->is_string()) return failure(kTaskDateKindText);
    ODL_TRY(planner::check_task_date(date->as_string()));
  }
  return ok_status();
}

// The title must be present but may be empty. Its length is counted in scalar values, not bytes:
// 300 Cyrillic letters pass although they take 600 bytes in UTF-8.
Status check_context_shape(const json::Value& context) {
  const std::string* title = string_member(context, "title");
  const json::Value* to = member(context, "to");
  if (title == nullptr || text::count_scalar_values(*title) > kMaxTitleLength || to == nullptr ||
      !to->is_object() || !is_bool_member(context, "completed") || !is_bool_member(context, "archived") ||
      !is_bool_member(context, "deleted")) {
    return failure(kContextText);
  }
  return ok_status();
}

// An index column against the "id" of a snapshot in the context.
bool index_agrees(const std::optional<std::string>& column, const json::Value& context, std::string_view key) {
  const json::Value* snapshot = member(context, key);
  const std::string* id = snapshot != nullptr ? string_member(*snapshot, "id") : nullptr;
  // Agreement is required both ways: a filled column needs the same id in the snapshot, and an
  // empty column needs a snapshot without an id or no snapshot.
  if (column) return id != nullptr && *id == *column;
  return id == nullptr;
}

// An edit must name at least one field, so an empty array fails just like a missing one, and a
// single unknown name fails the whole event.
Status check_edited_fields(const json::Value& payload) {
  const json::Value* fields = member(payload, "fields");
  if (fields == nullptr || !fields->is_array() || fields->as_array().empty()) return failure(kEditedFieldsText);
  for (const json::Value& field : fields->as_array()) {
    if (!field.is_string() || !is_one_of(kEditableFields, field.as_string())) return failure(kEditedFieldsText);
  }
  return ok_status();
}

// Runs after check_context_shape, which has made sure that "to" is an object, so in practice only
// "from" can be skipped here. The name is required, while the id is validated only when there is
// one.
Status check_stage_snapshots(const json::Value& context) {
  for (std::string_view key : {"from", "to"}) {
    const json::Value* snapshot = member(context, key);
    if (snapshot == nullptr || snapshot->is_null()) continue;
    if (string_member(*snapshot, "name") == nullptr) return failure(kStageSnapshotText);
    if (const std::string* id = string_member(*snapshot, "id")) ODL_TRY(files::validate_id(*id));
  }
  return ok_status();
}

Status check_event(db::Connection& connection, const RevisionMap& revisions, const HistoryEvent& event) {
  const auto task = revisions.find(event.task_id);
  if (task == revisions.end()) return failure(kUnknownTaskText);
  // An event cannot be newer than its task: with the task at revision 5, events 1 to 5 pass and 0
  // or 6 fail.
  if (event.revision < 1 || event.revision > task->second || !is_one_of(kKinds, event.kind)) {
    return failure(kBadEventText);
  }
  const std::optional<Rfc3339Time> occurred = parse_rfc3339(event.occurred_at);
  if (!occurred) return failure(kEventDateText);
  // The number repeats the instant written in occurred_at and must match it to the millisecond.
  if (event.epoch_ms != occurred->epoch_ms) return failure(kEventTimeText);

  // An event without a context must have none of the three columns that the others require. The
  // early return keeps it from the checks below, which it would fail for lack of an operation id.
  if (event.context.is_null()) {
    if (event.operation_id || event.local_date || event.utc_offset) return failure(kLegacyEventText);
    return ok_status();
  }
  if (!event.operation_id) return failure(kNoOperationText);
  ODL_TRY(files::validate_id(*event.operation_id));
  if (!event.utc_offset) return failure(kNoOffsetText);
  if (*event.utc_offset < -kMaxOffsetSeconds || *event.utc_offset > kMaxOffsetSeconds) {
    return failure(kBadOffsetText);
  }
  // The date is recomputed, not just parsed: an event at 23:00 UTC on 1 January with offset 7200
  // must store 2 January.
  if (!event.local_date || *event.local_date != local_date_of(occurred->epoch_ms, *event.utc_offset)) {
    return failure(kLocalDateText);
  }

  const json::Value& context = event.context;
  ODL_TRY(check_context_dates(context));
  ODL_TRY(check_context_shape(context));
  if (!index_agrees(event.assignee_id, context, "assignee") ||
      !index_agrees(event.previous_assignee_id, context, "previousAssignee")) {
    return failure(kAssigneeIndexText);
  }
  if (event.kind == "edited") ODL_TRY(check_edited_fields(event.payload));
  ODL_TRY(check_stage_snapshots(context));
  // index_agrees has passed by now, so a snapshot skipped here as missing or null belongs to an
  // empty index column.
  for (std::string_view key : {"assignee", "previousAssignee"}) {
    const json::Value* snapshot = member(context, key);
    if (snapshot == nullptr || snapshot->is_null()) continue;
    ODL_TRY(check_assignee_snapshot(connection, *snapshot, kAssigneeSnapshotText, kAssigneeNameText));
  }
  return ok_status();
}

}  // namespace

Status check_task_history(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(const RevisionMap revisions, read_task_revisions(connection));
  ODL_ASSIGN_OR_RETURN(const std::vector<std::int64_t> order, read_history_order(connection));
  // Events are loaded one at a time, so only the ids of the whole history are held in memory
  // together. With several damaged events, the first in this order gives the reported text.
  for (const std::int64_t id : order) {
    ODL_ASSIGN_OR_RETURN(const HistoryEvent event, read_history_event(connection, id));
    ODL_TRY(check_event(connection, revisions, event));
  }
  return ok_status();
}

}  // namespace odl::consistency
