/*
 * Exercises the task reads against a test database seeded with four tasks: two active, one
 * archived, and one both archived and deleted. The tests go from single rows to list filters and
 * orders, then to damaged columns and stored descriptions. Damage is written with SQLite's check
 * constraints switched off, and each damaged column is rolled back before the next.
 */
#include "planner/task_rows.h"

#include <gtest/gtest.h>

#include "db/storage_texts.h"
#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using db::kTaskStoreText;
using testing::text_of;

// The ids sort as text in the order of their letters, so ordering by id gives A, B, C, D.
constexpr const char* kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kC = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kD = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";

// A failed read gives an empty list, so comparing with a list that has entries also proves that
// the read succeeded.
std::vector<std::string> ids_of(const Result<std::vector<Task>>& tasks) {
  std::vector<std::string> ids;
  if (tasks.ok()) {
    for (const Task& task : *tasks) ids.push_back(task.id);
  }
  return ids;
}

class TaskRows : public testing::PlannerTest {
 protected:
  // Positions run against the ids: A has 2 and D has 1, so the two orders give different results
  // for the active list. C carries both flags, to show which list claims it.
  void SetUp() override {
    add_task(kA, "NULL", 2);
    add_task(kB, "NULL", 1, /*archived=*/true);
    add_task(kC, "NULL", 0, /*archived=*/true, /*deleted=*/true);
    add_task(kD, "NULL", 1);
  }
  Result<std::vector<Task>> list(std::string_view name, std::string_view order = "t.id") {
    // An unknown list name returns its failure without running a query.
    Result<std::string_view> filter = task_list_filter(name);
    if (!filter.ok()) return filter.failure();
    return run_task_query(db(), *filter, {}, order);
  }
};

TEST_F(TaskRows, ExistenceAndOneRow) {
  // A missing id is a successful false here, while loading the same id below is an error.
  EXPECT_EQ(*task_exists(db(), "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee"), false);
  EXPECT_EQ(*task_exists(db(), kC), true);  // in the trash

  EXPECT_EQ(text_of(load_task_row(db(), "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee")), kTaskStoreText);
  const Result<Task> task = load_task_row(db(), kA);
  ASSERT_TRUE(task.ok()) << task.error();
  EXPECT_EQ(task->title, "Задача");
  EXPECT_EQ(task->position, 2);
  // With no assignee row the task is still found, because the join is a left join.
  EXPECT_FALSE(task->stage_id || task->start_date || task->deadline || task->assignee_id);
  // The plain row read does not load the description, so it stays null.
  EXPECT_TRUE(task->document.is_null());

  run("INSERT INTO planner_assignees VALUES('p','Пётр','пётр',0,1,'t','t')");
  run(std::string("INSERT INTO planner_task_assignees VALUES('") + kA + "','p')");
  run(std::string("UPDATE planner_tasks SET start_date='2024-01-01',deadline='2024-02-01',excerpt='x' WHERE id='") +
      kA + "'");
  const Result<Task> assigned = load_task_row(db(), kA);
  ASSERT_TRUE(assigned.ok());
  // The assignee comes from the joined table, the other values from the task's own row.
  EXPECT_EQ(assigned->assignee_id, "p");
  EXPECT_EQ(assigned->start_date, "2024-01-01");
  EXPECT_EQ(assigned->deadline, "2024-02-01");
  EXPECT_EQ(assigned->excerpt, "x");
}

TEST_F(TaskRows, ListFiltersAndOrders) {
  // Sorted by position, D (1) comes before A (2), the reverse of their id order.
  EXPECT_EQ(ids_of(list("active", "t.position,t.id")), (std::vector<std::string>{kD, kA}));
  EXPECT_EQ(ids_of(list("")), (std::vector<std::string>{kA, kD}));
  EXPECT_EQ(ids_of(list("archived")), (std::vector<std::string>{kB}));  // not the archived one in the trash
  // The deleted filter ignores the archived flag, so C is listed here and is missing from the
  // archived list.
  EXPECT_EQ(ids_of(list("deleted")), (std::vector<std::string>{kC}));
  EXPECT_EQ(ids_of(list("all")), (std::vector<std::string>{kA, kB, kC, kD}));
  // A LIMIT placed in the order text reaches the statement unchanged.
  EXPECT_EQ(ids_of(list("all", "t.id LIMIT 2")), (std::vector<std::string>{kA, kB}));
  for (std::string_view name : {"Active", "trash", " active"}) {
    EXPECT_EQ(text_of(task_list_filter(name)), kUnknownTaskListText) << name;
  }

  // The filter may have its own placeholder. After A only D is left, since B and C are not active.
  const std::string paged = std::string(kActiveTasksFilter) + " AND t.id>?";
  EXPECT_EQ(ids_of(run_task_query(db(), paged, {kA}, "t.id")), (std::vector<std::string>{kD}));
  // The parameter count must match the statement's.
  EXPECT_EQ(text_of(run_task_query(db(), paged, {}, "t.id")), kTaskStoreText);
  // One value too many fails just as one too few does.
  EXPECT_EQ(text_of(run_task_query(db(), kActiveTasksFilter, {kA}, "t.id")), kTaskStoreText);
  // An unknown column fails when the statement is prepared, and that error gets the same text.
  EXPECT_EQ(text_of(run_task_query(db(), "no_such_column=1", {}, "t.id")), kTaskStoreText);
}

// A stored value of the wrong kind is damaged data: the whole read fails,
// never an empty or converted value.
TEST_F(TaskRows, DamagedColumnsFailTheRead) {
  const struct {
    const char* change;
  } cases[] = {
      {"position=1.5"},                  // a real number where an integer is stored
      {"revision=2.5"},
      {"title=x'00'"},                   // a blob where text is stored
      {"start_date=x'01'"},              // also in an optional column
      {"excerpt=CAST(x'ff' AS TEXT)"},   // text that is not UTF-8
  };
  for (const auto& c : cases) {
    // With the checks off, SQLite stores values that the table's constraints could refuse. The
    // savepoint lets each case start from an undamaged row.
    run("PRAGMA ignore_check_constraints=ON; SAVEPOINT damage; UPDATE planner_tasks SET " +
        std::string(c.change) + " WHERE id='" + kA + "'");
    EXPECT_EQ(text_of(load_task_row(db(), kA)), kTaskStoreText) << c.change;
    // Only task A is damaged, yet the whole list fails instead of leaving A out.
    EXPECT_EQ(text_of(list("all")), kTaskStoreText) << c.change;
    run("ROLLBACK TO damage; RELEASE damage; PRAGMA ignore_check_constraints=OFF");
  }
  // Shows that the rollbacks restored the row, so the failures above came from the damage alone.
  EXPECT_TRUE(load_task_row(db(), kA).ok());
}

TEST_F(TaskRows, OneRowWithItsDescription) {
  run(std::string("INSERT INTO planner_task_documents(task_id,document_json) VALUES('") + kA +
      R"(','{"type":"doc","content":[{"type":"image","attrs":{"widthPercent":50.0}}]}'))");
  const Result<Task> task = load_task_with_document(db(), kA);
  ASSERT_TRUE(task.ok()) << task.error();
  EXPECT_EQ(task->position, 2);
  // The description is returned as stored: "type" stays before "content", and 50.0 keeps its
  // fraction.
  EXPECT_EQ(json::write(task->document), R"({"type":"doc","content":[{"type":"image","attrs":{"widthPercent":50.0}}]})");

  // No task, a task without a description, an id of another form: no row.
  for (const char* id : {"eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee", kD, "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA"}) {
    EXPECT_EQ(text_of(load_task_with_document(db(), id)), kTaskStoreText) << id;
  }
  // The lone brace is not valid JSON, so the checks are off while it is written.
  run("PRAGMA ignore_check_constraints=ON; UPDATE planner_task_documents SET document_json='{' ; "
      "PRAGMA ignore_check_constraints=OFF");
  // The row is found this time and only its JSON is bad, hence the damaged description text rather
  // than the store's.
  EXPECT_EQ(text_of(load_task_with_document(db(), kA)), kDamagedTaskDocumentText);
}

}  // namespace
}  // namespace odl::planner
