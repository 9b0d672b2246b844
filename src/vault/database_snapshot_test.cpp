/*
 * Takes snapshots of a real vault on disk and opens them again with the vault's key to see which
 * rows arrived. The tests cover both ways a snapshot is made: the file's bytes under a read lock
 * when the vault's connection is idle, and the online backup when a transaction is already open on
 * it. The fixture makes a fresh vault for each test, and each test also checks the vault's
 * transaction state afterwards, since a snapshot must leave it as found.
 */
#include "vault/database_snapshot.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/errors.h"
#include "db/open.h"
#include "files/layout.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class DatabaseSnapshot : public ::testing::Test {
 protected:
  DatabaseSnapshot() : created_(new_vault(folder_.path() / "vault")) {}

  db::OpenVault& vault() { return created_.vault; }
  fs::path snapshot_path() const { return folder_.path() / "snapshot.db"; }
  fs::path vault_database() const { return folder_.path() / "vault" / "journal.db"; }

  // The value of the setting `key` in the database at `path`, opened with
  // the vault's key; "-" when there is none.
  std::string setting_in(const fs::path& path, const std::string& key) {
    Result<db::Connection> opened = db::open_database(path, vault().master_key, db::OpenMode::existing);
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return "?";
    EXPECT_EQ(*check_sqlite_integrity(*opened), "ok");
    Result<db::Statement> read = opened->prepare("SELECT value FROM settings WHERE key=?1");
    EXPECT_TRUE(read.ok() && read->bind_text(1, key).ok());
    Result<bool> row = read->step();
    return row.ok() && *row ? *read->column_text(0) : "-";
  }

  // Declared before created_, whose vault is built inside this folder; destruction runs the other
  // way, so the database is closed before the folder object goes.
  TestFolder folder_;
  CreatedVault created_;
};

TEST_F(DatabaseSnapshot, HoldsTheCommittedRowsUnderTheVaultsKeyAndLeavesTheDatabaseFree) {
  ASSERT_TRUE(vault().connection.exec("INSERT INTO settings(key,value) VALUES('marker','1')").ok());
  // Another connection in the middle of a write: what it has not committed
  // is not in the file, and so not in the snapshot.
  Result<db::Connection> writer = db::open_database(vault_database(), vault().master_key, db::OpenMode::existing);
  ASSERT_TRUE(writer.ok());
  // BEGIN IMMEDIATE holds the write lock at once but still lets readers in, so the snapshot can
  // take its shared lock while this row is pending.
  ASSERT_TRUE(writer->exec("BEGIN IMMEDIATE; INSERT INTO settings(key,value) VALUES('pending','1')").ok());

  ASSERT_EQ(text_of(write_database_snapshot(vault(), snapshot_path())), "ok");

  struct stat info {};
  ASSERT_EQ(::stat(snapshot_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(setting_in(snapshot_path(), "marker"), "1");
  EXPECT_EQ(setting_in(snapshot_path(), "pending"), "-");
  // No lock is left behind: the writer commits, the vault writes again.
  EXPECT_FALSE(vault().connection.in_transaction());
  // The order matters: until the writer commits it holds the write lock, and the vault's own
  // UPDATE below would be refused.
  EXPECT_TRUE(writer->exec("COMMIT").ok());
  EXPECT_TRUE(vault().connection.exec("UPDATE settings SET value='2' WHERE key='marker'").ok());
  EXPECT_EQ(setting_in(vault_database(), "pending"), "1");
}

TEST_F(DatabaseSnapshot, InsideAReadTransactionOfTheVaultCopiesItsRowsAndLeavesItOpen) {
  ASSERT_TRUE(vault().connection.exec("INSERT INTO settings(key,value) VALUES('marker','1')").ok());
  // A plain BEGIN takes no lock until the first read; the SELECT makes it a real read transaction.
  // Autocommit is then off, which sends make_snapshot to the online backup.
  ASSERT_TRUE(vault().connection.exec("BEGIN; SELECT count(*) FROM settings").ok());

  ASSERT_EQ(text_of(write_database_snapshot(vault(), snapshot_path())), "ok");

  EXPECT_TRUE(vault().connection.in_transaction());
  EXPECT_EQ(setting_in(snapshot_path(), "marker"), "1");
  ASSERT_TRUE(vault().connection.exec("COMMIT").ok());
}

TEST_F(DatabaseSnapshot, ADamagedPageInTheVaultFailsTheCheckOfTheSnapshot) {
  ASSERT_TRUE(vault().connection.exec("INSERT INTO settings(key,value) VALUES('marker','1')").ok());
  ASSERT_GT(fs::file_size(vault_database()), 3 * 4096u);
  {
    std::fstream file(vault_database(), std::ios::in | std::ios::out | std::ios::binary);
    // Byte 8392 lies 200 bytes into the third page (8192 to 12287), which the size check above
    // proves is there. Opening for both reading and writing keeps the rest of the file.
    file.seekp(2 * 4096 + 200);
    file.write("damaged", 7);
  }

  const std::string text = text_of(write_database_snapshot(vault(), snapshot_path()));
  // The byte copy carries the damage along unread. It may then surface as a verdict other than
  // "ok" or as a failed read, so either text is accepted.
  EXPECT_TRUE(text == kSnapshotCheckText || text == kStorageText) << text;
  EXPECT_FALSE(vault().connection.in_transaction());
}

TEST_F(DatabaseSnapshot, AnExistingFileAtThePathIsNeverWrittenOver) {
  write_text(snapshot_path(), "kept");

  // OutputFile opens with O_EXCL, so the copy stops before its first write, and the read
  // transaction ends on the way out.
  EXPECT_EQ(text_of(write_database_snapshot(vault(), snapshot_path())), kIoText);
  EXPECT_EQ(read_text(snapshot_path()), "kept");
  EXPECT_FALSE(vault().connection.in_transaction());
}

}  // namespace
}  // namespace odl::vault
