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
#include "journal/test_support.h"
#include "json/json.h"
#include "planner/host_test_support.h"

namespace odl::planner {
namespace {

using journal::testing::paragraph_doc;
// A JSON string literal (named apart from std::quoted, which lookup would also find).
constexpr auto* json_string = &journal::testing::quoted;

// Fixed ids, so that a list ordered by id has a known order.
std::string id_of(int n) {
  // Pads the number to the twelve digits of the last group: 5 becomes 000000000005 and 900 becomes
  // 000000000900. An int prints as at most eleven characters, so the subtraction cannot wrap.
  std::string digits = std::to_string(n);
  return "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
}

// An absent value is written as the bare word null, not as an empty string, because null has a
// meaning in these requests: the inbox for a stage, the end of the list for a move.
std::string text_or_null(const std::optional<std::string>& text) { return text ? json_string(*text) : "null"; }

std::string change_request(const std::string& change) {
  return R"({"type":"plannerChange","change":)" + change + "}";
}

// A save; `extra` adds members to the draft (",\"deadline\":…").
std::string save(const std::string& id, std::string_view title, std::int64_t revision, std::string_view extra = "",
                 const std::string& document = paragraph_doc("описание")) {
  // Revision 0 announces a new task; a later save must carry the task's current revision. The
  // extra text is pasted in unchanged, so it has to begin with its own comma.
  return change_request(R"({"action":"save","draft":{"id":")" + id + R"(","title":)" + json_string(title) +
                        R"(,"document":)" + document + R"(,"revision":)" + std::to_string(revision) +
                        std::string(extra) + "}}");
}

std::string move(const std::string& id, std::int64_t revision, const std::optional<std::string>& stage,
                 const std::optional<std::string>& before = std::nullopt) {
  // With a stage of null the task goes to the inbox, and with a before of null it goes to the end
  // of the list.
  return change_request(R"({"action":"move","id":")" + id + R"(","revision":)" + std::to_string(revision) +
                        R"(,"stage":)" + text_or_null(stage) + R"(,"before":)" + text_or_null(before) + "}");
}

std::string flag(const std::string& id, std::int64_t revision, std::string_view field, bool value) {
  return change_request(R"({"action":"flag","id":")" + id + R"(","revision":)" + std::to_string(revision) +
                        R"(,"field":")" + std::string(field) + R"(","value":)" + (value ? "true" : "false") + "}");
}

std::string stage_json(const std::string& id, std::string_view title, bool completed) {
  return R"({"id":")" + id + R"(","title":)" + json_string(title) + R"(,"completed":)" + (completed ? "true" : "false") +
         "}";
}

// The revision here is the board's, not a task's. The list is the complete set of stages to keep,
// in order; a stage left out of it is named in removed, and its tasks go to the destination, with
// null meaning the inbox.
std::string stages(const std::vector<std::string>& list, std::int64_t revision,
                   const std::optional<std::string>& removed = std::nullopt,
                   const std::optional<std::string>& destination = std::nullopt) {
  std::string joined;
  for (const std::string& stage : list) joined += (joined.empty() ? "" : ",") + stage;
  return change_request(R"({"action":"stages","stages":[)" + joined + R"(],"revision":)" + std::to_string(revision) +
                        R"(,"removed":)" + text_or_null(removed) + R"(,"destination":)" +
                        text_or_null(destination) + "}");
}

// Clears the draft and touches no task, which makes it a convenient request for getting the stage
// list back.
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

// Remembers the latest task and board revisions seen in answers, so a test can chain changes
// without reading them back. The notes are refreshed only in ok(), so a change sent another way
// would leave them stale.
class ChangeHost : public testing::PlannerHost {
 protected:
  // The answer of a change that must succeed; the revisions of the tasks it
  // wrote are noted for the next requests.
  json::Value ok(const std::string& request) {
    const std::string reply = call(request);
    Result<json::Value> value = json::parse(reply);
    // A refusal has no "changed" member. The expectation reports it along with the request and the
    // reply, and the next line returns an empty value so that the loop never follows a null
    // pointer.
    EXPECT_TRUE(value.ok() && value->find("changed") != nullptr) << request << "\n" << reply;
    if (!value.ok() || value->find("changed") == nullptr) return json::Value();
    for (const json::Value& task : value->find("changed")->as_array()) {
      revision_[task.find("id")->as_string()] = static_cast<std::int64_t>(task.find("revision")->as_unsigned());
    }
    board_ = static_cast<std::int64_t>(value->find("revision")->as_unsigned());
    return std::move(value).value();
  }
  // An id not seen yet gives 0, the same number a new task is saved with.
  std::int64_t revision(const std::string& id) { return revision_[id]; }

  // The stored stage ids, in board order.
  std::vector<std::string> stage_ids() {
    std::vector<std::string> ids;
    // This is a real change and passes through ok(), so board_ is refreshed as well. Take any
    // "before" copy of board_ after calling this.
    const json::Value answer = ok(change_request(std::string(kDraftNull)));
    for (const json::Value& stage : answer.find("stages")->as_array()) ids.push_back(stage.find("id")->as_string());
    return ids;
  }

  // "name@position r<revision>" of each task an answer wrote, in its order.
  std::vector<std::string> changed(const json::Value& answer) {
    // The answer's order is kept because the tests compare it: the task that was moved comes
    // first, then those renumbered because of it.
    std::vector<std::string> list;
    if (const json::Value* tasks = answer.find("changed")) {
      for (const json::Value& task : tasks->as_array()) {
        list.push_back(task.find("title")->as_string() + "@" + std::to_string(task.find("position")->as_unsigned()) +
                       " r" + std::to_string(task.find("revision")->as_unsigned()));
      }
    }
    return list;
  }

  std::map<std::string, std::int64_t> revision_;
  std::int64_t board_ = 0;
};

// ---------------------------------------------------------------------------

class PlannerChangePositions : public ChangeHost {};

TEST_F(PlannerChangePositions, NewTasksJoinTheInboxInOrderAndMovesRenumberOnlyWhatMust) {
  std::map<std::string, std::string> id;
  int n = 0;
  // Each new task takes the next inbox place, 0 to 3, and writes no other task, so every answer
  // lists one task at revision 1.
  for (const char* title : {"A", "B", "C", "D"}) {
    id[title] = id_of(++n);
    const std::int64_t board = board_;
    EXPECT_EQ(changed(ok(save(id[title], title, 0))), std::vector<std::string>{title + ("@" + std::to_string(n - 1)) +
                                                                               " r1"});
    EXPECT_EQ(board_, board + 1);
  }
  // Fetched ahead of the steps, since the call itself is a change and would disturb the comparison
  // of board revisions inside the loop.
  const std::string stage = stage_ids().at(0);

  struct Step {
    const char* name;
    std::string task;
    std::optional<std::string> stage, before;
    std::vector<std::string> changed;
    std::string inbox, in_stage;
  };
  // The steps build on each other. B leaving for a stage leaves the gap at 1 open (A0 C2 D3), so
  // coming back in front of C fills it and writes B alone. Moving B to the end gives the order A C
  // D B, so C drops to 1, D to 2 and B takes 3. The last step moves nothing, yet D is still
  // written and goes from r3 to r4.
  const Step steps[] = {
      {"the second into a stage", "B", stage, std::nullopt, {"B@0 r2"}, "A0 C2 D3", "B0"},
      {"and back in front of the third", "B", std::nullopt, "C", {"B@1 r3"}, "A0 B1 C2 D3", ""},
      {"to the end of the inbox, closing its gap", "B", std::nullopt, std::nullopt, {"B@3 r4", "C@1 r2", "D@2 r2"},
       "A0 C1 D2 B3", ""},
      {"to the front", "D", std::nullopt, "A", {"D@0 r3", "A@1 r2", "C@2 r3"}, "D0 A1 C2 B3", ""},
      {"to where it stands", "D", std::nullopt, "A", {"D@0 r4"}, "D0 A1 C2 B3", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const std::int64_t board = board_;
    // Steps name tasks by title; this turns the title into the id the request needs and leaves an
    // absent one absent.
    const std::optional<std::string> before = step.before ? std::optional(id[*step.before]) : std::nullopt;
    EXPECT_EQ(changed(ok(move(id[step.task], revision(id[step.task]), step.stage, before))), step.changed);
    // One change raises the board revision by one, even when it renumbers several tasks.
    EXPECT_EQ(board_, board + 1);
    // The inner query sorts before group_concat joins the rows. The id breaks ties between equal
    // positions.
    EXPECT_EQ(stored_text("SELECT coalesce(group_concat(title||position,' '),'') FROM (SELECT title,position "
                          "FROM planner_tasks WHERE stage_id IS NULL ORDER BY position,id)"),
              step.inbox);
    EXPECT_EQ(stored_text("SELECT coalesce(group_concat(title||position,' '),'') FROM (SELECT title,position "
                          "FROM planner_tasks WHERE stage_id='" + stage + "' ORDER BY position,id)"),
              step.in_stage);
  }

  // Archived and deleted tasks keep their places and do not count for a new one.
  ok(flag(id["B"], revision(id["B"]), "deleted", true));
  // B sits in the trash at 3, but the last live task is C at 2, so E gets 3 as well.
  EXPECT_EQ(changed(ok(save(id_of(5), "E", 0))), std::vector<std::string>{"E@3 r1"});
  // The live order becomes D C E A. D stays at 0, C closes up from 2 to 1, E from 3 to 2, and A
  // takes 3. B is not renumbered, which is why it is missing from the answer.
  EXPECT_EQ(changed(ok(move(id["A"], revision(id["A"]), std::nullopt))), (std::vector<std::string>{
                                                                             "A@3 r3", "C@1 r4", "E@2 r2"}));
}

// ---------------------------------------------------------------------------

class PlannerChangeHistory : public ChangeHost {};

TEST_F(PlannerChangeHistory, EachChangeRecordsItsEventsUnderOneOperation) {
  const std::string person = id_of(900);
  // Written straight into the table before any request names this person, so the saves below can
  // refer to a known assignee.
  stored_exec("INSERT INTO planner_assignees VALUES('" + person + "','Анна','анна',0,1,'t','t')");
  const std::vector<std::string> stage = stage_ids();  // the last one is completed
  const std::string n1 = id_of(1), n2 = id_of(2), n3 = id_of(3);
  const std::string png = crypto::base64_encode(journal::testing::small_png());
  // The picture has to be stored first, because its id becomes part of the document that refers to
  // it.
  const std::string picture_reply = call(R"({"type":"addPastedImage","data":")" + png + "\"}");
  const std::string picture = json::parse(picture_reply)->find("id")->as_string();
  // The width is text pasted in unquoted, so "50" and "50.0" reach the host as differently written
  // numbers.
  const auto image_doc = [&](std::string_view width) {
    return R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" + picture +
           R"(","widthPercent":)" + std::string(width) + "}}]}";
  };
  const std::string assigned = R"(,"assigneeId":")" + person + "\"";
  const std::string anna = R"({"id":")" + person + R"(","name":"Анна"})";

  struct Step {
    const char* name;
    // A function and not a ready string: revisions and board_ change with the steps before it, and
    // a request built along with the table would carry the numbers from before the first step.
    std::function<std::string()> request;  // built when it runs, with the revisions then
    std::vector<std::string> events;       // "task kind reason payload"
  };
  // The steps share their tasks, so their order matters. Entering the completed stage adds a
  // completed event ahead of the moved one. A reorder inside a stage and a flag set to the value
  // it already has record nothing. By the time the stage is reopened the first task has lost its
  // assignee, hence the null there.
  const Step steps[] = {
      {"a new task with an assignee", [&] { return save(n1, "Первая", 0, assigned); },
       {"1 assigned task {\"current\":" + anna + ",\"previous\":null}", "1 created task {}"}},
      {"a new task without one", [&] { return save(n2, "Вторая", 0); }, {"2 created task {}"}},
      {"into a stage that is not completed", [&] { return move(n2, revision(n2), stage[0]); }, {"2 moved task {}"}},
      {"into the completed stage", [&] { return move(n2, revision(n2), stage[2]); },
       {"2 completed task {\"assignee\":null}", "2 moved task {}"}},
      {"the assignee's task after it", [&] { return move(n1, revision(n1), stage[2]); },
       {"1 completed task {\"assignee\":" + anna + "}", "1 moved task {}"}},
      {"a reorder within the stage", [&] { return move(n1, revision(n1), stage[2], n2); }, {}},
      {"title and deadline together", [&] { return save(n1, "Первая!", revision(n1), assigned + R"(,"deadline":"2025-01-01")"); },
       {"1 edited task {\"fields\":[\"title\",\"deadline\"]}"}},
      {"the assignee taken off", [&] { return save(n1, "Первая!", revision(n1), R"(,"deadline":"2025-01-01")"); },
       {"1 unassigned task {\"current\":null,\"previous\":" + anna + "}"}},
      {"a task with a picture", [&] { return save(n3, "Третья", 0, "", image_doc("50")); }, {"3 created task {}"}},
      {"its width written as a float", [&] { return save(n3, "Третья", revision(n3), "", image_doc("50.0")); },
       {"3 edited task {\"fields\":[\"document\"]}"}},
      {"archived", [&] { return flag(n2, revision(n2), "archived", true); }, {"2 archived task {}"}},
      {"archived again", [&] { return flag(n2, revision(n2), "archived", true); }, {}},
      {"deleted", [&] { return flag(n2, revision(n2), "deleted", true); }, {"2 deleted task {}"}},
      {"restored", [&] { return flag(n2, revision(n2), "deleted", false); }, {"2 restored task {}"}},
      {"the completed stage reopened in the stage settings", [&] {
         // Only the completed flag of the last stage changes, and both tasks standing in it get a
         // reopened event though neither was moved.
         return stages({stage_json(stage[0], "К выполнению", false), stage_json(stage[1], "В работе", false),
                        stage_json(stage[2], "Готово", false)},
                       board_);
       },
       {"1 reopened stageSettings {\"assignee\":null}", "2 reopened stageSettings {\"assignee\":null}"}},
      {"a stage removed with its tasks sent to the inbox", [&] {
         // The removed stage is missing from the list and named separately. No destination is
         // passed, so its two tasks go to the inbox.
         return stages({stage_json(stage[0], "К выполнению", false), stage_json(stage[1], "В работе", false)}, board_,
                       stage[2]);
       },
       {"1 moved stageSettings {}", "2 moved stageSettings {}"}},
  };
  // Lets a step look only at events newer than the ones before it; ids grow, so the query asks for
  // those above this number.
  std::string last = "0";  // the id of the last event before the step
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ok(step.request());
    // Returns three parts joined by bars: the event lines, the number of distinct operation ids,
    // and the highest event id so far. Character 36 is the last one of a task id, so id_of(1)
    // shows as "1". The highest id is read from the whole table, so it holds even when the step
    // recorded nothing.
    const std::string events =
        *stored_text("SELECT coalesce(group_concat(substr(task_id,36)||' '||kind||' '||reason||' '||payload,"
                     "char(10)),'')||'|'||count(DISTINCT operation_id)||'|'||(SELECT coalesce(max(id),0) FROM "
                     "planner_task_events) FROM (SELECT * FROM planner_task_events WHERE id>" + last +
                     " ORDER BY id)");
    std::string expected;
    for (const std::string& event : step.events) expected += (expected.empty() ? "" : "\n") + event;
    // Searching from the right finds the bar before the last id, whatever the event payloads
    // contain.
    last = events.substr(events.rfind('|') + 1);
    // What remains ends in the operation count: "|1" when the step's events share one operation,
    // "|0" when there are none. Two events under separate operations would end in "|2" and fail.
    EXPECT_EQ(events.substr(0, events.rfind('|')), expected + (step.events.empty() ? "|0" : "|1"));
  }
  // Sixteen steps less the two that record nothing leave fourteen operations, which also shows
  // that no two steps shared an id.
  EXPECT_EQ(stored_text("SELECT CAST(count(DISTINCT operation_id) AS TEXT) FROM planner_task_events"), "14");
}

}  // namespace
}  // namespace odl::planner
