// The task history: the operation that groups the events of one request,
// the snapshots an event's context carries, and the one writer of rows of
// planner_task_events. The writer runs inside the caller's transaction and
// neither begins nor ends one; a caller that receives its error abandons the
// transaction, so no change is ever stored without its events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/utc_time.h"
#include "db/connection.h"
#include "json/value.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kInboxStageName = "Входящие";
inline constexpr std::string_view kUnknownStageName = "Неизвестная стадия";

// The identity and clock of one request's events.
struct HistoryOperation {
  std::string id;               // a fresh version-4 UUID, lower case
  UtcInstant utc;               // when the operation was taken
  std::int32_t offset_seconds;  // the local UTC offset then, east positive
};

// A fresh id, then one reading of the clock and of the local UTC offset in
// effect at that instant.
HistoryOperation new_operation();

// The local UTC offset at `instant`, from the system's time-zone rules.
std::int32_t local_utc_offset(UtcInstant instant);

// The columns an operation gives every one of its events.
std::string operation_local_date(const HistoryOperation& operation);  // "YYYY-MM-DD"
std::int64_t operation_epoch_ms(const HistoryOperation& operation);   // sub-millisecond part dropped

// {"id":null,"name":"Входящие"} for a task in the inbox; else the stage id
// and the title of the first stage of `stages` with exactly that id, or
// "Неизвестная стадия".
json::Value history_stage_snapshot(const std::vector<Stage>& stages, const Task& task);

// null for none; else {"id","name"} with the name stored now. A missing row
// or a failed read: "Не удалось сохранить историю задачи".
Result<json::Value> history_assignee_snapshot(db::Connection& connection,
                                              const std::optional<std::string>& assignee_id);

// Writes one event of `task` (as after the change; `previous` as before it,
// none for a new task) with its context object. Failure: "Не удалось
// сохранить историю задачи", and no row.
Status record_task_event(db::Connection& connection, const HistoryOperation& operation,
                         const std::vector<Stage>& stages_before, const std::vector<Stage>& stages_after,
                         const Task& task, const Task* previous, std::string_view kind, std::string_view reason,
                         const json::Value& payload);

}  // namespace odl::planner
