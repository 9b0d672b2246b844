#include "planner/task_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/schema_steps.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"
#include "planner/test_support.h"

// The cases name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace odl::planner {
namespace {

using testing::numbered_id;
using testing::numbers_of;
using testing::task_with_document;
using testing::text_of;

constexpr const char* kPetr = "11111111-1111-4111-8111-111111111111";
constexpr const char* kOlga = "22222222-2222-4222-8222-222222222222";

TEST(TaskSearchExpression, QuotedPrefixPhrasesOfTheTermsWithAWord) {
  const struct {
    std::string search;
    std::string expected;
  } cases[] = {
      {"", ""},
      {" \t\u00a0\u3000 ", ""},
      {"молоко", R"("молоко"*)"},
      {" куп\u2003хл\n", R"("куп"* AND "хл"*)"},
      {R"(say "hi" x"y)", R"("say"* AND """hi"""* AND "x""y"*)"},
      {"OR NEAR(x) a*", R"q("OR"* AND "NEAR(x)"* AND "a*"*)q"},
      {"— молоко \" ...", R"("молоко"*)"},
      // No cap on the number of terms, unlike the diary's search.
      {"a b c d e f g h i j k l m n o p q", R"("a"* AND "b"* AND "c"* AND "d"* AND "e"* AND "f"* AND "g"* AND )"
                                            R"("h"* AND "i"* AND "j"* AND "k"* AND "l"* AND "m"* AND "n"* AND )"
                                            R"("o"* AND "p"* AND "q"*)"},
      {std::string(2048, 'a'), "\"" + std::string(2048, 'a') + "\"*"},
      {std::string(2049, 'a'), std::string(kTaskSearchText)},
      {std::string("a\0b", 3), std::string(kTaskSearchText)},
  };
  for (const auto& c : cases) {
    const Result<std::string> expression = task_search_expression(c.search);
    EXPECT_EQ(expression.ok() ? *expression : expression.error(), c.expected) << c.search;
  }
}

// Seven tasks:
//   1 "Купить хлеб", "молоко и сыр"      no dates               nobody  inbox
//   2 "Отчёт", "квартальный"              03-01 … 03-10          Пётр    inbox
//   3 "Встреча", "say "hi" there"         03-15 …                Пётр    stage
//   4 "План", "бюджет-2025"               … 02-20                Ольга   stage
//   5 "Архив", "старое молоко"            01-01 … 01-31          nobody  inbox, archived
//   6 "Корзина", "молоко"                 no dates               nobody  inbox, deleted
//   7 "Всё сразу", "молоко"               no dates               Ольга   inbox, archived and deleted
class TaskQueries : public testing::PlannerTest {
 protected:
  void SetUp() override {
    run(std::string("INSERT INTO planner_assignees VALUES('") + kPetr + "','Пётр','пётр',0,1,'t','t'),('" + kOlga +
        "','Ольга','ольга',1,1,'t','t')");
    stage_ = first_stage();
    add(1, "Купить хлеб", "молоко и сыр", {}, {}, nullptr, false);
    add(2, "Отчёт", "квартальный", "2024-03-01", "2024-03-10", kPetr, false);
    add(3, "Встреча", R"(say "hi" there)", "2024-03-15", {}, kPetr, true);
    add(4, "План", "бюджет-2025", {}, "2024-02-20", kOlga, true);
    add(5, "Архив", "старое молоко", "2024-01-01", "2024-01-31", nullptr, false, true);
    add(6, "Корзина", "молоко", {}, {}, nullptr, false, false, true);
    add(7, "Всё сразу", "молоко", {}, {}, kOlga, false, true, true);
  }
  void add(int n, std::string title, std::string_view text, std::optional<std::string> start,
           std::optional<std::string> deadline, const char* assignee, bool staged, bool archived = false,
           bool deleted = false) {
    Task task = task_with_document(numbered_id(n), text);
    task.title = std::move(title);
    task.start_date = std::move(start);
    task.deadline = std::move(deadline);
    if (staged) task.stage_id = stage_;
    task.archived = archived;
    task.deleted = deleted;
    ASSERT_EQ(text_of(write_task_row(db(), task)), "ok");
    if (assignee) {
      run("INSERT INTO planner_task_assignees VALUES('" + task.id + "','" + assignee + "')");
    }
  }
  std::string stage_;
};

TEST_F(TaskQueries, ViewsWindowsFiltersPagingAndSearch) {
  const struct {
    const char* what;
    TaskQuery query;
    std::string expected;
  } cases[] = {
      {"the board", {}, "1 2 3 4"},
      {"every task", {.view = "all"}, "1 2 3 4 5 6 7"},
      {"the archive", {.view = "archived"}, "5"},
      {"the trash", {.view = "deleted"}, "6 7"},
      {"named board", {.view = "active"}, "1 2 3 4"},
      {"nobody's", {.assignee_id = "none"}, "1"},
      {"Пётр's", {.assignee_id = kPetr}, "2 3"},
      {"an archived assignee's", {.view = "all", .assignee_id = kOlga}, "4 7"},
      {"the inbox", {.stage_id = "none"}, "1 2"},
      {"a stage", {.stage_id = stage_}, "3 4"},
      {"both", {.assignee_id = kPetr, .stage_id = stage_}, "3"},
      {"from, open end", {.from = "2024-03-05"}, "2 3"},
      {"from with undated", {.from = "2024-03-05", .include_undated = true}, "1 2 3"},
      {"to, open start", {.to = "2024-02-28"}, "4"},
      {"one day", {.from = "2024-03-10", .to = "2024-03-10"}, "2"},
      {"a window in the archive", {.view = "archived", .from = "2024-01-31", .to = "2024-02-01"}, "5"},
      {"undated alone changes nothing", {.include_undated = true}, "1 2 3 4"},
      {"after", {.after = numbered_id(2)}, "3 4"},
      {"after the last", {.after = numbered_id(4)}, ""},
      {"search the text", {.search = "молоко"}, "1"},
      {"search every list", {.view = "all", .search = "молоко"}, "1 5 6 7"},
      {"prefixes in any case", {.search = "КУП хл"}, "1"},
      {"title and text together", {.search = "отч квартал"}, "2"},
      {"every term must match", {.search = "молоко отчёт"}, ""},
      {"blank search", {.search = " \t "}, "1 2 3 4"},
      {"a quote inside a term", {.search = R"("hi")"}, "3"},
      {"a term without a word is dropped", {.search = "— молоко"}, "1"},
      {"punctuation inside a term", {.search = "бюджет-2025"}, "4"},
      {"operators are words", {.search = "OR"}, ""},
      {"everything at once",
       {.view = "all", .from = "2024-01-15", .include_undated = true, .assignee_id = "none", .stage_id = "none",
        .search = "мол", .after = numbered_id(1)},
       "5 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers_of(query_planner_tasks(db(), c.query)), c.expected) << c.what;
}

TEST_F(TaskQueries, RefusalsInTheirOrder) {
  const std::string too_long(2049, 'a');
  const struct {
    TaskQuery query;
    std::string_view expected;
  } cases[] = {
      {{.from = "2024-3-01"}, "Неверная дата задачи"},
      {{.to = "2024-02-30"}, "Неверная дата задачи"},
      {{.to = "0000-01-01"}, "Неверная дата задачи"},
      {{.from = "2024-03-11", .to = "2024-03-10"}, kPeriodText},
      {{.view = "Active"}, kUnknownTaskListText},
      {{.view = "trash", .from = "x"}, "Неверная дата задачи"},
      {{.view = "trash", .assignee_id = "x"}, kUnknownTaskListText},
      {{.assignee_id = "None"}, "Неверный идентификатор"},
      {{.stage_id = ""}, "Неверный идентификатор"},
      {{.after = "x"}, "Неверный идентификатор"},
      {{.search = too_long, .after = "x"}, "Неверный идентификатор"},
      {{.search = too_long}, kTaskSearchText},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers_of(query_planner_tasks(db(), c.query)), c.expected);
}

TEST_F(TaskQueries, PagesOfAHundredById) {
  run("WITH RECURSIVE n(i) AS (SELECT 8 UNION ALL SELECT i+1 FROM n WHERE i<150) "
      "INSERT INTO planner_tasks(id,title,position,archived,deleted,created_at,updated_at,revision) "
      "SELECT printf('00000000-0000-4000-8000-%012d',i),'Задача',i,0,0,'t','t',1 FROM n");
  std::string first, second;
  for (int n = 1; n <= 150; ++n) {
    if (n == 5 || n == 6 || n == 7) continue;
    std::string& page = n <= 103 ? first : second;
    page += (page.empty() ? "" : " ") + std::to_string(n);
  }
  EXPECT_EQ(numbers_of(query_planner_tasks(db(), {})), first);
  EXPECT_EQ(numbers_of(query_planner_tasks(db(), {.after = numbered_id(103)})), second);
}

}  // namespace
}  // namespace odl::planner
