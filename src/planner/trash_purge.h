// The planner's trash purge. A task in the trash stays restorable for 30
// days; the purge, run once at every unlock, then deletes it for good with
// everything that refers to it: its link to diary text (whose marks leave
// the entry), its history, its assignment, the draft when it is that task's,
// its trash row, its full-text row, its description and the task row.
#pragma once

#include <cstdint>

#include "core/result.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

// A task is due once it has been in the trash this long (30 days).
inline constexpr std::int64_t kTrashRetentionSeconds = 2'592'000;

// Purges, in one transaction, every task whose trash row is at least
// kTrashRetentionSeconds older than `now` (Unix seconds), in ascending id
// order, after check_planner_trash; answers how many went. A diary entry
// that loses the marks of a purged task's fragment gets the new document,
// revision + 1, a new updated_at, and its plain text and full-text row
// rewritten from the new document. The board revision rises once when
// anything was purged. Texts: "Не удалось обработать корзину Планера";
// "Не удалось прочитать корзину" and "Не удалось прочитать связи" for rows
// that cannot be read; "Ошибка хранилища задач" for the task's full-text
// row, description and row; those of check_planner_trash and of reading the
// entry. Any failure rolls everything back.
Result<std::int64_t> purge_planner_trash(db::OpenVault& vault, std::int64_t now);

}  // namespace odl::planner
