/*
 * Repairs the data folder at start-up. tidy_app_data_folder takes the process start time, lets
 * settle_interrupted_restore decide which folder is the vault, then lets remove_leftovers delete
 * stale staging entries. The restore step works from a listing of the "restore-" and "previous-"
 * folders and tells a restored copy from a former vault by the marker file inside. Both steps act
 * on names of an exact form and do not follow links, and errors are swallowed so that start-up can
 * go on.
 */
#include "files/leftovers.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/utc_time.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/rename.h"
#include "files/temp.h"

namespace odl::files {
namespace fs = std::filesystem;
namespace {

// A folder of the application's own (never a link) with its time.
struct Found {
  fs::path path;
  std::int64_t order;  // "previous-": its milliseconds; "restore-": its last change
};

// symlink_status looks at the entry itself, so a link to a folder is not a folder here. An entry
// that cannot be examined is refused as well.
bool is_real_folder(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() == fs::file_type::directory;
}

// A link whose target is gone still counts as present, because its name is taken.
bool is_present(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() != fs::file_type::not_found && !ignored;
}

bool has_mark(const fs::path& folder) { return is_present(folder / kRestoredMarkerName); }

std::optional<std::int64_t> previous_ms(std::string_view name) {
  if (!name.starts_with(kPreviousDirPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kPreviousDirPrefix.size());
  // from_chars would accept a minus sign, so "previous--5" has to be refused before parsing.
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;  // no sign
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole rest must be digits that fit 64 bits: "previous-17" gives 17, while "previous-17a"
  // and an overflowing number give nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// "restore-" and a UUID in the hyphenated form restore_dir_name is given.
bool is_restore_name(std::string_view name) {
  constexpr std::size_t kHyphenatedUuid = 36;
  if (!name.starts_with(kRestoreDirPrefix)) return false;
  const std::string_view uuid = name.substr(kRestoreDirPrefix.size());
  // 32 hex digits and 4 hyphens make 36 characters. The length test refuses the same UUID in
  // braces, which is 38 long.
  return uuid.size() == kHyphenatedUuid && validate_id(uuid).ok();
}

// The "restore-<uuid>" and "previous-<ms>" folders of `app_data`.
void find_swap_folders(const fs::path& app_data, std::vector<Found>& restored, std::vector<Found>& previous) {
  std::error_code error;
  // The error_code forms do not throw; a missing folder sets `error` at once and the loop body
  // never runs.
  for (fs::directory_iterator it(app_data, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!is_real_folder(it->path())) continue;
    if (is_restore_name(name)) {
      std::error_code ignored;
      const auto changed = fs::last_write_time(it->path(), ignored);
      restored.push_back({it->path(), ignored ? 0 : static_cast<std::int64_t>(changed.time_since_epoch().count())});
    } else if (const std::optional<std::int64_t> ms = previous_ms(name)) {
      previous.push_back({it->path(), *ms});
    }
  }
}

// Gives the folder with the highest `order`, or null when none fits. `marked` filters by the
// marker file, and nullopt accepts both kinds. The orders of "restore-" and "previous-" folders
// are in different units, so one call must not mix the two lists. The result points into `folders`
// and is valid only while that vector is unchanged.
const Found* newest(const std::vector<Found>& folders, std::optional<bool> marked) {
  const Found* best = nullptr;
  for (const Found& folder : folders) {
    if (marked && has_mark(folder.path) != *marked) continue;
    if (best == nullptr || folder.order > best->order) best = &folder;
  }
  return best;
}

// A name "previous-<ms>" not taken yet, from `now_ms` on.
fs::path free_previous_name(const fs::path& app_data, std::int64_t now_ms) {
  // With 1000 and 1001 taken and `now_ms` 1000, the answer is "previous-1002". The name is only
  // looked up, not reserved.
  for (std::int64_t ms = now_ms;; ++ms) {
    fs::path candidate = app_data / previous_dir_name(ms);
    if (!is_present(candidate)) return candidate;
  }
}

void remove_mark(const fs::path& folder) {
  std::error_code ignored;
  // The folder is synced only when a marker was really removed; the result is not needed.
  if (fs::remove(folder / kRestoredMarkerName, ignored)) (void)sync_folder(folder);
}

// Removes the entries of `folder` named by one of `prefixes` and changed
// before `started`: files, and folders too when `folders` is true.
void remove_named(const fs::path& folder, std::initializer_list<std::string_view> prefixes, bool folders,
                  fs::file_time_type started) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (std::none_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return is_temp_name(name, p); })) {
      continue;
    }
    std::error_code ignored;
    const fs::file_type type = it->symlink_status(ignored).type();
    // Links, sockets and other special entries fail this test even when their names match.
    const bool ours = type == fs::file_type::regular || (folders && type == fs::file_type::directory);
    if (!ours) continue;
    const fs::file_time_type changed = fs::last_write_time(it->path(), ignored);
    // An entry changed at the very moment of `started` is kept, as is one whose time cannot be
    // read.
    if (ignored || changed >= started) continue;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace

fs::file_time_type process_started_at() {
  // Read before the boot clock, so the short gap between the two readings moves the result
  // earlier, not later.
  const fs::file_time_type now = fs::file_time_type::clock::now();
  timespec since_boot{};
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  std::ifstream in("/proc/self/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis begin with the third;
  // the 22nd is the start, in clock ticks after boot (the boot-time clock).
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0) {
    return now;
  }
  // The command name may itself hold spaces and parentheses, which is why the last ")" was
  // searched for before splitting at blanks.
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Twenty reads, for fields 3 to 22, leave the start time in `field`.
  for (int i = 3; i <= 22 && (fields >> field); ++i) {
  }
  long long ticks = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
  if (error != std::errc() || end != field.data() + field.size() || ticks < 0) return now;
  const auto booted_for = std::chrono::seconds(since_boot.tv_sec) + std::chrono::nanoseconds(since_boot.tv_nsec);
  // The ticks count whole ticks: the start is at most one tick earlier than the truth, never later.
  const auto started_after_boot = std::chrono::milliseconds(ticks * 1000 / ticks_per_second);
  if (started_after_boot > booted_for) return now;
  // With the system up for 1000 s, 99000 ticks at 100 per second mean a start at 990 s, so the
  // result is `now` less 10 s.
  return now - std::chrono::duration_cast<fs::file_time_type::duration>(booted_for - started_after_boot);
}

void settle_interrupted_restore(const fs::path& app_data, std::int64_t now_ms) {
  const fs::path vault = vault_dir(app_data);
  std::vector<Found> restored, previous;
  find_swap_folders(app_data, restored, previous);
  if (!is_present(vault)) {
    // A marked folder is known to be a restored copy, so it comes before an unmarked one, and a
    // former vault is the last resort.
    const Found* back = newest(restored, true);
    if (back == nullptr) back = newest(restored, false);
    if (back == nullptr) back = newest(previous, std::nullopt);
    // When the move fails, everything stays where it is for a later start to try again.
    if (back == nullptr || !move_no_replace_with_retry(back->path, vault).ok()) return;
    std::erase_if(restored, [&](const Found& f) { return f.path == back->path; });
  }
  // The loop below deletes marked copies, so it must not run until a vault is in place.
  if (!is_present(vault)) return;
  for (const Found& folder : restored) {
    // The marker travels with the restored copy. If it is still in "restore-", the swap never
    // happened; if it is not, the exchange put the former vault there, and that is kept under a
    // "previous-" name.
    if (has_mark(folder.path)) {
      std::error_code ignored;
      fs::remove_all(folder.path, ignored);
    } else {
      (void)move_no_replace_with_retry(folder.path, free_previous_name(app_data, now_ms));
    }
  }
  // A vault moved in above from a marked folder still carries the marker, as does one that an
  // exchange put in place before the run ended.
  remove_mark(vault);
}

void remove_leftovers(const fs::path& app_data, fs::file_time_type started) {
  // Staging folders are removed only at this level; in the two backup folders below just files
  // are, so a folder with a matching name stays there.
  remove_named(app_data, {kTempPrefix}, true, started);
  remove_named(app_data / kBackupsFolderName, {kTempPrefix, kPartialBackupPrefix}, false, started);
  remove_named(app_data / kMigrationBackupsFolderName, {kTempPrefix, kPartialBackupPrefix}, false, started);
}

void tidy_app_data_folder(const fs::path& app_data) {
  // The cut-off is the start of the process rather than the present, so that staging entries this
  // run has already made are spared.
  const fs::file_time_type started = process_started_at();
  settle_interrupted_restore(app_data, unix_now_ms());
  remove_leftovers(app_data, started);
}

}  // namespace odl::files
