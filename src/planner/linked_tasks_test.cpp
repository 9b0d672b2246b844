/*
 * Exercises creating a task from marked diary text and undoing that creation, checking both the
 * answers and the stored rows. The fixture saves one plain entry; a test then sends the same text
 * with marks added, so the marks are the only difference and their text becomes the task. Entry,
 * task and board have separate revisions, so the numbers passed in follow from the saves made
 * earlier in the same test. Refusals are checked by comparing a text snapshot of the tables taken
 * before the request with one taken after it.
 */
#include "planner/linked_tasks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/open_vault.h"
#include "journal/entries.h"
#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::parsed;
using testing::PlannerTest;
using testing::text_of;

constexpr const char* kEntry = "e0000000-0000-4000-8000-000000000001";
constexpr const char* kFragment = "f0000000-0000-4000-8000-000000000001";
constexpr const char* kSecond = "f0000000-0000-4000-8000-000000000002";
constexpr const char* kOperation = "0e000000-0000-4000-8000-000000000001";
constexpr const char* kLater = "0e000000-0000-4000-8000-000000000002";

using testing::doc;
using testing::paragraph;
using testing::plain;
// A text node of the fragment kFragment unless another is named.
std::string marked(std::string_view text, std::string_view fragment = kFragment) {
  // The qualified name matters: an unqualified call would find this function again and recurse
  // without end.
  return testing::marked(text, fragment);
}

// The entry before any link: two paragraphs.
const std::string kPlainDoc = doc(paragraph(plain("Это Первая")) + "," + paragraph(plain("вторая строка")));
// "Первая" and "вторая" marked as one fragment.
const std::string kMarkedDoc = doc(paragraph(plain("Это ") + "," + marked("Первая")) + "," +
                                   paragraph(marked("вторая") + "," + plain(" строка")));

class LinkedTasks : public PlannerTest {
 protected:
  // The first save passes revision 0 and leaves the entry at revision 1, which is why a test's
  // first create request sends 1.
  void SetUp() override { ASSERT_EQ(text_of(save(kPlainDoc, 0)), "ok"); }

  Result<journal::Entry> save(const std::string& document, std::int64_t revision, std::string title = "Заметки") {
    return journal::save_entry_transaction(*vault_, journal::testing::save_entry(kEntry, document, revision, title));
  }
  // The default title and date equal those of the stored entry. Creation and undo refuse a request
  // that changes anything besides the marks, so a test overrides these only to provoke that
  // refusal.
  protocol::SaveEntry entry(const std::string& document, std::int64_t revision, std::string title = "Заметки",
                            std::string date = "2024-03-05") {
    return journal::testing::save_entry(kEntry, document, revision, std::move(title), std::move(date));
  }
  // The request is taken by value and moved on, so a caller that keeps its request in a table has
  // to pass a copy.
  Result<LinkedTask> create(protocol::SaveEntry request, std::string_view operation = kOperation,
                            std::string_view fragment = kFragment) {
    return create_linked_task(*vault_, std::move(request), fragment, operation);
  }
  // Reads without a WHERE clause, which works because the fixture keeps a single row in entries.
  std::int64_t entry_revision() { return count("SELECT revision FROM entries"); }
  std::int64_t board_revision() { return count("SELECT revision FROM planner_meta"); }

  // Everything a linked-task request may write, as one text.
  std::string stored() {
    // group_concat over no rows gives NULL, and NULL joined with || would turn the whole snapshot
    // into NULL, so those parts are wrapped in coalesce. The counts need no such guard. The last
    // part relies on there being one entry. Comparing two snapshots shows a partial write, such as
    // a task row without its link or a bumped board revision.
    return text("SELECT (SELECT coalesce(group_concat(id||title||revision||deleted,';'),'') FROM planner_tasks)||'|'||"
                "(SELECT count(*) FROM planner_task_documents)||(SELECT count(*) FROM planner_task_fts)||'|'||"
                "(SELECT coalesce(group_concat(fragment_id||task_id||active||cancelled,';'),'') FROM task_links)||"
                "'|'||(SELECT count(*) FROM planner_task_events)||'|'||(SELECT revision FROM planner_meta)||'|'||"
                "(SELECT revision||document FROM entries)");
  }
};

TEST_F(LinkedTasks, CreateMakesTheInboxTaskTheLinkTheEventAndSavesTheEntry) {
  // The live inbox task at 4 makes 5 the next free place. Had the trashed task at 9 counted, the
  // new one would land at 10.
  add_task("11111111-1111-4111-8111-111111111111", "NULL", 4);
  add_task("22222222-2222-4222-8222-222222222222", "NULL", 9, false, true);  // in the trash: not counted
  const std::int64_t board = board_revision();

  Result<LinkedTask> created = create(entry(kMarkedDoc, 1));
  ASSERT_EQ(text_of(created), "ok");
  const Task& task = created->task;
  // The fragment spans two paragraphs, and its two marked runs are joined with a space to form the
  // title.
  EXPECT_EQ(task.title, "Первая вторая");
  EXPECT_FALSE(task.stage_id.has_value());
  EXPECT_EQ(task.position, 5);
  EXPECT_EQ(task.revision, 1);
  EXPECT_FALSE(task.archived || task.deleted);
  // The new task starts with one empty paragraph; the marked text goes into the title alone.
  EXPECT_EQ(json::write(task.document), R"({"type":"doc","content":[{"type":"paragraph"}]})");
  EXPECT_EQ(created->entry.revision, 2);
  EXPECT_EQ(created->entry.document, parsed(kMarkedDoc));

  EXPECT_EQ(entry_revision(), 2);
  // Task, link, event and entry are written as one change, so the board revision rises by one and
  // not once per row.
  EXPECT_EQ(board_revision(), board + 1);
  // The columns run together without separators: the title, then position 5, revision 1 and
  // deleted 0.
  EXPECT_EQ(text("SELECT title||position||revision||deleted FROM planner_tasks WHERE id='" + task.id + "'"),
            "Первая вторая510");
  EXPECT_EQ(text("SELECT kind||reason FROM planner_task_events WHERE task_id='" + task.id + "'"), "createddiary");
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_events"), 1);
  // The trailing "10" is active 1 followed by cancelled 0; undo later turns the pair into "01".
  EXPECT_EQ(text("SELECT entry_id||task_id||operation_id||active||cancelled FROM task_links WHERE fragment_id='" +
                 std::string(kFragment) + "'"),
            kEntry + task.id + kOperation + "10");
  EXPECT_EQ(*list_task_links(*vault_), (std::vector<task_links::TaskLink>{{kFragment, kEntry, task.id, true}}));

  const std::string answer = json::write(serialize_linked_task(std::move(created).value()));
  EXPECT_TRUE(answer.starts_with(R"({"entry":{"id":")" + std::string(kEntry))) << answer;
  EXPECT_NE(answer.find(R"(,"task":{"id":")" + task.id), std::string::npos) << answer;
}

TEST_F(LinkedTasks, ARepeatedOperationAnswersTheStoredResultAndWritesNothing) {
  Result<LinkedTask> first = create(entry(kMarkedDoc, 1));
  ASSERT_EQ(text_of(first), "ok");
  const std::string after_first = stored();

  // The request still says revision 1 although the entry is now at 2. It succeeds because a known
  // operation is answered before the revision is compared; with the checks the other way round, a
  // retry after a lost answer would be refused as stale.
  Result<LinkedTask> again = create(entry(kMarkedDoc, 1));
  ASSERT_EQ(text_of(again), "ok");
  EXPECT_EQ(stored(), after_first);
  // As the page receives them: keys in ascending order.
  const auto answer = [](Result<LinkedTask>& linked) {
    // Moves the value out of the result, so each result can be passed here only once.
    json::Value value = serialize_linked_task(std::move(linked).value());
    json::sort_keys(value);
    return json::write(value);
  };
  EXPECT_EQ(answer(again), answer(first));

  // The same operation id for another fragment or entry is no replay.
  const std::string second = doc(paragraph(plain("Это ") + "," + marked("Первая")) + "," +
                                 paragraph(marked("вторая", kSecond) + "," + plain(" строка")));
  // Revision 2 is current, so the refusal comes from the reused operation id and not from a stale
  // entry.
  EXPECT_EQ(text_of(create(entry(second, 2), kOperation, kSecond)), "Операция уже завершена");
  EXPECT_EQ(stored(), after_first);
}

TEST_F(LinkedTasks, CreateRefusalsLeaveEverythingAsItWas) {
  // Differs from the stored text by one letter in a run outside the marks ("Эта" for "Это"), which
  // is enough to refuse the request.
  const std::string one_letter = doc(paragraph(plain("Эта ") + "," + marked("Первая")) + "," +
                                     paragraph(marked("вторая") + "," + plain(" строка")));
  // The text is unchanged, but two fragments are new while the request names only one of them.
  const std::string two_new = doc(paragraph(plain("Это ") + "," + marked("Первая")) + "," +
                                  paragraph(marked("вторая", kSecond) + "," + plain(" строка")));
  // Marks just the space between two words. The document text still matches the stored one, so the
  // request gets as far as the title, and nothing is left of that after trimming.
  const std::string blank = doc(paragraph(plain("Это") + "," + marked(" ") + "," + plain("Первая")) + "," +
                                paragraph(plain("вторая строка")));
  const struct {
    const char* name;
    protocol::SaveEntry request;
    const char* fragment;
    const char* operation;
    std::string text;
  } cases[] = {
      {"fragment id", entry(kMarkedDoc, 1), "f-1", kOperation, "Неверный идентификатор"},
      {"operation id", entry(kMarkedDoc, 1), kFragment, "op", "Неверный идентификатор"},
      {"older revision", entry(kMarkedDoc, 0), kFragment, kOperation, "Запись изменилась. Повторите действие."},
      {"letter outside", entry(one_letter, 1), kFragment, kOperation, "Выделение изменилось. Повторите действие."},
      {"second fragment", entry(two_new, 1), kFragment, kOperation, "Выделение изменилось. Повторите действие."},
      {"no new marks", entry(kPlainDoc, 1), kFragment, kOperation, "Выделение изменилось. Повторите действие."},
      {"title", entry(kMarkedDoc, 1, "Другое"), kFragment, kOperation, "Выделение изменилось. Повторите действие."},
      {"date", entry(kMarkedDoc, 1, "Заметки", "2024-03-06"), kFragment, kOperation,
       "Выделение изменилось. Повторите действие."},
      {"white space", entry(blank, 1), kFragment, kOperation, "Выделите текст для названия задачи"},
  };
  // Taken once for the whole table: since no case may write anything, each one starts from the
  // same state and their order does not matter.
  const std::string before = stored();
  for (const auto& c : cases) {
    // The table is const and create consumes its request, so a copy is moved in.
    protocol::SaveEntry request = c.request;
    EXPECT_EQ(text_of(create(std::move(request), c.operation, c.fragment)), c.text) << c.name;
    EXPECT_EQ(stored(), before) << c.name;
  }

  // An entry in the trash, and a fragment the stored entry already has.
  run("UPDATE entries SET deleted=1");
  // The revision matches here; being in the trash alone makes the entry count as changed.
  EXPECT_EQ(text_of(create(entry(kMarkedDoc, 1))), "Запись изменилась. Повторите действие.");
  run("UPDATE entries SET deleted=0");
  ASSERT_EQ(text_of(create(entry(kMarkedDoc, 1))), "ok");
  const std::string linked = stored();
  // A new operation id and the current revision 2 rule out both the replay and the stale answer,
  // leaving the fragment that is already stored as the reason.
  EXPECT_EQ(text_of(create(entry(kMarkedDoc, 2), kLater)), "Выделение изменилось. Повторите действие.");
  EXPECT_EQ(stored(), linked);
}

TEST_F(LinkedTasks, UndoTrashesTheTaskSavesTheEntryAndCancelsTheLink) {
  Result<LinkedTask> created = create(entry(kMarkedDoc, 1));
  ASSERT_EQ(text_of(created), "ok");
  const std::string task_id = created->task.id;
  const std::int64_t board = board_revision();

  // The 2 is the entry's revision after creation, and the final 1 is the revision the task must
  // still have for undo to be allowed.
  Result<journal::Entry> undone = undo_linked_task(*vault_, entry(kPlainDoc, 2), kFragment, 1);
  ASSERT_EQ(text_of(undone), "ok");
  EXPECT_EQ(undone->revision, 3);
  EXPECT_EQ(undone->document, parsed(kPlainDoc));
  // Reads "21": task revision 2, deleted 1. The task goes to the trash and its row stays.
  EXPECT_EQ(text("SELECT revision||deleted FROM planner_tasks WHERE id='" + task_id + "'"), "21");
  EXPECT_EQ(count("SELECT count(*) FROM planner_trash WHERE task_id='" + task_id + "'"), 1);
  EXPECT_EQ(text("SELECT group_concat(kind||':'||reason||':'||revision,' ') FROM planner_task_events"),
            "created:diary:1 deleted:undoCreation:2");
  EXPECT_EQ(text("SELECT active||cancelled FROM task_links"), "01");
  // A cancelled link is left out of the list, unlike one that is merely inactive.
  EXPECT_TRUE(list_task_links(*vault_)->empty());
  EXPECT_EQ(board_revision(), board + 1);

  // The fragment is spent: its marks cannot be saved again, its operation
  // not replayed, and a second undo finds no link.
  EXPECT_EQ(text_of(save(kMarkedDoc, 3)), "Связь не принадлежит этой записи");
  // The operation id is still on record, but its task was undone, so there is no result to answer
  // with.
  EXPECT_EQ(text_of(create(entry(kMarkedDoc, 1))), "Операция уже завершена");
  // Both revisions are current (entry 3, task 2), so it is the cancelled link that refuses the
  // second undo.
  EXPECT_EQ(text_of(undo_linked_task(*vault_, entry(kPlainDoc, 3), kFragment, 2)), "Связь уже изменилась");
  EXPECT_EQ(entry_revision(), 3);
  // Nor is the fragment id made anew: the link row fails after the task was
  // written, and the whole creation is rolled back.
  const std::string before = stored();
  // The stored entry has no marks and the operation id is new, so the earlier checks pass and the
  // failure comes only when the link is written.
  EXPECT_EQ(text_of(create(entry(kMarkedDoc, 3), kLater)), "Не удалось сохранить связь с задачей");
  EXPECT_EQ(stored(), before);
}

TEST_F(LinkedTasks, UndoRefusalsLeaveEverythingAsItWas) {
  Result<LinkedTask> created = create(entry(kMarkedDoc, 1));
  ASSERT_EQ(text_of(created), "ok");
  const std::string task = "'" + created->task.id + "'";
  const std::string edited = doc(paragraph(plain("Это Первая")) + "," + paragraph(plain("вторая строчка")));
  // Each row breaks one condition. The archive row changes the column directly, leaving the task
  // at revision 1, so the flag itself must be noticed; the first row instead passes revision 2 for
  // a task that is at 1.
  const struct {
    const char* name;
    const char* prepare;  // SQL run first, undone by `restore`
    const char* restore;
    protocol::SaveEntry request;
    std::int64_t revision;
    std::string text;
  } cases[] = {
      {"task edited", "", "", entry(kPlainDoc, 2), 2, "Задача уже изменилась. Отмена недоступна."},
      {"task archived", "UPDATE planner_tasks SET archived=1", "UPDATE planner_tasks SET archived=0",
       entry(kPlainDoc, 2), 1, "Задача уже изменилась. Отмена недоступна."},
      {"fragment edited", "", "", entry(edited, 2), 1, "Фрагмент изменился. Отмена недоступна."},
      {"title", "", "", entry(kPlainDoc, 2, "Другое"), 1, "Фрагмент изменился. Отмена недоступна."},
      {"stale entry", "", "", entry(kPlainDoc, 1), 1, "Запись изменилась. Откройте её заново перед сохранением."},
      {"other entry", "", "", journal::testing::save_entry("e0000000-0000-4000-8000-000000000009", kPlainDoc, 2), 1,
       "Связь уже изменилась"},
  };
  for (const auto& c : cases) {
    if (*c.prepare) run(c.prepare);
    // Taken after the preparation, so that its own write is not mistaken for one made by the
    // refused undo.
    const std::string before = stored();
    protocol::SaveEntry request = c.request;
    EXPECT_EQ(text_of(undo_linked_task(*vault_, std::move(request), kFragment, c.revision)), c.text) << c.name;
    EXPECT_EQ(stored(), before) << c.name;
    if (*c.restore) run(c.restore);
  }

  // The marks removed in the editor and saved: the link is inactive.
  ASSERT_EQ(text_of(save(kPlainDoc, 2)), "ok");
  // The plain save moved the entry to revision 3, so the number sent is current and the inactive
  // link is what refuses.
  EXPECT_EQ(text_of(undo_linked_task(*vault_, entry(kPlainDoc, 3), kFragment, 1)), "Связь уже изменилась");
  // Removing the marks by an ordinary save keeps the link listed with active false and leaves the
  // task out of the trash.
  EXPECT_EQ(*list_task_links(*vault_),
            (std::vector<task_links::TaskLink>{{kFragment, kEntry, created->task.id, false}}));
  EXPECT_EQ(count("SELECT deleted FROM planner_tasks WHERE id=" + task), 0);
}

}  // namespace
}  // namespace odl::planner
