/*
 * Works out where the application's data lives, creates that folder with private modes, and builds
 * the paths and names beneath it. create_app_data_dir rests on app_data_dir, which rests on
 * data_home_dir, and then hands the path to create_folders. The environment is read on each call,
 * so nothing is remembered between calls. The backup folders are derived through parent_folder and
 * can fail; the other helpers for vault paths just join names without looking at the disk.
 */
#include "files/layout.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/errors.h"

namespace odl::files {
namespace fs = std::filesystem;
namespace {

// The home folder from the password database, or empty.
fs::path home_from_passwd() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // ERANGE means the buffer was too small for the entry's strings, so it doubles, for example from
  // 16384 to 32768 bytes, until they fit.
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_dir == nullptr) return {};
  // pw_dir points into `buffer`, which ends with this function, so the path has to be a copy.
  return fs::path(found->pw_dir);
}

bool is_folder(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An absolute `name` would replace `parent` altogether, as operator/ does for paths, so `name`
// must be relative.
fs::path sibling(const fs::path& parent, std::string_view name) { return parent / fs::path(name); }

}  // namespace

Result<fs::path> data_home_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid and ignored.
  if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg);
  fs::path home;
  if (const char* env_home = std::getenv("HOME"); env_home != nullptr && *env_home != '\0') {
    home = env_home;
  } else {
    home = home_from_passwd();
  }
  // A relative HOME fails here rather than falling back to the password database; an empty answer
  // from that database fails here too.
  if (!home.is_absolute()) return io_error();
  return home / ".local" / "share";
}

Result<fs::path> app_data_dir() {
  ODL_ASSIGN_OR_RETURN(fs::path data_home, data_home_dir());
  return data_home / fs::path(kAppDataFolderName);
}

Result<fs::path> create_app_data_dir() {
  ODL_ASSIGN_OR_RETURN(fs::path dir, app_data_dir());
  ODL_TRY(create_folders(dir));
  return dir;
}

Status create_folders(const fs::path& dir) {
  if (dir.empty()) return io_error();
  fs::path current;
  for (const fs::path& part : dir) {
    current /= part;
    // "/data/x/" is walked as "/", "data", "x" and an empty part for the trailing separator; the
    // first and the last need no mkdir.
    if (part.empty() || part == current.root_path()) continue;
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    // An existing folder (or a link to one) is fine, whatever mkdir said (a
    // read-only file system may answer EROFS rather than EEXIST for it).
    if (!is_folder(current)) return io_error();
  }
  make_private(dir);
  return ok_status();
}

void make_private(const fs::path& dir) {
  struct stat st;
  // A folder without group or other bits returns before chmod. Otherwise the mask 07700 keeps the
  // owner and special bits: 0755 becomes 0700, 01777 becomes 01700.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) return;
  (void)::chmod(dir.c_str(), st.st_mode & 07700);
}

Result<fs::path> parent_folder(const fs::path& path) {
  fs::path item = path;
  if (!item.has_filename()) item = item.parent_path();  // a trailing separator
  // After the step above "/" still has no file name, and "name/" has become "name", which has no
  // parent.
  if (!item.has_filename() || !item.has_parent_path() || item.parent_path() == item) {
    return fail(kInvalidPathText);
  }
  return item.parent_path();
}

fs::path vault_dir(const fs::path& app_data) { return sibling(app_data, kVaultFolderName); }

fs::path appearance_file(const fs::path& app_data) { return sibling(app_data, kAppearanceFileName); }

fs::path vault_file(const fs::path& vault) { return sibling(vault, kVaultFileName); }

fs::path database_file(const fs::path& vault) { return sibling(vault, kDatabaseFileName); }

fs::path attachments_dir(const fs::path& vault) { return sibling(vault, kAttachmentsFolderName); }

fs::path attachment_file(const fs::path& vault, std::string_view id) {
  return sibling(attachments_dir(vault), id);
}

Result<fs::path> backups_dir(const fs::path& vault) {
  ODL_ASSIGN_OR_RETURN(fs::path parent, parent_folder(vault));
  return sibling(parent, kBackupsFolderName);
}

Result<fs::path> migration_backups_dir(const fs::path& vault) {
  ODL_ASSIGN_OR_RETURN(fs::path parent, parent_folder(vault));
  return sibling(parent, kMigrationBackupsFolderName);
}

std::string daily_backup_name(std::string_view local_date) {
  return "daily-" + std::string(local_date) + std::string(kBackupExtension);
}

std::string migration_backup_name(std::string_view uuid) {
  return "before-planner-" + std::string(uuid) + std::string(kBackupExtension);
}

std::string restore_dir_name(std::string_view uuid) { return std::string(kRestoreDirPrefix) + std::string(uuid); }

std::string previous_dir_name(std::int64_t unix_ms) {
  return std::string(kPreviousDirPrefix) + std::to_string(unix_ms);
}

}  // namespace odl::files
