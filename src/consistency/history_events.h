// Reading the task history as the history check walks it: every event in
// history order (by epoch_ms, then id), each read strictly, as the task
// history query reads its rows.
#pragma once

#include <cstdint>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/history_rows.h"

namespace odl::consistency {

// One stored event, with its assignee index columns.
using HistoryEvent = planner::TaskEvent;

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
