// The application-data folder and the names of everything in it.
//
//   <XDG data directory>/odl.journal/
//     appearance.json            the theme, readable while locked
//     vault/                     vault.json, journal.db, files/<id>
//     backups/                   daily-YYYY-MM-DD.odlbackup
//     migration-backups/         before-planner-<uuid>.odlbackup
//     restore-<uuid>/            a restored vault waiting to take the place of vault/
//     previous-<unix ms>/        a vault that a restore moved aside
//     .tmp*                      staging folders and files, removed when the work ends
//
// A backup archive is written under ".odl-backup-" and six random characters
// in its target's folder (backups/, migration-backups/ or the user's own)
// until it is complete. A restored folder holds the file ".odl-restored"
// until it has taken the place of vault/.
//
// The folders beside the vault are always derived from the parent of the vault
// folder, so a vault folder of another name has its own siblings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace odl::files {

inline constexpr std::string_view kAppDataFolderName = "odl.journal";
inline constexpr std::string_view kAppearanceFileName = "appearance.json";
inline constexpr std::string_view kVaultFolderName = "vault";
inline constexpr std::string_view kVaultFileName = "vault.json";
inline constexpr std::string_view kDatabaseFileName = "journal.db";
inline constexpr std::string_view kAttachmentsFolderName = "files";
inline constexpr std::string_view kBackupsFolderName = "backups";
inline constexpr std::string_view kMigrationBackupsFolderName = "migration-backups";
inline constexpr std::string_view kBackupExtension = ".odlbackup";
// Every staging file and folder has a name beginning with this.
inline constexpr std::string_view kTempPrefix = ".tmp";
// A backup archive being written begins with this.
inline constexpr std::string_view kPartialBackupPrefix = ".odl-backup-";
// In a restored vault folder until the swap that puts it in place is done.
inline constexpr std::string_view kRestoredMarkerName = ".odl-restored";
inline constexpr std::string_view kRestoreDirPrefix = "restore-";
inline constexpr std::string_view kPreviousDirPrefix = "previous-";

inline constexpr std::string_view kInvalidPathText = "Неверный путь";

// The user's data directory: $XDG_DATA_HOME when it is an absolute path,
// otherwise $HOME/.local/share (the home folder from the password database
// when HOME is unset). Creates nothing. Failure: the input/output text.
Result<std::filesystem::path> data_home_dir();

// The application-data folder "odl.journal" in the data directory. Creates nothing.
Result<std::filesystem::path> app_data_dir();

// Resolves the application-data folder and creates it with every missing
// parent (mode 0700); an existing folder is fine. Failure: the input/output text.
Result<std::filesystem::path> create_app_data_dir();

// Creates `dir` and every missing parent with mode 0700; an existing folder is
// fine, an existing file is not. `dir` itself is the application's own: when
// it exists with group or other access, that is taken away (make_private).
// Failure: the input/output text.
Status create_folders(const std::filesystem::path& dir);

// Takes group and other access away from the application's own folder `dir`
// (one left open by an older version, a copy or a loose umask). Failures are
// passed over: the folder stays usable as it was.
void make_private(const std::filesystem::path& dir);

// The folder that holds `path` ("/a/b" and "/a/b/" both give "/a"). A path
// without a parent folder ("", "/", a bare name) fails with "Неверный путь".
Result<std::filesystem::path> parent_folder(const std::filesystem::path& path);

// In the application-data folder.
std::filesystem::path vault_dir(const std::filesystem::path& app_data);
std::filesystem::path appearance_file(const std::filesystem::path& app_data);

// In the vault folder.
std::filesystem::path vault_file(const std::filesystem::path& vault);
std::filesystem::path database_file(const std::filesystem::path& vault);
std::filesystem::path attachments_dir(const std::filesystem::path& vault);
// `id` must have passed validate_id (so it names one file inside "files").
std::filesystem::path attachment_file(const std::filesystem::path& vault, std::string_view id);

// Beside the vault folder (in the parent of `vault`); "Неверный путь" when it has none.
Result<std::filesystem::path> backups_dir(const std::filesystem::path& vault);
Result<std::filesystem::path> migration_backups_dir(const std::filesystem::path& vault);

// "daily-" + the local date (YYYY-MM-DD) + ".odlbackup".
std::string daily_backup_name(std::string_view local_date);
// "before-planner-" + a version-4 UUID + ".odlbackup".
std::string migration_backup_name(std::string_view uuid);
// "restore-" + a version-4 UUID.
std::string restore_dir_name(std::string_view uuid);
// "previous-" + Unix time in milliseconds.
std::string previous_dir_name(std::int64_t unix_ms);

}  // namespace odl::files
