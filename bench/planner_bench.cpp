// The planner's list reads over 5,000 tasks beside the bare SQLCipher
// statements that read the same rows: the card lists (the whole board, and
// one page of the archive) and the task query, with a date window and an
// assignee, and with a full-text search. Every case fills a fresh vault of
// its own before the clock starts; each iteration runs the planner's read and
// then the bare statement, each timed alone, on the same data. The bare form
// prepares its statement once, binds the same texts and reads every column
// as stored, so `ratio` is what the planner adds to the read (building the
// statement text, the cache, the checks, mapping rows to tasks) and
// `answer_ratio` that with the answer's JSON text written too.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/id.h"
#include "json/json.h"
#include "planner/reads.h"
#include "planner/task_query.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"

namespace {

using namespace odl;
using bench::BareStatement;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 5'000;
const std::string kAssignees[] = {"11111111-1111-4111-8111-111111111111", "22222222-2222-4222-8222-222222222222",
                                  "33333333-3333-4333-8333-333333333333"};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// 5,000 tasks: eight in ten on the board, one in the archive, one in the
// trash; spread over the inbox and the three stages, a quarter without
// assignee, most with dates through 2024; every tenth is about the quarterly
// report, which the search finds.
class PlannerVault {
 public:
  PlannerVault() {
    if (!vault_.ok()) return;
    db::Connection& db = connection();
    std::vector<std::string> stages;
    {
      Result<db::Statement> select = db.prepare("SELECT id FROM planner_stages ORDER BY position");
      while (select.ok() && *select->step()) stages.push_back(*select->column_text(0));
    }
    if (stages.size() != 3 || !db.exec("BEGIN").ok()) return;
    for (const std::string& id : kAssignees) {
      if (!db.exec("INSERT INTO planner_assignees VALUES('" + id + "','" + id + "','" + id + "',0,1,'t','t')").ok()) {
        return;
      }
    }
    for (int i = 0; i < kTasks; ++i) {
      const bool report = i % 10 == 0;
      planner::Task task;
      task.id = files::new_uuid();
      task.title = report ? "Квартальный отчёт №" + std::to_string(i) : "Задача номер " + std::to_string(i);
      const std::string text = report ? "Подготовить отчёт для бюджета и показать его" : "Обычная работа и прогулка";
      task.document = *json::parse(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text",)"
                                   R"("text":")" + text + "\"}]}]}");
      if (i % 4 != 0) task.stage_id = stages[i % 4 - 1];
      task.position = i / 4;
      if (i % 5 != 0) task.start_date = "2024-" + two_digits(1 + i % 12) + "-01";
      if (i % 3 != 0) task.deadline = "2024-" + two_digits(1 + i % 12) + "-" + two_digits(2 + i % 27);
      task.archived = i % 10 == 8;
      task.deleted = i % 10 == 9;
      task.revision = 1;
      task.updated_at = "2024-01-01T00:00:00+00:00";
      if (!planner::write_task_row(db, task).ok()) return;
      if (i % 4 != 0 && !db.exec("INSERT INTO planner_task_assignees VALUES('" + task.id + "','" +
                                 kAssignees[i % 4 - 1] + "')")
                             .ok()) {
        return;
      }
    }
    ready_ = db.exec("COMMIT").ok();
  }

  bool ok() const { return ready_; }
  db::Connection& connection() { return vault_.vault().connection; }
  sqlite3* handle() { return vault_.handle(); }

 private:
  bench::FilledVault vault_{0};
  bool ready_ = false;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string task_select(std::string_view where, std::string_view order) {
  return "SELECT " + std::string(planner::kTaskColumns) + " FROM " + std::string(planner::kTaskJoin) + " WHERE " +
         std::string(where) + " ORDER BY " + std::string(order);
}

// Runs `read` (the planner's) and `bare` (binding and stepping `statement`)
// once per iteration, each timed alone; the iteration's time is the
// planner's, and the counters set it beside the bare read.
template <class Read, class Bind>
void compare(benchmark::State& state, BareStatement& statement, Read read, Bind bind) {
  double planner = 0, answer = 0, bare = 0;
  std::size_t rows = 0;
  int bare_rows = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<std::vector<planner::Task>> tasks = read();
    const double took = seconds_since(start);
    if (!tasks.ok()) return state.SkipWithError(tasks.error().c_str());
    const Clock::time_point writing = Clock::now();
    benchmark::DoNotOptimize(json::write(planner::serialize_task_list(*tasks)));
    answer += seconds_since(writing);
    state.SetIterationTime(took);
    planner += took;
    rows = tasks->size();

    const Clock::time_point bare_start = Clock::now();
    bind(statement);
    bare_rows = statement.run_typed();
    bare += seconds_since(bare_start);
  }
  if (bare_rows != static_cast<int>(rows)) return state.SkipWithError("the bare statement read other rows");
  const double n = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["bare_us"] = benchmark::Counter(bare / n * 1e6);
  state.counters["ratio"] = benchmark::Counter(planner / bare);
  state.counters["answer_ratio"] = benchmark::Counter((planner + answer) / bare);
}

// plannerCards: the whole board (0), or the first page of the archive (1).
void BM_PlannerCards(benchmark::State& state) {
  PlannerVault bench;
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  const bool archive = state.range(0) != 0;
  BareStatement statement(bench.handle(), archive ? task_select(planner::kArchivedTasksFilter, "t.id LIMIT 100")
                                                  : task_select(planner::kActiveTasksFilter, "t.position,t.id"));
  compare(
      state, statement,
      [&] { return planner::planner_cards(bench.connection(), archive ? "archived" : "active", std::nullopt); },
      [](BareStatement&) {});
}
BENCHMARK(BM_PlannerCards)->ArgName("archive")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// queryPlannerTasks on the board in a window of two months for one assignee.
void BM_QueryPlannerTasks(benchmark::State& state) {
  PlannerVault bench;
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  planner::TaskQuery query;
  query.from = "2024-03-01";
  query.to = "2024-04-30";
  query.assignee_id = kAssignees[1];
  BareStatement statement(
      bench.handle(),
      task_select("t.deleted=0 AND t.archived=0 AND a.assignee_id=? AND (t.start_date IS NOT NULL OR t.deadline IS "
                  "NOT NULL) AND (t.deadline IS NULL OR t.deadline>=?) AND (t.start_date IS NULL OR t.start_date<=?)",
                  "t.id LIMIT 100"));
  compare(
      state, statement, [&] { return planner::query_planner_tasks(bench.connection(), query); },
      [&](BareStatement& bare) {
        bare.text(1, *query.assignee_id);
        bare.text(2, *query.from);
        bare.text(3, *query.to);
      });
}
BENCHMARK(BM_QueryPlannerTasks)->UseManualTime()->Unit(benchmark::kMicrosecond);

// queryPlannerTasks over every list, searching two prefixes.
void BM_QueryPlannerTasksSearch(benchmark::State& state) {
  PlannerVault bench;
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  planner::TaskQuery query;
  query.view = "all";
  query.search = "отч бюдж";
  const std::string match = *planner::task_search_expression(query.search);
  BareStatement statement(bench.handle(),
                          task_select("1 AND t.id IN (SELECT d.task_id FROM planner_task_fts f\n"
                                      "            JOIN planner_task_documents d ON d.search_id=f.rowid WHERE "
                                      "planner_task_fts MATCH ?)",
                                      "t.id LIMIT 100"));
  compare(
      state, statement, [&] { return planner::query_planner_tasks(bench.connection(), query); },
      [&](BareStatement& bare) { bare.text(1, match); });
}
BENCHMARK(BM_QueryPlannerTasksSearch)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
