// The five planner actions applied in-process to one small board: what each
// changes (tasks, board revision, events, draft) and that each refusal
// answers its text and leaves every stored row as it was. The wire form of
// the same changes is tested through the headless host.
#include "planner/changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/open_vault.h"
#include "planner/planner_state.h"
#include "planner/task_writes.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::numbered_id;
using testing::text_of;
using Change = protocol::planner::Change;
namespace change = protocol::planner::change;

// The board every case starts from: tasks 1 and 2 in the inbox, 3 and 4 in
// the first stage, 5 in the completed stage with 6 archived there, and 7 in
// the trash; every task at revision 1.
class Board {
 public:
  // Fills a fresh vault through write_task_row, not through the planner actions, so states such as
  // archived or deleted are set directly and no rule of an action has a say in the starting rows.
  Board() {
    std::vector<std::string> ids;
    // Read with no tasks loaded, because only the stage list is wanted here: the cases need the
    // ids the vault itself gave its stages.
    Result<PlannerState> state = read_planner_revision(db(), {});
    EXPECT_TRUE(state.ok());
    for (const Stage& stage : state->stages) stages.push_back(stage);
    const struct {
      int number;
      int stage;  // -1: the inbox
      int position;
      bool archived, deleted;
    } tasks[] = {{1, -1, 0, false, false}, {2, -1, 1, false, false}, {3, 0, 0, false, false},
                 {4, 0, 1, false, false},  {5, 2, 0, false, false},  {6, 2, 1, true, false},
                 {7, -1, 2, false, true}};
    // The index -1 leaves stage_id unset, which is the inbox. Index 2 is the completed stage, the
    // one whose tasks may be archived.
    for (const auto& t : tasks) {
      Task task = testing::task_with_document(numbered_id(t.number), "описание");
      if (t.stage >= 0) task.stage_id = stages[static_cast<std::size_t>(t.stage)].id;
      task.position = t.position;
      task.archived = t.archived;
      task.deleted = t.deleted;
      EXPECT_EQ(text_of(write_task_row(db(), task)), "ok");
    }
  }

  db::Connection& db() { return vault_->connection; }
  db::OpenVault& vault() { return *vault_; }

  // Each task as "number title stage@position rRevision", " a" when
  // archived and " d" when deleted, by id.
  std::map<std::string, std::string> tasks() {
    // Keyed by id, so two snapshots can be compared row by row and the changed tasks come out in
    // ascending order.
    std::map<std::string, std::string> rows;
    // Task 6 reads "Купить хлеб Готово@1 r1 a" at the start. A task without a stage needs the
    // coalesce to '-', since in SQL joining a NULL would turn the whole text into NULL. The number
    // is not part of this text; the test puts it in front.
    Result<db::Statement> select = db().prepare(
        "SELECT t.id,t.title||' '||coalesce((SELECT json_extract(s.payload,'$.title') FROM planner_stages s WHERE "
        "s.id=t.stage_id),'-')||'@'||t.position||' r'||t.revision||CASE WHEN t.archived THEN ' a' ELSE '' END||"
        "CASE WHEN t.deleted THEN ' d' ELSE '' END FROM planner_tasks t ORDER BY t.id");
    EXPECT_TRUE(select.ok());
    while (*select->step()) rows[*select->column_text(0)] = *select->column_text(1);
    return rows;
  }
  std::int64_t revision() { return db::testing::query_int(db(), "SELECT revision FROM planner_meta"); }
  std::int64_t events() { return db::testing::query_int(db(), "SELECT count(*) FROM planner_task_events"); }
  // Both a missing draft and a draft without an id read as "-", because json_extract of NULL is
  // NULL.
  std::string draft_id() {
    return db::testing::query_text(db(), "SELECT coalesce(json_extract(draft,'$.id'),'-') FROM planner_meta");
  }
  // Every stored row a change may touch, for the refusals.
  std::string fingerprint() {
    // Joins revisions, draft, stages, tasks and descriptions into one text, while events and
    // assignees enter as counts. Nullable columns go through coalesce, or a single NULL would
    // blank the whole fingerprint and hide a difference.
    return db::testing::query_text(
        db(),
        "SELECT (SELECT revision||coalesce(draft,'-') FROM planner_meta)||(SELECT group_concat(id||position||payload) "
        "FROM planner_stages)||(SELECT group_concat(id||title||coalesce(stage_id,'-')||position||archived||deleted||"
        "updated_at||revision||excerpt) FROM planner_tasks)||(SELECT group_concat(task_id||document_json) FROM "
        "planner_task_documents)||(SELECT count(*) FROM planner_task_events)||(SELECT count(*) FROM "
        "planner_task_assignees)");
  }

  // In board order, as read before any change. Cases copy this list and edit the copy, so the
  // board's own list stays usable for looking up ids.
  std::vector<Stage> stages;

 private:
  testing::TestVault vault_;
};

// The description has the same words as the board's tasks, so saving an existing task is meant to
// change its title only. Revision 0 stands for a new task; an existing one needs its stored
// revision.
Draft draft_of(int number, std::string title, std::int64_t revision) {
  Draft draft;
  draft.id = numbered_id(number);
  draft.title = std::move(title);
  draft.document = testing::parsed(journal::testing::paragraph_doc("описание"));
  draft.revision = revision;
  return draft;
}

// Revision 1 is right for every task of the fresh board, so no move is refused for its revision.
// Without `before` the task goes to the end: task 2 moved within the inbox stays at position 1,
// behind task 1.
change::Move move_of(int number, const std::optional<std::string>& stage, std::optional<int> before) {
  change::Move move{numbered_id(number), 1, stage, std::nullopt};
  if (before) move.before = numbered_id(*before);
  return move;
}

// The unchanged list with nothing removed; a case then edits just what it is about. The revision
// is the board's, not that of a task.
change::Stages stage_list(const Board& board, std::int64_t revision) {
  return change::Stages{board.stages, revision, std::nullopt, std::nullopt};
}

// Each case states the answer and the exact difference it leaves, so a task that changes without
// being listed fails the case as surely as a listed one that does not.
TEST(PlannerChanges, EachActionOnTheBoard) {
  // A well-formed id that is expected to match no stage, so the refusal comes from the lookup and
  // not from the form of the id.
  const std::string kGone = "44444444-4444-4444-8444-444444444444";
  struct Case {
    const char* name;
    // A function and not a ready value, because stage ids and the board revision are known only
    // once the case's own board exists.
    std::function<Change(Board&)> change;
    std::string text;     // "ok" or the refusal
    std::string changed;  // the tasks that differ afterwards, then the revision, event and draft changes
  };
  // Task 1 moved in front of task 4 shows how the expected text is built: task 3 keeps position 0,
  // task 1 takes 1 and task 4 shifts to 2. Both written tasks rise to r2, but only one event
  // appears, as a mere shift of position records none. Task 2 keeps position 1 although the inbox
  // now has a gap. The new task 9 gets position 2, since task 7, also at 2, is in the trash and
  // does not count.
  const Case cases[] = {
      {"save: a new task joins the end of the inbox", [](Board&) { return change::Save{draft_of(9, " Новая ", 0)}; },
       "ok", "9 Новая -@2 r1 | revision +1 | events +1 | draft -"},
      {"save: an existing task at its revision", [](Board&) { return change::Save{draft_of(3, "Другая", 1)}; }, "ok",
       "3 Другая К выполнению@0 r2 | revision +1 | events +1 | draft -"},
      {"save: an older revision", [](Board&) { return change::Save{draft_of(3, "Другая", 2)}; },
       "Задача изменилась. Откройте её заново.", ""},
      {"save: a new task with revision 1", [](Board&) { return change::Save{draft_of(9, "x", 1)}; },
       "Задача не найдена", ""},
      {"save: an archived task", [](Board&) { return change::Save{draft_of(6, "x", 1)}; },
       "Сначала восстановите задачу", ""},
      {"draft: stored, the board revision stays",
       [](Board&) { return change::Draft{draft_of(8, "", 0)}; }, "ok", "| revision +0 | events +0 | draft 8"},
      {"draft: cleared when there is none", [](Board&) { return change::Draft{std::nullopt}; }, "ok",
       "| revision +0 | events +0 | draft -"},
      {"move: into a stage, in front of its second task",
       [](Board& b) { return move_of(1, b.stages[0].id, 4); }, "ok",
       "1 Купить хлеб К выполнению@1 r2 4 Купить хлеб К выполнению@2 r2 | revision +1 | events +1 | draft -"},
      {"move: to where it stands, touched all the same", [](Board&) { return move_of(2, std::nullopt, std::nullopt); },
       "ok", "2 Купить хлеб -@1 r2 | revision +1 | events +0 | draft -"},
      {"move: in front of a task of another stage", [](Board& b) { return move_of(1, b.stages[0].id, 5); },
       "Позиция изменилась", ""},
      {"move: into a stage that does not exist", [&](Board&) { return move_of(1, kGone, std::nullopt); },
       "Стадия больше не существует", ""},
      {"move: a task in the trash", [](Board&) { return move_of(7, std::nullopt, std::nullopt); },
       "Сначала восстановите задачу", ""},
      {"flag: archived in the completed stage", [](Board&) { return change::Flag{numbered_id(5), 1, "archived", true}; },
       "ok", "5 Купить хлеб Готово@0 r2 a | revision +1 | events +1 | draft -"},
      {"flag: archived outside it", [](Board&) { return change::Flag{numbered_id(3), 1, "archived", true}; },
       "Архивировать можно только завершённую задачу", ""},
      {"flag: deleted", [](Board&) { return change::Flag{numbered_id(1), 1, "deleted", true}; }, "ok",
       "1 Купить хлеб -@0 r2 d | revision +1 | events +1 | draft -"},
      {"flag: another field", [](Board&) { return change::Flag{numbered_id(1), 1, "title", true}; },
       "Неверная операция", ""},
      {"stages: a title changed", [](Board& b) {
         // No task stands in the second stage, so the new title shows in no task row. The board
         // revision still rises, as it does for a stage change that touches no task.
         change::Stages stages = stage_list(b, b.revision());
         stages.stages[1].title = "Делаю";
         return stages;
       }, "ok", "| revision +1 | events +0 | draft -"},
      {"stages: a stage completed touches its tasks", [](Board& b) {
         // Tasks 3 and 4 stand in this stage, so its new completed flag raises both revisions and
         // records one event for each, though neither changes its stage or position.
         change::Stages stages = stage_list(b, b.revision());
         stages.stages[0].completed = true;
         return stages;
       }, "ok",
       "3 Купить хлеб К выполнению@0 r2 4 Купить хлеб К выполнению@1 r2 | revision +1 | events +2 | draft -"},
      {"stages: one removed, its tasks to another", [](Board& b) {
         change::Stages stages = stage_list(b, b.revision());
         // Both ids are read before the erase, which shifts the list: afterwards index 0 would
         // name the destination. The destination holds no tasks, so 3 and 4 keep the positions 0
         // and 1 there.
         stages.removed = stages.stages[0].id;
         stages.destination = stages.stages[1].id;
         stages.stages.erase(stages.stages.begin());
         return stages;
       }, "ok", "3 Купить хлеб В работе@0 r2 4 Купить хлеб В работе@1 r2 | revision +1 | events +2 | draft -"},
      {"stages: at an older board revision", [](Board& b) { return stage_list(b, b.revision() - 1); },
       "Стадии изменились. Откройте настройки заново.", ""},
      {"stages: two removed at once", [](Board& b) {
         change::Stages stages = stage_list(b, b.revision());
         // Only one stage is named as removed while two vanish from the list, which is what the
         // refusal answers.
         stages.removed = stages.stages[0].id;
         stages.stages.erase(stages.stages.begin(), stages.stages.begin() + 2);
         return stages;
       }, "Удаляйте стадии по одной", ""},
      {"stages: a blank title", [](Board& b) {
         change::Stages stages = stage_list(b, b.revision());
         // A single space is not an empty string, so this shows that a title of white space alone
         // counts as blank.
         stages.stages[2].title = " ";
         return stages;
       }, "Проверьте названия стадий", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new vault for every case, so no case sees the changes of an earlier one and the order of
    // the table does not matter.
    Board board;
    // The snapshots must be taken before the change runs; the expected numbers are differences
    // from them, not absolute values.
    const std::map<std::string, std::string> before = board.tasks();
    const std::int64_t revision = board.revision();
    const std::int64_t events = board.events();
    const std::string fingerprint = board.fingerprint();

    EXPECT_EQ(text_of(apply_planner_change(board.vault(), c.change(board))), c.text);
    if (c.text != "ok") {
      // A refusal is held against the whole fingerprint and ends the case here, so the empty
      // `changed` of these cases is never compared.
      EXPECT_EQ(board.fingerprint(), fingerprint);
      continue;
    }
    std::string changed;
    for (const auto& [id, row] : board.tasks()) {
      const auto stored = before.find(id);
      // A row counts when it is new, like task 9, or when any part of its text differs, a raised
      // revision alone included.
      if (stored == before.end() || stored->second != row) {
        // Offset 24 is where the last group of a 36-character id begins, and std::stoi drops its
        // leading zeros: a group 000000000009 gives 9.
        changed += std::to_string(std::stoi(id.substr(24))) + " " + row + " ";
      }
    }
    // With no changed task the text starts at the bar, which is why such expectations begin with
    // "| revision".
    changed += "| revision +" + std::to_string(board.revision() - revision) + " | events +" +
               std::to_string(board.events() - events) + " | draft " +
               (board.draft_id() == "-" ? "-" : std::to_string(std::stoi(board.draft_id().substr(24))));
    EXPECT_EQ(changed, c.changed);
  }
}

}  // namespace
}  // namespace odl::planner
