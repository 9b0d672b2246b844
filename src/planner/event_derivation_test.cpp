/*
 * Runs both derivation functions against a test database and compares the stored rows with
 * expected text. A table of before and after boards drives the main test: for each case the tables
 * are emptied, the earlier assignments seeded, and the two functions called in turn with one
 * shared operation. A second test checks which error text comes back when a row is refused, and
 * what remains in the history afterwards.
 */
#include "planner/event_derivation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::parsed;
using testing::PlannerTest;
using testing::text_of;

// The stage list before the change in every case: s1 is open and s2 completed, so moving between
// them flips completion.
const std::vector<Stage> kStages{{"s1", "В работе", false}, {"s2", "Готово", true}};

// With no further arguments the task sits in the inbox, unassigned. The fixed title means that two
// tasks built here differ just in what the case sets.
Task task(std::string id, std::optional<std::string> stage = std::nullopt,
          std::optional<std::string> assignee = std::nullopt) {
  Task t;
  t.id = std::move(id);
  t.title = "Задача";
  t.stage_id = std::move(stage);
  t.assignee_id = std::move(assignee);
  t.revision = 1;
  return t;
}

// `t` changed by `edit` and touched.
template <class Edit>
Task changed(Task t, Edit edit) {
  // `t` is a copy, so t1 or anna can serve as the earlier board and as the base of the later one.
  edit(t);
  t.revision += 1;
  return t;
}

class EventDerivationTest : public PlannerTest {
 protected:
  void SetUp() override {
    // Events are refused for a task without a row, so t1 and t2 are stored first. The assignees
    // need rows as well, since the payloads carry their names. The failure test uses t9 and p9
    // because they are absent here.
    add_task("t1");
    add_task("t2");
    run("INSERT INTO planner_assignees VALUES('p1','Анна','анна',0,1,'t','t'),"
        "('p2','Борис','борис',0,1,'t','t')");
  }
  // The stored events in order, one line each: task, kind, reason, payload.
  std::string events() {
    // The inner ORDER BY feeds the rows to group_concat in insertion order, and coalesce turns its
    // NULL for an empty table into an empty text. A row reads like "t1 moved task {}".
    return text(
        "SELECT coalesce(group_concat(task_id||' '||kind||' '||reason||' '||payload, char(10)),'') "
        "FROM (SELECT * FROM planner_task_events ORDER BY id)");
  }
  // Lists the stored rows by task id, as in "t1=p1"; an empty text means that no assignment is
  // left.
  std::string assignments() {
    return text(
        "SELECT coalesce(group_concat(task_id||'='||assignee_id, ' '),'') "
        "FROM (SELECT * FROM planner_task_assignees ORDER BY task_id)");
  }
};

TEST_F(EventDerivationTest, EventsFollowFromTheBoardBeforeAndAfter) {
  const Task t1 = task("t1", "s1");
  const Task anna = task("t1", "s1", "p1");
  // The base for the two document cases: widthPercent is the integer 50 and "type" comes before
  // "content".
  const Task document_int = [] {
    Task t = task("t1", "s1");
    t.document = parsed(R"({"type":"doc","content":[{"type":"image","attrs":{"widthPercent":50,"src":"a"}}]})");
    return t;
  }();
  // The earlier stage list is not part of a case because it is kStages throughout.
  // `stage_settings` also picks the reason passed to the second function, so both halves of a case
  // expect the same reason.
  struct Case {
    const char* name;
    std::vector<Task> before, after;
    std::vector<Stage> stages_after;
    bool stage_settings;
    std::string events, assignments;
  };
  const Case cases[] = {
      {"a new task with an assignee",
       {},
       {task("t1", std::nullopt, "p1")},
       kStages,
       false,
       "t1 assigned task {\"current\":{\"id\":\"p1\",\"name\":\"Анна\"},\"previous\":null}\nt1 created task {}",
       "t1=p1"},
      {"a new task without one", {}, {task("t1")}, kStages, false, "t1 created task {}", ""},
      {"another assignee",
       {anna},
       {changed(anna, [](Task& t) { t.assignee_id = "p2"; })},
       kStages,
       false,
       "t1 reassigned task "
       "{\"current\":{\"id\":\"p2\",\"name\":\"Борис\"},\"previous\":{\"id\":\"p1\",\"name\":\"Анна\"}}",
       "t1=p2"},
      {"no assignee any more",
       {anna},
       {changed(anna, [](Task& t) { t.assignee_id.reset(); })},
       kStages,
       false,
       "t1 unassigned task {\"current\":null,\"previous\":{\"id\":\"p1\",\"name\":\"Анна\"}}",
       ""},
      {"into a completed stage",
       {anna},
       {changed(anna, [](Task& t) { t.stage_id = "s2"; })},
       kStages,
       false,
       "t1 completed task {\"assignee\":{\"id\":\"p1\",\"name\":\"Анна\"}}\nt1 moved task {}",
       "t1=p1"},
      {"out of it again",
       {task("t1", "s2")},
       {changed(task("t1", "s2"), [](Task& t) { t.stage_id = "s1"; })},
       kStages,
       false,
       "t1 reopened task {\"assignee\":null}\nt1 moved task {}",
       ""},
      {"the stage completed in the stage settings",
       {t1},
       {changed(t1, [](Task&) {})},
       {{"s1", "В работе", true}, {"s2", "Готово", true}},
       true,
       "t1 completed stageSettings {\"assignee\":null}",
       ""},
      {"a stage removed from under the task",
       {t1},
       {changed(t1, [](Task& t) { t.stage_id.reset(); })},
       {{"s2", "Готово", true}},
       true,
       "t1 moved stageSettings {}",
       ""},
      {"a reorder within the stage", {t1}, {changed(t1, [](Task& t) { t.position = 7; })}, kStages, false, "", ""},
      {"title and deadline",
       {t1},
       {changed(t1,
                [](Task& t) {
                  // Two changed fields must give a single "edited" event, with title named before
                  // deadline whatever order they were set in.
                  t.title = "Другая";
                  t.deadline = "2025-01-01";
                })},
       kStages,
       false,
       "t1 edited task {\"fields\":[\"title\",\"deadline\"]}",
       ""},
      {"a start date given",
       {t1},
       {changed(t1, [](Task& t) { t.start_date = "2025-01-01"; })},
       kStages,
       false,
       "t1 edited task {\"fields\":[\"startDate\"]}",
       ""},
      {"an integer width written as a float",
       {document_int},
       {changed(document_int,
                [](Task& t) {
                  // The number alone changes, from 50 to 50.0. The type-strict comparison has to
                  // report the document as edited.
                  t.document =
                      parsed(R"({"type":"doc","content":[{"type":"image","attrs":{"widthPercent":50.0,"src":"a"}}]})");
                })},
       kStages,
       false,
       "t1 edited task {\"fields\":[\"document\"]}",
       ""},
      {"the same description with its keys in another order",
       {document_int},
       {changed(document_int,
                [](Task& t) {
                  // The keys are swapped at the top level, in the image node and in its attrs,
                  // while the values stay equal, so no event is expected.
                  t.document =
                      parsed(R"({"content":[{"attrs":{"src":"a","widthPercent":50},"type":"image"}],"type":"doc"})");
                })},
       kStages,
       false,
       "",
       ""},
      {"archived", {t1}, {changed(t1, [](Task& t) { t.archived = true; })}, kStages, false, "t1 archived task {}", ""},
      {"unarchived",
       {changed(t1, [](Task& t) { t.archived = true; })},
       {t1},
       kStages,
       false,
       "t1 unarchived task {}",
       ""},
      {"an archived flag set to what it was", {t1}, {changed(t1, [](Task&) {})}, kStages, false, "", ""},
      {"deleted and restored",
       {t1, changed(task("t2"), [](Task& t) { t.deleted = true; })},
       {changed(t1, [](Task& t) { t.deleted = true; }), task("t2")},
       kStages,
       false,
       "t1 deleted task {}\nt2 restored task {}",
       ""},
      {"every kind of one task in its order",
       {t1},
       {changed(t1,
                [](Task& t) {
                  // Leaving s1 for the inbox is a move without a completion event, because neither
                  // place is completed. The four changes must then appear as moved, edited,
                  // archived, deleted.
                  t.stage_id.reset();
                  t.title = "Другая";
                  t.archived = true;
                  t.deleted = true;
                })},
       kStages,
       false,
       "t1 moved task {}\nt1 edited task {\"fields\":[\"title\"]}\nt1 archived task {}\nt1 deleted task {}",
       ""},
      {"assignments and completions of every task before the rest",
       {anna},
       {task("t2", "s1", "p2"), changed(anna,
                                        [](Task& t) {
                                          // t1 changes stage and loses its assignee at once. The
                                          // "completed" payload therefore has a null assignee: it
                                          // describes the task after the change, while p1 appears
                                          // as "previous" in the "unassigned" event.
                                          t.stage_id = "s2";
                                          t.assignee_id.reset();
                                        })},
       kStages,
       false,
       "t2 assigned task {\"current\":{\"id\":\"p2\",\"name\":\"Борис\"},\"previous\":null}\n"
       "t1 unassigned task {\"current\":null,\"previous\":{\"id\":\"p1\",\"name\":\"Анна\"}}\n"
       "t1 completed task {\"assignee\":null}\n"
       "t2 created task {}\n"
       "t1 moved task {}",
       "t2=p2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so rows left by the previous case would show up in the next
    // comparison.
    run("DELETE FROM planner_task_events; DELETE FROM planner_task_assignees;");
    for (const Task& t : c.before) {
      // Stores what the earlier board claims. Without this row, the case that ends with no
      // assignee would pass even if nothing were deleted.
      if (t.assignee_id) run("INSERT INTO planner_task_assignees VALUES('" + t.id + "','" + *t.assignee_id + "')");
    }
    const PlannerState before{kStages, c.before, 1};
    const PlannerState after{c.stages_after, c.after, 1};
    const HistoryOperation operation = new_operation();
    // This call comes first because the events are compared in row order: a new task with an
    // assignee is expected as "assigned", then "created".
    ASSERT_EQ(text_of(apply_task_assignee(db(), before, after, c.stage_settings, operation)), "ok");
    ASSERT_EQ(text_of(diff_task_events(db(), operation, before, after,
                                       c.stage_settings ? kStageSettingsReason : kTaskReason)),
              "ok");
    EXPECT_EQ(events(), c.events);
    EXPECT_EQ(assignments(), c.assignments);
    // At most one rather than exactly one, since a case without events, such as the reorder,
    // counts zero operations.
    EXPECT_LE(count("SELECT count(DISTINCT operation_id) FROM planner_task_events"), 1);
  }
}

TEST_F(EventDerivationTest, TheFirstFailureEndsTheDerivationWithItsText) {
  // The assignee has no row: its assignment row is refused, and so would
  // its snapshot be.
  const PlannerState none{kStages, {}, 1};
  // p9 has no assignee row, so storing the assignment fails before an event is recorded, and the
  // text is the one for assignees.
  const PlannerState gone{kStages, {task("t1", std::nullopt, "p9")}, 1};
  EXPECT_EQ(text_of(apply_task_assignee(db(), none, gone, false, new_operation())),
            "Не удалось сохранить исполнителей");
  // A task without a row in planner_tasks: its event is refused.
  const PlannerState orphan{kStages, {task("t1"), task("t9")}, 1};
  EXPECT_EQ(text_of(diff_task_events(db(), new_operation(), none, orphan, kTaskReason)),
            "Не удалось сохранить историю задачи");
  EXPECT_EQ(events(), "t1 created task {}");  // left for the caller's rollback
}

}  // namespace
}  // namespace odl::planner
