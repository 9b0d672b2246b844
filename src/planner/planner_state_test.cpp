/*
 * Checks the board-state helpers on two levels. The BoardState cases use the database of the
 * PlannerTest fixture and set up or damage its rows with plain SQL, while the PlannerStateHelpers
 * cases work on vectors alone. Failures are compared by their text, which text_of takes from a
 * result, so the cases also fix which text the caller sees when several could apply.
 */
#include "planner/planner_state.h"

#include <gtest/gtest.h>

#include "db/storage_texts.h"
#include "planner/stored.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;
using testing::text_of;

class BoardState : public testing::PlannerTest {};

// Sets only the two fields that the lookups and the revision comparison read; the rest keep their
// defaults.
Task task(std::string id, std::int64_t revision) {
  Task t;
  t.id = std::move(id);
  t.revision = revision;
  return t;
}

TEST_F(BoardState, ReadsStagesAndRevision) {
  run("UPDATE planner_meta SET revision=7");
  Result<PlannerState> state = read_planner_revision(db(), {task("x", 1)});
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(state->revision, 7);
  ASSERT_EQ(state->stages.size(), 3u);  // the default stages of a new vault
  EXPECT_EQ(state->stages[0].title, "К выполнению");
  EXPECT_FALSE(state->stages[0].completed);
  EXPECT_TRUE(state->stages[2].completed);
  ASSERT_EQ(state->tasks.size(), 1u);

  // This payload is readable JSON but lacks the title and the completed flag, so the data counts
  // as damaged.
  run("UPDATE planner_stages SET payload='{\"id\":\"s\"}' WHERE position=1");
  EXPECT_EQ(text_of(read_planner_revision(db(), {})), kDamagedPlannerText);
  // x'35' is a blob, not text: reading the column already fails, which gives the storage text
  // instead of the damage text.
  run("UPDATE planner_stages SET payload=x'35' WHERE position=1");
  EXPECT_EQ(text_of(read_planner_revision(db(), {})), kPlannerStorageText);
  // The stages have to go too: the blob left at position 1 would fail first with the same text,
  // and the missing planner_meta row would not be tested.
  run("DELETE FROM planner_stages");
  run("DELETE FROM planner_meta");
  EXPECT_EQ(text_of(read_planner_revision(db(), {})), kPlannerStorageText);
}

TEST_F(BoardState, NextInboxPositionCountsActiveInboxTasksOnly) {
  EXPECT_EQ(*next_unstaged_position(db()), 0);
  add_task("a", "NULL", 0);
  add_task("b", "NULL", 4);
  add_task("c", "NULL", 7);
  // The next three tasks lie above position 7, and each breaks one condition of the query:
  // archived, deleted, in a stage. If one of them counted, the answer would be 13, 21 or 31
  // instead of 8.
  add_task("d", "NULL", 12, /*archived=*/true);
  add_task("e", "NULL", 20, false, /*deleted=*/true);
  add_task("f", "'" + first_stage() + "'", 30);
  EXPECT_EQ(*next_unstaged_position(db()), 8);
}

TEST_F(BoardState, NeighboursOfAMovedTask) {
  const std::string stage = "'" + first_stage() + "'";
  // b is added before a at the same position, so the expected order c, a, b shows that ties go by
  // id and not by insertion.
  add_task("b", "NULL", 1);
  add_task("a", "NULL", 1);
  add_task("moved", "NULL", 0);
  add_task("c", "NULL", 0);
  add_task("gone", "NULL", 0, false, true);
  add_task("staged", stage, 0);
  const Result<std::vector<Neighbour>> inbox = query_neighbours(db(), std::nullopt, "moved");
  ASSERT_TRUE(inbox.ok()) << inbox.error();
  EXPECT_EQ(*inbox, (std::vector<Neighbour>{{"c", 0}, {"a", 1}, {"b", 1}}));
  EXPECT_EQ(neighbour_index(*inbox, "a"), 1u);
  EXPECT_FALSE(neighbour_index(*inbox, "moved").has_value());
  EXPECT_EQ(*query_neighbours(db(), first_stage(), "moved"), (std::vector<Neighbour>{{"staged", 0}}));
  // A fractional position is not rounded to an integer; one such row fails the whole read.
  run("UPDATE planner_tasks SET position=2.5 WHERE id='a'");
  EXPECT_EQ(text_of(query_neighbours(db(), std::nullopt, "moved")), kPlannerStorageText);
}

TEST(PlannerStateHelpers, TasksByIdAndRevision) {
  std::vector<Task> tasks{task("a", 3), task("b", 1)};
  Result<Task*> found = find_task_checked(tasks, "a", 3);
  ASSERT_TRUE(found.ok());
  // The result is the vector's own element, not a copy, so a change made through it reaches the
  // list.
  EXPECT_EQ(*found, &tasks[0]);
  EXPECT_EQ(text_of(find_task_checked(tasks, "a", 2)), kTaskChangedText);
  EXPECT_EQ(text_of(find_task_checked(tasks, "z", 3)), kTaskNotFoundText);
  EXPECT_TRUE(has_task(tasks, "b"));
  EXPECT_FALSE(has_task(tasks, "c"));

  Task touched = task("a", 3);
  touch_task(touched);
  EXPECT_EQ(touched.revision, 4);
  EXPECT_TRUE(touched.updated_at.ends_with("+00:00")) << touched.updated_at;
}

TEST(PlannerStateHelpers, OnlyNewAndChangedTasksAreWritten) {
  const std::vector<Task> before{task("a", 1), task("b", 1), task("c", 1), task("d", 1), task("e", 1)};
  std::vector<Task> after = before;
  // d is changed before b, yet b comes first in the result: the order is that of the list, not of
  // the changes.
  after[3].revision = 2;
  after[1].revision = 2;
  after.push_back(task("new", 1));
  retain_changed_tasks(after, task_revision_map(before));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, "b");
  EXPECT_EQ(after[1].id, "d");
  EXPECT_EQ(after[2].id, "new");

  std::vector<Task> all = before;
  // With an empty map every task counts as new, so all five stay.
  retain_changed_tasks(all, {});
  EXPECT_EQ(all.size(), 5u);
  // A later task of one id replaces an earlier one in the map.
  EXPECT_EQ(task_revision_map({task("a", 1), task("a", 4)}).at("a"), 4);
}

TEST(PlannerStateHelpers, Stages) {
  const std::vector<Stage> stages{{"x", "X", false}, {"y", "Y", true}, {"z", "Z", false}};
  // The inbox passes even when the board has no stages at all.
  EXPECT_EQ(text_of(check_stage_exists({}, std::nullopt)), "ok");
  EXPECT_EQ(text_of(check_stage_exists(stages, "y")), "ok");
  // Ids are compared exactly: "Y" is the title of a stage here, but its id is "y".
  EXPECT_EQ(text_of(check_stage_exists(stages, "Y")), kStageGoneText);
  EXPECT_FALSE(stage_completed(stages, std::nullopt));
  EXPECT_FALSE(stage_completed(stages, "x"));
  EXPECT_TRUE(stage_completed(stages, "y"));
  EXPECT_FALSE(stage_completed(stages, "w"));

  const std::vector<Stage> removed = find_removed_stages(stages, {"x", "z"});
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].id, "y");
  // With no new ids every old stage counts as removed.
  EXPECT_EQ(find_removed_stages(stages, {}).size(), 3u);

  EXPECT_FALSE(removed_stage_differs(&removed[0], "y"));
  EXPECT_TRUE(removed_stage_differs(&removed[0], std::nullopt));
  EXPECT_TRUE(removed_stage_differs(&removed[0], "z"));
  EXPECT_FALSE(removed_stage_differs(nullptr, "z"));
}

TEST_F(BoardState, StatementsWithoutParameters) {
  EXPECT_EQ(*execute_planner_statement(db(), "UPDATE planner_meta SET revision=revision+1 WHERE id=1"), 1);
  EXPECT_EQ(count("SELECT revision FROM planner_meta"), 1);
  // The placeholder gets no value, so the statement is refused, and the count below shows that the
  // revision is still 1.
  EXPECT_FALSE(execute_planner_statement(db(), "UPDATE planner_meta SET revision=? WHERE id=1").ok());
  EXPECT_EQ(count("SELECT revision FROM planner_meta"), 1);
}

TEST_F(BoardState, LinksOfAPurgedTask) {
  add_task("t");
  run("INSERT INTO entries(id,date,title,document,text,created_at,updated_at) VALUES('e','2024-01-01','','{}','','t','t')");
  run("INSERT INTO task_links(fragment_id,entry_id,task_id,operation_id,active) VALUES('f','e','t','o',1)");
  const auto links_of = [&](std::string_view task) {
    // The columns are selected in the order read_purged_link_rows expects, entry before fragment.
    // Parameters are numbered from 1. The rows are read to the end before the statement goes out
    // of scope, and the links own their strings.
    Result<db::Statement> rows = db().prepare("SELECT entry_id,fragment_id FROM task_links WHERE task_id=?");
    EXPECT_TRUE(rows.ok() && rows->bind_text(1, task).ok());
    return read_purged_link_rows(*rows);
  };
  EXPECT_EQ(*links_of("t"), (std::vector<PurgedLink>{{"e", "f"}}));
  EXPECT_TRUE(links_of("other")->empty());
}

}  // namespace
}  // namespace odl::planner
