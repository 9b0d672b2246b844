/*
 * The wrappers are run against real SQLite databases to pin down type checks, error text, script
 * handling, the statement cache, closing, file modes and rollback. All tests but the one on file
 * modes start from the small schema made by memory_database(), each with a database of its own, so
 * no rows pass between them. Inner blocks decide when a statement or transaction is dropped, and
 * the checks after a block look at what that drop did.
 */
#include "db/connection.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "db/test_util.h"

namespace odl::db {
namespace {

using testing::query_int;

Connection memory_database() {
  Result<Connection> connection = Connection::open(":memory:", OpenMode::create);
  EXPECT_TRUE(connection.ok());
  // By default SQLite enforces foreign keys only on connections that ask for it, and the setting
  // is ignored inside a transaction, so it comes first. The test of a failing commit depends on
  // it.
  EXPECT_TRUE(connection->exec("PRAGMA foreign_keys=ON;").ok());
  // Column v has no declared type, so values stay as they were bound and the type checks see them
  // unconverted. The deferred reference lets an orphan child row in until COMMIT.
  EXPECT_TRUE(connection->exec("CREATE TABLE t(id INTEGER PRIMARY KEY, v);"
                               "CREATE TABLE parent(id TEXT PRIMARY KEY);"
                               "CREATE TABLE child(p TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);")
                  .ok());
  return std::move(connection).value();
}

// Stored text that is not UTF-8 (written as a blob cast to text) is damaged
// data: the text getters refuse it rather than pass the bytes on.
TEST(Statement, TextThatIsNotUtf8IsRefused) {
  Connection db = memory_database();
  Result<Statement> select =
      db.prepare("SELECT CAST(x'61ff62' AS TEXT), CAST(x'eda080' AS TEXT), 'Ёж'");
  ASSERT_TRUE(select.ok());
  ASSERT_TRUE(*select->step());
  EXPECT_FALSE(select->column_text(0).ok());
  EXPECT_FALSE(select->column_optional_text(0).ok());
  EXPECT_FALSE(select->column_text(1).ok());  // an encoded surrogate
  EXPECT_EQ(*select->column_text(2), "Ёж");
}

TEST(Statement, BindsAndReadsEveryKindWithTypeChecks) {
  Connection db = memory_database();
  Result<Statement> insert = db.prepare("INSERT INTO t(v) VALUES(?)");
  ASSERT_TRUE(insert.ok());
  const std::vector<std::uint8_t> blob{0, 1, 2, 255};
  // One beyond 2^53 in size, a number that a double cannot hold, so a detour through floating
  // point would show up as a changed value.
  ASSERT_TRUE(insert->bind_int64(1, -9007199254740993).ok());
  ASSERT_EQ(*insert->execute(), 1);
  insert->reset();
  ASSERT_TRUE(insert->bind_text(1, std::string_view("ab\0c", 4)).ok());
  ASSERT_EQ(*insert->execute(), 1);
  insert->reset();
  ASSERT_TRUE(insert->bind_blob(1, blob).ok());
  ASSERT_EQ(*insert->execute(), 1);
  insert->reset();
  // An empty span must come back as an empty blob, distinct from the NULL bound next.
  ASSERT_TRUE(insert->bind_blob(1, {}).ok());
  ASSERT_EQ(*insert->execute(), 1);
  insert->reset();
  ASSERT_TRUE(insert->bind_null(1).ok());
  ASSERT_EQ(*insert->execute(), 1);
  EXPECT_EQ(db.last_insert_rowid(), 5);

  Result<Statement> select = db.prepare("SELECT v FROM t ORDER BY id");
  ASSERT_TRUE(select.ok());
  Statement& s = *select;
  ASSERT_TRUE(*s.step());
  EXPECT_EQ(*s.column_int64(0), -9007199254740993);
  EXPECT_EQ(**s.column_optional_int64(0), -9007199254740993);
  EXPECT_FALSE(s.column_text(0).ok());
  EXPECT_FALSE(s.column_blob(0).ok());
  ASSERT_TRUE(*s.step());
  EXPECT_EQ(*s.column_text(0), std::string("ab\0c", 4));
  EXPECT_EQ(s.column_secret_text(0)->view(), std::string_view("ab\0c", 4));
  EXPECT_FALSE(s.column_int64(0).ok());
  ASSERT_TRUE(*s.step());
  EXPECT_EQ(*s.column_blob(0), blob);
  EXPECT_FALSE(s.column_text(0).ok());
  ASSERT_TRUE(*s.step());
  EXPECT_TRUE(s.column_blob(0)->empty());
  ASSERT_TRUE(*s.step());
  EXPECT_TRUE(s.column_is_null(0));
  EXPECT_FALSE(s.column_optional_text(0)->has_value());
  EXPECT_FALSE(s.column_optional_int64(0)->has_value());
  const Result<std::int64_t> null_int = s.column_int64(0);
  ASSERT_FALSE(null_int.ok());
  EXPECT_EQ(null_int.error(), kStorageText);
  EXPECT_FALSE(s.column_text(0).ok());
  EXPECT_FALSE(s.column_int64(1).ok());  // no such column
  EXPECT_FALSE(s.column_int64(-1).ok());
  EXPECT_FALSE(*s.step());
}

TEST(Statement, FailuresCarryOnlyTheStorageText) {
  Connection db = memory_database();
  const Result<Statement> bad_sql = db.prepare("SELEC 1");
  ASSERT_FALSE(bad_sql.ok());
  EXPECT_EQ(bad_sql.error(), kStorageText);

  Result<Statement> insert = db.prepare("INSERT INTO t(id, v) VALUES(?, 1)");
  ASSERT_TRUE(insert.ok());
  ASSERT_TRUE(insert->bind_int64(1, 1).ok());
  ASSERT_TRUE(insert->execute().ok());
  insert->reset();
  // Id 1 is taken by now, so the second run breaks the primary key: this failure comes from
  // stepping, where the one above comes from compiling.
  ASSERT_TRUE(insert->bind_int64(1, 1).ok());
  const Result<std::int64_t> duplicate = insert->execute();
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), kStorageText);
  EXPECT_FALSE(insert->bind_int64(2, 1).ok());  // no such parameter
}

TEST(Connection, ExecRunsScriptsAndStopsAtTheFirstFailure) {
  Connection db = memory_database();
  // The script takes exec() through its cases: a leading comment, extra space between statements,
  // a SELECT whose two rows are passed over, and a trailing comment that compiles to no statement.
  ASSERT_TRUE(db.exec("-- a comment\nINSERT INTO t(v) VALUES(1);  INSERT INTO t(v) VALUES(2);\n"
                      "SELECT * FROM t; /* trailing */ ")
                  .ok());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 2);
  EXPECT_TRUE(db.exec("").ok());

  // No BEGIN surrounds these, so each statement commits by itself: the row with 3 stays although
  // the script fails, and the count goes from 2 to 3.
  const Status failed = db.exec("INSERT INTO t(v) VALUES(3); INSERT INTO nowhere VALUES(1); "
                                "INSERT INTO t(v) VALUES(4);");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), kStorageText);
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 3);  // the statement after the failure did not run
}

TEST(Connection, CachedStatementsAreResetWhenReleased) {
  Connection db = memory_database();
  ASSERT_TRUE(db.exec("INSERT INTO t(id, v) VALUES(1, 'one'), (2, 'two');").ok());
  constexpr std::string_view kSql = "SELECT v FROM t WHERE id = ?";
  {
    Result<Statement> s = db.cached(kSql);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->bind_int64(1, 1).ok());
    ASSERT_TRUE(*s->step());
    EXPECT_EQ(*s->column_text(0), "one");
    // The same text while the first is held: a statement of its own.
    Result<Statement> nested = db.cached(kSql);
    ASSERT_TRUE(nested.ok());
    ASSERT_TRUE(nested->bind_int64(1, 2).ok());
    ASSERT_TRUE(*nested->step());
    EXPECT_EQ(*nested->column_text(0), "two");
    // Stepping the second statement must leave the first on its own row; a shared one would now
    // read "two".
    EXPECT_EQ(*s->column_text(0), "one");
  }
  // Released mid-row: reset, and its parameter cleared (NULL finds nothing).
  Result<Statement> again = db.cached(kSql);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again->step());

  // The cache survives a move of the connection.
  again = Statement();
  // The assignment above has handed the cached statement back, so the request after the move can
  // get that one again instead of a fresh statement.
  Connection moved = std::move(db);
  EXPECT_FALSE(db.is_open());
  Result<Statement> after_move = moved.cached(kSql);
  ASSERT_TRUE(after_move.ok());
  ASSERT_TRUE(after_move->bind_int64(1, 2).ok());
  ASSERT_TRUE(*after_move->step());
  EXPECT_EQ(*after_move->column_text(0), "two");
  after_move = Statement();
  moved.close();
  EXPECT_FALSE(moved.is_open());
  EXPECT_FALSE(moved.exec("SELECT 1").ok());
  EXPECT_FALSE(moved.cached(kSql).ok());
}

// FTS5 keeps statements of its own on the handle until it is closed; they
// are no fault of the caller's. One of the caller's own left open is (the
// check is an assertion, so only builds with assertions die of it).
TEST(Connection, ClosingCountsOnlyItsOwnStatements) {
  Connection db = memory_database();
  ASSERT_TRUE(db.exec("CREATE VIRTUAL TABLE words USING fts5(body);"
                      "INSERT INTO words(body) VALUES('one two'), ('three');")
                  .ok());
  {
    // The inner block ends before close(), so by then this statement is finalized and the
    // connection's own count is back to 0, whatever FTS5 still keeps.
    Result<Statement> match = db.prepare("SELECT rowid FROM words WHERE words MATCH 'two'");
    ASSERT_TRUE(match.ok());
    ASSERT_TRUE(*match->step());
  }
  db.close();
  EXPECT_FALSE(db.is_open());

  // Without assertions the block simply runs: close() leaves the handle lingering, and it goes
  // when leaked, which is destroyed before other, is finalized.
  EXPECT_DEBUG_DEATH(
      {
        Connection other = memory_database();
        Result<Statement> leaked = other.prepare("SELECT 1");
        other.close();
      },
      "outlived its connection");
}

// A new database file is its owner's alone whatever the umask; an existing
// one keeps its mode.
TEST(Connection, NewFilesAreMadeForTheOwnerOnly) {
  testing::TestFolder folder;
  const std::filesystem::path path = folder.path() / "journal.db";
  // Under this umask a file asked for with 0644 would come out readable by everyone, so the 0600
  // found below shows that the mode given in Connection::open() took effect.
  const mode_t previous = ::umask(022);
  {
    Result<Connection> db = Connection::open(path, OpenMode::create);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("CREATE TABLE t(v); BEGIN; INSERT INTO t VALUES(1);").ok());
    // The journal is there while the write transaction is open, so its mode is read before the
    // COMMIT.
    EXPECT_EQ(files::testing::mode_of(path.string() + "-journal"), 0600u);
    ASSERT_TRUE(db->exec("COMMIT").ok());
  }
  EXPECT_EQ(files::testing::mode_of(path), 0600u);
  std::filesystem::permissions(path, std::filesystem::perms(0640));
  EXPECT_TRUE(Connection::open(path, OpenMode::create).ok());
  EXPECT_EQ(files::testing::mode_of(path), 0640u);
  ::umask(previous);
  // O_CREAT makes a file but no missing folder, so this fails before the library is asked to open
  // anything.
  EXPECT_FALSE(Connection::open(folder.path() / "absent" / "journal.db", OpenMode::create).ok());
}

TEST(Transaction, CommitKeepsAndDropRollsBack) {
  Connection db = memory_database();
  {
    Result<Transaction> t = Transaction::begin(db);
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(db.in_transaction());
    ASSERT_TRUE(db.exec("INSERT INTO t(v) VALUES('kept')").ok());
    ASSERT_TRUE(t->commit().ok());
  }
  EXPECT_FALSE(db.in_transaction());
  {
    Result<Transaction> t = Transaction::begin(db);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(db.exec("INSERT INTO t(v) VALUES('dropped')").ok());
    // A second transaction cannot begin inside the first.
    const Result<Transaction> nested = Transaction::begin(db);
    // The failed begin made no Transaction, so there is no destructor that could roll back the
    // outer one.
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error(), kStorageText);
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 1);
}

TEST(Transaction, FailedStatementOrCommitRollsEverythingBack) {
  Connection db = memory_database();
  ASSERT_TRUE(db.exec("INSERT INTO parent VALUES('p'); INSERT INTO t(id, v) VALUES(1, 'before');").ok());
  // An early return from one of the macros drops t, whose destructor rolls back before the caller
  // sees the error. In a failed run the UPDATE and the INSERT must therefore vanish together.
  auto change = [&](std::string_view last) -> Status {
    ODL_ASSIGN_OR_RETURN(Transaction t, Transaction::begin(db));
    ODL_TRY(db.exec("UPDATE t SET v = 'after'; INSERT INTO t(v) VALUES('new');"));
    ODL_TRY(db.exec(last));
    return t.commit();
  };
  // A statement failing halfway.
  Status failed = change("INSERT INTO t(id) VALUES(1)");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), kStorageText);
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 1);
  // A deferred foreign key that fails only at the commit.
  failed = change("INSERT INTO child VALUES('nobody')");
  // The INSERT itself succeeds, as the reference is deferred; COMMIT then fails and leaves the
  // transaction open, and dropping t rolls it back.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), kStorageText);
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 1);
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM child"), 0);
  EXPECT_EQ(testing::query_text(db, "SELECT v FROM t"), "before");
  // And the same change with a good last statement goes through.
  ASSERT_TRUE(change("INSERT INTO child VALUES('p')").ok());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM t"), 2);
}

}  // namespace
}  // namespace odl::db
