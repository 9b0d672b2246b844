#include "consistency/history_events.h"

#include <limits>

#include "consistency/check_support.h"
#include "db/schema_steps.h"

namespace odl::consistency {
namespace {

using db::kHistoryStorageText;

constexpr std::string_view kDamagedHistoryText = "Повреждена история";

constexpr std::string_view kEvent =
    "SELECT id,task_id,revision,occurred_at,kind,reason,payload,operation_id,local_date,utc_offset,context,"
    "epoch_ms,assignee_id,previous_assignee_id FROM planner_task_events WHERE id=?";

// The columns of one row, the JSON texts still unread.
struct RawEvent {
  HistoryEvent event;
  std::string payload;
  std::optional<std::string> context;
};

Result<RawEvent> read_row(const db::Statement& row) {
  RawEvent raw;
  HistoryEvent& event = raw.event;
  ODL_ASSIGN_OR_RETURN(event.id, row.column_int64(0));
  ODL_ASSIGN_OR_RETURN(event.task_id, row.column_text(1));
  ODL_ASSIGN_OR_RETURN(event.revision, row.column_int64(2));
  ODL_ASSIGN_OR_RETURN(event.occurred_at, row.column_text(3));
  ODL_ASSIGN_OR_RETURN(event.kind, row.column_text(4));
  ODL_ASSIGN_OR_RETURN(event.reason, row.column_text(5));
  ODL_ASSIGN_OR_RETURN(raw.payload, row.column_text(6));
  ODL_ASSIGN_OR_RETURN(event.operation_id, row.column_optional_text(7));
  ODL_ASSIGN_OR_RETURN(event.local_date, row.column_optional_text(8));
  ODL_ASSIGN_OR_RETURN(const std::optional<std::int64_t> offset, row.column_optional_int64(9));
  if (offset) {
    if (*offset < std::numeric_limits<std::int32_t>::min() || *offset > std::numeric_limits<std::int32_t>::max()) {
      return failure(kHistoryStorageText);
    }
    event.utc_offset = static_cast<std::int32_t>(*offset);
  }
  ODL_ASSIGN_OR_RETURN(raw.context, row.column_optional_text(10));
  ODL_ASSIGN_OR_RETURN(event.epoch_ms, row.column_int64(11));
  ODL_ASSIGN_OR_RETURN(event.assignee_id, row.column_optional_text(12));
  ODL_ASSIGN_OR_RETURN(event.previous_assignee_id, row.column_optional_text(13));
  return raw;
}

}  // namespace

Result<std::vector<std::int64_t>> read_history_order(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement rows,
      relabel(connection.prepare("SELECT id FROM planner_task_events ORDER BY epoch_ms,id"), kHistoryStorageText));
  std::vector<std::int64_t> ids;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const bool more, relabel(rows.step(), kHistoryStorageText));
    if (!more) return ids;
    ODL_ASSIGN_OR_RETURN(const std::int64_t id, relabel(rows.column_int64(0), kHistoryStorageText));
    ids.push_back(id);
  }
}

Result<HistoryEvent> read_history_event(db::Connection& connection, std::int64_t id) {
  ODL_ASSIGN_OR_RETURN(db::Statement row, relabel(connection.cached(kEvent), kHistoryStorageText));
  ODL_TRY(relabel(row.bind_int64(1, id), kHistoryStorageText));
  ODL_ASSIGN_OR_RETURN(const bool found, relabel(row.step(), kHistoryStorageText));
  if (!found) return failure(kHistoryStorageText);
  ODL_ASSIGN_OR_RETURN(RawEvent raw, relabel(read_row(row), kHistoryStorageText));
  Result<json::Value> payload = parse_stored_json(raw.payload);
  if (!payload.ok()) return failure(kDamagedHistoryText);
  raw.event.payload = std::move(payload).value();
  if (raw.context) {
    Result<json::Value> context = parse_stored_json(*raw.context);
    if (!context.ok()) return failure(kDamagedHistoryText);
    raw.event.context = std::move(context).value();
  }
  return std::move(raw.event);
}

}  // namespace odl::consistency
