// Writing one task: its row in planner_tasks and, when it carries its
// description, the description's JSON text, its full-text row and the
// excerpt the cards show. Nothing here begins, commits or rolls back a
// transaction; a caller that receives an error ends its transaction without
// committing, so nothing of a failed write remains.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "db/rows.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::size_t kExcerptLength = 140;  // Unicode scalar values

inline constexpr std::string_view kPeriodText = "Начало периода позже его окончания";
inline constexpr std::string_view kTaskIndexText = "Ошибка индекса задач";
inline constexpr std::string_view kTaskIndexDamagedText = "Повреждён индекс задачи";

// Each date present must be a task date ("Неверная дата задачи"); then the
// first may not be greater than the second ("Начало периода позже его
// окончания"). Equal dates pass.
Status check_task_period(const std::optional<std::string>& first, const std::optional<std::string>& second);

// The excerpt of a description's plain text: White_Space trimmed at both
// ends, then its first 140 scalar values.
std::string task_excerpt(std::string_view plain_text);

// Binds the columns of the task row to the numbered parameters ?1 to ?10 of
// `statement`: id, title, stage_id, position, start_date, deadline,
// archived and deleted (as 1 or 0), updated_at and revision; then `more`
// from ?11 on (db::bind_values: the statement declares exactly that many).
// The database layer's error passes unchanged.
template <class... More>
Status bind_task_row(db::Statement& statement, const Task& task, const More&... more) {
  return db::bind_values(statement, task.id, task.title, task.stage_id, task.position, task.start_date,
                         task.deadline, task.archived, task.deleted, task.updated_at, task.revision, more...);
}

// Writes `task` after check_task_period of its dates. With its description
// loaded: the whole row (inserted with created_at = updated_at, or updated
// keeping created_at and the excerpt), then write_task_document and the new
// excerpt. Without it: only stage, position, flags, updated_at and revision
// of the stored row, "Задача не найдена" when no single row has the id.
// Database failures: "Ошибка хранилища задач".
Status write_task_row(db::Connection& connection, const Task& task);

// The save of a task whose description did not change: after
// check_task_period, only its title, dates, updated_at and revision; when
// `title_changed`, also the title of its full-text row. The stored
// description, its full-text text and the excerpt stay. Texts: "Ошибка
// хранилища задач"; "Задача не найдена" when no single row has the id;
// "Повреждён индекс задачи" when no single full-text row belongs to it.
Status write_task_fields(db::Connection& connection, const Task& task, bool title_changed);

// Stores the description of `task` (loaded) and its full-text row under the
// description's search_id, and answers the new excerpt. Texts: "Ошибка
// хранилища задач"; "Ошибка индекса задач" for the full-text row.
Result<std::string> write_task_document(db::Connection& connection, const Task& task);

}  // namespace odl::planner
