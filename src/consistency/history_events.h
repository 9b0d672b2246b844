// Reading the task history as the history check walks it: every event in
// history order (by epoch_ms, then id), each read strictly, as the task
// history query reads its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"

namespace odl::consistency {

// One stored event.
struct HistoryEvent {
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
  json::Value context;  // null for an event written before contexts existed
  std::int64_t epoch_ms = 0;
  std::optional<std::string> assignee_id;
  std::optional<std::string> previous_assignee_id;
};

// The ids of every event, in history order. The schema has no index for
// that order over all events, so it is sorted once here (only the ids and
// times) rather than once for every page of events. Failure: "Не удалось
// сохранить историю задачи".
Result<std::vector<std::int64_t>> read_history_order(db::Connection& connection);

// Event `id`. Texts: "Не удалось сохранить историю задачи" for any
// statement, row or column failure (no such row, a NULL where a value is
// required, an offset beyond 32 bits); "Повреждена история" for a payload or
// context that is not JSON.
Result<HistoryEvent> read_history_event(db::Connection& connection, std::int64_t id);

}  // namespace odl::consistency
