/*
 * Checks the schema against real database files, partly through the catalog (table, index and
 * trigger names, column order) and partly by inserting rows that constraints and triggers must
 * accept, refuse or react to. The NewSchema tests share a fixture that builds a finished version-9
 * database before each test body, with a probe standing in for the planner's task-store check. The
 * BuildNewSchema tests make the build fail and look at what remains. The SchemaSteps tests call
 * the steps one by one, in version order because each needs the tables of earlier ones, and with
 * task payloads still in place. Failures are compared by their exact text, so changing a text
 * constant's use in a step shows up here.
 */
#include "db/schema.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "db/open.h"
#include "db/schema_steps.h"
#include "db/test_util.h"
#include "json/json.h"

namespace odl::db {
namespace {

using testing::new_master_key;
using testing::query_int;
using testing::query_text;
using testing::TestFolder;

// Eight groups of eight hex digits. The tests only hand it in and compare it with the stored
// settings row, so it must come back unchanged.
constexpr std::string_view kRecoveryText =
    "0123abcd-0123abcd-0123abcd-0123abcd-0123abcd-0123abcd-0123abcd-0123abcd";

// The task-store check as a new database sees it: the checks themselves are
// the planner's; here it records where it ran.
struct CheckProbe {
  // Counted rather than flagged, so a check that runs twice fails the test as surely as one that
  // never runs.
  int calls = 0;
  bool in_transaction = false;
  // Starts at a value that cannot be mistaken for 9, should the pass never run.
  std::int64_t version = -1;
  // The returned pass captures `this`, so the probe must stay alive and in place for as long as
  // the pass may be called.
  SchemaPass pass() {
    return [this](Connection& c) -> Status {
      ++calls;
      in_transaction = c.in_transaction();
      // Read on the step's own connection, which sees its uncommitted changes. A 9 here therefore
      // means the version was already set when the check ran, before the commit.
      version = *read_schema_version(c);
      return ok_status();
    };
  }
};

// GoogleTest makes a new fixture object for each test, so each one gets its own folder, key and
// database, and rows left by one test cannot reach another.
class NewSchema : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a fully built
  // database.
  void SetUp() override {
    path_ = folder_.path() / "journal.db";
    Result<Connection> db = open_database(path_, key_, OpenMode::create);
    ASSERT_TRUE(db.ok());
    db_ = std::move(db).value();
    const Status built = build_new_schema(db_, kRecoveryText, probe_.pass());
    ASSERT_TRUE(built.ok()) << built.error();
  }

  // Runs `sql` and answers whether it succeeded.
  bool runs(std::string_view sql) { return db_.exec(sql).ok(); }

  // Collects the first column of each row, in the order the query gives. If the statement cannot
  // be prepared, the failure is recorded and the result is an empty list, so the calling test goes
  // on.
  std::vector<std::string> texts(std::string_view sql) {
    std::vector<std::string> out;
    Result<Statement> s = db_.prepare(sql);
    EXPECT_TRUE(s.ok()) << sql;
    while (s.ok() && *s->step()) out.push_back(*s->column_text(0));
    return out;
  }

  // Members are destroyed in reverse order, so the connection goes before the key, the path and
  // the folder its file lies in. Keep `db_` declared after `folder_`.
  TestFolder folder_;
  std::filesystem::path path_;
  SecretBytes key_ = new_master_key();
  Connection db_;
  CheckProbe probe_;
};

// Soundness is checked at three levels: the file's pages, the foreign keys, and the two full-text
// indexes. After that the file is closed and opened again.
TEST_F(NewSchema, IsVersionNineAndSound) {
  EXPECT_EQ(*read_schema_version(db_), kSchemaVersion);
  EXPECT_EQ(query_text(db_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  // An FTS5 command, not a row: inserting into the column named after the table makes FTS5 verify
  // its index, and the statement fails if the index is inconsistent.
  EXPECT_TRUE(runs("INSERT INTO entry_fts(entry_fts) VALUES('integrity-check')"));
  EXPECT_TRUE(runs("INSERT INTO planner_task_fts(planner_task_fts) VALUES('integrity-check')"));
  EXPECT_FALSE(db_.in_transaction());

  // The task-store check ran once, at the end of the last transaction.
  EXPECT_EQ(probe_.calls, 1);
  EXPECT_TRUE(probe_.in_transaction);
  // Together with the line above, this shows the new version and the check share one transaction,
  // so a failing check can take the version back too.
  EXPECT_EQ(probe_.version, 9);

  // And it opens again as it is.
  db_.close();
  // Opening needs the same key the file was created with, which is why the fixture keeps it in a
  // member.
  Result<Connection> again = open_database(path_, key_, OpenMode::existing);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*read_schema_version(*again), 9);
}

// The whole content of a new database: three stages, one planner_meta row, one setting, and
// nothing in the other tables.
TEST_F(NewSchema, HoldsTheDefaultStagesAndThePendingRecoveryKeyOnly) {
  // The form of a random (version 4) UUID in lower case: the third group starts with 4, the fourth
  // with 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  Result<Statement> stages = db_.prepare("SELECT id, position, payload FROM planner_stages ORDER BY position");
  ASSERT_TRUE(stages.ok());
  const std::string titles[] = {"К выполнению", "В работе", "Готово"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(*stages->step());
    const std::string id = *stages->column_text(0);
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    // Positions count from 0 without gaps, in the order of the titles.
    EXPECT_EQ(*stages->column_int64(1), i);
    // The payload is compared as text, so member order and the absence of spaces count as well.
    // Only i == 2, the last stage, has "completed":true.
    EXPECT_EQ(*stages->column_text(2), "{\"id\":\"" + id + "\",\"title\":\"" + titles[i] +
                                           "\",\"completed\":" + (i == 2 ? "true" : "false") + "}");
  }
  EXPECT_FALSE(*stages->step());
  EXPECT_EQ(query_int(db_, "SELECT count(DISTINCT id) FROM planner_stages"), 3);

  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM planner_meta"), 1);
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM planner_meta WHERE id = 1 AND revision = 0 AND draft IS NULL"), 1);
  // Comparing the whole list also proves that no other setting was written.
  EXPECT_EQ(texts("SELECT key || '=' || value FROM settings"),
            std::vector<std::string>{"pending_recovery=" + std::string(kRecoveryText)});
  for (std::string_view table : {"entries", "entry_fts", "attachments", "planner_tasks",
                                 "planner_task_documents", "planner_task_fts", "task_links",
                                 "planner_assignees", "planner_task_assignees",
                                 "planner_task_events", "planner_trash"}) {
    // planner_task_events belongs here too: baseline events are written per existing task, and a
    // new database has none.
    EXPECT_EQ(query_int(db_, "SELECT count(*) FROM " + std::string(table)), 0) << table;
  }
}

// Compares the names in declaration order, which matters to statements such as INSERT ... VALUES
// without a column list. planner_tasks must no longer show the payload column that version 9
// drops.
TEST_F(NewSchema, TablesHaveTheirColumnsInOrder) {
  struct Table { std::string name; std::string columns; };
  const Table tables[] = {
      {"entries", "id date title document text favorite deleted created_at updated_at revision"},
      {"entry_fts", "id title text"},
      {"attachments", "id name mime size"},
      {"settings", "key value"},
      {"planner_stages", "id position payload"},
      {"planner_tasks", "id title stage_id position start_date deadline archived deleted "
                        "created_at updated_at revision excerpt"},
      {"planner_meta", "id revision draft"},
      {"planner_task_documents", "search_id task_id document_json"},
      {"planner_task_fts", "title text"},
      {"task_links", "fragment_id entry_id task_id operation_id active cancelled"},
      {"planner_assignees", "id name name_key archived revision created_at updated_at"},
      {"planner_task_assignees", "task_id assignee_id"},
      {"planner_task_events", "id task_id revision occurred_at kind reason payload operation_id "
                              "local_date utc_offset epoch_ms context assignee_id "
                              "previous_assignee_id"},
      {"planner_trash", "task_id deleted_at"},
  };
  for (const Table& t : tables) {
    std::string columns;
    for (const std::string& c : texts("SELECT name FROM pragma_table_info('" + t.name + "') ORDER BY cid")) {
      columns += (columns.empty() ? "" : " ") + c;
    }
    EXPECT_EQ(columns, t.columns) << t.name;
  }

  // Indexes SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text in the catalog; the
  // condition leaves them out, so only explicitly created ones are listed.
  EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{
                "entry_dates", "history_assignee_day", "history_day_time",
                "history_previous_assignee_day", "history_task_time", "planner_active_order",
                "planner_assignee_tasks", "planner_deadline", "planner_deleted",
                "planner_events_task", "planner_stage_order", "planner_start_date",
                "planner_status", "planner_trash_expiry", "planner_updated", "task_links_entry"}));
  EXPECT_EQ(texts("SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            (std::vector<std::string>{"planner_trash_delete", "planner_trash_insert",
                                      "planner_trash_restore"}));
  // `key = 1` drops the auxiliary columns SQLite adds to an index, such as the rowid. A 0 after
  // the name means ascending order.
  EXPECT_EQ(texts("SELECT group_concat(name || ':' || \"desc\", ',') FROM "
                  "pragma_index_xinfo('entry_dates') WHERE key = 1"),
            std::vector<std::string>{"deleted:0,date:1,created_at:1"});
  // 1 marks a partial index, one with a WHERE clause that covers only some of the rows.
  EXPECT_EQ(query_int(db_, "SELECT partial FROM pragma_index_list('planner_tasks') WHERE name = 'planner_deleted'"), 1);
}

// Inserts only the columns that must be given and reads back what the schema fills in.
TEST_F(NewSchema, DefaultsOfANewTask) {
  ASSERT_TRUE(runs("INSERT INTO planner_tasks(id) VALUES('t')"));
  // json_array puts all defaults into one text and keeps their kinds apart: stage_id is null,
  // title and updated_at are empty strings, archived is the number 0, and revision starts at 1.
  EXPECT_EQ(query_text(db_, "SELECT json_array(title, stage_id, position, start_date, deadline, archived, "
                            "deleted, created_at, updated_at, revision, excerpt) FROM planner_tasks"),
            R"(["",null,0,null,null,0,0,null,"",1,""])");
  ASSERT_TRUE(runs("INSERT INTO entries(id, date, title, document, text, created_at, updated_at) "
                   "VALUES('e', '2024-01-01', '', '{}', '', 'c', 'u')"));
  EXPECT_EQ(query_text(db_, "SELECT json_array(favorite, deleted, revision) FROM entries"), "[0,0,1]");
}

// Each statement breaks a rule and runs on its own, so a refused one leaves no row and the next
// can use the id 't' again. The cases cover ranges, date order, NULL, the single planner_meta row
// and references to rows that do not exist.
TEST_F(NewSchema, TaskConstraintsRefuseBadRows) {
  for (std::string_view bad : {
           "INSERT INTO planner_tasks(id, position) VALUES('t', -1)",
           "INSERT INTO planner_tasks(id, archived) VALUES('t', 2)",
           "INSERT INTO planner_tasks(id, deleted) VALUES('t', -1)",
           "INSERT INTO planner_tasks(id, revision) VALUES('t', 0)",
           "INSERT INTO planner_tasks(id, start_date, deadline) VALUES('t', '2024-05-02', '2024-05-01')",
           "INSERT INTO planner_tasks(id, title) VALUES('t', NULL)",
           "INSERT INTO planner_meta(id, revision) VALUES(2, 0)",
           "INSERT INTO planner_meta(id, revision) VALUES(1, 0)",
           "INSERT INTO planner_task_documents(task_id, document_json) VALUES('nobody', '{}')",
           "INSERT INTO planner_assignees VALUES('a', 'A', 'a', 2, 1, 'c', 'u')",
           "INSERT INTO planner_assignees VALUES('a', 'A', 'a', 0, 0, 'c', 'u')",
           "INSERT INTO planner_trash VALUES('nobody', 1)",
           "INSERT INTO task_links(fragment_id, entry_id, task_id, operation_id, active) "
           "VALUES('f', 'nobody', 'nobody', 'o', 1)",
       }) {
    const Status refused = db_.exec(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    // Whichever constraint refuses the row, the caller sees the same general storage text and not
    // SQLite's message.
    EXPECT_EQ(refused.error(), kStorageText) << bad;
  }
  // A deadline on the start date is allowed; only an earlier one is refused.
  EXPECT_TRUE(runs("INSERT INTO planner_tasks(id, start_date, deadline) VALUES('ok1', '2024-05-01', '2024-05-01')"));
  // With no start date the comparison yields NULL, which a CHECK constraint lets through.
  EXPECT_TRUE(runs("INSERT INTO planner_tasks(id, deadline) VALUES('ok2', '2024-05-01')"));
  ASSERT_TRUE(runs("INSERT INTO planner_tasks(id) VALUES('ok3')"));
  // The task exists this time, so it is the text that is refused, not the reference.
  EXPECT_FALSE(runs("INSERT INTO planner_task_documents(task_id, document_json) VALUES('ok3', 'not json')"));
  EXPECT_TRUE(runs("INSERT INTO planner_task_documents(task_id, document_json) VALUES('ok3', '{\"type\":\"doc\"}')"));
  // ok3 has its document row by now, and a further insert for it is refused.
  EXPECT_FALSE(runs("INSERT INTO planner_task_documents(task_id, document_json) VALUES('ok3', '{}')"));
}

// The stage reference is a deferred foreign key: inside a transaction a task may name a stage that
// is not there yet, and SQLite looks for it only at COMMIT.
TEST_F(NewSchema, UnknownStageFailsOnlyAtCommit) {
  {
    Result<Transaction> t = Transaction::begin(db_);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(runs("INSERT INTO planner_tasks(id, stage_id) VALUES('t', 'no such stage')"));
    // When a deferred constraint makes COMMIT fail, SQLite leaves the transaction open. The count
    // after the block shows that the row is gone once `t` has left its scope.
    const Status committed = t->commit();
    ASSERT_FALSE(committed.ok());
    EXPECT_EQ(committed.error(), kStorageText);
  }
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM planner_tasks"), 0);
  const std::string stage = query_text(db_, "SELECT id FROM planner_stages WHERE position = 0");
  Result<Statement> insert = db_.prepare("INSERT INTO planner_tasks(id, stage_id) VALUES('t', ?)");
  ASSERT_TRUE(insert.ok());
  ASSERT_TRUE(insert->bind_text(1, stage).ok());
  // Outside an explicit transaction the statement commits by itself, so the deferred check falls
  // inside this call and passes for a stage that exists.
  EXPECT_TRUE(insert->execute().ok());
}

// Only planner_tasks is changed here, apart from one marker value; the rows of planner_trash come
// and go through the triggers.
TEST_F(NewSchema, TrashFollowsTheDeletedFlag) {
  // Taken from SQLite's own clock before the changes, in whole seconds, as the lower bound for the
  // stamp.
  const std::int64_t now = query_int(db_, "SELECT unixepoch()");
  ASSERT_TRUE(runs("INSERT INTO planner_tasks(id) VALUES('a'); INSERT INTO planner_tasks(id, deleted) VALUES('b', 1);"));
  // A task inserted as already deleted gets its trash row at once, without an update.
  EXPECT_EQ(texts("SELECT task_id FROM planner_trash"), std::vector<std::string>{"b"});

  ASSERT_TRUE(runs("UPDATE planner_tasks SET deleted = 1 WHERE id = 'a'"));
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM planner_trash"), 2);
  const std::int64_t stamped = query_int(db_, "SELECT deleted_at FROM planner_trash WHERE task_id = 'a'");
  EXPECT_GE(stamped, now);
  // Five seconds of slack for a slow run between the two clock readings.
  EXPECT_LE(stamped, now + 5);
  EXPECT_EQ(query_text(db_, "SELECT typeof(deleted_at) FROM planner_trash WHERE task_id = 'a'"), "integer");

  // Updates that leave the flag as it is leave the trash alone.
  ASSERT_TRUE(runs("UPDATE planner_trash SET deleted_at = 7 WHERE task_id = 'a'"));
  // Names `deleted` in the update but gives it the value it has. The marker 7 must survive, so a
  // trigger that merely reacts to the column being set would restart the task's time in the trash.
  ASSERT_TRUE(runs("UPDATE planner_tasks SET deleted = 1, title = 'x' WHERE id = 'a'"));
  ASSERT_TRUE(runs("UPDATE planner_tasks SET revision = 2"));
  EXPECT_EQ(query_int(db_, "SELECT deleted_at FROM planner_trash WHERE task_id = 'a'"), 7);

  ASSERT_TRUE(runs("UPDATE planner_tasks SET deleted = 0 WHERE id = 'b'"));
  EXPECT_EQ(texts("SELECT task_id FROM planner_trash"), std::vector<std::string>{"a"});
  // Restoring a task that is not in the trash changes nothing; the row of 'a' stays.
  ASSERT_TRUE(runs("UPDATE planner_tasks SET deleted = 0 WHERE id = 'b'"));
  EXPECT_EQ(query_int(db_, "SELECT count(*) FROM planner_trash"), 1);
}

// SQLite's own LIKE and lower() fold only ASCII letters by default, so finding Cyrillic words in
// any case depends on the full-text tokenizer.
TEST_F(NewSchema, FullTextSearchFindsRussianWordsInAnyCase) {
  ASSERT_TRUE(runs("INSERT INTO entry_fts(id, title, text) VALUES "
                   "('e1', 'Понедельник', 'Сегодня шёл ДОЖДЬ и было холодно'), "
                   "('e2', 'Вторник', 'Солнце')"));
  // The stored word is in capitals and the query is not; the last search below goes the other way
  // round.
  EXPECT_EQ(texts("SELECT id FROM entry_fts WHERE entry_fts MATCH 'дождь'"), std::vector<std::string>{"e1"});
  EXPECT_EQ(texts("SELECT id FROM entry_fts WHERE entry_fts MATCH 'вторник'"), std::vector<std::string>{"e2"});
  // The id column is not indexed.
  EXPECT_TRUE(texts("SELECT id FROM entry_fts WHERE entry_fts MATCH 'e1'").empty());

  // This table has no id column, so the rowid is the only thing a match can return to lead back to
  // the task.
  ASSERT_TRUE(runs("INSERT INTO planner_task_fts(rowid, title, text) VALUES (42, 'Купить хлеб', 'и молоко')"));
  EXPECT_EQ(query_int(db_, "SELECT rowid FROM planner_task_fts WHERE planner_task_fts MATCH 'МОЛОКО'"), 42);
  EXPECT_TRUE(runs("INSERT INTO planner_task_fts(planner_task_fts) VALUES('integrity-check')"));
}

// The check is the last action of the last transaction, so its failure shows what that transaction
// covers and what was committed before it.
TEST(BuildNewSchema, FailingTaskStoreCheckRollsTheLastStepBack) {
  TestFolder folder;
  Result<Connection> db = open_database(folder.path() / "journal.db", new_master_key(), OpenMode::create);
  ASSERT_TRUE(db.ok());
  const Status built = build_new_schema(*db, kRecoveryText, [](Connection&) -> Status {
    return fail("Нарушена целостность задач");
  });
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "Нарушена целостность задач");
  EXPECT_FALSE(db->in_transaction());
  // The steps before the last transaction stay; none of its work does.
  EXPECT_EQ(*read_schema_version(*db), 4);
  // Seven is the version-4 width of the history table; the columns version 5 adds were rolled
  // back.
  EXPECT_EQ(query_int(*db, "SELECT count(*) FROM pragma_table_info('planner_task_events')"), 7);
  EXPECT_EQ(query_int(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'planner_trash'"), 0);
  // Dropping the payload column is undone as well, so the tasks have their version-4 layout again.
  EXPECT_EQ(query_int(*db, "SELECT count(*) FROM pragma_table_info('planner_tasks') WHERE name = 'payload'"), 1);
}

// A leftover `settings` table collides with the one the version-1 script creates, so the build
// ends at its first step.
TEST(BuildNewSchema, RefusesADatabaseThatIsNotEmpty) {
  TestFolder folder;
  Result<Connection> db = open_database(folder.path() / "journal.db", new_master_key(), OpenMode::create);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);").ok());
  const Status built = build_new_schema(*db, kRecoveryText, [](Connection&) { return ok_status(); });
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), kStorageText);
  EXPECT_FALSE(db->in_transaction());  // the version-1 script's own transaction is rolled back
  EXPECT_EQ(*read_schema_version(*db), 0);
  // Nothing of the script may stay behind, not even tables whose names were free.
  EXPECT_EQ(query_int(*db, "SELECT count(*) FROM sqlite_master WHERE name = 'entries'"), 0);
}

// The same connection goes through the whole sequence, so each refused call must leave it usable
// for the next step.
TEST(SchemaSteps, StepFailuresCarryTheirComponentsTexts) {
  TestFolder folder;
  Result<Connection> opened = open_database(folder.path() / "journal.db", new_master_key(), OpenMode::create);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  const SchemaPass no_check = [](Connection&) { return ok_status(); };
  // An ASSERT inside a lambda returns only from the lambda, so the sequence goes on after a
  // mismatch; `what` tells which call it was.
  auto expect_failure = [](const Status& status, std::string_view text, const char* what) {
    ASSERT_FALSE(status.ok()) << what;
    EXPECT_EQ(status.error(), text) << what;
  };
  // Each step run before the tables it needs exist, or run a second time.
  ASSERT_TRUE(create_schema_v1(db).ok());
  expect_failure(create_schema_v1(db), kStorageText, "v1 again");
  expect_failure(migrate_trash(db), kTrashStorageText, "trash before v2");
  ASSERT_TRUE(migrate_new_to_v2(db).ok());
  expect_failure(migrate_to_v2(db), kPlannerStorageText, "v2 again");
  expect_failure(migrate_new_to_v2(db), kPlannerStorageText, "v2 again, own transaction");
  // `{}` is an empty pass, which is not run. The failure comes from the step itself, as the
  // history table it extends does not exist yet.
  expect_failure(migrate_to_v5(db, {}), kHistoryStorageText, "v5 before v4");
  ASSERT_TRUE(migrate_new_to_v3(db).ok());
  expect_failure(migrate_new_to_v3(db), kTaskLinkStorageText, "v3 again");
  ASSERT_TRUE(migrate_to_v4(db).ok());
  expect_failure(migrate_to_v4(db), kAssigneeStorageText, "v4 again");
  ASSERT_TRUE(migrate_to_v5(db, {}).ok());
  expect_failure(migrate_to_v5(db, {}), kHistoryStorageText, "v5 again");
  ASSERT_TRUE(migrate_trash(db).ok());
  ASSERT_TRUE(migrate_trash(db).ok());  // the trash step may run again
  // A failing pass stops its step with the pass's own text.
  expect_failure(migrate_to_v9(db, [](Connection&) -> Status { return fail("Повреждена задача Планера"); },
                               no_check),
                 "Повреждена задача Планера", "v9 conversion");
  // The failed attempt above ran without a surrounding transaction, so the changes it made before
  // the conversion stayed, and a second attempt stops on them. This is why callers run this step
  // inside a transaction.
  expect_failure(migrate_to_v9(db, {}, no_check), kTaskStoreText, "v9 after a half-run one");
  EXPECT_FALSE(db.in_transaction());
}

// The steps that also run on older databases, with tasks still kept as JSON payloads.
TEST(SchemaSteps, PayloadStepsRecordBaselinesAndTrash) {
  TestFolder folder;
  Result<Connection> opened = open_database(folder.path() / "journal.db", new_master_key(), OpenMode::create);
  ASSERT_TRUE(opened.ok());
  Connection& db = *opened;
  ASSERT_TRUE(create_schema_v1(db).ok());
  ASSERT_TRUE(migrate_new_to_v2(db).ok());
  ASSERT_TRUE(migrate_new_to_v3(db).ok());
  // Position 2 is the completed stage and position 0 an open one, which decides the `completed`
  // value expected in the baseline events.
  const std::string done = query_text(db, "SELECT id FROM planner_stages WHERE position = 2");
  const std::string open = query_text(db, "SELECT id FROM planner_stages WHERE position = 0");
  // Two values without column names fit the table only while it is (id, payload), that is, before
  // version 9.
  Result<Statement> insert = db.prepare("INSERT INTO planner_tasks VALUES(?, ?)");
  ASSERT_TRUE(insert.ok());
  // Builds a payload with just the members these steps are tested on. An empty `stage` becomes
  // JSON null, not an empty string.
  auto add_task = [&](std::string_view id, std::string_view stage, bool deleted, int revision) {
    const std::string payload = "{\"id\":\"" + std::string(id) + "\",\"stageId\":" +
                                (stage.empty() ? std::string("null") : "\"" + std::string(stage) + "\"") +
                                ",\"deleted\":" + (deleted ? "true" : "false") +
                                ",\"revision\":" + std::to_string(revision) + "}";
    ASSERT_TRUE(insert->bind_text(1, id).ok());
    ASSERT_TRUE(insert->bind_text(2, payload).ok());
    ASSERT_TRUE(insert->execute().ok());
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    insert->reset();
  };
  // Three cases: a task in the completed stage, a deleted one in an open stage, and one with no
  // stage. The different revisions show that each event takes over its own task's number.
  add_task("a", done, false, 3);
  add_task("b", open, true, 1);
  add_task("c", "", false, 7);

  // Runs after the tasks are added, because it writes baseline events only for the tasks it finds.
  ASSERT_TRUE(migrate_to_v4(db).ok());
  EXPECT_EQ(*read_schema_version(db), 4);
  Result<Statement> events =
      db.prepare("SELECT task_id, revision, occurred_at, kind, reason, payload FROM planner_task_events ORDER BY id");
  ASSERT_TRUE(events.ok());
  // A UTC time with exactly three digits of milliseconds, such as 2024-05-01T12:34:56.789Z.
  const std::regex millis_utc(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
  struct Expected { std::string task; std::int64_t revision; std::string payload; };
  // `completed` comes from the task's stage and is written as a number: 1 for "a" in the last
  // stage, 0 for "b". "c" has no stage and gets 0, not null.
  for (const Expected& e : {Expected{"a", 3, R"({"stageId":")" + done + R"(","completed":1,"assigneeId":null})"},
                            Expected{"b", 1, R"({"stageId":")" + open + R"(","completed":0,"assigneeId":null})"},
                            Expected{"c", 7, R"({"stageId":null,"completed":0,"assigneeId":null})"}}) {
    ASSERT_TRUE(*events->step());
    EXPECT_EQ(*events->column_text(0), e.task);
    EXPECT_EQ(*events->column_int64(1), e.revision);
    EXPECT_TRUE(std::regex_match(*events->column_text(2), millis_utc)) << *events->column_text(2);
    EXPECT_EQ(*events->column_text(3), "baseline");
    EXPECT_EQ(*events->column_text(4), "migration");
    EXPECT_EQ(*events->column_text(5), e.payload);
  }
  EXPECT_FALSE(*events->step());
  // Lets go of the finished query before the next step changes the schema on the same connection.
  events = Statement();

  // Tasks deleted before the table existed get their rows from the step itself; of the three, only
  // "b" is marked deleted.
  ASSERT_TRUE(migrate_trash(db).ok());
  EXPECT_EQ(query_text(db, "SELECT group_concat(task_id) FROM planner_trash"), "b");
  // json('true') stores a JSON boolean; a bare 'true' would be stored as a string. One script
  // deletes "c" and restores "b", so both directions of the payload triggers are tried.
  ASSERT_TRUE(db.exec("UPDATE planner_tasks SET payload = json_set(payload, '$.deleted', json('true')) WHERE id = 'c';"
                      "UPDATE planner_tasks SET payload = json_set(payload, '$.deleted', json('false')) WHERE id = 'b';")
                  .ok());
  EXPECT_EQ(query_text(db, "SELECT group_concat(task_id) FROM planner_trash"), "c");
  add_task("d", "", true, 1);
  // The inner query sorts first, because group_concat on its own promises no order.
  EXPECT_EQ(query_text(db, "SELECT group_concat(task_id) FROM (SELECT task_id FROM planner_trash ORDER BY task_id)"), "c,d");
  ASSERT_TRUE(migrate_trash(db).ok());  // again: nothing doubled
  // Still "c" and "d": the second run must neither repeat rows that are there nor fail on them.
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM planner_trash"), 2);
}

}  // namespace
}  // namespace odl::db
