#include "backup/restore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "backup/schema_check.h"
#include "consistency/consistency.h"
#include "core/errors.h"
#include "db/open.h"
#include "db/rows.h"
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
#include "task_links/task_link_marks.h"
#include "vault/backup_archive.h"
#include "vault/database_snapshot.h"
#include "vault/lifecycle.h"

namespace odl::backup {
namespace fs = std::filesystem;
namespace {

// The mark that tells a restored folder from the former vault until the
// swap is done (see files/leftovers.h).
Status mark_restored(const fs::path& staging) {
  const fs::path mark = staging / files::kRestoredMarkerName;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return io_error();
  ::close(fd);
  return map_io_unit_error(files::sync_folder(staging));
}

// Every attachment row has its file, and the file opens under the staged
// vault's key, read whole.
Status check_attachment_files(db::OpenVault& staged) {
  std::vector<std::string> ids;
  {
    ODL_ASSIGN_OR_RETURN(db::Statement rows, staged.connection.prepare("SELECT id FROM attachments"));
    for (;;) {
      ODL_ASSIGN_OR_RETURN(std::optional<std::tuple<std::string>> row, db::next_row<std::string>(rows, kStorageText));
      if (!row) break;
      ids.push_back(std::move(std::get<0>(*row)));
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

// Every entry document is a valid document whose attachments have their
// rows. Each document is parsed here only: the task links it marks are kept
// in `fragments` for the link check, read as that check reads them.
Status check_entry_documents(db::OpenVault& staged, consistency::EntryFragments& fragments) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows, staged.connection.prepare("SELECT id, document FROM entries"));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(auto row, (db::next_row<std::string, std::string>(rows, kStorageText)));
    if (!row) break;
    auto& [entry_id, stored] = *row;
    Result<json::Value> document = json::parse(stored);
    if (!document.ok()) return fail(kDamagedEntryText);
    ODL_ASSIGN_OR_RETURN(const std::vector<std::string> ids, journal::validate_document(*document));
    for (const std::string& id : ids) {
      if (!journal::load_attachment_row(staged, id).ok()) return storage_error();
    }
    json::collapse_duplicate_keys(*document);
    ODL_ASSIGN_OR_RETURN(task_links::FragmentIds marked, task_links::collect_fragment_ids(*document));
    if (!marked.empty()) fragments.emplace(std::move(entry_id), std::move(marked));
  }
  return ok_status();
}

// Steps 7 to 9 and the schema: what lies above SQLite's own integrity check.
Status verify_staged_content(db::OpenVault& staged) {
  ODL_TRY(check_restored_schema(staged.connection));
  ODL_TRY(check_entry_search_rows(staged.connection));
  ODL_TRY(check_attachment_files(staged));
  consistency::EntryFragments fragments;
  ODL_TRY(check_entry_documents(staged, fragments));
  return consistency::check_database_consistency(staged, &fragments);
}

// Steps 6 to 9: the staged vault from the file level up to the planner.
// SQLite's integrity check reads the whole file, so it runs on a connection
// of its own beside the other checks (all of them only read); its verdict
// still comes first.
Status verify_staged_vault(db::OpenVault& staged) {
  ODL_ASSIGN_OR_RETURN(db::Connection reader, db::open_database(files::database_file(staged.vault_dir),
                                                                staged.master_key, db::OpenMode::existing));
  Result<std::string> verdict = storage_error();
  Status content = ok_status();
  {
    const std::jthread integrity([&] { verdict = vault::check_sqlite_integrity(reader); });
    content = verify_staged_content(staged);
  }  // joined here
  reader.close();
  if (!verdict.ok()) return verdict.failure();
  if (*verdict != "ok") return fail(kDamagedDatabaseText);
  return content;
}

}  // namespace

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
