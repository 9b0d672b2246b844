/*
 * Follows the single stored draft from its exact text to the row in planner_meta. The text test
 * compares whole strings and reads one back, so a changed key order or escape shows at once. The
 * storage tests save through the full transaction and read the column directly, which lets them
 * tell NULL from a text. After refusals and failures they also check that no transaction is left
 * open and that the earlier value is still there.
 */
#include "planner/draft_storage.h"

#include <gtest/gtest.h>

#include <string>

#include "db/storage_texts.h"
#include "planner/draft_validation.h"
#include "planner/stored.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::parsed;
using testing::text_of;

// Two well-formed ids that differ, so a replaced draft can be told from the one before it.
constexpr const char* kTask = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kOther = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";

// The document is written with "type" before "content", the reverse of the stored order, so the
// expected text proves that its keys were sorted.
Draft draft_of(std::string id, std::string title) {
  return Draft{std::move(id), std::move(title),
               parsed(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"ё"}]}]})"),
               std::nullopt, std::nullopt, std::nullopt, 0};
}

TEST(DraftText, SevenKeysInTheRecordsOrder) {
  // The title mixes outer blanks, a quote, a control character and a tab: the blanks must survive
  // untrimmed and the rest must be escaped, while Cyrillic letters stay as they are.
  Draft draft = draft_of(kTask, " Назв\"а\u0001ние\t");
  EXPECT_EQ(write_draft_json(draft),
            std::string(R"({"id":")") + kTask +
                R"(","title":" Назв\"а\u0001ние\t","document":{"content":[{"content":[{"text":"ё","type":"text"}],)"
                R"("type":"paragraph"}],"type":"doc"},"startDate":null,"deadline":null,"assigneeId":null,"revision":0})");
  // The start lies after the deadline and the assignee is no valid id: writing the text checks
  // nothing, that is the validation's part.
  draft.start_date = "2024-01-02";
  draft.deadline = "2024-01-01";
  draft.assignee_id = "a";
  // The lowest 64-bit value, built by subtraction because 9223372036854775808 does not fit the
  // signed type before the minus applies.
  draft.revision = -9223372036854775807 - 1;
  draft.document = json::Value();
  EXPECT_EQ(write_draft_json(draft),
            std::string(R"({"id":")") + kTask +
                R"(","title":" Назв\"а\u0001ние\t","document":null,"startDate":"2024-01-02","deadline":"2024-01-01",)"
                R"("assigneeId":"a","revision":-9223372036854775808})");
  // What is written reads back as the same draft.
  const Result<std::optional<Draft>> back = parse_planner_draft(write_draft_json(draft));
  ASSERT_TRUE(back.ok() && back->has_value());
  EXPECT_EQ(write_draft_json(**back), write_draft_json(draft));
}

class DraftStorage : public testing::PlannerTest {
 protected:
  // An empty optional means the column is NULL, that is, no draft is kept.
  std::optional<std::string> stored() {
    Result<db::Statement> select = db().prepare("SELECT draft FROM planner_meta WHERE id=1");
    EXPECT_TRUE(select.ok() && *select->step());
    return *select->column_optional_text(0);
  }
  std::string save(const std::optional<Draft>& draft) {
    return text_of(save_planner_draft_transaction(*vault_, draft));
  }
};

TEST_F(DraftStorage, StoresReplacesAndClears) {
  EXPECT_EQ(save(std::nullopt), "ok");
  EXPECT_FALSE(stored().has_value());

  Draft first = draft_of(kTask, "");  // an empty title is fine while typing
  // The start is one day after the deadline, which the lenient check lets pass.
  first.start_date = "2024-05-02";
  first.deadline = "2024-05-01";
  ASSERT_EQ(save(first), "ok");
  EXPECT_EQ(stored(), write_draft_json(first));

  const Draft second = draft_of(kOther, "Другая");
  ASSERT_EQ(save(second), "ok");
  EXPECT_EQ(stored(), write_draft_json(second));
  // Neither the board revision nor any task changes.
  EXPECT_EQ(count("SELECT revision FROM planner_meta"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM planner_tasks"), 0);
  EXPECT_FALSE(db().in_transaction());

  ASSERT_EQ(save(std::nullopt), "ok");
  EXPECT_FALSE(stored().has_value());
}

TEST_F(DraftStorage, RefusedDraftLeavesTheStoredOne) {
  const Draft kept = draft_of(kTask, "Сохранённый");
  ASSERT_EQ(save(kept), "ok");

  // Each of the three drafts breaks one different rule, so each text names its own check.
  Draft linked = draft_of(kOther, "x");
  linked.document = parsed(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"taskLink","attrs":{"fragmentId":"66666666-6666-4666-8666-666666666666"}}]}]}]})");
  Draft negative = draft_of(kOther, "x");
  negative.revision = -1;
  Draft bad_date = draft_of(kOther, "x");
  // February 2024 has 29 days, so the form is right but the day does not exist.
  bad_date.deadline = "2024-02-30";
  EXPECT_EQ(save(linked), kLinksInTaskText);
  EXPECT_EQ(save(negative), kTaskTitleText);
  EXPECT_EQ(save(bad_date), kTaskDateText);
  EXPECT_EQ(stored(), write_draft_json(kept));
  EXPECT_FALSE(db().in_transaction());

  // The draft itself is valid, so without the table it is the storage that fails, and its text is
  // expected.
  run("DROP TABLE planner_meta");
  EXPECT_EQ(save(kept), db::kPlannerStorageText);
  EXPECT_FALSE(db().in_transaction());
}

// A commit that fails (a deferred foreign key still broken) is rolled back
// before the error is answered, so the next request starts clean.
TEST_F(DraftStorage, FailedCommitIsRolledBack) {
  // The trigger adds a child without a parent on each draft update. As the key is deferred, the
  // UPDATE succeeds and only the commit fails, a case in which SQLite leaves the transaction open
  // until it is rolled back.
  run("CREATE TABLE parent(id TEXT PRIMARY KEY);"
      "CREATE TABLE child(p TEXT REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"
      "CREATE TRIGGER orphan AFTER UPDATE OF draft ON planner_meta BEGIN INSERT INTO child VALUES('none'); END;");
  EXPECT_EQ(save(draft_of(kTask, "x")), db::kPlannerStorageText);
  EXPECT_FALSE(db().in_transaction());
  EXPECT_FALSE(stored().has_value());
  EXPECT_EQ(count("SELECT count(*) FROM child"), 0);
}

}  // namespace
}  // namespace odl::planner
