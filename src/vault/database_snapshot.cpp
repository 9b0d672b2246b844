#include "vault/database_snapshot.h"

#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/errors.h"
#include "db/open.h"
#include "db/rows.h"
#include "files/layout.h"
#include "files/temp.h"
#include "vault/archive_budget.h"

namespace odl::vault {
namespace {

// Bytes read from the vault's file and written to the snapshot at a time.
constexpr std::int64_t kCopyChunkBytes = 1 << 20;

// Pages of cache beyond the snapshot's own while it is checked.
constexpr std::int64_t kCheckCacheSlack = 16;
// The cache held while checking never goes beyond what an archive takes of
// the database (pages of SQLCipher's 4 KiB).
const std::int64_t kCheckCacheMaxPages =
    static_cast<std::int64_t>(entry_size_limit(files::kDatabaseFileName) / 4096) + kCheckCacheSlack;

// Copies every page of the vault's "main" database into the snapshot's
// through SQLite's online backup, waiting out busy and locked answers in
// steps of 1 ms.
Status copy_pages(db::Connection& from, db::Connection& to) {
  sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
  if (backup == nullptr) return storage_error();
  bool copied = false;
  for (;;) {
    const int code = sqlite3_backup_step(backup, kSnapshotPagesPerStep);
    if (code == SQLITE_DONE) {
      copied = true;
      break;
    }
    if (code != SQLITE_OK && code != SQLITE_BUSY && code != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool finished = sqlite3_backup_finish(backup) == SQLITE_OK;
  if (!copied || !finished) return storage_error();
  return ok_status();
}

// A read transaction on the vault's connection: while it lasts, the
// database's shared lock keeps every writer from changing the file.
class ReadTransaction {
 public:
  explicit ReadTransaction(db::Connection& connection) : connection_(connection) {}
  ~ReadTransaction() {
    if (open_) static_cast<void>(connection_.exec("COMMIT"));
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

  Status begin() {
    ODL_TRY(connection_.exec("BEGIN"));
    open_ = true;
    // The first read takes the shared lock (and rolls back a hot journal
    // left by a writer that died).
    return db::verify_database_key(connection_);
  }

 private:
  db::Connection& connection_;
  bool open_ = false;
};

class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)) {}
  ~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The vault's database file as it stands under the read lock, byte for byte
// (its pages stay encrypted as they are), into the new file `path`. It is
// read through the connection's own file handle: a second descriptor of the
// same file, once closed, would drop the locks this process holds on it.
Status copy_file_bytes(db::Connection& from, const std::filesystem::path& path) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(from.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr) {
    return storage_error();
  }
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return storage_error();

  const OutputFile out(path);
  if (out.fd() < 0) return io_error();
  std::string buffer(static_cast<std::size_t>(kCopyChunkBytes), '\0');
  for (sqlite3_int64 at = 0; at < size; at += kCopyChunkBytes) {
    const int count = static_cast<int>(std::min<sqlite3_int64>(kCopyChunkBytes, size - at));
    if (file->pMethods->xRead(file, buffer.data(), count, at) != SQLITE_OK) return storage_error();
    ODL_TRY(map_io_unit_error(files::write_all_to(out.fd(), buffer.data(), static_cast<std::size_t>(count))));
  }
  return ok_status();
}

// The snapshot file made while the vault's connection is outside any
// transaction: the file's bytes under a read lock, then opened with the
// vault's key. Inside a transaction (which this must not end), the online
// backup copies the pages as the connection sees them.
Result<db::Connection> make_snapshot(db::OpenVault& vault, const std::filesystem::path& path) {
  if (sqlite3_get_autocommit(vault.connection.handle()) == 0) {
    ODL_ASSIGN_OR_RETURN(db::Connection snapshot,
                         db::open_database(path, vault.master_key, db::OpenMode::create));
    ODL_TRY(copy_pages(vault.connection, snapshot));
    return snapshot;
  }
  {
    ReadTransaction read(vault.connection);
    ODL_TRY(read.begin());
    ODL_TRY(copy_file_bytes(vault.connection, path));
  }
  return db::open_database(path, vault.master_key, db::OpenMode::existing);
}

// The check reads every page twice: once walking each tree, once more
// reading each table's rows (every overflow chain again) to look them up in
// the indexes. With a cache smaller than the file, the second pass misses
// on nearly every page and decrypts it again; with room for the whole
// snapshot (at most the archive's limit for the database, and only while it
// is checked) each page is decrypted once.
Status hold_snapshot_in_cache(db::Connection& snapshot) {
  ODL_ASSIGN_OR_RETURN(db::Statement count, snapshot.prepare("PRAGMA page_count"));
  ODL_ASSIGN_OR_RETURN(const auto [pages], db::single_row<std::int64_t>(count, kStorageText));
  const std::int64_t cache = std::min(pages + kCheckCacheSlack, kCheckCacheMaxPages);
  return snapshot.exec("PRAGMA cache_size=" + std::to_string(cache));
}

}  // namespace

Result<std::string> check_sqlite_integrity(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(db::Statement check, connection.prepare("PRAGMA integrity_check"));
  ODL_ASSIGN_OR_RETURN(const bool row, check.step());
  if (!row) return storage_error();
  return check.column_text(0);
}

Status write_database_snapshot(db::OpenVault& vault, const std::filesystem::path& path) {
  ODL_ASSIGN_OR_RETURN(db::Connection snapshot, make_snapshot(vault, path));
  ODL_TRY(hold_snapshot_in_cache(snapshot));
  ODL_ASSIGN_OR_RETURN(const std::string verdict, check_sqlite_integrity(snapshot));
  if (verdict != "ok") return fail(kSnapshotCheckText);
  return ok_status();
}

}  // namespace odl::vault
