#include "planner/history_query.h"

#include <gtest/gtest.h>

#include <string>

#include "db/schema_steps.h"
#include "json/json.h"
#include "planner/history_test_support.h"
#include "planner/test_support.h"

// The cases name only the fields they set; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace odl::planner {
namespace {

using db::kHistoryStorageText;
using protocol::history::assignee_filter::Person;
using testing::text_of;

constexpr const char* kTaskA = testing::kHistoryTask;
constexpr const char* kPetr = "11111111-1111-4111-8111-111111111111";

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

class History : public testing::PlannerTest {
 protected:
  void SetUp() override { add_task(kTaskA); }
  void add(const testing::TestEvent& e) { run(testing::insert_event_sql(e)); }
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
