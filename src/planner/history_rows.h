// Reading one stored row of planner_task_events: the columns every reader of
// the history selects first, in this order (id, task_id, revision,
// occurred_at, kind, reason, payload, operation_id, local_date, utc_offset,
// context, epoch_ms), and after them, for a reader that needs them, the
// index columns assignee_id and previous_assignee_id. The JSON texts are
// left to the caller, which parses them by its own rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"

namespace odl::planner {

// One stored event.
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
  // Only read with AssigneeColumns::read.
  std::optional<std::string> assignee_id;
  std::optional<std::string> previous_assignee_id;
};

// The row as stored: the event without its payload and context, which are
// still texts.
struct StoredEvent {
  TaskEvent event;
  std::string payload;
  std::optional<std::string> context;
};

// Whether the statement selects assignee_id and previous_assignee_id as
// columns 12 and 13.
enum class AssigneeColumns { skip, read };

// The current row of `row`. Failure, the database layer's error: a column of
// another kind, a NULL where a value is required, an offset beyond 32 bits,
// a row of fewer columns.
Result<StoredEvent> read_history_row(const db::Statement& row, AssigneeColumns assignees);

}  // namespace odl::planner
