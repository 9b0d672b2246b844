// Tasks as databases before version 9 stored them: one JSON payload per
// row of planner_tasks. Reading such a payload, and the planner's two parts
// of an upgrade: the baseline history events of the version-5 step and the
// conversion of every payload into the version-9 task columns. Both run
// inside the upgrade's transaction and never begin or end one.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kDamagedLegacyTaskText = "Повреждена задача Планера";
inline constexpr std::string_view kDamagedTaskDataText = "Повреждены данные задачи";
inline constexpr std::string_view kDocumentMovedText = "Ошибка переноса описания";

// A legacy payload: a JSON object with only the keys "id", "title",
// "document", "excerpt", "startDate", "deadline", "assigneeId", "stageId",
// "position", "archived", "deleted", "revision" and "updatedAt", each at
// most once and of its type (strings; any value for "document"; strings or
// null for the four optional ones; integers for "position" and "revision";
// booleans for the flags). Required: "id", "title", "position", "archived",
// "deleted", "revision", "updatedAt". A missing "document" is null, a
// missing "excerpt" empty. The failure text describes the fault (never for
// the user; callers give their own text).
Result<Task> visit_legacy_task(std::string_view payload);

// The version-5 step's baseline: reads the stages, every task (with its
// current assignment) and the stored draft, then writes one "baseline" event
// (reason "migration") per task in id order, all in one operation. Texts:
// read_stage_list's; "Не удалось сохранить Планер" for the reads;
// "Повреждены данные Планера" for an unreadable task or draft; "Не удалось
// сохранить историю задачи" for a write.
Status record_migration_baselines(db::Connection& connection);

// The version-9 step's conversion: every task row, one at a time in id
// order, from its payload into the columns, with its description row, its
// full-text row and its excerpt; a description that does not read back
// equal refuses with "Ошибка переноса описания". Texts: "Повреждена задача
// Планера" (unreadable payload), "Неверный идентификатор", "Повреждены данные
// задачи" (an id other than the row's, or a start date), "Неверная дата
// задачи", validate_document's, write_task_document's,
// load_task_with_document's, and "Ошибка хранилища задач" for the database.
Status convert_legacy_tasks(db::Connection& connection);

}  // namespace odl::planner
