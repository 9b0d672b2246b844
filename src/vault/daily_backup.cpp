/*
 * Decides whether today's backup has to be written and which earlier ones may go. A run makes the
 * folder, looks at today's path without following links, writes the archive, and prunes only after
 * that write succeeded, so a failed backup never costs an older one. A file becomes a candidate
 * for deletion only by passing the name, file type and tag checks together.
 */
#include "vault/daily_backup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <tuple>

#include "core/errors.h"
#include "core/text.h"
#include "desktop/dialogs.h"
#include "files/layout.h"
#include "vault/backup_archive.h"

namespace odl::vault {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDailyPrefix = "daily-";

// Ties compare year first, then month, then day: 2023-12-31 is earlier than 2024-01-01.
bool is_earlier(const CalendarDate& a, const CalendarDate& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// Whether `name` is exactly the daily name of a date before `today`.
bool is_older_daily_name(std::string_view name, const CalendarDate& today) {
  if (!text::is_valid_utf8(name) || !name.starts_with(kDailyPrefix)) return false;
  const std::string_view rest = name.substr(kDailyPrefix.size());
  if (!rest.ends_with(files::kBackupExtension)) return false;
  const std::optional<CalendarDate> date =
      parse_calendar_date(rest.substr(0, rest.size() - files::kBackupExtension.size()));
  if (!date || !is_earlier(*date, today)) return false;
  // Formatting the date again and comparing rejects any other spelling the parser might accept,
  // such as 2024-3-4.
  return files::daily_backup_name(format_calendar_date(*date)) == name;
}

bool is_folder_or_link(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return true;  // gone or unreadable: leave it alone
  return S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
}

}  // namespace

Result<std::vector<fs::path>> older_daily_backups(const fs::path& backups, const CalendarDate& today) {
  std::vector<fs::path> candidates;
  std::error_code error;
  fs::directory_iterator listing(backups, error);
  for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
    const fs::path& path = listing->path();
    if (!is_older_daily_name(path.filename().native(), today)) continue;
    // The link test must come along with the tag test, because is_daily_backup follows links.
    if (is_folder_or_link(path) || !is_daily_backup(path)) continue;
    candidates.push_back(path);
  }
  if (error) return io_error();
  // All paths share one folder and zero-padded dates, so byte order is date order.
  std::sort(candidates.begin(), candidates.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return candidates;
}

Status prune_daily_backups(const fs::path& backups, const CalendarDate& today) {
  ODL_ASSIGN_OR_RETURN(const std::vector<fs::path> candidates, older_daily_backups(backups, today));
  // Also keeps the unsigned subtraction below from wrapping around.
  if (candidates.size() <= kKeptOlderDailyBackups) return ok_status();
  const std::size_t surplus = candidates.size() - kKeptOlderDailyBackups;
  for (std::size_t i = 0; i < surplus; ++i) {
    std::error_code error;
    // A file that has vanished meanwhile is no error.
    fs::remove(candidates[i], error);
    if (error) return io_error();
  }
  return ok_status();
}

Status run_daily_backup(db::OpenVault& vault) {
  const std::optional<CalendarDate> today = parse_calendar_date(desktop::local_date_today());
  if (!today) return io_error();
  return run_daily_backup(vault, *today);
}

Status run_daily_backup(db::OpenVault& vault, const CalendarDate& today) {
  ODL_ASSIGN_OR_RETURN(const fs::path backups, files::backups_dir(vault.vault_dir));
  ODL_TRY(files::create_folders(backups));
  const fs::path path = backups / files::daily_backup_name(format_calendar_date(today));

  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (is_daily_backup(path)) return ok_status();
    return fail(kDailyPathTakenText);
  }
  // errno still belongs to the failed lstat; no call may come between.
  if (errno != ENOENT) return io_error();

  ODL_TRY(write_backup_archive(vault, path, true));
  return prune_daily_backups(backups, today);
}

}  // namespace odl::vault
