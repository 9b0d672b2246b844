// The history events of a change, found by comparing the board before it
// with the board after it. `after` holds exactly the tasks the caller wrote
// (new ones and those whose revision changed), `before` those tasks as they
// were loaded; tasks are matched by id. Both functions run inside the
// caller's transaction, write through record_task_event with the one
// operation of the request, and stop at the first failure: the caller then
// abandons its transaction.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "planner/history_events.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kTaskReason = "task";
inline constexpr std::string_view kStageSettingsReason = "stageSettings";

// Stores each changed assignment in planner_task_assignees and records
// "assigned", "reassigned" or "unassigned", then, for a task that existed
// before, "completed" or "reopened" when its stage's completion flipped.
// The reason is "stageSettings" when `stage_settings`, else "task".
// Texts: "Не удалось сохранить исполнителей" (the assignment rows and the
// payload snapshots); those of record_task_event.
Status apply_task_assignee(db::Connection& connection, const PlannerState& before, const PlannerState& after,
                           bool stage_settings, const HistoryOperation& operation);

// Records, per task of `after` in order: "created" for a new task (and
// nothing else); else "moved", "edited" {"fields":[…]}, "archived" or
// "unarchived", "deleted" or "restored", each when it applies. Texts: those
// of record_task_event.
Status diff_task_events(db::Connection& connection, const HistoryOperation& operation, const PlannerState& before,
                        const PlannerState& after, std::string_view reason);

}  // namespace odl::planner
