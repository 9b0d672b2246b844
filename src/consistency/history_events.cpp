/*
 * Reads the task history in two passes. All event ids are first collected in memory in their final
 * order; the caller then asks for events one at a time by id, and each such call prepares its own
 * statement. No state is kept between calls.
 */
#include "consistency/history_events.h"

#include <optional>
#include <tuple>

#include "consistency/check_support.h"
#include "db/rows.h"
#include "db/storage_texts.h"

namespace odl::consistency {
namespace {

using db::kHistoryStorageText;

constexpr std::string_view kDamagedHistoryText = "Повреждена история";

constexpr std::string_view kEvent =
    "SELECT id,task_id,revision,occurred_at,kind,reason,payload,operation_id,local_date,utc_offset,context,"
    "epoch_ms,assignee_id,previous_assignee_id FROM planner_task_events WHERE id=?";

}  // namespace

Result<std::vector<std::int64_t>> read_history_order(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(
      db::Statement rows,
      relabel(connection.prepare("SELECT id FROM planner_task_events ORDER BY epoch_ms,id"), kHistoryStorageText));
  std::vector<std::int64_t> ids;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const std::optional<std::tuple<std::int64_t>> row,
                         db::next_row<std::int64_t>(rows, kHistoryStorageText));
    if (!row) return ids;
    ids.push_back(std::get<0>(*row));
  }
}

Result<HistoryEvent> read_history_event(db::Connection& connection, std::int64_t id) {
  ODL_ASSIGN_OR_RETURN(db::Statement row, db::bound(connection, kHistoryStorageText, kEvent, id));
  ODL_ASSIGN_OR_RETURN(std::optional<planner::StoredEvent> found,
                       db::read_next_row(row, kHistoryStorageText, [](const db::Statement& columns) {
                         return planner::read_history_row(columns, planner::AssigneeColumns::read);
                       }));
  if (!found) return failure(kHistoryStorageText);
  planner::StoredEvent& raw = *found;
  // The row reader leaves payload and context as text. They are parsed only after the row has been
  // read, so bad JSON gets the damaged-history text and not the storage text.
  Result<json::Value> payload = parse_stored_json(raw.payload);
  if (!payload.ok()) return failure(kDamagedHistoryText);
  raw.event.payload = std::move(payload).value();
  // A NULL context is valid, as in a baseline event, and skips the parsing.
  if (raw.context) {
    Result<json::Value> context = parse_stored_json(*raw.context);
    if (!context.ok()) return failure(kDamagedHistoryText);
    raw.event.context = std::move(context).value();
  }
  // `raw` refers into the local `found`, so the event can be moved out; without std::move the
  // member would be copied.
  return std::move(raw.event);
}

}  // namespace odl::consistency
