/*
 * Runs the trash purge against a real vault and checks what it removes, what it leaves and what it
 * reports. The fixture puts tasks in the trash with a chosen deletion time, with or without a link
 * to a journal entry, and the tests call purge_planner_trash with a fixed `now`. They cover the
 * exact retention limit, removal of the rows that hang on a task together with its marks in the
 * entry, data that must stay, and rollback after damage of several kinds.
 */
#include "planner/trash_purge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "db/open_vault.h"
#include "journal/entries.h"
#include "planner/linked_tasks.h"
#include "planner/task_writes.h"
#include "planner/test_support.h"
#include "planner/trash_check.h"

namespace odl::planner {
namespace {

using testing::PlannerTest;
using testing::task_with_document;
using testing::text_of;

// A fixed time keeps the limits exact: with 2,592,000 seconds of retention, tasks trashed at
// 1,797,408,000 or earlier are due.
constexpr std::int64_t kNow = 1'800'000'000;
constexpr const char* kEntry = "e0000000-0000-4000-8000-000000000001";
constexpr const char* kFragment = "f0000000-0000-4000-8000-000000000001";
constexpr const char* kA = "a0000000-0000-4000-8000-00000000000a";
constexpr const char* kB = "b0000000-0000-4000-8000-00000000000b";
constexpr const char* kC = "c0000000-0000-4000-8000-00000000000c";

using testing::plain;

std::string one_paragraph(const std::string& children) { return testing::doc(testing::paragraph(children)); }
std::string marked(std::string_view text) { return testing::marked(text, kFragment); }

// Builds the states a purge can meet, plain trashed tasks and tasks linked to an entry, and counts
// what is left of them. The helpers write through the regular save functions where they can, so
// the document, full-text and link rows agree with each other before the purge runs.
class TrashPurge : public PlannerTest {
 protected:
  // A task with its description and full-text row, in the trash since `deleted_at`.
  void add_trashed(const std::string& id, std::int64_t deleted_at) {
    ASSERT_EQ(text_of(write_task_row(db(), task_with_document(id, "хлеб"))), "ok");
    trash(id, deleted_at);
  }
  void trash(const std::string& id, std::int64_t deleted_at) {
    // Setting the flag makes the schema create the trash row, which is why the next statement
    // updates that row instead of inserting one. It then replaces the deletion time with the one
    // the test needs.
    run("UPDATE planner_tasks SET deleted=1 WHERE id='" + id + "'");
    run("UPDATE planner_trash SET deleted_at=" + std::to_string(deleted_at) + " WHERE task_id='" + id + "'");
  }
  // Sums the task's rows over six tables, so 0 means that none of them still mentions it. The
  // full-text table is left out because its rows are keyed by search_id, not by task id; the tests
  // count it separately.
  std::int64_t rows_of(const std::string& id) {
    return count("SELECT (SELECT count(*) FROM planner_tasks WHERE id='" + id + "')+" +
                 "(SELECT count(*) FROM planner_task_documents WHERE task_id='" + id + "')+" +
                 "(SELECT count(*) FROM planner_trash WHERE task_id='" + id + "')+" +
                 "(SELECT count(*) FROM planner_task_events WHERE task_id='" + id + "')+" +
                 "(SELECT count(*) FROM planner_task_assignees WHERE task_id='" + id + "')+" +
                 "(SELECT count(*) FROM task_links WHERE task_id='" + id + "')");
  }
  std::int64_t board_revision() { return count("SELECT revision FROM planner_meta"); }

  // An entry whose fragment "во" of "Слово" is linked to a new task, which
  // is then in the trash since `deleted_at`; answers the task's id.
  std::string linked_task(std::int64_t deleted_at) {
    // The entry is first saved without the mark, which gives it revision 1; the linking save below
    // passes that revision along with the marked document.
    EXPECT_EQ(text_of(journal::save_entry_transaction(
                  *vault_, journal::testing::save_entry(kEntry, one_paragraph(plain("Слово!"))))),
              "ok");
    Result<LinkedTask> created = create_linked_task(
        *vault_,
        journal::testing::save_entry(kEntry, one_paragraph(plain("Сло") + "," + marked("во") + "," + plain("!")), 1),
        kFragment, "0e000000-0000-4000-8000-000000000001");
    // ASSERT macros need a function returning void, so this helper records the failure and answers
    // an empty id, which the callers check before going on.
    EXPECT_EQ(text_of(created), "ok");
    if (!created.ok()) return {};
    trash(created->task.id, deleted_at);
    return created->task.id;
  }
  // Searches through the journal's own listing, so a result depends on the full-text row and not
  // just on the stored document.
  std::vector<std::string> found(std::string_view query) {
    std::vector<std::string> ids;
    Result<std::vector<journal::EntrySummary>> listed = journal::list_entries(*vault_, query, "", "", 0);
    EXPECT_TRUE(listed.ok());
    if (listed.ok()) {
      for (const journal::EntrySummary& summary : *listed) ids.push_back(summary.id);
    }
    return ids;
  }
};

TEST_F(TrashPurge, TasksGoOnceThirtyDaysHavePassedToTheSecond) {
  add_trashed(kA, kNow - kTrashRetentionSeconds);
  // One second short of the limit: its age is 2,591,999 seconds, so this purge must leave it
  // alone.
  add_trashed(kB, kNow - kTrashRetentionSeconds + 1);
  add_trashed(kC, 0);
  // This task is not in the trash at all, and its rows must survive beside those of kB.
  ASSERT_EQ(text_of(write_task_row(db(), task_with_document("d0000000-0000-4000-8000-00000000000d", "молоко"))), "ok");
  const std::int64_t board = board_revision();

  Result<std::int64_t> purged = purge_planner_trash(*vault_, kNow);
  ASSERT_EQ(text_of(purged), "ok");
  // kA, exactly at the limit, and kC, trashed at time 0, are the two that go.
  EXPECT_EQ(*purged, 2);
  EXPECT_EQ(rows_of(kA), 0);
  EXPECT_EQ(rows_of(kC), 0);
  EXPECT_EQ(rows_of(kB), 3);  // task, description and trash row
  EXPECT_EQ(count("SELECT count(*) FROM planner_tasks"), 2);
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_fts"), 2);
  EXPECT_EQ(board_revision(), board + 1);  // once per purge

  // Nothing due: no change, the board revision stays.
  EXPECT_EQ(*purge_planner_trash(*vault_, kNow), 0);
  EXPECT_EQ(board_revision(), board + 1);
  // One second later the cutoff reaches the deletion time of kB, so the comparison includes the
  // limit itself.
  EXPECT_EQ(*purge_planner_trash(*vault_, kNow + 1), 1);
  EXPECT_EQ(rows_of(kB), 0);
}

TEST_F(TrashPurge, EverythingOfAPurgedTaskGoesAndItsMarksLeaveTheEntry) {
  const std::string task = linked_task(kNow - kTrashRetentionSeconds);
  ASSERT_FALSE(task.empty());
  run("INSERT INTO planner_assignees VALUES('a1','Анна','анна',0,1,'t','t')");
  run("INSERT INTO planner_task_assignees VALUES('" + task + "','a1')");
  // The draft carries the id of the purged task, which is what the purge matches on to clear it.
  run(R"(UPDATE planner_meta SET draft='{"id":")" + task + R"(","title":"x"}')");
  // Task, description, trash, assignment and link rows make five, so a count above 5 proves that
  // there is also a history row to remove.
  ASSERT_GT(rows_of(task), 5);
  EXPECT_TRUE(found("Слово").empty());  // the marked half is a word of its own
  const std::int64_t entry_revision = count("SELECT revision FROM entries");

  ASSERT_EQ(text_of(purge_planner_trash(*vault_, kNow)), "ok");
  EXPECT_EQ(rows_of(task), 0);
  // This count would expose an orphan: the full-text row is found through the document row, so it
  // has to be deleted before the document is.
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_fts"), 0);
  EXPECT_EQ(count("SELECT draft IS NULL FROM planner_meta"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM planner_assignees"), 1);  // the assignee stays

  // The marks are gone, the text nodes merged, and the plain text and the
  // full-text row agree with the new document.
  Result<journal::Entry> entry = journal::get_entry(*vault_, kEntry);
  ASSERT_TRUE(entry.ok());
  // Equality with a document of one text node shows that "Сло", "во" and "!" were merged, not
  // merely stripped of the mark.
  EXPECT_EQ(entry->document, testing::parsed(one_paragraph(plain("Слово!"))));
  EXPECT_EQ(entry->revision, entry_revision + 1);
  EXPECT_EQ(text("SELECT text FROM entries"), "Слово! ");
  EXPECT_EQ(found("Слово"), std::vector<std::string>{kEntry});
  // The fragment was indexed as a separate word before the purge; no match now means that the old
  // index row was replaced.
  EXPECT_EQ(count("SELECT count(*) FROM entry_fts WHERE entry_fts MATCH 'во'"), 0);
}

// The link row still leads the purge to the entry, but the fragment's mark is no longer in the
// document. Stripping therefore changes nothing, and the entry must keep its revision and time.
TEST_F(TrashPurge, ADraftOfAnotherTaskAndAnEntryWithoutTheMarksStay) {
  const std::string task = linked_task(kNow - kTrashRetentionSeconds);
  ASSERT_FALSE(task.empty());
  // The user deleted the marked text; the link stays, inactive.
  ASSERT_EQ(text_of(journal::save_entry_transaction(
                *vault_, journal::testing::save_entry(kEntry, one_paragraph(plain("Сло!")), 2))),
            "ok");
  // The draft names a different id, so the purge must not clear it even though it deletes a task
  // in the same run.
  const std::string draft = R"({"id":")" + std::string(kB) + R"(","title":"x"})";
  run("UPDATE planner_meta SET draft='" + draft + "'");
  // Joining the four columns into one text lets a single comparison catch a change to revision,
  // time, document or plain text.
  const std::string entry_before = text("SELECT revision||updated_at||document||text FROM entries");

  ASSERT_EQ(text_of(purge_planner_trash(*vault_, kNow)), "ok");
  EXPECT_EQ(rows_of(task), 0);
  EXPECT_EQ(text("SELECT draft FROM planner_meta"), draft);
  EXPECT_EQ(text("SELECT revision||updated_at||document||text FROM entries"), entry_before);
}

// Each case damages the data in one way, expects the matching error and an unchanged database,
// then repairs the damage for the next case. Two due tasks are present throughout, so there is
// always something a partial purge could have removed.
TEST_F(TrashPurge, AFailureRollsEverythingBack) {
  const std::string task = linked_task(kNow - kTrashRetentionSeconds);
  ASSERT_FALSE(task.empty());
  add_trashed(kA, 0);
  const std::string a = "'" + std::string(kA) + "'";
  const std::string document = text("SELECT document FROM entries");
  const struct {
    const char* name;
    std::vector<std::string> prepare;
    std::vector<std::string> restore;
    std::string text;
  } cases[] = {
      {"deleted task without trash row",
       {"DELETE FROM planner_trash WHERE task_id=" + a},
       {"INSERT INTO planner_trash VALUES(" + a + ",0)"},
       std::string(kDamagedTrashText)},
      {"trash row of an active task",
       {"INSERT INTO planner_tasks(id) VALUES('x')", "INSERT INTO planner_trash VALUES('x',0)"},
       {"DELETE FROM planner_trash WHERE task_id='x'", "DELETE FROM planner_tasks WHERE id='x'"},
       std::string(kDamagedTrashText)},
      {"trash row of no task",
       {"PRAGMA foreign_keys=OFF", "INSERT INTO planner_trash VALUES('gone',0)", "PRAGMA foreign_keys=ON"},
       {"DELETE FROM planner_trash WHERE task_id='gone'"},
       std::string(kDamagedTrashText)},
      {"deletion time not a number",
       {"UPDATE planner_trash SET deleted_at='abc' WHERE task_id=" + a},
       {"UPDATE planner_trash SET deleted_at=0 WHERE task_id=" + a},
       std::string(kDamagedTrashText)},
      {"negative deletion time",
       {"PRAGMA ignore_check_constraints=ON", "UPDATE planner_trash SET deleted_at=-1 WHERE task_id=" + a,
        "PRAGMA ignore_check_constraints=OFF"},
       {"UPDATE planner_trash SET deleted_at=0 WHERE task_id=" + a},
       std::string(kDamagedTrashText)},
      {"unreadable entry",
       {"UPDATE entries SET document='{'"},
       {"UPDATE entries SET document='" + document + "'"},
       std::string(kStorageText)},
      {"unreadable trash row",
       {"INSERT INTO planner_tasks(id,deleted) VALUES(x'41',1)", "UPDATE planner_trash SET deleted_at=0 WHERE task_id=x'41'"},
       {"DELETE FROM planner_trash WHERE task_id=x'41'", "DELETE FROM planner_tasks WHERE id=x'41'"},
       "Не удалось прочитать корзину"},
      {"unreadable link",
       {"PRAGMA foreign_keys=OFF", "UPDATE task_links SET entry_id=x'42'", "PRAGMA foreign_keys=ON"},
       {"PRAGMA foreign_keys=OFF", "UPDATE task_links SET entry_id='" + std::string(kEntry) + "'",
        "PRAGMA foreign_keys=ON"},
       "Не удалось прочитать связи"},
  };
  // Every row the purge could change, as one text.
  const auto stored = [&] {
    // Ids go through hex because some cases store blobs, and counts stand in for tables whose
    // contents the cases leave alone.
    return text("SELECT (SELECT group_concat(hex(id)) FROM planner_tasks)||'|'||"
                "(SELECT group_concat(hex(task_id)||deleted_at) FROM planner_trash)||'|'||"
                "(SELECT group_concat(hex(entry_id)||task_id) FROM task_links)||'|'||"
                "(SELECT count(*) FROM planner_task_events)||(SELECT count(*) FROM planner_task_documents)||"
                "(SELECT count(*) FROM planner_task_fts)||'|'||(SELECT revision FROM planner_meta)||'|'||"
                "(SELECT revision||document||text FROM entries)||(SELECT count(*) FROM entry_fts)");
  };
  const std::string before = stored();
  for (const auto& c : cases) {
    for (const std::string& sql : c.prepare) run(sql);
    // The snapshot is taken after the damage, since the damage itself changes the rows; comparing
    // with `before` here would fail for the wrong reason.
    const std::string prepared = stored();
    EXPECT_EQ(text_of(purge_planner_trash(*vault_, kNow)), c.text) << c.name;
    EXPECT_EQ(stored(), prepared) << c.name;
    if (c.text == kDamagedTrashText) {
      // The check run on its own must give the same verdict as it does inside the purge.
      EXPECT_EQ(text_of(check_planner_trash(db())), c.text) << c.name;
    }
    for (const std::string& sql : c.restore) run(sql);
  }
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(text_of(check_planner_trash(db())), "ok");
  // With all damage repaired, both tasks are purged, so the earlier errors came from the prepared
  // damage and not from the tasks themselves.
  EXPECT_EQ(*purge_planner_trash(*vault_, kNow), 2);
}

}  // namespace
}  // namespace odl::planner
