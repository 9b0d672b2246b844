/*
 * Runs the history query against a test database and compares whole pages as short strings, so
 * that ids, their order, the cursor and failure texts are all checked by one equality. The first
 * cases insert a few events each and pin down the JSON answer, the order, the refusals and the
 * handling of damaged rows. The later fixture fills in 520 varied events and pages through them
 * twice for each filter set, once with the query and once with a plain statement written out
 * separately, and expects the same ids and the same page breaks.
 */
#include "planner/history_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "db/storage_texts.h"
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
  // A failure takes the place of the ids, so one comparison covers both outcomes and a case that
  // unexpectedly fails shows its text.
  if (!page.ok()) return page.error();
  std::string out;
  for (const TaskEvent& event : page->events) out += (out.empty() ? "" : " ") + std::to_string(event.id);
  if (page->next) {
    out += " | next " + std::to_string(page->next->epoch_ms) + "," + std::to_string(page->next->id) + "," +
           std::to_string(page->next->through_id);
  }
  return out;
}

// Starts each case with one task and no events. Events go in through SQL, so a case can choose ids
// and times freely, and the query is taken by value so that a case can write it in braces.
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

// Event 1 has all its optional parts and event 2 has none of them, so the answer shows both forms
// of every nullable field. The 1.0 in the context has to come back as 1.0 and not as 1, and only
// the event without a context is marked incomplete.
TEST_F(History, EventsAsAnswered) {
  add({.id = 1, .kind = "assigned", .assignee = kPetr, .context = R"({"stage":{"id":null},"x":1.0})",
       .payload = R"({"current":{"id":"p","name":"Пётр"},"previous":null})"});
  add({.id = 2, .kind = "baseline", .local_date = nullptr, .context = nullptr,
       .payload = R"({"stageId":null,"completed":0,"assigneeId":null})"});
  // Clears the two remaining nullable columns, which have to be answered as null and not left out.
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

// Ids and times disagree on purpose: event 1 is the latest at 7000, and events 2 and 3 share 5000,
// so only the id can order them.
TEST_F(History, OrderedByTimeThenId) {
  add({.id = 1, .epoch_ms = 7000});
  add({.id = 2, .epoch_ms = 5000});
  add({.id = 3, .epoch_ms = 5000});
  add({.id = 4, .epoch_ms = 6000});
  EXPECT_EQ(page_of(query({})), "2 3 4 1");
  // A cursor between the two events of one millisecond goes on with the second.
  EXPECT_EQ(page_of(query({.cursor = HistoryCursor{5000, 2, 4}})), "3 4 1");
  // The limit of 3 hides event 4, although its time of 6000 lies after the cursor; only event 1 at
  // 7000 is left.
  EXPECT_EQ(page_of(query({.cursor = HistoryCursor{5000, 3, 3}})), "1");
}

// Several cases break two rules at once, and the expected text shows which check comes first: a
// bad period wins over an unknown kind, and an unknown kind wins over a bad person id.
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
  // A period of one day is allowed, so this query gets as far as the rows and meets the damaged
  // payload. That shows the refusals above came before any reading.
  EXPECT_EQ(page_of(query({.from = "2024-03-01", .to = "2024-03-01"})), kDamagedHistoryText);
}

// Text that is not JSON and a column value that cannot be read give different failures, and the
// sound first event is not answered in either case.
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
  // Each change is undone before the next, so a failure comes from that one change alone. Check
  // constraints are off meanwhile, so that they do not refuse the damaged value.
  for (const auto& c : cases) {
    // The second row of the page is damaged.
    run("PRAGMA ignore_check_constraints=ON; SAVEPOINT damage; UPDATE planner_task_events SET " +
        std::string(c.change) + " WHERE id=2");
    EXPECT_EQ(page_of(query({})), c.expected) << c.change;
    // ROLLBACK TO undoes the change but leaves the savepoint open; RELEASE then closes it.
    run("ROLLBACK TO damage; RELEASE damage; PRAGMA ignore_check_constraints=OFF");
  }
  // Offsets at the ends of the 32-bit range are read.
  run("UPDATE planner_task_events SET utc_offset=-2147483648 WHERE id=1; "
      "UPDATE planner_task_events SET utc_offset=2147483647 WHERE id=2");
  EXPECT_EQ(page_of(query({})), "1 2");
}

// Writes 201 events whose times equal their ids and damages only the payload of the last. The
// first page succeeds because that row merely proves that more follow; the second page begins with
// it and fails.
TEST_F(History, TheRowAfterAFullPageIsNotParsed) {
  run(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<201) "
                  "INSERT INTO planner_task_events(id,task_id,revision,occurred_at,kind,reason,payload,epoch_ms) "
                  "SELECT i,'") + kTaskA + "',i,'t','created','task',CASE i WHEN 201 THEN '{' ELSE '{}' END,i FROM n");
  const Result<HistoryPage> page = query({});
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_EQ(page->events.size(), 200u);
  EXPECT_EQ(text_of(query({.cursor = page->next})), kDamagedHistoryText);
}

// The rows of one statement that tests every filter against its parameter,
// page by page, beside the pages the query answers: on a varied history
// (three tasks, times out of id order and shared by several events, every
// kind, three days, assignees present, absent and changing, events without
// context) every filter set pages through the same events in the same order.
class HistoryFilters : public History {
 protected:
  static constexpr const char* kTaskB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
  static constexpr const char* kTaskC = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
  static constexpr const char* kAnna = "22222222-2222-4222-8222-222222222222";

  void SetUp() override {
    History::SetUp();
    add_task(kTaskB);
    add_task(kTaskC);
    // Tasks A and B take two of the five places and so get 208 events each, enough for a second
    // page, while C gets 104 and fits on one.
    const char* const tasks[] = {kTaskA, kTaskB, kTaskC, kTaskA, kTaskB};
    // The assignee changes with every id and the previous one with every third, so nine ids in a
    // row cover all nine pairs, nobody included.
    const char* const people[] = {nullptr, kPetr, kAnna};
    const char* const days[] = {"2024-03-01", "2024-03-02", "2024-03-03"};
    // One transaction for all the inserts spares a commit for each of them.
    run("BEGIN");
    for (int id = 1; id <= 520; ++id) {
      // 520 is 40 times 13, so each kind occurs 40 times.
      const char* kind = kHistoryEventKinds[id % std::size(kHistoryEventKinds)].data();
      const bool completion = std::string_view(kind) == "completed" || std::string_view(kind) == "reopened";
      // Times repeat every 97 ids, apart from the last term: ids 1, 98 and 195 share 1370, and 292
      // follows at 1371. Id 44 is completed by kAnna's turn, has no context and an even number, so
      // only the payload's null assignee makes it match the filter for nobody.
      add({.id = id, .task = tasks[id % 5], .kind = kind, .epoch_ms = 1000 + (id * 37) % 97 * 10 + id / 200,
           .local_date = days[(id / 7) % 3], .assignee = people[id % 3], .previous = people[(id / 3) % 3],
           .context = id % 11 == 0 ? nullptr : "{}",
           .payload = completion && id % 2 == 0 ? R"({"assignee":null})" : R"({"assignee":{"id":"p"}})"});
    }
    run("COMMIT");
  }

  // The events of every page in order, each page's ids after "|".
  std::string pages_of_query(HistoryQuery q) {
    std::string out;
    for (;;) {
      const Result<HistoryPage> page = query(q);
      if (!page.ok()) return page.error();
      // The mark goes in before the ids, so an empty page still leaves a "|" and page breaks are
      // compared as well as events.
      out += "|";
      for (const TaskEvent& event : page->events) out += " " + std::to_string(event.id);
      if (!page->next) return out;
      q.cursor = page->next;
    }
  }

  // States the filters a second time, independently of the query's own clauses: a NULL parameter
  // or a flag switches a test off where the query leaves its clause out. A change to what a filter
  // means has to be made in both places.
  std::string pages_of_generic(const HistoryQuery& q) {
    constexpr std::string_view kGeneric =
        "SELECT id,epoch_ms FROM planner_task_events WHERE id<=:through AND (:task IS NULL OR task_id=:task) AND "
        "(:from IS NULL OR local_date>=:from) AND (:to IS NULL OR local_date<=:to) AND (:has_cursor=0 OR "
        "epoch_ms>:epoch OR (epoch_ms=:epoch AND id>:id)) AND (:all_kinds=1 OR kind IN(SELECT value FROM "
        "json_each(:kinds))) AND (:mode='all' OR (:mode='none' AND ((context IS NOT NULL AND assignee_id IS NULL) "
        "OR (kind IN('assigned','reassigned','unassigned') AND (assignee_id IS NULL OR previous_assignee_id IS "
        "NULL)) OR (kind IN('completed','reopened') AND json_type(payload,'$.assignee')='null'))) OR "
        "(:mode='person' AND (assignee_id=:person OR (kind IN('assigned','reassigned','unassigned') AND "
        "previous_assignee_id=:person)))) ORDER BY epoch_ms,id LIMIT 201";
    json::Array kinds;
    for (const std::string& kind : q.kinds) kinds.emplace_back(kind);
    const std::string kinds_text = json::write(json::Value(std::move(kinds)));
    const char* mode = std::holds_alternative<Person>(q.assignee) ? "person"
                       : std::holds_alternative<protocol::history::assignee_filter::None>(q.assignee) ? "none"
                                                                                                        : "all";
    // Read once before the first page, as the query does, and kept for all the pages.
    const std::int64_t through = count("SELECT max(id) FROM planner_task_events");
    std::string out;
    std::optional<std::pair<std::int64_t, std::int64_t>> after;
    for (;;) {
      Result<db::Statement> rows = db().prepare(kGeneric);
      if (!rows.ok()) return rows.error();
      db::Statement& s = *rows;
      const auto index = [&](const char* name) { return s.parameter_index(name); };
      EXPECT_TRUE(s.bind_int64(index(":through"), through).ok());
      EXPECT_TRUE(s.bind_optional_text(index(":task"), q.task_id).ok());
      EXPECT_TRUE(s.bind_optional_text(index(":from"), q.from).ok());
      EXPECT_TRUE(s.bind_optional_text(index(":to"), q.to).ok());
      EXPECT_TRUE(s.bind_int64(index(":has_cursor"), after ? 1 : 0).ok());
      EXPECT_TRUE(s.bind_int64(index(":epoch"), after ? after->first : 0).ok());
      EXPECT_TRUE(s.bind_int64(index(":id"), after ? after->second : 0).ok());
      EXPECT_TRUE(s.bind_int64(index(":all_kinds"), q.kinds.empty() ? 1 : 0).ok());
      EXPECT_TRUE(s.bind_text(index(":kinds"), kinds_text).ok());
      EXPECT_TRUE(s.bind_text(index(":mode"), mode).ok());
      // For the other modes :person stays unbound, which SQLite reads as NULL; the test of :mode
      // keeps that arm from matching.
      if (const auto* person = std::get_if<Person>(&q.assignee)) {
        EXPECT_TRUE(s.bind_text(index(":person"), person->id).ok());
      }
      out += "|";
      std::size_t n = 0;
      std::pair<std::int64_t, std::int64_t> last{};
      while (*s.step()) {
        // The 201st row is counted but not listed, so last still holds the 200th event when the
        // next page starts from it.
        if (++n > kHistoryPageSize) break;
        // The columns are id and epoch_ms; the pair is turned round to time first, as the cursor
        // compares them.
        last = {*s.column_int64(1), *s.column_int64(0)};
        out += " " + std::to_string(last.second);
      }
      // Exactly 200 rows end the paging here, just as the query then sets no cursor.
      if (n <= kHistoryPageSize) return out;
      after = last;
    }
  }
};

TEST_F(HistoryFilters, EveryFilterSetPagesAsOneGenericStatementDoes) {
  using protocol::history::assignee_filter::None;
  // Covers each filter alone and in combination, so that each of the three forms of the page
  // statement is used. The task that has no events expects a single empty page.
  const HistoryQuery cases[] = {
      {},
      {.task_id = kTaskA},
      {.task_id = kTaskC},
      {.task_id = "dddddddd-dddd-4ddd-8ddd-dddddddddddd"},
      {.from = "2024-03-02"},
      {.to = "2024-03-02"},
      {.from = "2024-03-02", .to = "2024-03-02"},
      {.task_id = kTaskB, .from = "2024-03-01", .to = "2024-03-02"},
      {.kinds = {"created"}},
      {.kinds = {"assigned", "completed", "baseline"}},
      {.task_id = kTaskA, .kinds = {"moved", "reopened"}},
      {.assignee = None{}},
      {.assignee = Person{kPetr}},
      {.task_id = kTaskB, .assignee = Person{kAnna}},
      {.task_id = kTaskC, .assignee = None{}},
      {.from = "2024-03-03", .assignee = Person{kAnna}, .kinds = {"reassigned", "unassigned", "edited"}},
      {.to = "2024-03-01", .assignee = None{}, .kinds = {"completed", "reopened"}},
  };
  for (const HistoryQuery& c : cases) {
    const std::string generic = pages_of_generic(c);
    EXPECT_EQ(pages_of_query(c), generic) << (c.task_id ? *c.task_id : "all tasks") << " "
                                          << (c.from ? *c.from : "") << "…" << (c.to ? *c.to : "");
  }
  // The varied history does page: the whole of it spans three pages.
  const std::string whole = pages_of_query({});
  // 520 events make pages of 200, 200 and 120. Without this check, a history that fits on one page
  // would leave the cursor untested.
  EXPECT_EQ(std::count(whole.begin(), whole.end(), '|'), 3);
}

}  // namespace
}  // namespace odl::planner
