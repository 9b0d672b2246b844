/*
 * Runs the link functions against a real database file. Each test starts from a fresh folder,
 * schema, two entries and four active links, one of them cancelled. The refresh tests then pass a
 * document built from fragment ids and compare the returned text and, where the rows matter, a
 * short string showing every active flag.
 */
#include "task_links/task_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/open.h"
#include "db/schema.h"
#include "db/test_util.h"
#include "json/json.h"

namespace odl::task_links {
namespace {

using db::testing::new_master_key;
using db::testing::TestFolder;

constexpr const char* kEntry = "e0000000-0000-4000-8000-000000000001";
constexpr const char* kOther = "e0000000-0000-4000-8000-000000000002";
constexpr const char* kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
// states() prints only the first letter of an id, so "c" is the link of the other entry and "d"
// the cancelled one. kUnknown has no row and never shows there.
constexpr const char* kForeign = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kCancelled = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";
constexpr const char* kUnknown = "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee";

json::Value parsed(const std::string& text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

// A document with one paragraph of marked words, one per fragment id.
json::Value document_with(const std::vector<std::string>& fragments) {
  // Ids go in as given, repeated or malformed, so a test can send bad ones through the refresh. An
  // empty list gives a paragraph without children.
  std::string children;
  for (const std::string& id : fragments) {
    if (!children.empty()) children += ",";
    children += R"({"type":"text","text":"слово","marks":[{"type":"taskLink","attrs":{"fragmentId":")" + id +
                R"("}}]})";
  }
  return parsed(R"({"type":"doc","content":[{"type":"paragraph","content":[)" + children + "]}]}");
}

std::string text_of(const Status& status) { return status.ok() ? "ok" : status.error(); }

class TaskLinks : public ::testing::Test {
 protected:
  // The order matters: the schema must exist before any insert, and the entries go in before the
  // links that name them.
  void SetUp() override {
    Result<db::Connection> opened =
        db::open_database(folder_.path() / "journal.db", key_, db::OpenMode::create);
    ASSERT_TRUE(opened.ok());
    db_ = std::move(opened).value();
    ASSERT_TRUE(db::build_new_schema(db_, "recovery", [](db::Connection&) { return ok_status(); }).ok());
    for (const char* entry : {kEntry, kOther}) {
      run("INSERT INTO entries(id,date,title,document,text,created_at,updated_at) "
          "VALUES('" + std::string(entry) + "','2024-01-01','','{}','','t','t')");
    }
    // fragment, entry, task, cancelled; every link starts out active
    link(kA, kEntry, "t1", 0);
    link(kB, kEntry, "t2", 0);
    link(kCancelled, kEntry, "t3", 1);
    link(kForeign, kOther, "t4", 0);
  }

  // A failed statement ends only this helper; the calling code goes on with the failure recorded.
  void run(const std::string& sql) { ASSERT_TRUE(db_.exec(sql).ok()) << sql; }
  // The operation id is built from the task id, so a distinct task per call also gives each link
  // its own operation id.
  void link(const char* fragment, const char* entry, const std::string& task, int cancelled) {
    run("INSERT INTO planner_tasks(id) VALUES('" + task + "')");
    run("INSERT INTO task_links(fragment_id,entry_id,task_id,operation_id,active,cancelled) VALUES('" +
        std::string(fragment) + "','" + entry + "','" + task + "','op-" + task + "',1," +
        std::to_string(cancelled) + ")");
  }

  // "fragment=active" for every row, in fragment order.
  std::string states() {
    // Straight after SetUp this gives "a=1 b=1 c=1 d=1".
    std::string out;
    Result<db::Statement> rows =
        db_.prepare("SELECT fragment_id, active FROM task_links ORDER BY fragment_id");
    EXPECT_TRUE(rows.ok());
    while (rows.ok() && *rows->step()) {
      if (!out.empty()) out += " ";
      out += rows->column_text(0)->substr(0, 1) + "=" + std::to_string(*rows->column_int64(1));
    }
    return out;
  }

  // Members are destroyed in reverse order, so the connection goes before the folder that holds
  // its file. Keep folder_ first.
  TestFolder folder_;
  SecretBytes key_ = new_master_key();
  db::Connection db_;
};

// The calls build on each other's rows: "a" comes back after being inactive, so a link survives
// its text being removed and restored. The cancelled link stays at 0, as no document names it. In
// the last call kB appears twice and counts once.
TEST_F(TaskLinks, ActiveFollowsTheFragmentsOfTheSavedDocument) {
  // Without marks every link of the entry goes inactive, the cancelled one
  // included; the other entry's link is left alone.
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({}))), "ok");
  EXPECT_EQ(states(), "a=0 b=0 c=1 d=0");

  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({kA}))), "ok");
  EXPECT_EQ(states(), "a=1 b=0 c=1 d=0");
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({kB, kA, kB}))), "ok");
  EXPECT_EQ(states(), "a=1 b=1 c=1 d=0");
}

// kA is valid and sorts first, so it passes before the other fragment is refused. All four flags
// still at 1 show that no update ran in between. The three kinds of bad fragment are not told
// apart in the text.
TEST_F(TaskLinks, AFragmentWithoutALiveLinkOfTheEntryIsRefusedBeforeAnyChange) {
  for (const char* fragment : {kForeign, kCancelled, kUnknown}) {
    EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({kA, fragment}))),
              "Связь не принадлежит этой записи")
        << fragment;
    EXPECT_EQ(states(), "a=1 b=1 c=1 d=1") << fragment;
  }
}

TEST_F(TaskLinks, AMarkRuleIsCheckedBeforeAnyRowIsRead) {
  // With the table gone, any query on it would give the storage text, so a mark refusal shows that
  // the document was judged first.
  run("DROP TABLE task_links");
  const json::Value on_paragraph = parsed(
      R"({"type":"doc","content":[{"type":"paragraph","marks":[{"type":"taskLink","attrs":{"fragmentId":")" +
      std::string(kA) + R"("}}]}]})");
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, on_paragraph)), "Неверная связанная область");
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({"not-a-uuid"}))), "Неверный идентификатор");
}

TEST_F(TaskLinks, DatabaseFailuresGiveTheLinkStorageText) {
  run("DROP TABLE task_links");
  // This call fails in the ownership query. The next has no fragments to look up, so it gets as
  // far as the first UPDATE and fails there.
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({kA}))), kTaskLinkStorageText);
  EXPECT_EQ(text_of(refresh_task_links(db_, kEntry, document_with({}))), kTaskLinkStorageText);
}

TEST_F(TaskLinks, RowsReadAsLinksAndAWrongColumnFailsTheRead) {
  Result<db::Statement> rows = db_.prepare(
      "SELECT fragment_id,entry_id,task_id,active FROM task_links WHERE cancelled=0 ORDER BY fragment_id");
  ASSERT_TRUE(rows.ok());
  std::vector<TaskLink> links;
  // The outer result tells an error from a read, the inner optional a row from the end.
  for (;;) {
    Result<std::optional<TaskLink>> next = read_task_link_rows(*rows);
    ASSERT_TRUE(next.ok());
    if (!*next) break;
    links.push_back(**next);
  }
  // The query does not filter by entry, so the other entry's link is listed too; only the
  // cancelled one is missing.
  EXPECT_EQ(links, (std::vector<TaskLink>{{kA, kEntry, "t1", true}, {kB, kEntry, "t2", true},
                                          {kForeign, kOther, "t4", true}}));
  EXPECT_EQ(json::write(serialize_task_link(links[0])),
            R"({"active":true,"entryId":")" + std::string(kEntry) + R"(","fragmentId":")" + kA +
                R"(","taskId":"t1"})");

  // NULL stands in the place of task_id, which is read as a string, so the row is refused instead
  // of giving an empty id.
  Result<db::Statement> odd = db_.prepare("SELECT fragment_id,entry_id,NULL,active FROM task_links");
  ASSERT_TRUE(odd.ok());
  Result<std::optional<TaskLink>> failed = read_task_link_rows(*odd);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), kTaskLinkStorageText);
}

}  // namespace
}  // namespace odl::task_links
