// plannerChange end to end, through the headless host: positions and
// renumbering, the history each change records, the refusals (each leaving
// the database as it was) and the rules of the five actions. Each suite
// starts from an empty data folder of its own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "headless/planner_host_support.h"
#include "journal/test_support.h"
#include "json/json.h"

namespace odl::planner {
namespace {

using journal::testing::paragraph_doc;
// A JSON string literal (named apart from std::quoted, which lookup would also find).
constexpr auto* json_string = &journal::testing::quoted;

// Fixed ids, so that a list ordered by id has a known order.
std::string id_of(int n) {
  // Pads the number to the twelve digits of the last UUID group: 7 gives …000000000007 and 900
  // gives …000000000900. `n` must not be negative, or a minus sign would end up in the id. For a
  // number below ten the last character alone tells the ids apart, which the history test uses.
  std::string digits = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

// An absent value is sent as JSON null, not as an empty string.
std::string text_or_null(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }

// `change` is spliced in as raw JSON and must be a complete object.
std::string change_request(const std::string& change) { return R"({"type":"plannerChange","change":)" + change + "}"; }

// A save; `extra` adds members to the draft (",\"deadline\":…").
std::string save(const std::string& id, std::string_view title, std::int64_t revision, std::string_view extra = "",
                 const std::string& document = paragraph_doc("описание")) {
  // The title is quoted and escaped, while `document` and `extra` go in as they are. `extra` has
  // to start with its own comma, because it follows the revision directly. Revision 0 stands for a
  // task that is not stored yet.
  return change_request(R"({"action":"save","draft":{"id":")" + id + R"(","title":)" + json_string(title) +
                        R"(,"document":)" + document + R"(,"revision":)" + std::to_string(revision) +
                        std::string(extra) + "}}");
}

// Without a stage the task goes to the inbox. Without `before` it goes to the end of its target;
// otherwise it is placed in front of the task with that id, which must stand in the same target.
std::string move(const std::string& id, std::int64_t revision, const std::optional<std::string>& stage,
                 const std::optional<std::string>& before = std::nullopt) {
  return change_request(R"({"action":"move","id":")" + id + R"(","revision":)" + std::to_string(revision) +
                        R"(,"stage":)" + text_or_null(stage) + R"(,"before":)" + text_or_null(before) + "}");
}

// `field` is not checked here, so a test can also send a field the host refuses.
std::string flag(const std::string& id, std::int64_t revision, std::string_view field, bool value) {
  return change_request(R"({"action":"flag","id":")" + id + R"(","revision":)" + std::to_string(revision) +
                        R"(,"field":")" + std::string(field) + R"(","value":)" + (value ? "true" : "false") + "}");
}

// A stage carries no position of its own: its place in the list sent by stages() decides the
// order.
std::string stage_json(const std::string& id, std::string_view title, bool completed) {
  return R"({"id":")" + id + R"(","title":)" + json_string(title) + R"(,"completed":)" +
         (completed ? "true" : "false") + "}";
}

// `list` is the whole set of stages in board order, and `revision` is the board's, not a task's. A
// stage left out of the list must be named in `removed`; its tasks then go to `destination`, or to
// the inbox when that is null.
std::string stages(const std::vector<std::string>& list, std::int64_t revision,
                   const std::optional<std::string>& removed = std::nullopt,
                   const std::optional<std::string>& destination = std::nullopt) {
  std::string joined;
  for (const std::string& stage : list) joined += (joined.empty() ? "" : ",") + stage;
  return change_request(R"({"action":"stages","stages":[)" + joined + R"(],"revision":)" + std::to_string(revision) +
                        R"(,"removed":)" + text_or_null(removed) + R"(,"destination":)" + text_or_null(destination) +
                        "}");
}

// Answers with the board's state, including its stages, without writing a task.
constexpr std::string_view kDraftNull = R"({"action":"draft","draft":null})";

// Every stored planner row, for showing that a refused change left nothing.
constexpr std::string_view kFingerprint =
    "SELECT (SELECT group_concat(revision||'/'||coalesce(draft,'-')) FROM planner_meta)"
    "||'|'||(SELECT coalesce(group_concat(id||position||payload),'') FROM planner_stages)"
    "||'|'||(SELECT coalesce(group_concat(id||title||coalesce(stage_id,'-')||position||archived||deleted||"
    "updated_at||revision||excerpt||coalesce(start_date,'-')||coalesce(deadline,'-')),'') FROM planner_tasks)"
    "||'|'||(SELECT coalesce(group_concat(task_id||document_json),'') FROM planner_task_documents)"
    "||'|'||(SELECT coalesce(group_concat(rowid||title||text),'') FROM planner_task_fts)"
    "||'|'||(SELECT coalesce(group_concat(task_id||assignee_id),'') FROM planner_task_assignees)"
    "||'|'||(SELECT count(*)||'/'||coalesce(max(id),0) FROM planner_task_events)"
    "||'|'||(SELECT coalesce(group_concat(task_id||deleted_at),'') FROM planner_trash)";

// Remembers the revisions that successful answers report, so a test can send its next request
// without keeping count itself. Requests that should succeed go through ok(). A refusal is sent
// with call() instead, which leaves the remembered revisions as they were, and they still match
// the database because a refusal changes nothing.
class ChangeHost : public testing::PlannerHost {
 protected:
  // The answer of a change that must succeed; the revisions of the tasks it
  // wrote are noted for the next requests.
  json::Value ok(const std::string& request) {
    const std::string reply = call(request);
    Result<json::Value> value = json::parse(reply);
    // The check is repeated below because EXPECT does not stop the function, and ASSERT cannot be
    // used in one that returns a value.
    EXPECT_TRUE(value.ok() && value->find("changed") != nullptr) << request << "\n" << reply;
    if (!value.ok() || value->find("changed") == nullptr) return json::Value();
    // The list also holds neighbours that were renumbered and tasks touched through their stage,
    // not just the task the request named. Skipping them here would make a later request for such
    // a task carry an outdated revision.
    for (const json::Value& task : value->find("changed")->as_array()) {
      revision_[task.find("id")->as_string()] = static_cast<std::int64_t>(task.find("revision")->as_unsigned());
    }
    board_ = static_cast<std::int64_t>(value->find("revision")->as_unsigned());
    return std::move(value).value();
  }
  // An id that no answer has mentioned yields 0, which is also the revision to send for a new
  // task.
  std::int64_t revision(const std::string& id) { return revision_[id]; }

  // The stored stage ids, in board order.
  std::vector<std::string> stage_ids() {
    std::vector<std::string> ids;
    // An answer to a change lists the stages, so a draft change that touches no task serves as the
    // way to read them.
    const json::Value answer = ok(change_request(std::string(kDraftNull)));
    for (const json::Value& stage : answer.find("stages")->as_array()) ids.push_back(stage.find("id")->as_string());
    return ids;
  }

  // "name@position r<revision>" of each task an answer wrote, in its order.
  std::vector<std::string> changed(const json::Value& answer) {
    // An answer without `changed` gives an empty list. A task titled B at position 3 with revision
    // 4 reads `B@3 r4`.
    std::vector<std::string> list;
    if (const json::Value* tasks = answer.find("changed")) {
      for (const json::Value& task : tasks->as_array()) {
        list.push_back(task.find("title")->as_string() + "@" + std::to_string(task.find("position")->as_unsigned()) +
                       " r" + std::to_string(task.find("revision")->as_unsigned()));
      }
    }
    return list;
  }

  // By task id. Both members belong to the fixture object, which googletest makes anew for each
  // test, while the stored board lasts for the suite: at the start of a test they are empty and 0,
  // whatever the board holds.
  std::map<std::string, std::int64_t> revision_;
  std::int64_t board_ = 0;
};

// ---------------------------------------------------------------------------

class PlannerChangePositions : public ChangeHost {};

// Starts on an empty board: the first comparison takes the board revision as 0. The steps after
// that depend on each other, since each begins with the places the one before left.
TEST_F(PlannerChangePositions, NewTasksJoinTheInboxInOrderAndMovesRenumberOnlyWhatMust) {
  std::map<std::string, std::string> id;
  int n = 0;
  for (const char* title : {"A", "B", "C", "D"}) {
    id[title] = id_of(++n);
    const std::int64_t board = board_;
    // The first round expects `A@0 r1`, the last `D@3 r1`. A one-element list also shows that the
    // tasks already in the inbox were not written again.
    EXPECT_EQ(changed(ok(save(id[title], title, 0))),
              std::vector<std::string>{title + ("@" + std::to_string(n - 1)) + " r1"});
    EXPECT_EQ(board_, board + 1);
  }
  const std::string stage = stage_ids().at(0);

  // `task` and `before` are titles that the loop turns into ids. `changed` is in the order of the
  // answer, with the moved task first. `inbox` and `in_stage` are stored titles with their
  // positions, so `A0 C2` means that position 1 is free.
  struct Step {
    const char* name;
    std::string task;
    std::optional<std::string> stage, before;
    std::vector<std::string> changed;
    std::string inbox, in_stage;
  };
  // Taking B out leaves a gap at 1, and putting it back in front of C fills that gap, so no
  // neighbour is written. Sending B to the end closes the gap: C goes from 2 to 1, D from 3 to 2,
  // and A at 0 is left alone. D in front of A pushes A to 1 and C to 2, while B already stands at
  // 3. A move to the same place still writes the task and raises its revision.
  const Step steps[] = {
      {"the second into a stage", "B", stage, std::nullopt, {"B@0 r2"}, "A0 C2 D3", "B0"},
      {"and back in front of the third", "B", std::nullopt, "C", {"B@1 r3"}, "A0 B1 C2 D3", ""},
      {"to the end of the inbox, closing its gap",
       "B",
       std::nullopt,
       std::nullopt,
       {"B@3 r4", "C@1 r2", "D@2 r2"},
       "A0 C1 D2 B3",
       ""},
      {"to the front", "D", std::nullopt, "A", {"D@0 r3", "A@1 r2", "C@2 r3"}, "D0 A1 C2 B3", ""},
      {"to where it stands", "D", std::nullopt, "A", {"D@0 r4"}, "D0 A1 C2 B3", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::int64_t board = board_;
    // The title is looked up only when there is one; reading an empty optional would be undefined.
    const std::optional<std::string> before = step.before ? std::optional(id[*step.before]) : std::nullopt;
    EXPECT_EQ(changed(ok(move(id[step.task], revision(id[step.task]), step.stage, before))), step.changed);
    EXPECT_EQ(board_, board + 1);
    // Reads the rows themselves, so a neighbour that was renumbered but not reported would show up
    // here. The inner SELECT sorts before the titles are joined, and coalesce turns an empty inbox
    // into an empty text.
    EXPECT_EQ(stored_text("SELECT coalesce(group_concat(title||position,' '),'') FROM (SELECT title,position "
                          "FROM planner_tasks WHERE stage_id IS NULL ORDER BY position,id)"),
              step.inbox);
    EXPECT_EQ(stored_text("SELECT coalesce(group_concat(title||position,' '),'') FROM (SELECT title,position "
                          "FROM planner_tasks WHERE stage_id='" +
                          stage + "' ORDER BY position,id)"),
              step.in_stage);
  }

  // Archived and deleted tasks keep their places and do not count for a new one.
  ok(flag(id["B"], revision(id["B"]), "deleted", true));
  // D, A and C are the three tasks that count, so the new one gets 3, although the deleted B still
  // holds that number.
  EXPECT_EQ(changed(ok(save(id_of(5), "E", 0))), std::vector<std::string>{"E@3 r1"});
  // A leaves position 1 for the end: C moves from 2 to 1, E from 3 to 2, and A takes 3. D at 0 and
  // the deleted B are not written.
  EXPECT_EQ(changed(ok(move(id["A"], revision(id["A"]), std::nullopt))),
            (std::vector<std::string>{"A@3 r3", "C@1 r4", "E@2 r2"}));
}

// ---------------------------------------------------------------------------

class PlannerChangeHistory : public ChangeHost {};

// Every step compares the events added since the step before, so the steps have to run in this
// order and on tasks that they alone change.
TEST_F(PlannerChangeHistory, EachChangeRecordsItsEventsUnderOneOperation) {
  const std::string person = id_of(900);
  // The person is written straight into the table, so this adds no event and no operation to the
  // counts below.
  stored_exec("INSERT INTO planner_assignees VALUES('" + person + "','Анна','анна',0,1,'t','t')");
  const std::vector<std::string> stage = stage_ids();  // the last one is completed
  const std::string n1 = id_of(1), n2 = id_of(2), n3 = id_of(3);
  // The picture is stored before a document refers to it, because the document holds nothing but
  // the attachment's id.
  const std::string png = crypto::base64_encode(journal::testing::small_png());
  const std::string picture_reply = call(R"({"type":"addPastedImage","data":")" + png + "\"}");
  const std::string picture = json::parse(picture_reply)->find("id")->as_string();
  // The width is spliced in as written, so that 50 and 50.0 reach the host as different JSON for
  // an equal number.
  const auto image_doc = [&](std::string_view width) {
    return R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" + picture + R"(","widthPercent":)" +
           std::string(width) + "}}]}";
  };
  // One is the member a save sends, the other the form in which the same person appears in an
  // event's payload.
  const std::string assigned = R"(,"assigneeId":")" + person + "\"";
  const std::string anna = R"({"id":")" + person + R"(","name":"Анна"})";

  struct Step {
    const char* name;
    std::function<std::string()> request;  // built when it runs, with the revisions then
    std::vector<std::string> events;       // "task kind reason payload"
  };
  // An assignment is recorded before the creation it came with, and a completion before its move.
  // A reorder within a stage and a flag that already has its value record nothing. Title and
  // deadline changed in one save make a single event that names both fields. A width of 50.0
  // instead of 50 counts as an edit of the document.
  const Step steps[] = {
      {"a new task with an assignee",
       [&] { return save(n1, "Первая", 0, assigned); },
       {"1 assigned task {\"current\":" + anna + ",\"previous\":null}", "1 created task {}"}},
      {"a new task without one", [&] { return save(n2, "Вторая", 0); }, {"2 created task {}"}},
      {"into a stage that is not completed", [&] { return move(n2, revision(n2), stage[0]); }, {"2 moved task {}"}},
      {"into the completed stage",
       [&] { return move(n2, revision(n2), stage[2]); },
       {"2 completed task {\"assignee\":null}", "2 moved task {}"}},
      {"the assignee's task after it",
       [&] { return move(n1, revision(n1), stage[2]); },
       {"1 completed task {\"assignee\":" + anna + "}", "1 moved task {}"}},
      {"a reorder within the stage", [&] { return move(n1, revision(n1), stage[2], n2); }, {}},
      {"title and deadline together",
       [&] { return save(n1, "Первая!", revision(n1), assigned + R"(,"deadline":"2025-01-01")"); },
       {"1 edited task {\"fields\":[\"title\",\"deadline\"]}"}},
      {"the assignee taken off",
       [&] { return save(n1, "Первая!", revision(n1), R"(,"deadline":"2025-01-01")"); },
       {"1 unassigned task {\"current\":null,\"previous\":" + anna + "}"}},
      {"a task with a picture", [&] { return save(n3, "Третья", 0, "", image_doc("50")); }, {"3 created task {}"}},
      {"its width written as a float",
       [&] { return save(n3, "Третья", revision(n3), "", image_doc("50.0")); },
       {"3 edited task {\"fields\":[\"document\"]}"}},
      {"archived", [&] { return flag(n2, revision(n2), "archived", true); }, {"2 archived task {}"}},
      {"archived again", [&] { return flag(n2, revision(n2), "archived", true); }, {}},
      {"deleted", [&] { return flag(n2, revision(n2), "deleted", true); }, {"2 deleted task {}"}},
      {"restored", [&] { return flag(n2, revision(n2), "deleted", false); }, {"2 restored task {}"}},
      {"the completed stage reopened in the stage settings",
       [&] {
         // The same three stages with the last one no longer completed. Both tasks stand in it, so
         // one request gives two events. The first task's assignee was taken off earlier, hence
         // the null in its payload.
         return stages({stage_json(stage[0], "К выполнению", false), stage_json(stage[1], "В работе", false),
                        stage_json(stage[2], "Готово", false)},
                       board_);
       },
       {"1 reopened stageSettings {\"assignee\":null}", "2 reopened stageSettings {\"assignee\":null}"}},
      {"a stage removed with its tasks sent to the inbox",
       [&] {
         // The last stage is left out and named as removed, with no destination, so its two tasks
         // land in the inbox.
         return stages({stage_json(stage[0], "К выполнению", false), stage_json(stage[1], "В работе", false)}, board_,
                       stage[2]);
       },
       {"1 moved stageSettings {}", "2 moved stageSettings {}"}},
  };
  std::string last = "0";  // the id of the last event before the step
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ok(step.request());
    // Character 36 is the last one of the id, so the tasks show up as 1, 2 and 3. The text lists
    // the new events in the order of their ids, one on a line, followed by the number of distinct
    // operations and the highest event id of the whole table. That last value does not go back to
    // 0 when the step recorded nothing.
    const std::string events = *stored_text(
        "SELECT coalesce(group_concat(substr(task_id,36)||' '||kind||' '||reason||' '||payload,"
        "char(10)),'')||'|'||count(DISTINCT operation_id)||'|'||(SELECT coalesce(max(id),0) FROM "
        "planner_task_events) FROM (SELECT * FROM planner_task_events WHERE id>" +
        last + " ORDER BY id)");
    std::string expected;
    for (const std::string& event : step.events) expected += (expected.empty() ? "" : "\n") + event;
    // Splits at the last bar: what follows is the start for the next step, what precedes it is
    // compared.
    last = events.substr(events.rfind('|') + 1);
    // A step with two events still has to show one operation, which proves that they share its id;
    // a step without events shows none.
    EXPECT_EQ(events.substr(0, events.rfind('|')), expected + (step.events.empty() ? "|0" : "|1"));
  }
  // Of the sixteen steps, two record nothing. Fourteen distinct ids for the rest mean that no
  // operation id was used by two steps.
  EXPECT_EQ(stored_text("SELECT CAST(count(DISTINCT operation_id) AS TEXT) FROM planner_task_events"), "14");
}

// ---------------------------------------------------------------------------

class PlannerChangeRefusals : public ChangeHost {};

// Builds one task for each state that matters, then sends requests that must fail and compares the
// stored rows after each. The cases do not build on one another, because none of them may leave a
// trace.
TEST_F(PlannerChangeRefusals, EveryRefusalAnswersItsTextAndChangesNothing) {
  const std::string anna = id_of(900), boris = id_of(901);
  // Both people start out active. Boris is archived further down, after a task has been given to
  // him, because giving a task to an archived person is itself one of the refusals.
  stored_exec("INSERT INTO planner_assignees VALUES('" + anna + "','Анна','анна',0,1,'t','t'),('" + boris +
              "','Борис','борис',0,1,'t','t')");
  const std::vector<std::string> stage = stage_ids();  // the last one is completed
  const std::string inbox = id_of(1), archived = id_of(2), deleted = id_of(3), staged = id_of(4);
  ok(save(inbox, "Входящая", 0, R"(,"assigneeId":")" + boris + "\""));
  // Archiving is allowed for a task in a completed stage alone, so this one is moved into the last
  // stage before the flag is set.
  ok(save(archived, "Архивная", 0));
  ok(move(archived, revision(archived), stage[2]));
  ok(flag(archived, revision(archived), "archived", true));
  ok(save(deleted, "Удалённая", 0));
  ok(flag(deleted, revision(deleted), "deleted", true));
  // Stays in a stage that is not completed, which the archiving and moving cases rely on.
  ok(save(staged, "В работе", 0));
  ok(move(staged, revision(staged), stage[1]));
  stored_exec("UPDATE planner_assignees SET archived=1 WHERE id='" + boris + "'");
  // With a draft stored, the fingerprint has a value in that column, so a refused request that
  // cleared or replaced the draft would be noticed.
  ok(change_request(R"({"action":"draft","draft":{"id":")" + id_of(70) + R"(","title":"черновик","document":)" +
                    paragraph_doc("") + R"(,"revision":0}})"));

  // Well-formed ids that are not stored as a task, a person or a stage, so the refusal comes from
  // the lookup and not from the form of the id.
  const std::string fresh = id_of(50), nobody = id_of(999), nowhere = id_of(777);
  // A valid document whose single text node carries a link mark as diary entries have them.
  const std::string linked =
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[)"
      R"({"type":"taskLink","attrs":{"fragmentId":"66666666-6666-4666-8666-666666666666"}}]}]}]})";
  // Makes one string member with its leading comma, in the form save() expects for `extra`;
  // several can be joined.
  const auto with = [](const std::string& key, const std::string& value) {
    return ",\"" + key + "\":\"" + value + "\"";
  };
  // 101 characters, but 202 bytes in UTF-8. Cutting off two bytes therefore removes exactly one
  // character and leaves 100, which the case with the trailing blank builds on.
  std::string long_title;
  for (int i = 0; i < 101; ++i) long_title += "я";
  // A list the board would accept, with the three stored ids in their order. The cases below
  // change one part of it.
  const std::vector<std::string> current = {stage_json(stage[0], "К выполнению", false),
                                            stage_json(stage[1], "В работе", false),
                                            stage_json(stage[2], "Готово", true)};
  // Works on a copy, so `current` stays intact for the other cases.
  const auto replaced = [&](std::size_t index, const std::string& by) {
    std::vector<std::string> list = current;
    list[index] = by;
    return list;
  };

  // The request is a function that runs inside the loop, where it reads revision() and board_ at
  // that moment.
  struct Case {
    const char* name;
    std::function<std::string()> request;
    std::string text;
  };
  const std::string changed_text = "Задача изменилась. Откройте её заново.";
  const std::string restore_text = "Сначала восстановите задачу";
  const std::string archive_text = "Архивировать можно только завершённую задачу";
  const std::string archived_assignee_text = "Исполнитель в архиве. Выберите другого или восстановите его.";
  const std::string titles_text = "Проверьте названия стадий";
  const std::string one_stage_text = "Удаляйте стадии по одной";
  // A case should fail for the reason it names and no other. Where a stage's id is replaced, the
  // id that vanished is therefore also named as removed, as otherwise the missing stage could be
  // what is refused. The blank after 100 characters shows that a title is measured before
  // trimming: 100 + 1 is over the limit. The same unknown task gets different texts: a save with
  // revision 1 says it was not found, a move or a flag reports a storage error.
  const Case cases[] = {
      {"save: an older revision", [&] { return save(staged, "x", revision(staged) - 1); }, changed_text},
      {"save: a new task with revision 1", [&] { return save(fresh, "x", 1); }, "Задача не найдена"},
      {"save: a deleted task", [&] { return save(deleted, "x", revision(deleted)); }, restore_text},
      {"save: an archived task", [&] { return save(archived, "x", revision(archived)); }, restore_text},
      {"save: another archived assignee",
       [&] { return save(staged, "x", revision(staged), with("assigneeId", boris)); }, archived_assignee_text},
      {"save: a new task with an archived assignee", [&] { return save(fresh, "x", 0, with("assigneeId", boris)); },
       archived_assignee_text},
      {"save: an assignee that does not exist", [&] { return save(fresh, "x", 0, with("assigneeId", nobody)); },
       "Исполнитель больше не существует"},
      {"save: a blank title", [&] { return save(fresh, " \t\u3000", 0); }, "Введите название задачи (до 300 символов)"},
      {"save: the start after the deadline",
       [&] { return save(fresh, "x", 0, with("startDate", "2025-02-02") + with("deadline", "2025-02-01")); },
       "Начало работ не может быть позже Дедлайна"},
      {"save: a day that does not exist", [&] { return save(fresh, "x", 0, with("deadline", "2025-02-30")); },
       "Неверная дата задачи"},
      {"save: an id that is no UUID", [&] { return save("task-1", "x", 0); }, "Неверный идентификатор"},
      {"save: a diary link in the description", [&] { return save(fresh, "x", 0, "", linked); },
       "Связи разрешены только в дневнике"},
      {"draft: an id that is no UUID",
       [&] {
         return change_request(R"({"action":"draft","draft":{"id":"x","title":"","document":)" + paragraph_doc("") +
                               R"(,"revision":0}})");
       },
       "Неверный идентификатор"},
      {"draft: a diary link in the description",
       [&] {
         // The id is well-formed here, unlike in the case before, which leaves the mark in the
         // document as the reason.
         return change_request(R"({"action":"draft","draft":{"id":")" + fresh + R"(","title":"","document":)" + linked +
                               R"(,"revision":0}})");
       },
       "Связи разрешены только в дневнике"},
      {"move: a stage that is not stored", [&] { return move(staged, revision(staged), nowhere); },
       "Стадия больше не существует"},
      {"move: an older revision", [&] { return move(staged, revision(staged) - 1, stage[0]); }, changed_text},
      {"move: a task that does not exist", [&] { return move(fresh, 1, stage[0]); }, "Ошибка хранилища задач"},
      {"move: a deleted task", [&] { return move(deleted, revision(deleted), stage[0]); }, restore_text},
      {"move: an archived task", [&] { return move(archived, revision(archived), stage[0]); }, restore_text},
      {"move: in front of itself", [&] { return move(staged, revision(staged), stage[1], staged); },
       "Позиция изменилась"},
      {"move: in front of a task of another stage", [&] { return move(staged, revision(staged), stage[0], inbox); },
       "Позиция изменилась"},
      {"move: in front of an archived task", [&] { return move(staged, revision(staged), stage[2], archived); },
       "Позиция изменилась"},
      {"flag: an older revision", [&] { return flag(inbox, revision(inbox) - 1, "deleted", true); }, changed_text},
      {"flag: a task that does not exist", [&] { return flag(fresh, 1, "deleted", true); }, "Ошибка хранилища задач"},
      {"flag: archiving a task of the inbox", [&] { return flag(inbox, revision(inbox), "archived", true); },
       archive_text},
      {"flag: archiving in a stage that is not completed",
       [&] { return flag(staged, revision(staged), "archived", true); }, archive_text},
      {"flag: unarchiving a deleted task", [&] { return flag(deleted, revision(deleted), "archived", false); },
       archive_text},
      {"flag: another field", [&] { return flag(inbox, revision(inbox), "pinned", true); }, "Неверная операция"},
      {"stages: an older board revision", [&] { return stages(current, board_ - 1); },
       "Стадии изменились. Откройте настройки заново."},
      {"stages: an id that is no UUID",
       [&] { return stages(replaced(0, stage_json("stage-1", "К выполнению", false)), board_, stage[0]); },
       "Неверный идентификатор"},
      {"stages: a blank title", [&] { return stages(replaced(0, stage_json(stage[0], " \n", false)), board_); },
       titles_text},
      {"stages: 101 characters", [&] { return stages(replaced(0, stage_json(stage[0], long_title, false)), board_); },
       titles_text},
      {"stages: 100 characters and a blank, counted as sent",
       [&] { return stages(replaced(0, stage_json(stage[0], long_title.substr(2) + " ", false)), board_); },
       titles_text},
      {"stages: a repeated id",
       [&] { return stages(replaced(2, stage_json(stage[0], "Готово", true)), board_, stage[2]); }, titles_text},
      {"stages: two dropped at once", [&] { return stages({current[0]}, board_, stage[1]); }, one_stage_text},
      {"stages: one dropped and none named",
       [&] {
         // The third stage is missing and `removed` is null, so the request does not say that it
         // was meant to go.
         return stages({current[0], current[1]}, board_);
       },
       one_stage_text},
      {"stages: one dropped and another named",
       [&] {
         // Here `removed` names the first stage, which is still in the list, while the third is
         // the one missing.
         return stages({current[0], current[1]}, board_, stage[0]);
       },
       one_stage_text},
      {"stages: a kept stage named as removed", [&] { return stages(current, board_, stage[1]); }, one_stage_text},
      {"stages: a destination that is not in the list",
       [&] {
         // Dropping the stage is properly declared, so the unknown destination is what fails.
         return stages({current[0], current[1]}, board_, stage[2], nowhere);
       },
       "Стадия больше не существует"},
      {"stages: the removed stage as the destination",
       [&] {
         // The destination exists in the database at this point but not in the new list, and the
         // list is what counts.
         return stages({current[0], current[1]}, board_, stage[2], stage[2]);
       },
       "Стадия больше не существует"},
  };
  // Taken once, before the loop, and used for all cases: a change that slipped through would fail
  // its own case and the ones after it.
  const std::optional<std::string> stored = stored_text(kFingerprint);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent with call() because ok() expects a success and would report the refusal as a failure.
    EXPECT_EQ(call(c.request()), "error: " + c.text);
    EXPECT_EQ(stored_text(kFingerprint), stored);
  }

  // A save that keeps the description rewrites the title of the full-text
  // row; without one, the whole save is refused.
  stored_exec(
      "DELETE FROM planner_task_fts WHERE rowid=(SELECT search_id FROM planner_task_documents "
      "WHERE task_id='" +
      inbox + "')");
  // Taken again, because removing the full-text row has changed the fingerprint.
  const std::optional<std::string> damaged = stored_text(kFingerprint);
  // The description is the default one that the task was first saved with, so the title is what
  // changes. Boris is archived but already has this task, and keeping him is allowed, which rules
  // the assignee out as the reason for the refusal.
  EXPECT_EQ(call(save(inbox, "Новое название", revision(inbox), with("assigneeId", boris))),
            "error: Повреждён индекс задачи");
  EXPECT_EQ(stored_text(kFingerprint), damaged);
}

// ---------------------------------------------------------------------------

class PlannerChangeRules : public ChangeHost {
 protected:
  // One stored value of task `id` through the task, full-text and document tables.
  static std::string stored_task(const std::string& id, std::string_view columns) {
    // `columns` may refer to t, d and f. These are inner joins, so a task that lacks its document
    // or its full-text row gives no row at all, and the result is the text NULL.
    return stored_text("SELECT " + std::string(columns) +
                       " FROM planner_tasks t JOIN planner_task_documents d "
                       "ON d.task_id=t.id JOIN planner_task_fts f ON f.rowid=d.search_id WHERE t.id='" +
                       id + "'")
        .value_or("NULL");
  }
  static std::string events() {
    // Counts the events of the whole suite's board, so callers compare two readings instead of
    // relying on the number itself.
    return stored_text("SELECT CAST(count(*) AS TEXT) FROM planner_task_events").value_or("");
  }
};

// A draft and a task share one id: the draft is dropped when a task with that id is saved. The
// test has to stay the first of its suite, because it compares the board revision with 0.
TEST_F(PlannerChangeRules, TheDraftIsKeptBesideTheBoardUntilItsTaskIsSaved) {
  const std::string kept = id_of(10), other = id_of(11);
  // No answer has been read yet, so this is 0, and the comparison below holds only on a board that
  // has not changed so far.
  const std::int64_t board = board_;
  json::Value answer =
      ok(change_request(R"({"action":"draft","draft":{"id":")" + kept + R"(","title":"Черновик","document":)" +
                        paragraph_doc("") + R"(,"revision":0}})"));
  // Storing a draft writes no task and leaves the board revision where it was.
  EXPECT_EQ(json::write(*answer.find("changed")), "[]");
  EXPECT_EQ(board_, board);
  EXPECT_EQ(json::write(*answer.find("draftId")), json_string(kept));
  EXPECT_EQ(json::write(*answer.find("draftTitle")), "\"Черновик\"");

  // Saving a task with another id leaves the draft in place.
  answer = ok(save(other, "Другая", 0));
  EXPECT_EQ(json::write(*answer.find("draftId")), json_string(kept));
  // Now the saved id is the draft's own, so the draft goes, both in the answer and in the column
  // read below.
  answer = ok(save(kept, "Сохранённая", 0));
  EXPECT_EQ(json::write(*answer.find("draftId")), "null");
  EXPECT_EQ(json::write(*answer.find("draftTitle")), "null");
  EXPECT_EQ(stored_text("SELECT draft FROM planner_meta"), std::nullopt);
}

// Follows one task through three saves and tells by the stored columns, the revision and the
// number of events what each of them wrote.
TEST_F(PlannerChangeRules, ASaveRewritesOnlyWhatChanged) {
  const std::string task = id_of(20);
  const std::string stage = stage_ids().at(1);
  ok(save(task, "Задача", 0, "", paragraph_doc("первый текст")));
  ok(move(task, revision(task), stage));
  ok(flag(task, revision(task), "deleted", false));  // a flag set to what it is still counts
  // One each for the save, the move and the flag.
  EXPECT_EQ(revision(task), 3);

  struct Step {
    const char* name;
    std::string title, document;
    std::string stored;  // title, full-text title and text (trimmed), excerpt
    bool event;
  };
  // The first step sends blanks around the title and expects them gone in both tables. The second
  // repeats what is stored: the revision rises, but no event is recorded. In the third the leading
  // blanks of the description do not show up in the excerpt.
  const Step steps[] = {
      {"a new title, trimmed, the same description", "  Новое  ", paragraph_doc("первый текст"),
       "Новое|Новое|первый текст|первый текст", true},
      {"nothing new: the row alone, a new revision", "Новое", paragraph_doc("первый текст"),
       "Новое|Новое|первый текст|первый текст", false},
      {"a new description", "Новое", paragraph_doc("  второй текст"), "Новое|Новое|второй текст|второй текст", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::string before = events();
    // Both values are copied before the request, because ok() overwrites the remembered ones.
    const std::int64_t board = board_, expected = revision(task) + 1;
    const json::Value answer = ok(save(task, step.title, revision(task), "", step.document));
    EXPECT_EQ(board_, board + 1);
    EXPECT_EQ(revision(task), expected);
    const json::Value& saved = answer.find("changed")->as_array().at(0);
    // The answer describes the task without its document; a reader gets the excerpt instead.
    EXPECT_EQ(saved.find("document"), nullptr);
    EXPECT_EQ(saved.find("stageId")->as_string(), stage);  // its place stays
    // The excerpt is the last of the four parts, so it is what follows the last bar.
    EXPECT_EQ(saved.find("excerpt")->as_string(), step.stored.substr(step.stored.rfind('|') + 1));
    EXPECT_EQ(stored_task(task, "t.title||'|'||f.title||'|'||trim(f.text)||'|'||t.excerpt"), step.stored);
    // The difference is taken because the tests before this one in the suite have left events of
    // their own.
    EXPECT_EQ(std::stoi(events()) - std::stoi(before), step.event ? 1 : 0);
  }
}

// An archived person cannot be given to a task, but one who already has it may stay. The save
// therefore sends the same id again and must succeed.
TEST_F(PlannerChangeRules, ATaskKeepsItsArchivedAssignee) {
  const std::string task = id_of(30), person = id_of(901);
  stored_exec("INSERT INTO planner_assignees VALUES('" + person + "','Борис','борис',0,1,'t','t')");
  const std::string assigned = R"(,"assigneeId":")" + person + "\"";
  ok(save(task, "Задача", 0, assigned));
  // Archived directly in the table and after the first save, since that save needs the person to
  // be active.
  stored_exec("UPDATE planner_assignees SET archived=1 WHERE id='" + person + "'");
  const json::Value answer = ok(save(task, "Задача!", revision(task), assigned));
  EXPECT_EQ(answer.find("changed")->as_array().at(0).find("assigneeId")->as_string(), person);
}

// Its own board, so that its stages hold only its tasks.
class PlannerStageChanges : public ChangeHost {};

TEST_F(PlannerStageChanges, TouchTheTasksWhoseStageOrCompletionChanged) {
  const std::vector<std::string> stage = stage_ids();  // the last one is completed
  const std::string active = id_of(41), archived = id_of(42), deleted = id_of(43), elsewhere = id_of(44);
  // Three tasks go into the completed stage, at positions 0, 1 and 2, and one into the second
  // stage at 0. Saving and moving leaves all four at revision 2; the flags below bring the
  // archived and the deleted one to 3.
  for (const auto& [id, title] :
       {std::pair{active, "Активная"}, {archived, "Архивная"}, {deleted, "Удалённая"}, {elsewhere, "В работе"}}) {
    ok(save(id, title, 0));
    ok(move(id, revision(id), id == elsewhere ? stage[1] : stage[2]));
  }
  ok(flag(archived, revision(archived), "archived", true));
  ok(flag(deleted, revision(deleted), "deleted", true));

  using list = std::vector<std::string>;
  const std::string first = stage_json(stage[0], "К выполнению", false);
  const std::string second = stage_json(stage[1], "В работе", false);
  // `changed` lists the tasks the answer must report as written, and `titles` the stage titles
  // joined with bars.
  struct Step {
    const char* name;
    std::vector<std::string> stages;
    std::optional<std::string> removed, destination;
    std::vector<std::string> changed;
    std::string titles;  // as stored, in order
  };
  // The same list and a new title touch no task. Ending the completion writes the stage's three
  // tasks, archived and deleted ones included: 2 becomes 3 for the active one, 3 becomes 4 for the
  // others. Removing the stage writes them once more, now in the inbox and still at 0, 1 and 2.
  // The last step sends the remaining task from the second stage to the first. A title with blanks
  // around it is stored as sent, unlike the title of a task.
  const Step steps[] = {
      {"the same list",
       list({first, second, stage_json(stage[2], "Готово", true)}),
       std::nullopt,
       std::nullopt,
       {},
       "К выполнению|В работе|Готово"},
      {"titles kept as sent",
       list({stage_json(stage[0], " Этап ", false), second, stage_json(stage[2], "Готово", true)}),
       std::nullopt,
       std::nullopt,
       {},
       " Этап |В работе|Готово"},
      {"a stage no longer completed: its tasks in every list",
       list({first, second, stage_json(stage[2], "Готово", false)}),
       std::nullopt,
       std::nullopt,
       {"Активная@0 r3", "Архивная@1 r4", "Удалённая@2 r4"},
       "К выполнению|В работе|Готово"},
      {"a stage removed into the inbox, the places kept",
       list({first, second}),
       stage[2],
       std::nullopt,
       {"Активная@0 r4", "Архивная@1 r5", "Удалённая@2 r5"},
       "К выполнению|В работе"},
      {"a stage removed into another", list({first}), stage[1], stage[0], {"В работе@0 r3"}, "К выполнению"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::int64_t board = board_;
    const json::Value answer = ok(stages(step.stages, board_, step.removed, step.destination));
    // The board revision rises by one even when the list sent is the one already stored.
    EXPECT_EQ(board_, board + 1);
    EXPECT_EQ(changed(answer), step.changed);
    // After a removal the tasks must show the destination, with null for the inbox. In the other
    // steps that write tasks they are still in the last stage.
    for (const json::Value& task : answer.find("changed")->as_array()) {
      EXPECT_EQ(json::write(*task.find("stageId")),
                step.removed ? text_or_null(step.destination) : json_string(stage[2]));
    }
    EXPECT_EQ(stored_text("SELECT group_concat(json_extract(payload,'$.title'),'|') FROM "
                          "(SELECT payload FROM planner_stages ORDER BY position)"),
              step.titles);
  }
}

}  // namespace
}  // namespace odl::planner
