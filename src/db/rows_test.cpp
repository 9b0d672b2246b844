/*
 * Runs the row helpers against an unkeyed in-memory database that the fixture makes anew for each
 * test. Values go in through run, bound or bind_texts and come back as typed tuples, so binding
 * and reading are checked together. The helpers that take a failure text must give it back
 * whichever stage failed, while bind_values and bind_texts, which take none, must give the storage
 * text.
 */
#include "db/rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/errors.h"

namespace odl::db {
namespace {

constexpr std::string_view kText = "Не удалось сохранить Планер";

class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Connection> opened = Connection::open(":memory:", OpenMode::create);
    ASSERT_TRUE(opened.ok());
    db = std::move(opened).value();
    ASSERT_TRUE(db.exec("CREATE TABLE t(i INTEGER, s TEXT, o TEXT, b BLOB)").ok());
  }
  Connection db;
};

TEST_F(Rows, ValuesAreBoundByTypeAndReadBack) {
  // The zero in the middle shows that a blob is carried by its length and does not end at a zero
  // byte.
  const std::vector<std::uint8_t> bytes{1, 2, 0, 3};
  const std::optional<std::string> none;
  const std::string text = "ёж";
  Result<std::int64_t> changed =
      run(db, kText, "INSERT INTO t VALUES(?,?,?,?)", std::int64_t{-7}, text, none,
          std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(changed.ok()) << changed.error();
  EXPECT_EQ(*changed, 1);
  ASSERT_TRUE(run(db, kText, "INSERT INTO t VALUES(?,?,?,NULL)", true, std::string_view("a"),
                  std::optional<std::string>("b"))
                  .ok());
  ASSERT_TRUE(run(db, kText, "INSERT INTO t VALUES(?,'c',NULL,NULL)", std::nullopt).ok());

  // IS NOT leaves out the third row, whose i is NULL while Row has a plain std::int64_t in that
  // place.
  Result<Statement> rows = bound(db, kText, "SELECT i,s,o FROM t WHERE s IS NOT ? ORDER BY rowid", "c");
  ASSERT_TRUE(rows.ok());
  using Row = std::tuple<std::int64_t, std::string, std::optional<std::string>>;
  Result<std::vector<Row>> all = all_rows<std::int64_t, std::string, std::optional<std::string>>(*rows, kText);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(*all, (std::vector<Row>{{-7, "ёж", std::nullopt}, {1, "a", "b"}}));

  // Column i is selected twice to read the one stored -7 as a flag and as an optional; -7 is not
  // 0, so the flag is true.
  Result<Statement> blob = bound(db, kText, "SELECT b,i,i FROM t WHERE rowid=1");
  ASSERT_TRUE(blob.ok());
  Result<std::tuple<std::vector<std::uint8_t>, bool, std::optional<std::int64_t>>> one =
      single_row<std::vector<std::uint8_t>, bool, std::optional<std::int64_t>>(*blob, kText);
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(std::get<0>(*one), bytes);
  EXPECT_TRUE(std::get<1>(*one));
  EXPECT_EQ(std::get<2>(*one), -7);
}

TEST_F(Rows, EveryFailureOfAStatementGivesItsOneText) {
  // Preparing, a parameter count that differs (either way), stepping, a
  // column of another type, and no row where one must be.
  EXPECT_EQ(run(db, kText, "INSERT INTO nowhere VALUES(?)", 1).error(), kText);
  // One parameter against no values, then against two: bind_values compares the counts before it
  // binds, and bound puts kText in place of the storage text.
  EXPECT_EQ(run(db, kText, "INSERT INTO t(i) VALUES(?)").error(), kText);
  EXPECT_EQ(run(db, kText, "INSERT INTO t(i) VALUES(?)", 1, 2).error(), kText);
  {
    Result<Statement> statement = db.prepare("SELECT ?");
    ASSERT_TRUE(statement.ok());
    EXPECT_EQ(bind_values(*statement, 1, 2).error(), storage_error().text);
  }
  ASSERT_TRUE(db.exec("CREATE TABLE u(x INTEGER NOT NULL)").ok());
  // The NOT NULL constraint fails when the statement runs, after preparing and binding have
  // succeeded.
  EXPECT_EQ(run(db, kText, "INSERT INTO u VALUES(?)", std::nullopt).error(), kText);
  ASSERT_TRUE(run(db, kText, "INSERT INTO t(i,s) VALUES(?,?)", 5, "x").ok());
  Result<Statement> rows = bound(db, kText, "SELECT s,i FROM t");
  ASSERT_TRUE(rows.ok());
  // Column 0 holds the text 'x', so reading stops there and the 5 in column 1 is not reached.
  EXPECT_EQ((next_row<std::int64_t, std::int64_t>(*rows, kText).error()), kText);
  Result<Statement> none = bound(db, kText, "SELECT i FROM t WHERE i=?", 99);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(single_row<std::int64_t>(*none, kText).error(), kText);
}

TEST_F(Rows, TextsOfARunTimeListAreBoundWhenTheirCountAgrees) {
  const std::vector<std::string> two{"a", "ёж"};
  Result<Statement> statement = db.prepare("SELECT ?1 || ?2");
  ASSERT_TRUE(statement.ok());
  ASSERT_TRUE(bind_texts(*statement, two).ok());
  Result<std::tuple<std::string>> joined = single_row<std::string>(*statement, kText);
  ASSERT_TRUE(joined.ok()) << joined.error();
  EXPECT_EQ(std::get<0>(*joined), "aёж");

  // Lists of 0, 1 and 3 texts against two parameters. SQLite takes an unbound parameter as NULL,
  // so without the count check a short list would give a NULL result where an error is wanted.
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{}, std::vector<std::string>{"a"},
                                               std::vector<std::string>{"a", "b", "c"}}) {
    Result<Statement> other = db.prepare("SELECT ?1 || ?2");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(bind_texts(*other, wrong).error(), storage_error().text) << wrong.size();
  }
}

TEST_F(Rows, OnlyRowRunsAChangeToItsEndAndWantsExactlyOneRow) {
  ASSERT_TRUE(run(db, kText, "INSERT INTO t(i,s) VALUES(1,'a'),(2,'b')").ok());
  Result<Statement> one = bound(db, kText, "UPDATE t SET i=i+10 WHERE s=? RETURNING i,s", "a");
  ASSERT_TRUE(one.ok());
  // Row 'a' goes from 1 to 11. only_row steps once more after reading it, which ends the
  // statement, and the SELECT below then finds 11 stored.
  Result<std::tuple<std::int64_t, std::string>> row = only_row<std::int64_t, std::string>(*one, kText);
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(*row, (std::tuple<std::int64_t, std::string>{11, "a"}));
  Result<Statement> stored = bound(db, kText, "SELECT i FROM t WHERE s='a'");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(single_row<std::int64_t>(*stored, kText).value(), std::tuple<std::int64_t>{11});

  // No row, two rows, and a row of another type each give the one text.
  Result<Statement> none = bound(db, kText, "UPDATE t SET i=0 WHERE s=? RETURNING i", "z");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(only_row<std::int64_t>(*none, kText).error(), kText);
  Result<Statement> two = bound(db, kText, "UPDATE t SET i=i+1 RETURNING i");
  ASSERT_TRUE(two.ok());
  // Both rows are updated, so the step after the first one finds another and only_row fails.
  EXPECT_EQ(only_row<std::int64_t>(*two, kText).error(), kText);
  Result<Statement> text = bound(db, kText, "UPDATE t SET i=i WHERE s='b' RETURNING s");
  ASSERT_TRUE(text.ok());
  // RETURNING s gives the text 'b', which is no integer, so this fails before the second step.
  EXPECT_EQ(only_row<std::int64_t>(*text, kText).error(), kText);
}

}  // namespace
}  // namespace odl::db
