/*
 * Checks the history backfill and the order of the upgrade steps against real databases. Each case
 * builds a version-4 database from the first schema up, adds one event if it needs one, and then
 * runs the version-5 step with the backfill as its pass, or the whole chain with passes that only
 * note their turn. Results are read back with plain SQL, so the tests see what was stored.
 */
#include "db/schema_upgrade.h"

#include <gtest/gtest.h>

#include <string>

#include "db/open.h"
#include "db/schema_steps.h"
#include "db/test_util.h"

namespace odl::db {
namespace {

using testing::new_master_key;
using testing::query_int;
using testing::query_text;
using testing::TestFolder;

// Databases at version 4 with one task "t" and the events a test adds.
class VersionFourEvents : public ::testing::Test {
 protected:
  // A fresh version-4 database in `db_`.
  void start() {
    // The counter gives each call its own file name, so a test that loops over cases starts each
    // one on a new database: journal1.db, journal2.db and so on.
    Result<Connection> opened =
        open_database(folder_.path() / ("journal" + std::to_string(++count_) + ".db"), key_, OpenMode::create);
    ASSERT_TRUE(opened.ok());
    db_ = std::move(opened).value();
    ASSERT_TRUE(create_schema_v1(db_).ok());
    ASSERT_TRUE(migrate_to_v2(db_).ok());
    ASSERT_TRUE(migrate_to_v3(db_).ok());
    ASSERT_TRUE(migrate_to_v4(db_).ok());
    ASSERT_TRUE(db_.exec("INSERT INTO planner_tasks VALUES('t','{}')").ok());
  }

  void add_event(const std::string& kind, const std::string& occurred_at, const std::string& payload) {
    // Placeholder 1 is the time and 2 the kind, the reverse of this method's parameters. Each
    // event belongs to task "t", the row that start() inserts.
    Result<Statement> insert = db_.prepare(
        "INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload) "
        "VALUES('t',1,?,?,'task',?)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(insert->bind_text(1, occurred_at).ok());
    ASSERT_TRUE(insert->bind_text(2, kind).ok());
    ASSERT_TRUE(insert->bind_text(3, payload).ok());
    ASSERT_TRUE(insert->execute().ok());
  }

  // The version-5 step with the backfill as its rows.
  Status backfill() { return migrate_to_v5(db_, backfill_history_events); }

  // The three backfilled columns joined by "|", with "-" for a NULL assignee. The query has no
  // WHERE, so it suits a database holding a single event.
  std::string row() {
    return query_text(db_, "SELECT epoch_ms||'|'||ifnull(assignee_id,'-')||'|'||ifnull(previous_assignee_id,'-') "
                           "FROM planner_task_events");
  }

  SecretBytes key_ = new_master_key();
  int count_ = 0;
  // Declared before the connection, so the connection is destroyed first, while its folder still
  // exists.
  TestFolder folder_;
  Connection db_;
};

TEST_F(VersionFourEvents, BackfillsTheInstantAndTheAssigneeColumns) {
  // 1714557600000 is 10:00 UTC on 1 May 2024 in milliseconds. 13:00 at +03:00 is the same instant
  // and gives the same number, and a fraction of .123 adds 123. The "reassigned" case carries an
  // extra "assignee" to show that "current" wins for that kind.
  const struct {
    std::string kind, occurred_at, payload, expected;
  } cases[] = {
      // The version-4 step's own form: UTC, milliseconds and "Z".
      {"baseline", "2024-05-01T10:00:00.123Z", R"({"stageId":null,"completed":0,"assigneeId":null})",
       "1714557600123|-|-"},
      {"completed", "2024-05-01T13:00:00+03:00", R"({"assignee":{"id":"anna","name":"Анна"}})",
       "1714557600000|anna|-"},
      {"reassigned", "2024-05-01T10:00:00Z",
       R"({"current":{"id":"boris"},"previous":{"id":"anna"},"assignee":{"id":"x"}})", "1714557600000|boris|anna"},
      {"unassigned", "2024-05-01T10:00:00Z", R"({"current":null,"previous":{"id":"anna"}})",
       "1714557600000|-|anna"},
      // Ids that are not strings, and members that are not objects, name no one.
      {"assigned", "2024-05-01T10:00:00Z", R"({"current":{"id":7},"previous":"anna"})", "1714557600000|-|-"},
      {"moved", "2024-05-01T10:00:00Z", R"([1,2])", "1714557600000|-|-"},
  };
  for (const auto& c : cases) {
    start();
    add_event(c.kind, c.occurred_at, c.payload);
    const Status backfilled = backfill();
    ASSERT_TRUE(backfilled.ok()) << backfilled.error();
    EXPECT_EQ(row(), c.expected) << c.kind << " " << c.payload;
  }
}

TEST_F(VersionFourEvents, RefusesAnEventItCannotRead) {
  // RFC 3339 wants seconds and an offset, so "2024-05-01 10:00" is refused just as "yesterday" is.
  // The last case has a good time, so that the payload's error is the one reached.
  const struct {
    std::string occurred_at, payload, text;
  } cases[] = {
      {"2024-05-01 10:00", "{}", std::string(kDamagedHistoryTimeText)},
      {"yesterday", "{}", std::string(kDamagedHistoryTimeText)},
      {"2024-05-01T10:00:00Z", "not json", std::string(kDamagedHistoryText)},
  };
  for (const auto& c : cases) {
    start();
    add_event("created", c.occurred_at, c.payload);
    const Status backfilled = backfill();
    ASSERT_FALSE(backfilled.ok()) << c.occurred_at;
    EXPECT_EQ(backfilled.error(), c.text);
  }
}

TEST_F(VersionFourEvents, StepsFromEachVersionReachNineOnce) {
  // From version 4 the steps run version 5, the trash step and version 9;
  // the passes it is handed run in that order.
  start();
  // The passes below convert nothing, so no task is left for them to deal with.
  ASSERT_TRUE(db_.exec("DELETE FROM planner_tasks").ok());
  std::string order;
  const UpgradePasses passes{
      [&](Connection&) { order += "baseline,"; return ok_status(); },
      [&](Connection&) { order += "convert,"; return ok_status(); },
      [&](Connection&) { order += "check"; return ok_status(); },
  };
  // The starting version is an argument: the steps to run are chosen from this 4, not read from
  // the database.
  ASSERT_TRUE(upgrade_schema_steps(db_, 4, passes).ok());
  EXPECT_EQ(order, "baseline,convert,check");
  EXPECT_EQ(query_int(db_, "PRAGMA user_version"), 9);
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM sqlite_master WHERE name='planner_trash'"), 1);
}

}  // namespace
}  // namespace odl::db
