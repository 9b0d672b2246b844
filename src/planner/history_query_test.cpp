#include "planner/history_query.h"

#include <gtest/gtest.h>

#include <string>

#include "db/schema_steps.h"
#include "json/json.h"
#include "planner/test_support.h"

// The cases name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace odl::planner {
namespace {

using db::kHistoryStorageText;
using protocol::history::assignee_filter::None;
using protocol::history::assignee_filter::Person;
using testing::text_of;

constexpr const char* kTaskA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kTaskB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kPetr = "11111111-1111-4111-8111-111111111111";
constexpr const char* kOlga = "22222222-2222-4222-8222-222222222222";

// The event ids of a page, then "| next epochMs,id,throughId" when it has a
// cursor; or the failure text.
std::string page_of(const Result<HistoryPage>& page) {
  if (!page.ok()) return page.error();
  std::string out;
  for (const TaskEvent& event : page->events) out += (out.empty() ? "" : " ") + std::to_string(event.id);
  if (page->next) {
    out += " | next " + std::to_string(page->next->epoch_ms) + "," + std::to_string(page->next->id) + "," +
           std::to_string(page->next->through_id);
  }
  return out;
}

std::string sql_text(const char* text) { return text ? "'" + std::string(text) + "'" : "NULL"; }

class History : public testing::PlannerTest {
 protected:
  void SetUp() override {
    add_task(kTaskA);
    add_task(kTaskB);
  }
  struct Event {
    int id;
    const char* task = kTaskA;
    const char* kind = "created";
    std::int64_t epoch_ms = 0;  // 0: the id times 1000
    const char* local_date = "2024-03-01";
    const char* assignee = nullptr;
    const char* previous = nullptr;
    const char* context = "{}";
    const char* payload = "{}";
  };
  void add(const Event& e) {
    const std::int64_t epoch = e.epoch_ms != 0 ? e.epoch_ms : e.id * 1000;
    run("INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,operation_id,"
        "local_date,utc_offset,epoch_ms,context,assignee_id,previous_assignee_id) VALUES(" +
        std::to_string(e.id) + ",'" + e.task + "',1,'2024-03-01T10:00:00+00:00','" + e.kind + "','task'," +
        sql_text(e.payload) + ",'op'," + sql_text(e.local_date) + ",10800," + std::to_string(epoch) + "," +
        sql_text(e.context) + "," + sql_text(e.assignee) + "," + sql_text(e.previous) + ")");
  }
  Result<HistoryPage> query(HistoryQuery q) { return query_task_history(db(), q); }
};

TEST_F(History, AnEmptyHistory) {
  const Result<HistoryPage> page = query({});
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(json::write(serialize_history_page(*page)), R"({"events":[],"next":null})");
}

TEST_F(History, EventsAsAnswered) {
  add({.id = 1, .kind = "assigned", .assignee = kPetr, .context = R"({"stage":{"id":null},"x":1.0})",
       .payload = R"({"current":{"id":"p","name":"Пётр"},"previous":null})"});
  add({.id = 2, .kind = "baseline", .local_date = nullptr, .context = nullptr,
       .payload = R"({"stageId":null,"completed":0,"assigneeId":null})"});
  run("UPDATE planner_task_events SET operation_id=NULL,utc_offset=NULL WHERE id=2");
  const Result<HistoryPage> page = query({});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(json::write(serialize_history_page(*page)),
            std::string(R"({"events":[)") +
                R"({"id":1,"taskId":")" + kTaskA + R"(","revision":1,"occurredAt":"2024-03-01T10:00:00+00:00",)"
                R"("kind":"assigned","reason":"task","payload":{"current":{"id":"p","name":"Пётр"},"previous":null},)"
                R"("operationId":"op","localDate":"2024-03-01","utcOffset":10800,)"
                R"("context":{"stage":{"id":null},"x":1.0},"incomplete":false},)"
                R"({"id":2,"taskId":")" + kTaskA + R"(","revision":1,"occurredAt":"2024-03-01T10:00:00+00:00",)"
                R"("kind":"baseline","reason":"task","payload":{"stageId":null,"completed":0,"assigneeId":null},)"
                R"("operationId":null,"localDate":null,"utcOffset":null,"context":null,"incomplete":true}],)"
                R"("next":null})");
}

TEST_F(History, PagesOfTwoHundredPinnedToTheFirstPage) {
  // 201 events of task A, then one of task B.
  run(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<201) "
                  "INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,epoch_ms) "
                  "SELECT i,'") + kTaskA + "',i,'t',CASE i WHEN 201 THEN 'moved' ELSE 'created' END,'task','{}',"
                  "5000+i FROM n");
  add({.id = 300, .task = kTaskB});
  std::string first;
  for (int i = 1; i <= 200; ++i) first += (i > 1 ? " " : "") + std::to_string(i);

  // Exactly 200 matching events: one page without a cursor.
  EXPECT_EQ(page_of(query({.task_id = kTaskA, .kinds = {"created"}})), first);
  const Result<HistoryPage> page = query({.task_id = kTaskA});
  EXPECT_EQ(page_of(page), first + " | next 5200,200,300");
  // Written after the first page, and later in time than all of them.
  add({.id = 301, .epoch_ms = 9000});
  const HistoryCursor cursor = *page->next;
  EXPECT_EQ(page_of(query({.cursor = cursor})), "201 300");
  EXPECT_EQ(page_of(query({.task_id = kTaskA, .cursor = cursor})), "201");
}

TEST_F(History, OrderedByTimeThenId) {
  add({.id = 1, .epoch_ms = 7000});
  add({.id = 2, .epoch_ms = 5000});
  add({.id = 3, .epoch_ms = 5000});
  add({.id = 4, .epoch_ms = 6000});
  EXPECT_EQ(page_of(query({})), "2 3 4 1");
  // A cursor between the two events of one millisecond goes on with the second.
  EXPECT_EQ(page_of(query({.cursor = HistoryCursor{5000, 2, 4}})), "3 4 1");
  EXPECT_EQ(page_of(query({.cursor = HistoryCursor{5000, 3, 3}})), "1");
}

TEST_F(History, Filters) {
  add({.id = 1, .kind = "created"});
  add({.id = 2, .kind = "created", .assignee = kPetr});
  add({.id = 3, .kind = "assigned", .assignee = kPetr});
  add({.id = 4, .kind = "reassigned", .local_date = "2024-03-02", .assignee = kOlga, .previous = kPetr});
  add({.id = 5, .kind = "unassigned", .local_date = "2024-03-02", .previous = kOlga});
  add({.id = 6, .kind = "completed", .local_date = "2024-03-02", .context = nullptr,
       .payload = R"({"assignee":null})"});
  add({.id = 7, .task = kTaskB, .kind = "completed", .local_date = "2024-03-03", .assignee = kPetr,
       .context = nullptr, .payload = R"({"assignee":{"id":"p","name":"Пётр"}})"});
  add({.id = 8, .task = kTaskB, .kind = "baseline", .local_date = nullptr, .context = nullptr});
  add({.id = 9, .task = kTaskB, .kind = "moved", .local_date = "2024-03-03", .previous = kPetr});

  const struct {
    const char* what;
    HistoryQuery query;
    std::string expected;
  } cases[] = {
      {"everything", {}, "1 2 3 4 5 6 7 8 9"},
      {"one task", {.task_id = kTaskB}, "7 8 9"},
      {"from a day", {.from = "2024-03-02"}, "4 5 6 7 9"},
      {"to a day", {.to = "2024-03-01"}, "1 2 3"},
      {"one day", {.from = "2024-03-03", .to = "2024-03-03"}, "7 9"},
      {"some kinds", {.kinds = {"moved", "baseline", "moved"}}, "8 9"},
      {"nobody", {.assignee = None{}}, "1 3 5 6 9"},
      {"Пётр", {.assignee = Person{kPetr}}, "2 3 4 7"},
      {"Ольга", {.assignee = Person{kOlga}}, "4 5"},
      {"somebody else", {.assignee = Person{"33333333-3333-4333-8333-333333333333"}}, ""},
      {"all at once",
       {.task_id = kTaskA, .from = "2024-03-01", .to = "2024-03-02", .assignee = Person{kPetr},
        .kinds = {"assigned", "reassigned"}},
       "3 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_of(query(c.query)), c.expected) << c.what;
}

TEST_F(History, RefusalsInTheirOrder) {
  add({.id = 1, .payload = "{"});  // damaged, but nothing is read before a refusal
  const struct {
    HistoryQuery query;
    std::string_view expected;
  } cases[] = {
      {{.task_id = "x", .from = "x"}, "Неверный идентификатор"},
      {{.from = "2024-3-01"}, kHistoryDateText},
      {{.to = "2024-02-30"}, kHistoryDateText},
      {{.from = " 2024-03-01"}, kHistoryDateText},
      {{.from = "2024-03-02", .to = "2024-03-01"}, kHistoryPeriodText},
      {{.from = "2024-03-02", .to = "2024-03-01", .kinds = {"nope"}}, kHistoryPeriodText},
      {{.kinds = {"created", "Created"}}, kEventKindText},
      {{.assignee = Person{"x"}, .kinds = {"nope"}}, kEventKindText},
      {{.assignee = Person{"x"}}, "Неверный идентификатор"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_of(query(c.query)), c.expected);
  EXPECT_EQ(page_of(query({.from = "2024-03-01", .to = "2024-03-01"})), kDamagedHistoryText);
}

TEST_F(History, DamagedRowsFailTheWholePage) {
  const struct {
    const char* change;
    std::string_view expected;
  } cases[] = {
      {"payload='{'", kDamagedHistoryText},
      {"context='{'", kDamagedHistoryText},
      {"payload=''", kDamagedHistoryText},
      {"utc_offset=2147483648", kHistoryStorageText},
      {"utc_offset=-2147483649", kHistoryStorageText},
      {"utc_offset=1.5", kHistoryStorageText},
      {"epoch_ms=NULL", kHistoryStorageText},
      {"reason=CAST(x'ff' AS TEXT)", kHistoryStorageText},
      {"occurred_at=x'00'", kHistoryStorageText},
  };
  add({.id = 1});
  add({.id = 2});
  for (const auto& c : cases) {
    // The second row of the page is damaged.
    run("PRAGMA ignore_check_constraints=ON; SAVEPOINT damage; UPDATE planner_task_events SET " +
        std::string(c.change) + " WHERE id=2");
    EXPECT_EQ(page_of(query({})), c.expected) << c.change;
    run("ROLLBACK TO damage; RELEASE damage; PRAGMA ignore_check_constraints=OFF");
  }
  // Offsets at the ends of the 32-bit range are read.
  run("UPDATE planner_task_events SET utc_offset=-2147483648 WHERE id=1; "
      "UPDATE planner_task_events SET utc_offset=2147483647 WHERE id=2");
  EXPECT_EQ(page_of(query({})), "1 2");
}

TEST_F(History, TheRowAfterAFullPageIsNotParsed) {
  run(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<201) "
                  "INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,epoch_ms) "
                  "SELECT i,'") + kTaskA + "',i,'t','created','task',CASE i WHEN 201 THEN '{' ELSE '{}' END,i FROM n");
  const Result<HistoryPage> page = query({});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->events.size(), 200u);
  EXPECT_EQ(text_of(query({.cursor = page->next})), kDamagedHistoryText);
}

}  // namespace
}  // namespace odl::planner
