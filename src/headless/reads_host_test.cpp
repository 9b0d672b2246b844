// The planner's reads, its task history and its assignees end to end,
// through the headless host. Each suite has a host and a vault of its own;
// the rows a suite reads are written straight into the stored tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "planner/history_test_support.h"
#include "headless/planner_host_support.h"
#include "planner/task_writes.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::insert_event_sql;
using testing::numbered_id;
using testing::PlannerHost;
using testing::TestEvent;

// These ids are pasted unescaped into both SQL literals and JSON strings, so they must stay free
// of quotes.
constexpr const char* kPetr = "11111111-1111-4111-8111-111111111111";
constexpr const char* kOlga = "22222222-2222-4222-8222-222222222222";

// The value of a successful answer; a failed one fails the test.
json::Value answer_of(const std::string& answer) {
  Result<json::Value> value = json::parse(answer);
  // EXPECT is used because ASSERT needs a function returning void. After a failed parse the caller
  // goes on with a default value.
  EXPECT_TRUE(value.ok()) << answer;
  return value.ok() ? std::move(value).value() : json::Value();
}

// The numbers of the numbered tasks of an answer, or its failure text.
std::string task_numbers(const std::string& answer) {
  // The prefix "error: " is 7 characters long. Cutting it off lets one `expected` column in the
  // tables hold either numbers or a bare message.
  if (answer.starts_with("error: ")) return answer.substr(7);
  const json::Value tasks = answer_of(answer);
  std::string numbers;
  for (const json::Value& task : tasks.as_array()) {
    // The last group of an id starts at offset 24: 8+4+4+4 digits and four hyphens. std::stoi
    // drops its leading zeros, so 000000000007 reads as 7. Ids whose last group is not a decimal
    // number do not fit this helper.
    numbers += (numbers.empty() ? "" : " ") + std::to_string(std::stoi(task.find("id")->as_string().substr(24)));
  }
  return numbers;
}

// Seven tasks:
//   1 "Купить хлеб", "молоко и сыр"      no dates               nobody  inbox
//   2 "Отчёт", "квартальный"              03-01 … 03-10          Пётр    inbox
//   3 "Встреча", "say "hi" there"         03-15 …                Пётр    stage
//   4 "План", "бюджет-2025"               … 02-20                Ольга   stage
//   5 "Архив", "старое молоко"            01-01 … 01-31          nobody  inbox, archived
//   6 "Корзина", "молоко"                 no dates               nobody  inbox, deleted
//   7 "Всё сразу", "молоко"               no dates               Ольга   inbox, archived and deleted
// Ольга is archived.
class TaskReadsHost : public PlannerHost {
 public:
  // This hides the base class's function of the same name, so the base has to be called here, and
  // first: with_stored needs the running host and the recovery key. An ASSERT inside the lambda
  // leaves just the lambda, and with_stored still unlocks the vault afterwards.
  static void SetUpTestSuite() {
    PlannerHost::SetUpTestSuite();
    with_stored([](db::Connection& connection) {
      // No columns are named, so the values follow the table's own column order. The name is
      // followed by its lower-case key and then the archived flag, 0 for Пётр and 1 for Ольга.
      ASSERT_TRUE(connection
                      .exec(std::string("INSERT INTO planner_assignees VALUES('") + kPetr +
                            "','Пётр','пётр',0,1,'t','t'),('" + kOlga + "','Ольга','ольга',1,1,'t','t')")
                      .ok());
      // The stage is one that the new vault already has, the first by position; the fixture adds
      // none of its own.
      Result<db::Statement> stage = connection.prepare("SELECT id FROM planner_stages ORDER BY position LIMIT 1");
      ASSERT_TRUE(stage.ok() && *stage->step());
      // The id is copied to the heap because the statement ends with this lambda, while the tests
      // need the id for as long as the suite runs.
      stage_ = new std::string(*stage->column_text(0));
      // A null assignee means that no assignee row is written, and an empty date leaves that end
      // of the task's period open.
      const struct {
        const char* title;
        const char* text;
        std::optional<std::string> start, deadline;
        const char* assignee;
        bool staged, archived, deleted;
      } tasks[] = {
          {"Купить хлеб", "молоко и сыр", {}, {}, nullptr, false, false, false},
          {"Отчёт", "квартальный", "2024-03-01", "2024-03-10", kPetr, false, false, false},
          {"Встреча", R"(say "hi" there)", "2024-03-15", {}, kPetr, true, false, false},
          {"План", "бюджет-2025", {}, "2024-02-20", kOlga, true, false, false},
          {"Архив", "старое молоко", "2024-01-01", "2024-01-31", nullptr, false, true, false},
          {"Корзина", "молоко", {}, {}, nullptr, false, false, true},
          {"Всё сразу", "молоко", {}, {}, kOlga, false, true, true},
      };
      int n = 0;
      // Numbers follow the order of the table, starting at 1. Inserting or moving a row renumbers
      // the tasks after it, and with them the expected results of the tests below.
      for (const auto& t : tasks) {
        Task task = testing::task_with_document(numbered_id(++n), t.text);
        task.title = t.title;
        task.start_date = t.start;
        task.deadline = t.deadline;
        if (t.staged) task.stage_id = *stage_;
        task.archived = t.archived;
        task.deleted = t.deleted;
        ASSERT_TRUE(write_task_row(connection, task).ok());
        // The assignee is kept in a table of its own, not in the task's row, so it takes a second
        // insert after the task is written.
        if (t.assignee) {
          ASSERT_TRUE(connection
                          .exec("INSERT INTO planner_task_assignees VALUES('" + task.id + "','" + t.assignee + "')")
                          .ok());
        }
      }
    });
  }
  static void TearDownTestSuite() {
    PlannerHost::TearDownTestSuite();
    delete stage_;
  }
  static std::string* stage_;
};

// Null until the suite is set up; TearDownTestSuite deletes the string.
std::string* TaskReadsHost::stage_ = nullptr;

TEST_F(TaskReadsHost, QueryViewsWindowsFiltersPagingAndSearch) {
  const std::string stage = "\"" + *stage_ + "\"";
  const std::string after2 = "\"" + numbered_id(2) + "\"";
  // A window keeps the tasks whose period overlaps it. From 2024-03-05, task 2 stays because it
  // ends on 03-10 and task 3 because its end is open; task 4 ended on 02-20, and task 1 has no
  // dates, so it needs includeUndated. Both bounds are inclusive: the single day 2024-03-10 still
  // finds task 2.
  const struct {
    const char* what;
    std::string query;
    std::string expected;
  } cases[] = {
      {"the board", "{}", "1 2 3 4"},
      {"the board by the array form", "[]", "1 2 3 4"},
      {"every task", R"({"view":"all"})", "1 2 3 4 5 6 7"},
      {"the archive", R"({"view":"archived"})", "5"},
      {"the trash", R"({"view":"deleted"})", "6 7"},
      {"an unknown list", R"({"view":"Active"})", "Неизвестный список задач"},
      {"nobody's", R"({"assigneeId":"none"})", "1"},
      {"Пётр's", std::string(R"({"assigneeId":")") + kPetr + "\"}", "2 3"},
      {"an archived assignee's", std::string(R"({"view":"all","assigneeId":")") + kOlga + "\"}", "4 7"},
      {"the inbox", R"({"stageId":"none"})", "1 2"},
      {"a stage", R"({"stageId":)" + stage + "}", "3 4"},
      {"both", std::string(R"({"assigneeId":")") + kPetr + R"(","stageId":)" + stage + "}", "3"},
      {"another case of none", R"({"stageId":"None"})", "Неверный идентификатор"},
      {"from, open end", R"({"from":"2024-03-05"})", "2 3"},
      {"from with the undated", R"({"from":"2024-03-05","includeUndated":true})", "1 2 3"},
      {"to, open start", R"({"to":"2024-02-28"})", "4"},
      {"one day", R"({"from":"2024-03-10","to":"2024-03-10"})", "2"},
      {"a window in the archive", R"({"view":"archived","from":"2024-01-31","to":"2024-02-01"})", "5"},
      {"the undated alone change nothing", R"({"includeUndated":true,"from":null})", "1 2 3 4"},
      {"a reversed window", R"({"from":"2024-03-11","to":"2024-03-10"})", "Начало периода позже его окончания"},
      {"after", R"({"after":)" + after2 + "}", "3 4"},
      {"after the last", R"({"after":")" + numbered_id(4) + "\"}", ""},
      {"search the text", R"({"search":"молоко"})", "1"},
      {"search every list", R"({"view":"all","search":"молоко"})", "1 5 6 7"},
      {"prefixes in any case", R"({"search":"КУП хл"})", "1"},
      {"title and text together", R"({"search":"отч квартал"})", "2"},
      {"every term must match", R"({"search":"молоко отчёт"})", ""},
      {"a blank search", R"({"search":" \t\u00a0"})", "1 2 3 4"},
      {"a quote inside a term", R"({"search":"\"hi\""})", "3"},
      {"a term without a word is dropped", R"({"search":"— молоко"})", "1"},
      {"punctuation inside a term", R"({"search":"бюджет-2025"})", "4"},
      {"search words are no operators", R"({"search":"OR"})", ""},
      {"a search too long", R"({"search":")" + std::string(2049, 'a') + "\"}", "Неверный поисковый запрос"},
      {"everything at once",
       R"({"view":"all","from":"2024-01-15","includeUndated":true,"assigneeId":"none","stageId":"none",)"
       R"("search":"мол","after":")" + numbered_id(1) + "\"}",
       "5 6"},
  };
  // The last case joins all filters. Nobody's tasks in the inbox are 1, 5 and 6; task 5 ends on
  // 01-31, after the window's start, and 1 and 6 pass as undated. Each has a word starting with
  // "мол", and the cursor then drops task 1, which leaves "5 6".
  for (const auto& c : cases) {
    EXPECT_EQ(task_numbers(call(R"({"type":"queryPlannerTasks","query":)" + c.query + "}")), c.expected) << c.what;
  }
}

TEST_F(TaskReadsHost, CardsTasksAndStates) {
  // A malformed cursor is reported as a bad id even on the board, where a well-formed one is
  // refused as unsupported. States are answered per requested id: of 5, x, 9, 5 the malformed and
  // the unknown id are skipped without a failure, and the repeated one is answered twice.
  const struct {
    std::string request;
    std::string expected;
  } cases[] = {
      {R"({"type":"plannerCards","view":"active"})", "1 2 3 4"},
      {R"({"type":"plannerCards","view":"archived","after":null})", "5"},
      {R"({"type":"plannerCards","view":"deleted","after":")" + numbered_id(6) + "\"}", "7"},
      {R"({"type":"plannerCards","view":"all"})", "Неверный список"},
      {R"({"type":"plannerCards","view":""})", "Неверный список"},
      {R"({"type":"plannerCards","view":"active","after":")" + numbered_id(1) + "\"}",
       "Для доски курсор не поддерживается"},
      {R"({"type":"plannerCards","view":"active","after":"x"})", "Неверный идентификатор"},
      {R"({"type":"plannerTaskStates","ids":[")" + numbered_id(5) + R"(","x",")" + numbered_id(9) + R"(",")" +
           numbered_id(5) + "\"]}",
       "5 5"},
      {R"({"type":"plannerTaskStates","ids":[]})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(task_numbers(call(c.request)), c.expected) << c.request;

  // Cards carry no description; one task carries it.
  const json::Value cards = answer_of(call(R"({"type":"plannerCards","view":"active"})"));
  // Index 2 is task 3, since the first case above has the board as "1 2 3 4". `find` gives a null
  // pointer for a key that is absent, which differs from a key holding JSON null.
  EXPECT_EQ(cards.as_array()[2].find("document"), nullptr);
  // The whole answer is compared as text, so this pins the alphabetical key order, the dates that
  // are null but still present, and the excerpt taken from the document's text.
  EXPECT_EQ(call(R"({"type":"getPlannerTask","id":")" + numbered_id(3) + "\"}"),
            R"({"archived":false,"assigneeId":")" + std::string(kPetr) + R"(","deadline":null,"deleted":false,)" +
                R"("document":{"content":[{"content":[{"text":"say \"hi\" there","type":"text"}],)"
                R"("type":"paragraph"}],"type":"doc"},"excerpt":"say \"hi\" there","id":")" +
                numbered_id(3) + R"(","position":0,"revision":1,"stageId":")" + *stage_ +
                R"(","startDate":"2024-03-15","title":"Встреча","updatedAt":"2024-03-01T10:00:00+00:00"})");
  // A task that does not exist and an id that is malformed get the same storage failure here,
  // unlike the malformed cursor of plannerCards.
  for (const std::string& id : {numbered_id(9), std::string("x")}) {
    EXPECT_EQ(call(R"({"type":"getPlannerTask","id":")" + id + "\"}"), "error: Ошибка хранилища задач") << id;
  }
}

TEST_F(TaskReadsHost, OverviewAndDraft) {
  const json::Value overview = answer_of(call(R"({"type":"plannerOverview"})"));
  // Task 7 is both archived and deleted and counts as deleted alone, so 4 + 1 + 2 adds up to the
  // seven tasks. This agrees with the lists, where the archive shows 5 and the trash shows 6 and
  // 7.
  EXPECT_EQ(json::write(*overview.find("counts")), R"({"active":4,"archived":1,"deleted":2})");
  // The key is present and holds null; writing the value as text checks both at once.
  EXPECT_EQ(json::write(*overview.find("draftId")), "null");
  EXPECT_EQ(json::write(*overview.find("draftTitle")), "null");
  // The three stages come with a new vault.
  EXPECT_EQ(overview.find("stages")->as_array().size(), 3u);
  EXPECT_EQ(call(R"({"type":"getPlannerDraft"})"), "null");

  // Dates and assignee are left out on purpose: getPlannerDraft must give them back as explicit
  // nulls.
  const std::string draft = std::string(R"({"id":")") + numbered_id(8) +
                            R"(","title":"Черновик","document":{"type":"doc","content":[{"type":"paragraph"}]},)"
                            R"("revision":0})";
  ASSERT_EQ(call(R"({"type":"savePlannerDraft","draft":)" + draft + "}"), "true");
  EXPECT_EQ(call(R"({"type":"getPlannerDraft"})"),
            R"({"assigneeId":null,"deadline":null,"document":{"content":[{"type":"paragraph"}],"type":"doc"},)"
            R"("id":")" + numbered_id(8) + R"(","revision":0,"startDate":null,"title":"Черновик"})");
  const json::Value with_draft = answer_of(call(R"({"type":"plannerOverview"})"));
  EXPECT_EQ(with_draft.find("draftId")->as_string(), numbered_id(8));
  EXPECT_EQ(with_draft.find("draftTitle")->as_string(), "Черновик");

  // A stored draft without a title: the overview shows no title, the draft
  // itself is damaged.
  stored_exec(R"(UPDATE planner_meta SET draft='{"id":"d"}')");
  const json::Value untitled = answer_of(call(R"({"type":"plannerOverview"})"));
  EXPECT_EQ(untitled.find("draftId")->as_string(), "d");
  EXPECT_EQ(json::write(*untitled.find("draftTitle")), "null");
  EXPECT_EQ(call(R"({"type":"getPlannerDraft"})"), "error: Повреждены данные Планера");
  // The vault is shared by the suite, so the damaged draft is cleared and the column is NULL
  // again, as it was at the start.
  stored_exec("UPDATE planner_meta SET draft=NULL");
}

// Task A has 201 events (ids 1 to 201, one millisecond apart); task B the
// nine events of the filter table (ids 301 to 309).
class TaskHistoryHost : public PlannerHost {
 public:
  static void SetUpTestSuite() {
    PlannerHost::SetUpTestSuite();
    // Both tasks and all events go into one script, so the vault is locked and unlocked once. The
    // recursive query counts i from 1 to 201 and uses it as id and revision, with the time 5000+i,
    // so the events run from 5001 to 5201.
    std::string script = "INSERT INTO planner_tasks(id,title,position,archived,deleted,created_at,updated_at,revision) "
                         "VALUES('" + std::string(kTaskA) + "','A',0,0,0,'t','t',1),('" + kTaskB +
                         "','B',1,0,0,'t','t',1);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<201) "
                         "INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,"
                         "epoch_ms,local_date,context) SELECT i,'" + kTaskA +
                         "',i,'t','created','task','{}',5000+i,'2024-01-01','{}' FROM n;";
    // The rows differ in where the assignee can be found. Events 306 and 307 have no context and
    // carry the assignee in the payload, as null and as Пётр. Event 308 has no context, no
    // assignee in its row and no local date, so it drops out of date and assignee filters. Event
    // 309 names Пётр as previous although a move does not change the assignee.
    const TestEvent events[] = {
        {.id = 301, .kind = "created"},
        {.id = 302, .kind = "created", .assignee = kPetr},
        {.id = 303, .kind = "assigned", .assignee = kPetr},
        {.id = 304, .kind = "reassigned", .local_date = "2024-03-02", .assignee = kOlga, .previous = kPetr},
        {.id = 305, .kind = "unassigned", .local_date = "2024-03-02", .previous = kOlga},
        {.id = 306, .kind = "completed", .local_date = "2024-03-02", .context = nullptr,
         .payload = R"({"assignee":null})"},
        {.id = 307, .kind = "completed", .local_date = "2024-03-03", .assignee = kPetr, .context = nullptr,
         .payload = R"({"assignee":{"id":"p","name":"Пётр"}})"},
        {.id = 308, .kind = "baseline", .local_date = nullptr, .context = nullptr},
        {.id = 309, .kind = "moved", .local_date = "2024-03-03", .previous = kPetr},
    };
    // Taken by copy because the table is const and each event still has to be given its task.
    for (TestEvent e : events) {
      e.task = kTaskB;
      script += testing::insert_event_sql(e) + ";";
    }
    stored_exec(script);
  }
  static constexpr const char* kTaskA = testing::kHistoryTask;
  static constexpr const char* kTaskB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
};

// Returns the raw answer, so that a test can both list its events and take the cursor out of it.
std::string history(const std::string& query) {
  return PlannerHost::call(R"({"type":"taskHistory","query":)" + query + "}");
}

// The event ids of a history answer, then "| next <cursor>" when it has one;
// or its failure text.
std::string event_ids(const std::string& answer) {
  if (answer.starts_with("error: ")) return answer.substr(7);
  const json::Value page = answer_of(answer);
  std::string ids;
  for (const json::Value& event : page.find("events")->as_array()) {
    ids += (ids.empty() ? "" : " ") + json::write(*event.find("id"));
  }
  // The key `next` must be present even on the last page, where it is null; it is read without a
  // check.
  if (!page.find("next")->is_null()) ids += " | next " + json::write(*page.find("next"));
  return ids;
}

TEST_F(TaskHistoryHost, PagesOfTwoHundredThenTheRest) {
  std::string first;
  for (int i = 1; i <= 200; ++i) first += (i > 1 ? " " : "") + std::to_string(i);
  const std::string task = std::string(R"("taskId":")") + kTaskA + "\"";
  const std::string page = history("{" + task + R"(,"assignee":{"mode":"all"},"kinds":[]})");
  // The cursor names the last event shown, id 200 at 5000+200, and the highest event id stored
  // when paging began. That is 309, from task B, although the page covers task A alone.
  EXPECT_EQ(event_ids(page), first + R"( | next {"epochMs":5200,"id":200,"throughId":309})");

  // An event written after the first page never joins this paging.
  stored_exec(insert_event_sql({.id = 400, .epoch_ms = 9000}));
  // The cursor comes from the page read before event 400 was stored, so its throughId stays 309
  // and shuts that event out. It is sent back exactly as received.
  const std::string next = json::write(*answer_of(page).find("next"));
  EXPECT_EQ(event_ids(history("{" + task + R"(,"assignee":{"mode":"all"},"kinds":[],"cursor":)" + next + "}")),
            "201");
  // The cursor is not bound to a task. Without taskId the same one goes on through both tasks,
  // from 201 to 309.
  EXPECT_EQ(event_ids(history(R"({"assignee":{"mode":"all"},"kinds":[],"cursor":)" + next + "}")),
            "201 301 302 303 304 305 306 307 308 309");
  // A filter that matches nothing gives an empty page without a cursor, not a failure.
  EXPECT_EQ(event_ids(history("{" + task + R"(,"assignee":{"mode":"all"},"kinds":["moved"]})")), "");
}

TEST_F(TaskHistoryHost, FiltersByKindDateAndAssignee) {
  const std::string task = std::string(R"({"taskId":")") + kTaskB + "\",";
  // An event counts for a person who held the task after it or, when the assignee changed, before
  // it. So 304, from Пётр to Ольга, is found for both, and 305 for Ольга. "none" works the same
  // way: 303 had nobody before and 305 has nobody after. For 309 the previous assignee is ignored,
  // so it counts as nobody's and not as Пётр's.
  const struct {
    std::string query;
    std::string expected;
  } cases[] = {
      {R"("assignee":{"mode":"all"},"kinds":[])", "301 302 303 304 305 306 307 308 309"},
      {R"("assignee":{"mode":"all"},"kinds":["moved","baseline","moved"])", "308 309"},
      {R"("assignee":{"mode":"all"},"kinds":["assigned","Moved"])", "Неизвестный тип события"},
      {R"("from":"2024-03-02","assignee":{"mode":"all"},"kinds":[])", "304 305 306 307 309"},
      {R"("to":"2024-03-01","assignee":{"mode":"all"},"kinds":[])", "301 302 303"},
      {R"("from":"2024-03-03","to":"2024-03-03","assignee":{"mode":"all"},"kinds":[])", "307 309"},
      {R"("from":"2024-03-03","to":"2024-03-02","assignee":{"mode":"all"},"kinds":[])", "Неверный период"},
      {R"("from":"2024-02-30","assignee":{"mode":"all"},"kinds":[])", "Неверная дата истории"},
      {R"("assignee":{"mode":"none"},"kinds":[])", "301 303 305 306 309"},
      {R"("assignee":{"mode":"none","id":"ignored"},"kinds":["completed"])", "306"},
      {R"("assignee":{"mode":"person","id":")" + std::string(kPetr) + R"("},"kinds":[])", "302 303 304 307"},
      {R"("assignee":{"mode":"person","id":")" + std::string(kOlga) + R"("},"kinds":[])", "304 305"},
      {R"("assignee":{"mode":"person","id":"x"},"kinds":[])", "Неверный идентификатор"},
      {R"("from":"2024-03-02","assignee":{"mode":"person","id":")" + std::string(kPetr) +
           R"("},"kinds":["reassigned","completed"])",
       "304 307"},
  };
  // Each query is the rest of an object that `task` has opened, so the closing brace is added
  // here. A repeated kind changes nothing, while one unknown kind refuses the whole request.
  for (const auto& c : cases) EXPECT_EQ(event_ids(history(task + c.query + "}")), c.expected) << c.query;
}

// An empty class is enough to make a suite of its own: SetUpTestSuite runs again for it and
// creates a fresh vault with no assignees.
class AssigneesHost : public PlannerHost {};

// "name revision[ archived]" of each assignee in an answer, or its failure text.
std::string assignee_summary(const std::string& answer) {
  if (answer.starts_with("error: ")) return answer.substr(7);
  const json::Value list = answer_of(answer);
  std::string out;
  for (const json::Value& a : list.as_array()) {
    // The name is printed as it is and the revision as JSON, so a step can check the exact stored
    // spelling along with the count of changes.
    out += (out.empty() ? "" : ", ") + a.find("name")->as_string() + " " + json::write(*a.find("revision")) +
           (a.find("archived")->as_bool() ? " archived" : "");
  }
  return out;
}

TEST_F(AssigneesHost, ChangesUnderUniqueKeys) {
  const std::string a = "\"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa\"";
  const std::string b = "\"bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb\"";
  const std::string c = "\"cccccccc-cccc-4ccc-8ccc-cccccccccccc\"";
  const auto create = [](const std::string& id, std::string_view name) {
    return R"({"action":"create","id":)" + id + R"(,"name":)" + std::string(name) + "}";
  };
  const auto rename = [](const std::string& id, int revision, std::string_view name) {
    return R"({"action":"rename","id":)" + id + R"(,"revision":)" + std::to_string(revision) + R"(,"name":)" +
           std::string(name) + "}";
  };
  const auto archive = [](const std::string& id, int revision, bool archived) {
    return R"({"action":"archive","id":)" + id + R"(,"revision":)" + std::to_string(revision) +
           R"(,"archived":)" + (archived ? "true" : "false") + "}";
  };
  // One hundred characters is the longest name accepted; with the added "y" it has 101 and is
  // refused.
  const std::string hundred(100, 'x');
  // The steps build on each other and must keep their order. The first assignee goes from revision
  // 1 to 2 when archived, 3 when renamed, 4 when archived again and 5 when restored, and each
  // change has to quote the current number. Names clash by a key that ignores case and takes ß as
  // ss, so "Straße" and "STRASSE" are one name; an archived holder of the key still blocks it,
  // with a message of its own.
  const struct {
    std::string change;
    std::string expected;
  } steps[] = {
      {create(a, R"("  Straße\t")"), "Straße 1"},
      {create(a, R"("STRASSE")"), "Straße 1"},  // the same create again: already done
      {create(b, R"("STRASSE")"), "Исполнитель с таким именем уже существует"},
      {create(a, R"("Иван")"), "Идентификатор исполнителя уже используется"},
      {create(R"("not-an-id")", R"("Иван")"), "Неверный идентификатор"},
      {create(b, R"(" \t\u00a0")"), "Введите имя исполнителя (до 100 символов)"},
      {create(b, R"("Stra\u200Bße")"), "Straße 1, Stra\u200Bße 1"},  // U+200B is no white space
      {rename(b, 1, R"("straße")"), "Исполнитель с таким именем уже существует"},
      {archive(a, 1, true), "Straße 2 archived, Stra\u200Bße 1"},
      {create(c, R"("strasse")"), "Такой исполнитель уже в архиве. Покажите архивных и восстановите его."},
      {rename(b, 1, R"("STRASSE")"), "Такой исполнитель уже в архиве. Покажите архивных и восстановите его."},
      {rename(a, 2, R"(" STRASSE ")"), "STRASSE 3 archived, Stra\u200Bße 1"},  // its own key in other letters
      {rename(a, 2, R"("Пётр")"), "Исполнитель изменился. Список обновлён; повторите действие."},
      {archive(a, 3, true), "STRASSE 4 archived, Stra\u200Bße 1"},  // already archived, still counted
      {archive(a, 4, false), "STRASSE 5, Stra\u200Bße 1"},
      {create(c, R"("strasse")"), "Исполнитель с таким именем уже существует"},
      {rename(R"("not-an-id")", 1, R"("Пётр")"), "Исполнитель изменился. Список обновлён; повторите действие."},
      {archive(c, 1, true), "Исполнитель изменился. Список обновлён; повторите действие."},
      {create(c, "\"" + hundred + "y\""), "Введите имя исполнителя (до 100 символов)"},
      {create(c, "\"" + hundred + "\""), "STRASSE 5, Stra\u200Bße 1, " + hundred + " 1"},
      {rename(c, 1, R"("  Анна \t Петрова\u00a0")"), "STRASSE 5, Stra\u200Bße 1, Анна Петрова 2"},
  };
  EXPECT_EQ(call(R"({"type":"assignees"})"), "[]");
  // In the last step white space is trimmed at both ends and the run inside becomes a single
  // space, giving "Анна Петрова".
  for (const auto& step : steps) {
    // Read anew before each step, because a refusal is compared with the list left by the steps
    // before it, not with the empty one at the start.
    const std::string before = call(R"({"type":"assignees"})");
    const std::string answer = call(R"({"type":"assigneeChange","change":)" + step.change + "}");
    EXPECT_EQ(assignee_summary(answer), step.expected) << step.change;
    // An answer is the list as it now reads; a refusal leaves it as it was.
    EXPECT_EQ(call(R"({"type":"assignees"})"), answer.starts_with("error: ") ? before : answer) << step.change;
  }
}

}  // namespace
}  // namespace odl::planner
