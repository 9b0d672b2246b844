/*
 * Brings an older database up to date by running, in order, the steps that its version number
 * still lacks. The version-5 step also takes a pass that goes over the stored events one at a
 * time, reads each one's time and payload, and writes the derived columns back to the same row.
 * The first error stops the run and goes to the caller; nothing here begins or ends a transaction.
 */
#include "db/schema_upgrade.h"

#include <optional>
#include <string>
#include <tuple>

#include "core/rfc3339.h"
#include "db/rows.h"
#include "db/schema_steps.h"
#include "json/json.h"
#include "json/value.h"

namespace odl::db {
namespace {

// The "id" string of the object member `key` of `payload`, else none.
std::optional<std::string> member_id(const json::Value& payload, std::string_view key) {
  // A missing member, a member that is no object and an id that is no string all give none, which
  // the backfill stores as NULL. The first member named `key` decides; later ones are not looked
  // at.
  if (!payload.is_object()) return std::nullopt;
  for (const auto& [name, value] : payload.as_object()) {
    if (name != key) continue;
    if (!value.is_object()) return std::nullopt;
    for (const auto& [field, id] : value.as_object()) {
      if (field == "id") return id.is_string() ? std::optional<std::string>(id.as_string()) : std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

bool names_assignment(std::string_view kind) {
  return kind == "assigned" || kind == "reassigned" || kind == "unassigned";
}

// The placeholders are filled in the order of the arguments that backfill_event passes to run(),
// so both lists must change together.
constexpr std::string_view kBackfillEvent =
    "UPDATE planner_task_events SET epoch_ms=?,assignee_id=?,previous_assignee_id=? WHERE id=?";

// An event as the backfill reads it: id, occurred_at, payload, kind.
using EventRow = std::tuple<std::int64_t, std::string, std::string, std::string>;

// The event given its time and assignees.
Status backfill_event(Connection& connection, const EventRow& event) {
  const auto& [id, occurred_at, payload_text, kind] = event;
  // The time is checked before the payload, so an event with both damaged reports the time.
  const std::optional<Rfc3339Time> time = parse_rfc3339(occurred_at);
  if (!time) return fail(kDamagedHistoryTimeText);
  Result<json::Value> payload = json::parse(payload_text);
  if (!payload.ok()) return fail(kDamagedHistoryText);
  // Assignment events hold the new assignee under "current"; an "assignee" member beside it is
  // ignored. Other kinds are read from "assignee".
  const std::string_view current = names_assignment(kind) ? "current" : "assignee";
  ODL_TRY(run(connection, kHistoryStorageText, kBackfillEvent, time->epoch_ms, member_id(*payload, current),
              member_id(*payload, "previous"), id));
  return ok_status();
}

}  // namespace

Status backfill_history_events(Connection& connection) {
  // The query stays open while rows of the same table are updated; the update sets none of the
  // columns read here.
  ODL_ASSIGN_OR_RETURN(Statement events,
                       relabel(connection.prepare("SELECT id,occurred_at,payload,kind FROM planner_task_events"),
                               kHistoryStorageText));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const auto event,
                         (next_row<std::int64_t, std::string, std::string, std::string>(events, kHistoryStorageText)));
    if (!event) return ok_status();
    ODL_TRY(backfill_event(connection, *event));
  }
}

Status upgrade_schema_steps(Connection& connection, std::int64_t version, const UpgradePasses& passes) {
  if (version < 2) ODL_TRY(migrate_to_v2(connection));
  if (version < 3) ODL_TRY(migrate_to_v3(connection));
  if (version < 4) ODL_TRY(migrate_to_v4(connection));
  if (version < 5) {
    // The backfill runs before the baseline pass, so it meets only the events stored earlier. An
    // empty baseline pass is skipped.
    const SchemaPass history_rows = [&](Connection& c) -> Status {
      ODL_TRY(backfill_history_events(c));
      return passes.history_baseline ? passes.history_baseline(c) : ok_status();
    };
    ODL_TRY(migrate_to_v5(connection, history_rows));
  }
  // Versions 5 and 6 start here; 7 and 8 need only the last step, which has no condition.
  if (version < 7) ODL_TRY(migrate_trash(connection));
  return migrate_to_v9(connection, passes.convert_tasks, passes.check_task_store);
}

}  // namespace odl::db
