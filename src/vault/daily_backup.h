// Daily backups: at most one archive per local calendar day in the folder
// "backups" beside the vault folder, named "daily-YYYY-MM-DD.odlbackup" and
// tagged "odl/daily/v1", of which the six newest older ones are kept.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/calendar_date.h"
#include "core/result.h"
#include "db/open_vault.h"

namespace odl::vault {

inline constexpr std::size_t kKeptOlderDailyBackups = 6;
inline constexpr std::string_view kDailyPathTakenText =
    "Путь ежедневной копии занят другим или повреждённым файлом";

// Writes today's daily backup unless it exists, then prunes the older ones.
// When today's file exists already and is a daily backup, nothing is done;
// when it is anything else (another archive, no archive, a folder),
// "Путь ежедневной копии занят другим или повреждённым файлом" and the file
// is left alone. Other texts: the input/output text; those of
// write_backup_archive; the input/output text when the pruning fails, which
// leaves today's backup in place.
Status run_daily_backup(db::OpenVault& vault);
// The same with `today` as the local date.
Status run_daily_backup(db::OpenVault& vault, const CalendarDate& today);

// The daily backups in `backups` that retention may delete, sorted by full
// path (oldest first): names exactly "daily-" + a date before `today` as
// "YYYY-MM-DD" + ".odlbackup", neither folders nor symbolic links, carrying
// the daily tag. Failure: the input/output text.
Result<std::vector<std::filesystem::path>> older_daily_backups(const std::filesystem::path& backups,
                                                               const CalendarDate& today);

// Deletes all but the six newest of older_daily_backups, oldest first; the
// first deletion that fails ends it with the input/output text.
Status prune_daily_backups(const std::filesystem::path& backups, const CalendarDate& today);

}  // namespace odl::vault
