/*
 * Tests the building of search expressions on its own, then the whole query against a test
 * database. The refusal cases show which check wins when several inputs are wrong, and the paging
 * case shows that pages join without gaps or repeats. Results are compared as short strings, so
 * one expected column can hold either an answer or an error text.
 */
#include "planner/task_query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/storage_texts.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"
#include "planner/test_support.h"

// The cases name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace odl::planner {
namespace {

using testing::numbered_id;
using testing::numbers_of;
using testing::text_of;

// In the case with say, the term "hi" has its own quotes doubled and is then wrapped, which gives
// three quotes on each side. OR and NEAR(x) are quoted too, so they are searched as words and not
// run as operators. Terms such as a dash, a lone quote or dots disappear.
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
    // On a refusal the error text takes the place of the expression; the last two cases rely on
    // this.
    EXPECT_EQ(expression.ok() ? *expression : expression.error(), c.expected) << c.search;
  }
}

class TaskQueries : public testing::PlannerTest {};

// The cases with two faults fix the order: the date is reported before the list, the list before
// the assignee, and `after` before the search. "Active" and "None" show that names are compared by
// case.
TEST_F(TaskQueries, RefusalsInTheirOrder) {
  // One byte over the limit of 2,048.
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
  // Inserts 150 tasks that are neither archived nor deleted. The number is padded to twelve
  // digits, so text order of the ids equals number order; unpadded, 10 would sort before 2.
  run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<150) "
      "INSERT INTO planner_tasks(id,title,position,archived,deleted,created_at,updated_at,revision) "
      "SELECT printf('00000000-0000-4000-8000-%012d',i),'Задача',i,0,0,'t','t',1 FROM n");
  // Builds the expected pages as numbers joined by spaces: 1 to 100, then 101 to 150.
  std::string first, second;
  for (int n = 1; n <= 150; ++n) {
    std::string& page = n <= 100 ? first : second;
    page += (page.empty() ? "" : " ") + std::to_string(n);
  }
  // With no field set, the view is empty and means the active list.
  EXPECT_EQ(numbers_of(query_planner_tasks(db(), {})), first);
  // The second page starts after task 100, which must not appear again, and ends short of the
  // limit with 50 tasks.
  EXPECT_EQ(numbers_of(query_planner_tasks(db(), {.after = numbered_id(100)})), second);
}

}  // namespace
}  // namespace odl::planner
