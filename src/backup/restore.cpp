#include "backup/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <system_error>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backup/schema_check.h"
#include "consistency/consistency.h"
#include "core/errors.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/rename.h"
#include "files/temp.h"
#include "files/vault_status.h"
#include "journal/attachment_file.h"
#include "journal/attachment_store.h"
#include "journal/document.h"
#include "journal/input_file.h"
#include "json/json.h"
#include "vault/backup_archive.h"
#include "vault/database_snapshot.h"
#include "vault/lifecycle.h"

namespace odl::backup {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFilesPrefix = "files/";

// A file created for one archive entry; closed when dropped.
class EntryFile {
 public:
  // Creates `path`, which must not exist in any form: a name that is already
  // taken, a symbolic link included, is never opened.
  static RawResult<EntryFile> create(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::error_code(errno, std::system_category());
    return EntryFile(fd);
  }
  EntryFile(EntryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  EntryFile& operator=(EntryFile&&) = delete;
  ~EntryFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  // Forces the data to the disk and closes the file.
  Status finish() {
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR;
    if (!synced || !closed) return io_error();
    return ok_status();
  }

 private:
  explicit EntryFile(int fd) : fd_(fd) {}
  int fd_;
};

// The names of every entry, checked before any file is created: each of
// the accepted forms, none twice, none a symbolic link.
Result<std::vector<std::string>> checked_entry_names(const vault::ZipInput& archive) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
    const std::optional<std::string_view> name = archive.name(i);
    const std::optional<bool> link = archive.is_symbolic_link(i);
    if (!name || !link) return fail(kDamagedArchiveText);
    if (!is_archive_entry_name(*name) || *link || !seen.emplace(*name).second) return fail(kForbiddenEntryText);
    names.emplace_back(*name);
  }
  return names;
}

// The mark that tells a restored folder from the former vault until the
// swap is done (see files/leftovers.h).
Status mark_restored(const fs::path& staging) {
  ODL_ASSIGN_OR_RETURN(EntryFile mark,
                       map_io_value_error(EntryFile::create(staging / files::kRestoredMarkerName)));
  return mark.finish();
}

// Steps 1 to 4 of a restore: every entry of `archive_path` written to its
// place in `staging`.
Status unpack_archive(const fs::path& archive_path, const fs::path& staging) {
  std::variant<vault::ZipInput, vault::ZipInput::OpenFailure> opened = vault::ZipInput::open(archive_path);
  if (const auto* failure = std::get_if<vault::ZipInput::OpenFailure>(&opened)) {
    return *failure == vault::ZipInput::OpenFailure::file ? io_error() : fail(kNotABackupText);
  }
  vault::ZipInput& archive = std::get<vault::ZipInput>(opened);
  if (archive.entry_count() > vault::kMaxArchiveEntries) return fail(vault::kArchiveTooLargeText);
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string> names, checked_entry_names(archive));

  vault::ArchiveBudget budget;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    std::optional<vault::ZipEntryReader> reader = archive.open_entry(i);
    const std::optional<std::uint64_t> declared = archive.declared_size(i);
    if (!reader || !declared) return fail(kDamagedArchiveText);
    ODL_ASSIGN_OR_RETURN(EntryFile file, map_io_value_error(EntryFile::create(staging / names[i])));
    ODL_TRY(extract_archive_entry(budget, names[i], *declared, *reader, file.fd()));
    ODL_TRY(file.finish());
  }
  return ok_status();
}

// Every attachment row has its file, and the file opens under the staged
// vault's key, read whole.
Status check_attachment_files(db::OpenVault& staged) {
  std::vector<std::string> ids;
  {
    ODL_ASSIGN_OR_RETURN(db::Statement rows, staged.connection.prepare("SELECT id FROM attachments"));
    for (;;) {
      ODL_ASSIGN_OR_RETURN(const bool row, rows.step());
      if (!row) break;
      ODL_ASSIGN_OR_RETURN(std::string id, rows.column_text(0));
      ids.push_back(std::move(id));
    }
  }
  for (const std::string& id : ids) {
    // The id names a file inside "files" only once it is known to be one.
    ODL_TRY(files::validate_id(id));
    ODL_ASSIGN_OR_RETURN(journal::InputFile file,
                         map_io_value_error(journal::InputFile::open(files::attachment_file(staged.vault_dir, id))));
    ODL_TRY(journal::measure_encrypted_file(std::move(file), staged.master_key));
  }
  return ok_status();
}

// Every entry document is a valid document whose attachments have their rows.
Status check_entry_documents(db::OpenVault& staged) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows, staged.connection.prepare("SELECT document FROM entries"));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const bool row, rows.step());
    if (!row) break;
    ODL_ASSIGN_OR_RETURN(const std::string stored, rows.column_text(0));
    Result<json::Value> document = json::parse(stored);
    if (!document.ok()) return fail(kDamagedEntryText);
    ODL_ASSIGN_OR_RETURN(const std::vector<std::string> ids, journal::validate_document(*document));
    for (const std::string& id : ids) {
      if (!journal::load_attachment_row(staged, id).ok()) return storage_error();
    }
  }
  return ok_status();
}

// Steps 6 to 9: the staged vault from the file level up to the planner.
Status verify_staged_vault(db::OpenVault& staged) {
  ODL_ASSIGN_OR_RETURN(const std::string verdict, vault::check_sqlite_integrity(staged.connection));
  if (verdict != "ok") return fail(kDamagedDatabaseText);
  ODL_TRY(check_restored_schema(staged.connection));
  ODL_TRY(check_entry_search_rows(staged.connection));
  ODL_TRY(check_attachment_files(staged));
  ODL_TRY(check_entry_documents(staged));
  return consistency::check_database_consistency(staged);
}

}  // namespace

bool is_archive_file_id(std::optional<std::string_view> rest) {
  return rest.has_value() && files::validate_id(*rest).ok();
}

bool is_archive_entry_name(std::string_view name) {
  if (name == files::kVaultFileName || name == files::kDatabaseFileName) return true;
  std::optional<std::string_view> rest;
  if (name.starts_with(kFilesPrefix)) rest = name.substr(kFilesPrefix.size());
  return is_archive_file_id(rest);
}

Status extract_archive_entry(vault::ArchiveBudget& budget, std::string_view name, std::uint64_t declared_size,
                             vault::ZipEntryReader& reader, int fd) {
  ODL_TRY(vault::check_archive_budget(budget, name, declared_size));
  std::array<char, vault::kCopyBufferBytes> buffer;
  std::uint64_t copied = 0;
  const std::uint64_t cap = declared_size + 1;
  while (copied < cap) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), cap - copied));
    RawResult<std::size_t> count = reader.read(buffer.data(), wanted);
    if (!count.ok()) return reader.failed_on_length() ? fail(vault::kSizeChangedText) : io_error();
    if (count.value() == 0) break;
    ODL_TRY(map_io_unit_error(files::write_all_to(fd, buffer.data(), count.value())));
    copied += count.value();
  }
  if (copied != declared_size) return fail(vault::kSizeChangedText);
  return ok_status();
}

Result<db::OpenVault> restore_backup(const fs::path& archive, const fs::path& target, std::string_view credential,
                                        bool recovery, const crypto::PasswordCost& cost) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) == 0) return fail(kRestoreFolderTakenText);

  ODL_ASSIGN_OR_RETURN(const fs::path parent, files::parent_folder(target));
  ODL_TRY(files::create_folders(parent));
  {
    // Removed with everything in it on every failure before the move.
    ODL_ASSIGN_OR_RETURN(files::TempDir staging, map_temp_dir_error(files::TempDir::create_in(parent)));
    ODL_TRY(files::create_folders(files::attachments_dir(staging.path())));
    ODL_TRY(mark_restored(staging.path()));
    ODL_TRY(unpack_archive(archive, staging.path()));
    {
      ODL_ASSIGN_OR_RETURN(db::OpenVault staged, vault::unlock_vault(staging.path(), credential, recovery, consistency::database_checks(), cost));
      ODL_TRY(verify_staged_vault(staged));
    }  // the staged vault is closed and its key wiped here
    ODL_TRY(files::replace_file_with_retry(staging.path(), target));
    staging.release();
  }
  return vault::unlock_vault(target, credential, recovery, consistency::database_checks(), cost);
}

Status swap_in_restored_vault(const fs::path& vault_dir, const fs::path& restored, std::int64_t now_ms) {
  ODL_ASSIGN_OR_RETURN(const fs::path parent, files::parent_folder(vault_dir));
  const fs::path previous = parent / files::previous_dir_name(now_ms);
  if (!files::vault_status(restored)) return fail(kRestoreUnfinishedText);
  if (!files::vault_status(vault_dir)) {
    if (!files::move_no_replace_with_retry(restored, vault_dir).ok()) return fail(kRestoreUnfinishedText);
  } else {
    if (files::vault_status(previous)) return fail(kMoveAsideText);
    // One exchange: "vault" names a whole vault at every moment. Until the
    // former one has left the restore folder's name, a start-up after a
    // crash tells the two apart by the mark, which only the restored one has.
    if (!files::exchange_with_retry(restored, vault_dir).ok()) return fail(kMoveAsideText);
    if (!files::move_no_replace_with_retry(restored, previous).ok()) {
      // Undone, the restored folder stays where it was. Should that fail
      // too, the restored vault stays in place, still marked, and the next
      // start-up sets the former one aside.
      if (!files::exchange_with_retry(restored, vault_dir).ok()) return ok_status();
      return fail(kMoveAsideText);
    }
  }
  std::error_code ignored;
  if (fs::remove(vault_dir / files::kRestoredMarkerName, ignored)) (void)files::sync_folder(vault_dir);
  return ok_status();
}

}  // namespace odl::backup
