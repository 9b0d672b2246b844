// Tasks made from diary fragments and the trash purge at unlock, end to end
// through the headless host, on a vault of their own.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/utc_time.h"
#include "headless/planner_host_support.h"
#include "journal/test_support.h"
#include "json/json.h"
#include "planner/test_support.h"
#include "planner/trash_check.h"
#include "planner/trash_purge.h"

namespace odl::planner {
namespace {

using journal::testing::quoted;
using testing::kHostPassword;

// The ids are fixed, so expected answers can be written out in full. The creation test works on
// kEntry and the purge test on the other two, which keeps the revision counts of one test out of
// the other.
constexpr const char* kEntry = "e0000000-0000-4000-8000-000000000001";
constexpr const char* kSplitEntry = "e0000000-0000-4000-8000-000000000002";
constexpr const char* kYoungEntry = "e0000000-0000-4000-8000-000000000003";
constexpr const char* kFragment = "f0000000-0000-4000-8000-000000000001";

using testing::doc;
using testing::marked;
using testing::paragraph;
using testing::plain;

// Date and title are constant and the title is empty, so a search hit can only come from the
// document's text. `document` is spliced in as raw JSON, not quoted. `revision` is the one the
// sender believes is stored, with 0 for an entry that does not exist yet.
std::string entry_json(std::string_view id, const std::string& document, std::int64_t revision) {
  return R"({"id":")" + std::string(id) + R"(","date":"2024-03-05","title":"","document":)" + document +
         R"(,"revision":)" + std::to_string(revision) + "}";
}
// A successful save answers the revision after the one sent: 0 is answered with 1.
std::string save(std::string_view id, const std::string& document, std::int64_t revision) {
  return R"({"type":"save","entry":)" + entry_json(id, document, revision) + "}";
}
// The request carries the whole entry with the marks already in its document, so one request
// stores the marked text and makes the task. `operation` identifies the attempt: sending it again
// while the link stands gives the first answer again.
std::string create(std::string_view id, const std::string& document, std::int64_t revision,
                   std::string_view fragment, std::string_view operation) {
  return R"({"type":"createLinkedTask","entry":)" + entry_json(id, document, revision) + R"(,"fragment":")" +
         std::string(fragment) + R"(","operation":")" + std::string(operation) + R"("})";
}
// Two revisions travel here and must not be swapped: the one inside the entry is the entry's, the
// one at the top level is the task's. `document` is the text without the marks.
std::string undo(std::string_view id, const std::string& document, std::int64_t revision, std::string_view fragment,
                 std::int64_t task_revision) {
  return R"({"type":"undoLinkedTask","entry":)" + entry_json(id, document, revision) + R"(,"fragment":")" +
         std::string(fragment) + R"(","revision":)" + std::to_string(task_revision) + "}";
}
// The ids of the entries a search finds, joined with ",".
std::string found_ids(std::string_view query) {
  // With offset 0 and no further request, the result holds just what the first answer lists.
  const std::string answer =
      testing::PlannerHost::call(R"({"type":"list","query":)" + quoted(query) + R"(,"filter":"","date":"","offset":0})");
  Result<json::Value> list = json::parse(answer);
  // An answer that is no list comes back in angle brackets, so a failed search cannot pass for one
  // without hits, which gives an empty string.
  if (!list.ok() || !list->is_array()) return "<" + answer + ">";
  std::string ids;
  for (const json::Value& summary : list->as_array()) {
    if (!ids.empty()) ids += ",";
    ids += summary.find("id")->as_string();
  }
  return ids;
}

// A JSON text as the host answers it: compact, keys in ascending order.
std::string sorted(const std::string& text) {
  // The parse result is used unchecked, so `text` must be valid JSON; the callers pass documents
  // built by the helpers above.
  json::Value value = *json::parse(text);
  json::sort_keys(value);
  return json::write(value);
}

// A member of a JSON answer, as compact JSON.
std::string member(const std::string& answer, std::string_view outer, std::string_view inner = {}) {
  Result<json::Value> value = json::parse(answer);
  if (!value.ok()) return "<" + answer + ">";
  const json::Value* found = value->find(outer);
  if (found != nullptr && !inner.empty()) found = found->find(inner);
  return found == nullptr ? "<none>" : json::write(*found);
}

// Adds shortcuts to the host fixture. They are static and work on the host shared by the tests of
// the suite, so what one test stores or sets is still there for the next.
class TaskLinkHost : public testing::PlannerHost {
 protected:
  static std::string unlock() {
    return call(R"({"type":"unlock","credential":")" + std::string(kHostPassword) + R"(","recovery":false})");
  }
  // A SQL NULL turns into a visible marker, so a comparison fails with a readable text instead of
  // reading an empty optional.
  static std::string stored(const std::string& sql) { return stored_text(sql).value_or("<null>"); }
  // A linked task made from `fragment` ("во" of "Слово" in `entry`), then
  // put in the trash; answers its id.
  static std::string trashed_linked_task(std::string_view entry, std::string_view fragment,
                                         std::string_view operation) {
    // The unmarked text is stored first, because the creation below is sent against revision 1 of
    // an existing entry. EXPECT is used since a function that returns a value cannot use ASSERT.
    EXPECT_EQ(member(call(save(entry, doc(paragraph(plain("Слово здесь"))), 0)), "revision"), "1");
    const std::string created =
        call(create(entry, doc(paragraph(plain("Сло") + "," + marked("во", fragment) + "," + plain(" здесь"))), 1,
                    fragment, operation));
    // This is still JSON text with its quotes, which is why it goes into the next request without
    // quotes of its own and is parsed at the end to give the bare id.
    const std::string task = member(created, "task", "id");
    // Revision 1 is that of the task just created. An answer that starts with a brace is the JSON
    // object of a success; a refusal starts with `error:`.
    EXPECT_EQ(call(R"({"type":"plannerChange","change":{"action":"flag","id":)" + task +
                   R"(,"revision":1,"field":"deleted","value":true}})")
                  .substr(0, 1),
              "{");
    return json::parse(task)->as_string();
  }
};

// Counts whole tables and reads the entry's revision without a WHERE, so it needs a vault that
// holds no other task or entry.
TEST_F(TaskLinkHost, AFragmentBecomesATaskTheCreationIsUndoneAndTheFragmentIsSpent) {
  const std::string plain_doc = doc(paragraph(plain("Это Первая")) + "," + paragraph(plain("вторая строка")));
  // The same text as plain_doc, but one fragment id marks a piece in each of the two paragraphs.
  // The title of the task is expected to join them with a blank: "Первая" and "вторая" give
  // "Первая вторая".
  const std::string marked_doc = doc(paragraph(plain("Это ") + "," + marked("Первая", kFragment)) + "," +
                                     paragraph(marked("вторая", kFragment) + "," + plain(" строка")));
  ASSERT_EQ(member(call(save(kEntry, plain_doc, 0)), "revision"), "1");
  // Read before the creation so that the later check can be a difference. Appending an empty
  // string turns the number into text, which is how the helper reads values.
  const std::string board = stored("SELECT revision||'' FROM planner_meta");

  const std::string operation = "0e000000-0000-4000-8000-000000000001";
  const std::string created = call(create(kEntry, marked_doc, 1, kFragment, operation));
  EXPECT_EQ(member(created, "task", "title"), R"("Первая вторая")");
  EXPECT_EQ(member(created, "task", "stageId"), "null");
  EXPECT_EQ(member(created, "task", "revision"), "1");
  EXPECT_EQ(member(created, "entry", "revision"), "2");
  EXPECT_EQ(member(created, "entry", "document"), sorted(marked_doc));
  const std::string task = json::parse(member(created, "task", "id"))->as_string();
  // On the board: the one card of the inbox.
  Result<json::Value> cards = json::parse(call(R"({"type":"plannerCards","view":"active"})"));
  ASSERT_TRUE(cards.ok() && cards->is_array() && cards->as_array().size() == 1);
  const json::Value& card = cards->as_array()[0];
  // Three JSON values in a row: the quoted id, null for a task without a stage, and revision 1.
  EXPECT_EQ(json::write(*card.find("id")) + json::write(*card.find("stageId")) + json::write(*card.find("revision")),
            "\"" + task + "\"null1");
  EXPECT_EQ(call(R"({"type":"taskLinks"})"), R"([{"active":true,"entryId":")" + std::string(kEntry) +
                                                 R"(","fragmentId":")" + kFragment + R"(","taskId":")" + task +
                                                 R"("}])");

  // A replay answers the same and creates nothing.
  EXPECT_EQ(call(create(kEntry, marked_doc, 1, kFragment, operation)), created);
  // Tasks, events, board revision and entry revision in one text. The creation raised the board by
  // one and the entry from 1 to 2; had the replay written something, one of the four would be
  // higher.
  EXPECT_EQ(stored("SELECT count(*)||'/'||(SELECT count(*) FROM planner_task_events)||'/'||"
                   "(SELECT revision FROM planner_meta)||'/'||(SELECT revision FROM entries) FROM planner_tasks"),
            "1/1/" + std::to_string(std::stoll(board) + 1) + "/2");

  // Sends entry revision 2 and task revision 1, both as the creation left them. The answer is the
  // entry itself, so its members are read without an outer name.
  const std::string undone = call(undo(kEntry, plain_doc, 2, kFragment, 1));
  EXPECT_EQ(member(undone, "revision"), "3");
  EXPECT_EQ(member(undone, "document"), sorted(plain_doc));
  // Undoing keeps the task's row and flags it as deleted, at revision 2.
  EXPECT_EQ(stored("SELECT revision||'/'||deleted FROM planner_tasks"), "2/1");
  EXPECT_EQ(stored("SELECT group_concat(kind||':'||reason,' ') FROM planner_task_events"),
            "created:diary deleted:undoCreation");
  // The link row stays too, inactive and cancelled, although the list of links no longer shows it.
  EXPECT_EQ(stored("SELECT active||cancelled FROM task_links"), "01");
  EXPECT_EQ(call(R"({"type":"taskLinks"})"), "[]");

  // Both requests carry the current entry revision 3, so what is refused is the spent fragment and
  // the finished operation, not an outdated entry.
  EXPECT_EQ(call(save(kEntry, marked_doc, 3)), "error: Связь не принадлежит этой записи");
  EXPECT_EQ(call(create(kEntry, marked_doc, 3, kFragment, operation)), "error: Операция уже завершена");
}

TEST_F(TaskLinkHost, UnlockPurgesTasksThirtyDaysInTheTrashToTheSecond) {
  const std::string due = trashed_linked_task(kSplitEntry, "f0000000-0000-4000-8000-000000000002",
                                              "0e000000-0000-4000-8000-000000000002");
  const std::string young = trashed_linked_task(kYoungEntry, "f0000000-0000-4000-8000-000000000003",
                                                "0e000000-0000-4000-8000-000000000003");
  EXPECT_EQ(found_ids("Слово"), "");  // the marked half is a word of its own
  const std::string board = stored("SELECT revision||'' FROM planner_meta");

  // Unlock at `now`: one task deleted exactly 30 days before, one a second later.
  const std::int64_t now = unix_now_seconds();
  // Must come before the rows are changed: access to the stored rows unlocks the vault again, and
  // that unlock already purges by the host's clock.
  ASSERT_TRUE(host_->fix_clock(now));
  stored_exec("UPDATE planner_trash SET deleted_at=" + std::to_string(now - kTrashRetentionSeconds) +
              " WHERE task_id='" + due + "'; UPDATE planner_trash SET deleted_at=" +
              std::to_string(now - kTrashRetentionSeconds + 1) + " WHERE task_id='" + young + "';");
  const auto rows_of = [](const std::string& task) {
    return stored("SELECT (SELECT count(*) FROM planner_tasks WHERE id='" + task + "')||'/'||" +
                  "(SELECT count(*) FROM planner_task_events WHERE task_id='" + task + "')||'/'||" +
                  "(SELECT count(*) FROM task_links WHERE task_id='" + task + "')");
  };
  // (The look at the stored rows unlocks at `now` too, and the purge has
  // nothing left to do.)
  EXPECT_EQ(rows_of(due), "0/0/0");
  // The task itself, its two events (created and deleted) and its link are all still there.
  EXPECT_EQ(rows_of(young), "1/2/1");
  // The purge counts as one change of the board, and the later unlocks that found nothing due
  // added none.
  EXPECT_EQ(stored("SELECT revision||'' FROM planner_meta"), std::to_string(std::stoll(board) + 1));

  // The purged task's marks left its entry: one text node again, found whole.
  Result<json::Value> entry = json::parse(call(R"({"type":"get","id":")" + std::string(kSplitEntry) + "\"}"));
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(json::write(*entry->find("document")), sorted(doc(paragraph(plain("Слово здесь")))));
  // The save gave 1, the linked task 2, and the removal of the marks 3.
  EXPECT_EQ(json::write(*entry->find("revision")), "3");
  EXPECT_EQ(found_ids("Слово"), kSplitEntry);
  EXPECT_EQ(stored("SELECT text FROM entries WHERE id='" + std::string(kSplitEntry) + "'"), "Слово здесь ");

  // One second later the other task is due as well.
  ASSERT_TRUE(host_->fix_clock(now + 1));
  ASSERT_EQ(call(R"({"type":"lock"})"), "true");
  ASSERT_EQ(unlock(), "true");
  EXPECT_EQ(rows_of(young), "0/0/0");
  // Lifts the fixed time, since the host is shared with the other tests of the suite.
  ASSERT_TRUE(host_->fix_clock(std::nullopt));
}

TEST_F(TaskLinkHost, AFailingPurgeFailsTheUnlockAndClosesTheVaultAgain) {
  // Locks the host and opens the vault directly with the recovery key, so the rows change without
  // the host unlocking afterwards. `opened` goes out of scope at the end, before the host is asked
  // to unlock. An ASSERT that fails in here leaves just the lambda, not the test.
  const auto damage = [](std::string_view sql) {
    ASSERT_EQ(call(R"({"type":"lock"})"), "true");
    Result<db::OpenVault> opened = vault::unlock_vault(host_->vault_dir(), *recovery_key_, true, {});
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened->connection.exec(sql).ok()) << sql;
  };
  // A deletion time of 0 is far beyond thirty days, so the next unlock takes this row up.
  damage("INSERT INTO planner_tasks(id) VALUES('x'); INSERT INTO planner_trash VALUES('x',0);");
  EXPECT_EQ(unlock(), "error: " + std::string(kDamagedTrashText));
  EXPECT_EQ(call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
  EXPECT_EQ(call(R"({"type":"taskLinks"})"), "error: Дневник заблокирован");

  // With both rows gone the same password opens the vault, which shows that the failed unlock left
  // nothing behind that blocks the next.
  damage("DELETE FROM planner_trash WHERE task_id='x'; DELETE FROM planner_tasks WHERE id='x';");
  EXPECT_EQ(unlock(), "true");
}

}  // namespace
}  // namespace odl::planner
