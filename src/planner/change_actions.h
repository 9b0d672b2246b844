// The rules of each planner change, applied to the board after the change
// (a copy of the board as loaded). A rule that refuses answers its text and
// leaves the caller to abandon its transaction; the statements here only
// read, except write_stage_list.
#pragma once

#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

namespace change = protocol::planner::change;

inline constexpr std::string_view kRestoreFirstText = "Сначала восстановите задачу";
inline constexpr std::string_view kPositionChangedText = "Позиция изменилась";
inline constexpr std::string_view kArchiveCompletedOnlyText = "Архивировать можно только завершённую задачу";
inline constexpr std::string_view kUnknownFlagText = "Неверная операция";
inline constexpr std::string_view kStagesChangedText = "Стадии изменились. Откройте настройки заново.";
inline constexpr std::string_view kStageTitlesText = "Проверьте названия стадий";
inline constexpr std::string_view kRemoveOneStageText = "Удаляйте стадии по одной";

inline constexpr std::size_t kMaxStageTitleLength = 100;  // scalar values, as sent

// Save: the draft checked strictly, its assignee usable for the task; an
// existing task (at the draft's revision, neither deleted nor archived)
// takes the trimmed title, description, dates and assignee and is touched;
// a new one (revision 0, else "Задача не найдена") is appended at the end
// of the active inbox with revision 1.
Status apply_save(db::OpenVault& vault, PlannerState& after, Draft draft);

// Move: the task (at the named revision, active) goes to `stage` in front
// of `before` (an active task there) or at the end; the active tasks of
// that stage are renumbered 0, 1, … around it, and each whose position
// changes is read, added to `before` as read and appended to `after`
// touched. The stage the task left keeps its gaps.
Status apply_move(db::Connection& connection, PlannerState& before, PlannerState& after, const change::Move& move);

// Flag: "deleted" takes the value; "archived" false clears it, true sets it
// only in a completed stage, and neither applies to a deleted task. The
// task is touched even when the value stays.
Status apply_flag(PlannerState& after, const change::Flag& flag);

// Stages: at the board revision, a list of valid ids, unique, with titles
// of 1 to 100 characters that are not blank; at most one stored stage
// dropped, and only the one `removed` names; its tasks (in every list) go
// to `destination` and are touched. Then every task whose completion
// flips between the stored list and the new one is touched once, and the
// new list replaces the stored one in `after`.
Status apply_stages(PlannerState& after, change::Stages stages);

// Replaces the rows of planner_stages with `stages`, positions from 0.
// Failure: "Не удалось сохранить Планер".
Status write_stage_list(db::Connection& connection, const std::vector<Stage>& stages);

}  // namespace odl::planner
