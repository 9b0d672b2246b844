// The consistency check of the planner trash: planner_trash must hold a row
// for exactly the deleted tasks, each with a whole, non-negative number of
// Unix seconds. It runs with the other consistency checks and, alone, before
// the trash purge that follows every unlock. It only reads.
#pragma once

#include "core/result.h"
#include "db/connection.h"

namespace odl::planner {

inline constexpr std::string_view kDamagedTrashText = "Повреждены сроки хранения корзины";

// Both counts are taken before either is judged. Texts: "Повреждены сроки
// хранения корзины"; "Не удалось обработать корзину Планера" for a failing
// statement.
Status check_planner_trash(db::Connection& connection);

}  // namespace odl::planner
