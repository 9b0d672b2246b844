// The failure texts of the planner's tables: one per group of tables, given
// both by the schema step that creates the tables and by every reader and
// writer of them in the areas above (planner, task links, consistency).
#pragma once

#include <string_view>

namespace odl::db {

inline constexpr std::string_view kPlannerStorageText = "Не удалось сохранить Планер";
inline constexpr std::string_view kTaskLinkStorageText = "Не удалось сохранить связь с задачей";
inline constexpr std::string_view kAssigneeStorageText = "Не удалось сохранить исполнителей";
inline constexpr std::string_view kHistoryStorageText = "Не удалось сохранить историю задачи";
inline constexpr std::string_view kTrashStorageText = "Не удалось обработать корзину Планера";
inline constexpr std::string_view kTaskStoreText = "Ошибка хранилища задач";

}  // namespace odl::db
