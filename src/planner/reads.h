// The read side of the board beside its overview: the card lists, the
// stored draft and the current state of listed tasks. Nothing here writes
// or opens a transaction; called inside a change, they read in its
// transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kWrongViewText = "Неверный список";
inline constexpr std::string_view kBoardCursorText = "Для доски курсор не поддерживается";
inline constexpr std::string_view kTaskStatesText = "Не удалось прочитать задачи";

// The views plannerCards accepts: exactly "active", "archived" or
// "deleted"; anything else is "Неверный список".
Status check_cards_view(std::string_view view);

// The tasks of a list (task_list_filter's names), without descriptions. The
// board ("active", or the empty name) is read whole in position order, ties
// by id; "all" whole by id; the archive and the trash in pages of 100 by id,
// after the id `after` when given. `after` must be an id ("Неверный
// идентификатор"), and only those two lists take it ("Для доски курсор не
// поддерживается"). Reads fail with "Ошибка хранилища задач".
Result<std::vector<Task>> planner_cards(db::Connection& connection, std::string_view list,
                                        const std::optional<std::string>& after);

// The stored draft, none when there is none. "Не удалось сохранить Планер"
// when it cannot be read (no planner_meta row included); "Повреждены данные
// Планера" when it is not a draft.
Result<std::optional<Draft>> get_planner_draft(db::Connection& connection);

// The stored tasks among `ids`, in their order, a repeated id repeated; ids
// of no task (of any form) are passed over. Texts: "Не удалось прочитать
// задачи" when the existence test fails, "Ошибка хранилища задач" when a row
// cannot be read.
Result<std::vector<Task>> planner_task_states(db::Connection& connection, const std::vector<std::string>& ids);

}  // namespace odl::planner
