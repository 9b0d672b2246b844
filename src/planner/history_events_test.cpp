/*
 * Checks the history writer by recording events in a test database and reading back columns of the
 * newest row. Separate tests cover the time columns, the context object, columns shared within an
 * operation, and failures that must leave the table empty. The last test needs no database: it
 * sets a fixed time zone for its duration and checks the offset calculation and the shape of new
 * operation ids.
 */
#include "planner/history_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "files/id.h"
#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using namespace std::chrono;
using testing::parsed;
using testing::PlannerTest;
using testing::text_of;

// Builds an instant from a UTC day and the time elapsed since its midnight, so that cases can give
// fractions down to the nanosecond.
UtcInstant instant(sys_days day, nanoseconds since_midnight) { return UtcInstant(day) + since_midnight; }

// The revision is 2 so that the test of the revision column can tell it from a default of 0 or 1.
Task task_in(std::string id, std::optional<std::string> stage) {
  Task task;
  task.id = std::move(id);
  task.title = "Задача";
  task.stage_id = std::move(stage);
  task.revision = 2;
  return task;
}

class HistoryEventsTest : public PlannerTest {
 protected:
  // t2 is deliberately not stored; a later test relies on its event being refused. p2 differs from
  // p1 in being archived, which must not stop its name from being found.
  void SetUp() override {
    add_task("t1");
    run("INSERT INTO planner_assignees VALUES('p1','Анна','анна',0,1,'t','t'),"
        "('p2','Борис','борис',1,1,'t','t')");
  }
  // Kind, reason and payload are fixed, leaving the tests to vary the operation, the tasks and the
  // stage lists. Both lists are empty unless given, which is enough for tasks in the inbox.
  Status record(const HistoryOperation& operation, const Task& task, const Task* previous,
                const std::vector<Stage>& before = {}, const std::vector<Stage>& after = {}) {
    return record_task_event(db(), operation, before, after, task, previous, "edited", "task",
                             parsed(R"({"fields":["title"]})"));
  }
  // One column of the last event as text ("NULL" for none).
  std::string last(std::string_view column) {
    // `column` is pasted into the SQL, so an expression that joins several columns works too. The
    // cast lets numbers be compared as text, and NULL becomes a visible word.
    return text("SELECT coalesce(CAST(" + std::string(column) +
                " AS TEXT),'NULL') FROM planner_task_events ORDER BY id DESC LIMIT 1");
  }
};

TEST_F(HistoryEventsTest, TheOperationGivesEveryRowItsTimeColumns) {
  const sys_days march_first = sys_days(year(2025) / 3 / 1);
  struct Case {
    UtcInstant utc;
    std::int32_t offset;
    std::string occurred_at, local_date;
    std::int64_t epoch_ms;
  };
  // The expected values are written out instead of being computed by the code under test. In the
  // first case, 22:30 UTC with an offset of 10800 seconds is 01:30 local time, hence the later
  // local date.
  const Case cases[] = {
      // East of UTC the local day is already the next one.
      {instant(march_first, hours(22) + minutes(30)), 10800, "2025-03-01T22:30:00+00:00", "2025-03-02", 1740868200000},
      // West of UTC early in the morning it is still the day before.
      {instant(march_first, hours(2)), -18000, "2025-03-01T02:00:00+00:00", "2025-02-28", 1740794400000},
      // Fractions: six digits for whole microseconds, nine otherwise; the
      // milliseconds drop what is below them.
      {instant(march_first, hours(22) + minutes(30) + seconds(5) + nanoseconds(1'500'000)), 0,
       "2025-03-01T22:30:05.001500+00:00", "2025-03-01", 1740868205001},
      {instant(march_first, hours(22) + minutes(30) + seconds(5) + nanoseconds(999'999'999)), 0,
       "2025-03-01T22:30:05.999999999+00:00", "2025-03-01", 1740868205999},
      {instant(march_first, milliseconds(250)), 0, "2025-03-01T00:00:00.250+00:00", "2025-03-01", 1740787200250},
      // Before 1970 the milliseconds still round down.
      {UtcInstant(sys_days(year(1970) / 1 / 1)) - nanoseconds(500'000), 0, "1969-12-31T23:59:59.999500+00:00",
       "1969-12-31", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occurred_at);
    // The operation is built by hand because new_operation would read the real clock and zone.
    const HistoryOperation operation{"11111111-1111-4111-8111-111111111111", c.utc, c.offset};
    ASSERT_EQ(text_of(record(operation, task_in("t1", std::nullopt), nullptr)), "ok");
    // Rows of earlier cases stay in the table; `last` picks the highest id, which is the row just
    // written.
    EXPECT_EQ(last("occurred_at"), c.occurred_at);
    EXPECT_EQ(last("local_date"), c.local_date);
    EXPECT_EQ(last("epoch_ms"), std::to_string(c.epoch_ms));
    EXPECT_EQ(last("utc_offset"), std::to_string(c.offset));
    EXPECT_EQ(last("operation_id"), operation.id);
  }
}

TEST_F(HistoryEventsTest, TheContextDescribesTheTaskBeforeAndAfter) {
  // The lists disagree on purpose: s1 is renamed and becomes completed, and s2 exists only before.
  // Mixing them up would change the expected names or the completed flag.
  const std::vector<Stage> before{{"s1", "Было", false}, {"s2", "Готово", false}};
  const std::vector<Stage> after{{"s1", "Стало", true}};

  // Going from s2 to s1 makes "from" read "Готово" out of the earlier list, while "to" reads
  // "Стало" and "completed" is true out of the later one.
  Task moved = task_in("t1", "s1");
  moved.assignee_id = "p1";
  moved.start_date = "2024-03-01";
  Task previous = task_in("t1", "s2");
  previous.assignee_id = "p2";  // archived: still named
  previous.deadline = "2024-04-01";
  // s9 is in neither list, so both snapshots keep the id with the placeholder name, and the task
  // does not count as completed.
  Task unknown = task_in("t1", "s9");
  unknown.archived = true;
  unknown.deleted = true;

  struct Case {
    const char* name;
    Task task;
    // Points at the local tasks above, so they must stay in place while the table is in use; none
    // stands for a new task.
    const Task* previous;
    std::string context, assignee_id, previous_assignee_id;
  };
  const Case cases[] = {
      {"a new task in the inbox", task_in("t1", std::nullopt), nullptr,
       R"({"archived":false,"assignee":null,"completed":false,"deadline":null,"deleted":false,"from":null,)"
       R"("previousAssignee":null,"previousDeadline":null,"previousStartDate":null,"startDate":null,)"
       R"("title":"Задача","to":{"id":null,"name":"Входящие"}})",
       "NULL", "NULL"},
      {"stage titles of each list, assignees by name", moved, &previous,
       R"({"archived":false,"assignee":{"id":"p1","name":"Анна"},"completed":true,"deadline":null,"deleted":false,)"
       R"("from":{"id":"s2","name":"Готово"},"previousAssignee":{"id":"p2","name":"Борис"},)"
       R"("previousDeadline":"2024-04-01","previousStartDate":null,"startDate":"2024-03-01","title":"Задача",)"
       R"("to":{"id":"s1","name":"Стало"}})",
       "p1", "p2"},
      {"a stage in no list", unknown, &unknown,
       R"({"archived":true,"assignee":null,"completed":false,"deadline":null,"deleted":true,)"
       R"("from":{"id":"s9","name":"Неизвестная стадия"},"previousAssignee":null,"previousDeadline":null,)"
       R"("previousStartDate":null,"startDate":null,"title":"Задача","to":{"id":"s9","name":"Неизвестная стадия"}})",
       "NULL", "NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(text_of(record(new_operation(), c.task, c.previous, before, after)), "ok");
    // Compared as text, so the order of the keys is checked along with their values.
    EXPECT_EQ(last("context"), c.context);
    EXPECT_EQ(last("assignee_id"), c.assignee_id);
    EXPECT_EQ(last("previous_assignee_id"), c.previous_assignee_id);
    EXPECT_EQ(last("payload"), R"({"fields":["title"]})");
    EXPECT_EQ(last("task_id||' '||revision||' '||kind||' '||reason"), "t1 2 edited task");
  }
}

TEST_F(HistoryEventsTest, EventsOfOneOperationShareItsColumnsAndKeepTheNamesOfTheirTime) {
  const HistoryOperation operation = new_operation();
  Task task = task_in("t1", std::nullopt);
  task.assignee_id = "p1";
  ASSERT_EQ(text_of(record(operation, task, nullptr)), "ok");
  // Passing the task as its own predecessor puts the assignee on both sides of the second event's
  // context.
  ASSERT_EQ(text_of(record(operation, task, &task)), "ok");
  run("UPDATE planner_assignees SET name='Анна Петровна' WHERE id='p1'");
  // Joining the five columns of the operation into one text makes a difference in any of them
  // raise the count above 1.
  EXPECT_EQ(count("SELECT count(DISTINCT operation_id||occurred_at||local_date||utc_offset||epoch_ms) "
                  "FROM planner_task_events"),
            1);
  EXPECT_EQ(count("SELECT max(id)-min(id) FROM planner_task_events"), 1);
  // The pattern includes the closing quote, so the new name "Анна Петровна" would not match; both
  // rows must still hold the name from before the update.
  EXPECT_EQ(count("SELECT count(*) FROM planner_task_events WHERE context LIKE '%\"Анна\"%'"), 2);
}

TEST_F(HistoryEventsTest, AFailedEventWritesNothingAndNamesTheHistory) {
  Task gone_assignee = task_in("t1", std::nullopt);
  gone_assignee.assignee_id = "p9";
  // The task itself has no assignee and just its predecessor names p9, which shows that the
  // earlier assignee is looked up as well.
  Task previous_gone = task_in("t1", std::nullopt);
  Task previous = previous_gone;
  previous.assignee_id = "p9";
  const Task no_row = task_in("t2", std::nullopt);  // refused by the foreign key
  struct Case {
    const char* name;
    const Task& task;
    const Task* previous;
  };
  // The first two cases fail while the context is built, the third at the insert. The expected
  // text is the same for all three.
  const Case cases[] = {{"no row for the assignee", gone_assignee, nullptr},
                        {"no row for the previous assignee", previous_gone, &previous},
                        {"no row for the task", no_row, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(record(new_operation(), c.task, c.previous)), "Не удалось сохранить историю задачи");
    // Nothing is cleared between cases, so a row left by any of them would also fail the ones
    // after it.
    EXPECT_EQ(count("SELECT count(*) FROM planner_task_events"), 0);
  }
}

// Sets TZ for one test and puts the former value back.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    // A variable that was not set before has to be removed again, otherwise the test zone would
    // stay in force for later tests.
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // None means that TZ was not set when the object was created.
  std::optional<std::string> saved_;
};

TEST(HistoryOperationTest, EachOperationHasAFreshIdAndTheOffsetInEffectAtItsInstant) {
  const LocalZone zone("EST5EDT,M3.2.0,M11.1.0");  // a POSIX rule: no zone files needed
  // POSIX counts hours west of UTC as positive, so EST5 is -5 hours, or -18000 seconds. Mid-July
  // lies between the March and November changes, which gives -4 hours, or -14400.
  EXPECT_EQ(local_utc_offset(UtcInstant(sys_days(year(2025) / 1 / 15))), -18000);
  EXPECT_EQ(local_utc_offset(UtcInstant(sys_days(year(2025) / 7 / 15))), -14400);

  const HistoryOperation first = new_operation();
  const HistoryOperation second = new_operation();
  EXPECT_EQ(text_of(files::validate_id(first.id)), "ok");
  EXPECT_EQ(first.id.size(), 36u);
  // The version digit follows the groups of eight and four characters and their two hyphens, which
  // puts it at index 14.
  EXPECT_EQ(first.id[14], '4');
  EXPECT_EQ(first.id.find_first_of("ABCDEF"), std::string::npos);
  EXPECT_NE(first.id, second.id);
  // Equality is allowed because two quick clock readings can return the same instant.
  EXPECT_LE(first.utc, second.utc);
  EXPECT_EQ(first.offset_seconds, local_utc_offset(first.utc));
}

}  // namespace
}  // namespace odl::planner
