// The schema steps that bring a database of an older version (1 to 8) to
// the current one, run inside the caller's transaction. The planner's parts
// of the version-5 and version-9 steps (baseline events, the conversion of
// task payloads, the task-store check) need code above this area, so the
// caller hands them in.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "db/connection.h"
#include "db/schema.h"

namespace odl::db {

inline constexpr std::string_view kDamagedHistoryTimeText = "Повреждена дата истории";
inline constexpr std::string_view kDamagedHistoryText = "Повреждена история";

struct UpgradePasses {
  SchemaPass history_baseline;  // version 5: one baseline event per task
  SchemaPass convert_tasks;     // version 9: payloads into the task columns
  SchemaPass check_task_store;  // the end of the version-9 step
};

// Fills the version-5 columns of every event already stored: epoch_ms from
// occurred_at (any RFC 3339 offset; "Повреждена дата истории" when it does
// not parse), assignee_id and previous_assignee_id from the payload ("Повреждена
// история" when it is no JSON). Database failures: "Не удалось сохранить
// историю задачи".
Status backfill_history_events(Connection& connection);

// Runs the steps after `version` (1 to 8), each once and in order: version
// 2, 3, 4, 5 (backfill, then `passes.history_baseline`), the trash step (for
// versions below 7) and version 9. The first failure's text; the caller
// rolls its transaction back.
Status upgrade_schema_steps(Connection& connection, std::int64_t version, const UpgradePasses& passes);

}  // namespace odl::db
