/*
 * Runs the read functions against the fixture's database and compares whole answers as short
 * strings. numbers_of turns a task list into its id numbers, such as "2 3 1", and a failure into
 * its text, so one table can hold both good and failing cases. Rows that the helpers cannot
 * produce, such as damaged ones, are written with plain SQL.
 */
#include "planner/reads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/storage_texts.h"
#include "planner/task_rows.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;
using db::kTaskStoreText;
using testing::numbered_id;
using testing::numbers_of;
using testing::text_of;

class Reads : public testing::PlannerTest {};

TEST_F(Reads, CardViewsTakeOnlyTheThreeLists) {
  for (std::string_view view : {"active", "archived", "deleted"}) EXPECT_TRUE(check_cards_view(view).ok()) << view;
  // "all" and the empty name are lists planner_cards can read, but not views a request may ask
  // for. "Active" and "active " show that case and spaces count.
  for (std::string_view view : {"all", "", "Active", "trash", "active "}) {
    EXPECT_EQ(text_of(check_cards_view(view)), kWrongViewText) << view;
  }
}

TEST_F(Reads, CardListsAndTheirPages) {
  // The board: 1 and 2 in the inbox, 3 in a stage, positions out of id order.
  const std::string stage = "'" + first_stage() + "'";
  // Tasks 2 and 3 share position 0 although 3 is in a stage, and 1 has position 1. The board is
  // sorted by position across stages, then by id, which gives "2 3 1".
  add_task(numbered_id(1), "NULL", 1);
  add_task(numbered_id(2), "NULL", 0);
  add_task(numbered_id(3), stage, 0);
  add_task(numbered_id(4), "NULL", 0, /*archived=*/true, /*deleted=*/true);  // only in the trash
  // 250 archived tasks, 101 to 350.
  run("WITH RECURSIVE n(i) AS (SELECT 101 UNION ALL SELECT i+1 FROM n WHERE i<350) "
      "INSERT INTO planner_tasks(id,title,position,archived,deleted,created_at,updated_at,revision) "
      "SELECT printf('00000000-0000-4000-8000-%012d',i),'Задача',0,1,0,'t','t',1 FROM n");

  // Builds the expected text for the numbers from first to last, both included.
  const auto archived_page = [](int first, int last) {
    std::string ids;
    for (int n = first; n <= last; ++n) ids += (ids.empty() ? "" : " ") + std::to_string(n);
    return ids;
  };
  // The 250 archived tasks make pages of 100, 100 and 50, and a cursor on the last id gives an
  // empty page. The id in braces gives nothing because "{" sorts after the digit that starts every
  // stored id. The last case has a bad list and a bad cursor, and the list is the one reported.
  const struct {
    std::string_view list;
    std::optional<std::string> after;
    std::string expected;
  } cases[] = {
      {"active", std::nullopt, "2 3 1"},  // by position, then id
      {"", std::nullopt, "2 3 1"},
      {"all", std::nullopt, "1 2 3 4 " + archived_page(101, 350)},
      {"deleted", std::nullopt, "4"},
      {"archived", std::nullopt, archived_page(101, 200)},
      {"archived", numbered_id(200), archived_page(201, 300)},
      {"archived", numbered_id(300), archived_page(301, 350)},
      {"archived", numbered_id(350), ""},
      {"deleted", numbered_id(4), ""},
      {"archived", "{" + numbered_id(150) + "}", ""},  // any id form passes and compares as text
      {"active", numbered_id(1), std::string(kBoardCursorText)},
      {"all", numbered_id(1), std::string(kBoardCursorText)},
      {"active", "not-an-id", "Неверный идентификатор"},
      {"archived", "", "Неверный идентификатор"},
      {"trash", std::nullopt, std::string(kUnknownTaskListText)},
      {"trash", "not-an-id", std::string(kUnknownTaskListText)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numbers_of(planner_cards(db(), c.list, c.after)), c.expected)
        << c.list << " after " << c.after.value_or("none");
  }
}

TEST_F(Reads, TaskStatesAnswerTheStoredTasksInRequestOrder) {
  add_task(numbered_id(1));
  add_task(numbered_id(2), "NULL", 0, /*archived=*/false, /*deleted=*/true);
  // Number 9 is not stored and is skipped, 2 appears twice because it was asked for twice, and
  // being in the trash does not hide it.
  const struct {
    std::vector<std::string> ids;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{numbered_id(2), numbered_id(9), numbered_id(1), numbered_id(2)}, "2 1 2"},
      {{"not-an-id", "", numbered_id(1)}, "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(numbers_of(planner_task_states(db(), c.ids)), c.expected);

  // A row that cannot be read fails the whole answer.
  run("UPDATE planner_tasks SET title=x'00' WHERE id='" + numbered_id(2) + "'");
  // Task 1 is readable and comes first, yet the answer holds only the error and no partial list.
  EXPECT_EQ(numbers_of(planner_task_states(db(), {numbered_id(1), numbered_id(2)})), kTaskStoreText);
}

TEST_F(Reads, StoredDraft) {
  // A new vault has its planner_meta row with a NULL draft, which reads as none.
  EXPECT_EQ(get_planner_draft(db()).value(), std::nullopt);

  run(R"(UPDATE planner_meta SET draft='{"id":"d","title":"Черновик","document":{"type":"doc"},"revision":3}')");
  const Result<std::optional<Draft>> draft = get_planner_draft(db());
  ASSERT_TRUE(draft.ok() && draft->has_value());
  EXPECT_EQ((*draft)->id, "d");
  EXPECT_EQ((*draft)->title, "Черновик");
  EXPECT_EQ((*draft)->revision, 3);
  // The stored text has no deadline key, and a missing optional key reads as an empty field.
  EXPECT_EQ((*draft)->deadline, std::nullopt);

  // The last text is the JSON word null, which counts as damage; only an SQL NULL means that there
  // is no draft.
  for (std::string_view damaged : {R"({"id":"d"})", "{", "[]", "null"}) {
    run("UPDATE planner_meta SET draft='" + std::string(damaged) + "'");
    EXPECT_EQ(text_of(get_planner_draft(db())), "Повреждены данные Планера") << damaged;
  }
  // Without the row the read itself fails, so the text changes from damaged data to storage
  // failure.
  run("DELETE FROM planner_meta");
  EXPECT_EQ(text_of(get_planner_draft(db())), kPlannerStorageText);
}

}  // namespace
}  // namespace odl::planner
