// What start-up puts right in the application-data folder after runs that
// ended by force (kill -9, a power cut): a restore's swap finished or undone,
// and the staging names the application made and left behind removed.
//
// Only the running instance calls this, once it holds the single-instance
// claim and before any request is served, so none of the names it removes
// belongs to work in progress.
#pragma once

#include <cstdint>
#include <filesystem>

namespace odl::files {

// Brings an interrupted restore to one of its two ends, so that "vault" is
// a whole vault (when any vault was there):
// - with "vault" present, a "restore-<uuid>" folder still marked as restored
//   is a copy that never took the vault's place: removed; one without the
//   mark is the former vault that an exchange had already set aside: moved to
//   "previous-" + `now_ms`; the mark is taken off "vault";
// - with no "vault", the newest marked "restore-<uuid>" folder (or, failing
//   that, an unmarked one, as an older version left it) is moved into place;
//   failing that, the newest "previous-<ms>" folder is moved back.
// Failures are passed over: what cannot be moved stays as it is.
void settle_interrupted_restore(const std::filesystem::path& app_data, std::int64_t now_ms);

// Removes, among the entries last changed before `started`: staging files and
// folders (".tmp" and six letters or digits) in the application-data folder,
// and staging files and partial archives (".tmp…", ".odl-backup-…") in
// "backups" and "migration-backups". Symbolic links and every other name are
// left alone; failures are passed over.
void remove_leftovers(const std::filesystem::path& app_data, std::filesystem::file_time_type started);

// When this process started, as the file system counts time (from /proc,
// at most one clock tick earlier than the truth, never later); now when that
// cannot be read.
std::filesystem::file_time_type process_started_at();

// Both of the above, in that order: leftovers from before this process
// started, with the system's clock for the "previous-" name.
void tidy_app_data_folder(const std::filesystem::path& app_data);

}  // namespace odl::files
