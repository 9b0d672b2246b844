// Reading the task history (request taskHistory): one page of at most 200
// events in the order they happened, filtered by task, local date, kind and
// assignee, with a cursor for the next page. The cursor carries the highest
// event id of the first page's moment, so events written while the user
// pages neither appear in the middle of the paging nor shift it. Nothing is
// written and no transaction is opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"
#include "protocol/history_query.h"

namespace odl::planner {

using HistoryQuery = protocol::history::Query;
using HistoryCursor = protocol::history::Cursor;

inline constexpr std::size_t kHistoryPageSize = 200;

// Every event kind, in the order the filter lists them.
inline constexpr std::string_view kHistoryEventKinds[] = {
    "created",   "moved",  "assigned",   "reassigned", "unassigned", "completed", "reopened",
    "edited",    "archived", "unarchived", "deleted",  "restored",   "baseline"};

inline constexpr std::string_view kHistoryDateText = "Неверная дата истории";
inline constexpr std::string_view kHistoryPeriodText = "Неверный период";
inline constexpr std::string_view kEventKindText = "Неизвестный тип события";
inline constexpr std::string_view kDamagedHistoryText = "Повреждена история";

// One stored event as answered.
struct TaskEvent {
  std::int64_t id = 0;
  std::string task_id;
  std::int64_t revision = 0;
  std::string occurred_at;
  std::string kind;
  std::string reason;
  json::Value payload;
  std::optional<std::string> operation_id;
  std::optional<std::string> local_date;
  std::optional<std::int32_t> utc_offset;
  json::Value context;      // null for rows written before contexts existed
  bool incomplete = false;  // exactly when the stored context is NULL
  std::int64_t epoch_ms = 0;
};

struct HistoryPage {
  std::vector<TaskEvent> events;     // ascending (epoch_ms, id)
  std::optional<HistoryCursor> next; // set when more events follow
};

// One page. Checks, in this order: the task id ("Неверный идентификатор");
// each date, exactly "YYYY-MM-DD" ("Неверная дата истории"); from not after
// to ("Неверный период"); each kind one of the thirteen ("Неизвестный тип
// события"); a person's id ("Неверный идентификатор"). A stored payload or
// context that is not JSON: "Повреждена история"; every other failure,
// "Не удалось сохранить историю задачи". No partial page is answered.
Result<HistoryPage> query_task_history(db::Connection& connection, const HistoryQuery& query);

// {"events":[…],"next":null or {"epochMs","id","throughId"}}; each event
// with "id", "taskId", "revision", "occurredAt", "kind", "reason",
// "payload", "operationId", "localDate", "utcOffset", "context",
// "incomplete", payload and context as JSON values.
json::Value serialize_history_page(const HistoryPage& page);

// Column 9 (utc_offset) of an event row: none for NULL, the value when it
// fits in 32 bits; else (another kind of value, a row of fewer columns) the
// database layer's error.
Result<std::optional<std::int32_t>> read_history_utc_offset(const db::Statement& row);

}  // namespace odl::planner
