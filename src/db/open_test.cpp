/*
 * Tests open_database and verify_database_key against real files in a temporary folder, often by
 * closing a database and reading its raw bytes. Refused opens are judged by their error text, an
 * unchanged file and an empty standard error. SQLCipher's logging state belongs to the process, so
 * one case repeats the quiet check in a freshly started child.
 */
#include "db/open.h"
#include "db/wiping_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "db/test_util.h"

namespace odl::db {
namespace {

using testing::new_master_key;
using testing::query_int;
using testing::query_text;
using testing::read_text;
using testing::write_text;
using testing::TestFolder;

constexpr std::string_view kMarker = "a sentence that must never be on the disk in clear";

// A database keyed with `key`, holding one row with the marker text.
void make_database(const std::filesystem::path& path, const SecretBytes& key) {
  // The connection is local, so it is closed on return and callers can read the file's bytes. A
  // failed ASSERT leaves only this function, and the calling test goes on.
  Result<Connection> db = open_database(path, key, OpenMode::create);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->exec("CREATE TABLE notes(text TEXT);").ok());
  Result<Statement> insert = db->prepare("INSERT INTO notes VALUES(?)");
  ASSERT_TRUE(insert.ok());
  ASSERT_TRUE(insert->bind_text(1, kMarker).ok());
  ASSERT_TRUE(insert->execute().ok());
}

TEST(OpenDatabase, NewDatabaseOpensAgainWithTheSameKey) {
  TestFolder folder;
  const auto path = folder.path() / "journal.db";
  const SecretBytes key = new_master_key();
  make_database(path, key);

  const std::string bytes = read_text(path);
  ASSERT_FALSE(bytes.empty());
  // A plain SQLite file begins with this text, whereas SQLCipher keeps a random salt in those
  // first bytes. The table name looked for below would stand in the schema on the first page.
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find(kMarker), std::string::npos);
  EXPECT_EQ(bytes.find("notes"), std::string::npos);

  Result<Connection> db = open_database(path, key, OpenMode::existing);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(query_text(*db, "SELECT text FROM notes"), kMarker);
  // These settings belong to the connection and are not stored in the file, so the reopened
  // connection shows that open_database sets them again. Synchronous 2 is FULL and temp_store 2 is
  // MEMORY.
  EXPECT_EQ(query_int(*db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(query_int(*db, "PRAGMA synchronous"), 2);
  EXPECT_EQ(query_int(*db, "PRAGMA temp_store"), 2);
  EXPECT_EQ(query_int(*db, "PRAGMA secure_delete"), 1);
  // Freed memory is wiped by the process's allocator, not by locking each block.
  EXPECT_TRUE(install_wiping_memory());
  EXPECT_EQ(query_text(*db, "PRAGMA cipher_memory_security"), "0");
  // open_database sets no journal mode, so this pins SQLite's default, a rollback journal deleted
  // at commit.
  EXPECT_EQ(query_text(*db, "PRAGMA journal_mode"), "delete");
}

TEST(OpenDatabase, AnotherKeyGetsTheWrongKeyTextQuietlyAndChangesNothing) {
  TestFolder folder;
  const auto path = folder.path() / "journal.db";
  make_database(path, new_master_key());
  const std::string before = read_text(path);

  for (OpenMode mode : {OpenMode::existing, OpenMode::create}) {
    ::testing::internal::CaptureStderr();
    const Result<Connection> db = open_database(path, new_master_key(), mode);
    // The capture ends before the first ASSERT, which could otherwise return with standard error
    // still redirected.
    const std::string logged = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(db.ok());
    EXPECT_EQ(db.error(), kWrongKeyText);
    EXPECT_EQ(logged, "");
  }
  EXPECT_EQ(read_text(path), before);
}

// SQLCipher sets up its logging when the first key passes through it, so
// the quiet must hold in a process where nothing was keyed before.
TEST(OpenDatabaseDeathTest, WrongKeyIsQuietInAFreshProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh
  // The child exits with 0 only when the open was refused with the wrong-key text, and the pattern
  // ^$ wants its standard error empty. std::_Exit runs no destructors, so the folder is removed by
  // hand before it.
  EXPECT_EXIT(
      {
        const std::filesystem::path folder = TestFolder().path().string() + "-fresh";
        std::filesystem::create_directory(folder);
        write_text(folder / "journal.db", std::string(8192, '\x5a'));
        const Result<Connection> db =
            open_database(folder / "journal.db", new_master_key(), OpenMode::existing);
        const bool refused = !db.ok() && db.error() == kWrongKeyText;
        std::filesystem::remove_all(folder);
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(OpenDatabase, FilesThatAreNoSqlCipherDatabaseGetTheWrongKeyText) {
  TestFolder folder;
  const auto plain = folder.path() / "plain.db";
  {
    // No key is set here, so the table is written in clear; the check after the block proves that
    // before the refusal is tested.
    Result<Connection> db = Connection::open(plain, OpenMode::create);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("CREATE TABLE t(x); INSERT INTO t VALUES(1);").ok());
  }
  ASSERT_NE(read_text(plain).find("SQLite format 3"), std::string::npos);
  const auto garbage = folder.path() / "garbage.db";
  write_text(garbage, std::string(8192, '\x5a'));

  for (const auto& path : {plain, garbage}) {
    const std::string before = read_text(path);
    ::testing::internal::CaptureStderr();
    const Result<Connection> db = open_database(path, new_master_key(), OpenMode::existing);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(db.ok()) << path;
    EXPECT_EQ(db.error(), kWrongKeyText) << path;
    EXPECT_EQ(read_text(path), before);
  }
}

TEST(OpenDatabase, MissingFileOrFolderGetsTheStorageText) {
  TestFolder folder;
  const SecretBytes key = new_master_key();

  // Unlocking never creates a database.
  const auto missing = folder.path() / "journal.db";
  const Result<Connection> unlock = open_database(missing, key, OpenMode::existing);
  ASSERT_FALSE(unlock.ok());
  EXPECT_EQ(unlock.error(), kStorageText);
  EXPECT_FALSE(std::filesystem::exists(missing));

  const Result<Connection> no_folder =
      open_database(folder.path() / "absent" / "journal.db", key, OpenMode::create);
  ASSERT_FALSE(no_folder.ok());
  EXPECT_EQ(no_folder.error(), kStorageText);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent"));
}

TEST(OpenDatabase, CreatingDoesNotWriteUntilTheFirstPage) {
  TestFolder folder;
  const auto path = folder.path() / "journal.db";
  const SecretBytes key = new_master_key();
  {
    Result<Connection> db = open_database(path, key, OpenMode::create);
    ASSERT_TRUE(db.ok());
    // count(*) answers one row even for an empty schema, here with 0, so a database that has no
    // pages yet passes.
    EXPECT_TRUE(verify_database_key(*db).ok());
  }
  // SQLite may put off creating the file or leave it at zero length, so both are accepted.
  EXPECT_TRUE(!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0);
  // An empty file opens with any key; its first page is keyed when written.
  make_database(path, key);
  EXPECT_TRUE(open_database(path, key, OpenMode::existing).ok());
}

}  // namespace
}  // namespace odl::db
