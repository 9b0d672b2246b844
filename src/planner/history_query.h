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
#include "planner/history_rows.h"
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

}  // namespace odl::planner
