/*
 * Exercises the task writers against a real database and reads the tables back with SQL. The tests
 * cover the full write, its repetition over an existing row, the short write of a task loaded
 * without its description, and the date check that precedes them. A last test needs no database
 * and checks how the excerpt is trimmed and cut.
 */
#include "planner/task_writes.h"

#include <gtest/gtest.h>

#include <string>

#include "db/storage_texts.h"
#include "planner/draft_validation.h"
#include "planner/planner_state.h"
#include "planner/task_rows.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::task_with_document;
using testing::text_of;

constexpr const char* kId = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";

class TaskWrites : public testing::PlannerTest {};

// The description starts with two spaces so that the stored forms can be told apart: the document
// and the full-text row keep them, the excerpt drops them. Equal start and deadline dates also
// show that a one-day period passes.
TEST_F(TaskWrites, NewTaskWithItsDescriptionFillsTheThreeTables) {
  Task task = task_with_document(kId, "  первая строка");
  task.start_date = "2024-03-01";
  task.deadline = "2024-03-01";
  ASSERT_EQ(text_of(write_task_row(db(), task)), "ok");
  EXPECT_EQ(count("SELECT count(*) FROM planner_tasks"), 1);
  EXPECT_EQ(text("SELECT created_at FROM planner_tasks"), "2024-03-01T10:00:00+00:00");
  EXPECT_EQ(text("SELECT updated_at FROM planner_tasks"), "2024-03-01T10:00:00+00:00");
  EXPECT_EQ(text("SELECT excerpt FROM planner_tasks"), "первая строка");
  EXPECT_EQ(text("SELECT document_json FROM planner_task_documents"),
            R"({"content":[{"content":[{"text":"  первая строка","type":"text"}],"type":"paragraph"}],"type":"doc"})");
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_fts WHERE planner_task_fts MATCH 'первая'"), 1);
  EXPECT_EQ(text("SELECT text FROM planner_task_fts"), "  первая строка ");  // untrimmed
  EXPECT_EQ(text("SELECT title FROM planner_task_fts"), "Купить хлеб");

  const Result<Task> read = load_task_row(db(), kId);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->start_date, "2024-03-01");
  EXPECT_EQ(read->revision, 1);
}

// The second write reuses the id, so it takes the conflict branch of each upsert. An unchanged
// search_id and a single full-text row show that the index entry was replaced in place, and the
// old word no longer matches.
TEST_F(TaskWrites, RewriteKeepsCreationTimeAndSearchRowid) {
  ASSERT_EQ(text_of(write_task_row(db(), task_with_document(kId, "старое"))), "ok");
  const std::int64_t search_id = count("SELECT search_id FROM planner_task_documents");

  Task changed = task_with_document(kId, "новое описание");
  changed.title = "Другое";
  changed.revision = 2;
  changed.updated_at = "2024-03-02T10:00:00+00:00";
  ASSERT_EQ(text_of(write_task_row(db(), changed)), "ok");
  EXPECT_EQ(text("SELECT created_at FROM planner_tasks"), "2024-03-01T10:00:00+00:00");
  EXPECT_EQ(text("SELECT updated_at FROM planner_tasks"), "2024-03-02T10:00:00+00:00");
  EXPECT_EQ(count("SELECT search_id FROM planner_task_documents"), search_id);
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_fts"), 1);
  EXPECT_EQ(count("SELECT rowid FROM planner_task_fts"), search_id);
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_fts WHERE planner_task_fts MATCH 'старое'"), 0);
  EXPECT_EQ(text("SELECT excerpt FROM planner_tasks"), "новое описание");
  EXPECT_EQ(text("SELECT title FROM planner_tasks"), "Другое");
}

TEST_F(TaskWrites, ShortFormMovesAndFlagsOnly) {
  ASSERT_EQ(text_of(write_task_row(db(), task_with_document(kId, "описание"))), "ok");
  // The loaded task carries no description, so write_task_row takes the short path; the changed
  // title below is there to prove that this path ignores it.
  Task moved = *load_task_row(db(), kId);
  moved.title = "не пишется";
  moved.position = 5;
  moved.deleted = true;
  moved.revision = 2;
  moved.updated_at = "2024-04-01T00:00:00+00:00";
  ASSERT_EQ(text_of(write_task_row(db(), moved)), "ok");
  const Task read = *load_task_row(db(), kId);
  EXPECT_EQ(read.title, "Купить хлеб");
  EXPECT_EQ(read.position, 5);
  EXPECT_TRUE(read.deleted);
  EXPECT_EQ(read.revision, 2);
  EXPECT_EQ(read.excerpt, "описание");
  EXPECT_EQ(count("SELECT count(*) FROM planner_trash"), 1);  // the schema's trigger

  // The short path updates and does not insert, so an unknown id gives an error and the table
  // still holds one task.
  moved.id = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
  EXPECT_EQ(text_of(write_task_row(db(), moved)), kTaskNotFoundText);
  EXPECT_EQ(count("SELECT count(*) FROM planner_tasks"), 1);
}

TEST_F(TaskWrites, PeriodIsCheckedBeforeAnyStatement) {
  Task task = task_with_document(kId, "x");
  task.start_date = "2024-03-02";
  task.deadline = "2024-03-01";
  EXPECT_EQ(text_of(write_task_row(db(), task)), kPeriodText);
  // The month lacks its leading zero, so the format check fails before the two dates are compared.
  task.start_date = "2024-3-01";
  EXPECT_EQ(text_of(write_task_row(db(), task)), kTaskDateText);
  EXPECT_EQ(count("SELECT count(*) FROM planner_tasks"), 0);

  EXPECT_EQ(text_of(check_task_period(std::nullopt, "2024-01-01")), "ok");
  EXPECT_EQ(text_of(check_task_period("2024-01-01", std::nullopt)), "ok");
  // This pair breaks two rules: 30 February does not exist, and the first date is later than the
  // second. The date error wins because both dates are validated before they are compared.
  EXPECT_EQ(text_of(check_task_period("2024-02-30", "2023-01-01")), kTaskDateText);  // the first date first
  EXPECT_EQ(text_of(check_task_period("2024-01-01", "2024-13-01")), kTaskDateText);
}

TEST(TaskExcerpt, TrimsThenCuts) {
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "ж";
  // The last case has 139 letters followed by a space and a word. Trimming happens before the cut,
  // so the space is character 140 and stays at the end of the excerpt.
  const struct {
    std::string plain;
    std::string excerpt;
  } cases[] = {
      {" \t\u00a0\u3000 ", ""},
      {"", ""},
      {"   начало ", "начало"},
      {long_text, long_text.substr(0, 280)},  // 140 two-byte letters
      {"\u2003" + long_text.substr(0, 139 * 2) + " хвост", long_text.substr(0, 139 * 2) + " "},
  };
  for (const auto& c : cases) EXPECT_EQ(task_excerpt(c.plain), c.excerpt) << c.plain;
}

}  // namespace
}  // namespace odl::planner
