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
//
// The board cases below work at the scale of a board used for years (up to
// 20,000 tasks with about 42,000 history events; 5 % in the trash, some
// archived) and print each case's ratio to a bare statement run in the same
// iteration: one task's history against the same rows read through the
// task-and-time index, the whole history's first page against the generic
// page statement run bare, the move of a column's bottom card to its top
// against a bare UPDATE of the same rows, and the overview against the bare
// counts.
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "bench_support.h"
#include "files/id.h"
#include "json/json.h"
#include "planner/changes.h"
#include "planner/event_derivation.h"
#include "planner/history_events.h"
#include "planner/history_query.h"
#include "planner/overview.h"
#include "planner/planner_state.h"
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

// A board of `tasks` tasks whose first `column` tasks stand in the first
// stage at positions 0, 1, …; the rest spread over the inbox and the three
// stages. One in twenty is in the trash, one in twenty archived (in the
// completed stage), three in four assigned. Every task has its "created"
// event, an assigned one its "assigned", every third one a "moved": about
// 2.1 events per task, each with its context, as the planner writes them.
class PlannerBoard {
 public:
  PlannerBoard(int tasks, int column) {
    if (!vault_.ok()) return;
    db::Connection& db = connection();
    Result<planner::PlannerState> state = planner::read_planner_revision(db, {});
    if (!state.ok() || state->stages.size() != 3 || !db.exec("BEGIN").ok()) return;
    stages_ = state->stages;
    for (const std::string& id : kAssignees) {
      const std::string values = "'" + id + "','" + id + "','" + id + "',0,1,'t','t'";
      if (!db.exec("INSERT INTO planner_assignees VALUES(" + values + ")").ok()) return;
    }
    planner::PlannerState before{stages_, {}, state->revision};
    planner::PlannerState after = before;
    const json::Value document = *json::parse(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Обычная работа"}]}]})");
    for (int i = 0; i < tasks; ++i) {
      planner::Task task;
      task.id = files::new_uuid();
      task.title = "Задача номер " + std::to_string(i);
      task.document = document;
      const bool in_column = i < column;
      if (in_column) {
        task.stage_id = stages_[0].id;
      } else if (i % 4 != 0) {
        task.stage_id = stages_[i % 4 - 1].id;
      }
      task.position = i;
      if (i % 4 != 0) task.assignee_id = kAssignees[i % 3];
      task.deleted = !in_column && i % 20 == 19;
      task.archived = !in_column && i % 20 == 18 && i % 4 == 3;
      task.revision = 1;
      task.updated_at = "2024-01-01T00:00:00.000Z";
      if (!planner::write_task_row(db, task).ok()) return;
      if (in_column) column_.push_back(task.id);
      after.tasks.push_back(std::move(task));
      if (after.tasks.size() == 100 || i + 1 == tasks) {
        if (!record(before, after)) return;
        after.tasks.clear();
      }
    }
    ready_ = db.exec("COMMIT").ok();
  }

  bool ok() const { return ready_; }
  db::Connection& connection() { return vault_.vault().connection; }
  db::OpenVault& vault() { return vault_.vault(); }
  sqlite3* handle() { return vault_.handle(); }
  const std::vector<std::string>& column() const { return column_; }
  const std::string& column_stage() const { return stages_[0].id; }

 private:
  // The events of one batch of new tasks under one operation, as a save
  // writes them, and a "moved" for every third.
  bool record(const planner::PlannerState& before, const planner::PlannerState& after) {
    db::Connection& db = connection();
    const planner::HistoryOperation operation = planner::new_operation();
    if (!planner::apply_task_assignee(db, before, after, false, operation).ok() ||
        !planner::diff_task_events(db, operation, before, after, planner::kTaskReason).ok()) {
      return false;
    }
    for (std::size_t i = 0; i < after.tasks.size(); i += 3) {
      if (!planner::record_task_event(db, operation, stages_, stages_, after.tasks[i], &after.tasks[i], "moved",
                                      planner::kTaskReason, json::Value(json::Object{}))
               .ok()) {
        return false;
      }
    }
    return true;
  }

  bench::FilledVault vault_{0};
  std::vector<planner::Stage> stages_;
  std::vector<std::string> column_;
  bool ready_ = false;
};

// Sets the ratio counters of a case: the planner's mean time against the
// bare one's, both over the iterations run.
void set_ratio(benchmark::State& state, double planner, double bare) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = benchmark::Counter(planner / n * 1e3);
  state.counters["bare_ms"] = benchmark::Counter(bare / n * 1e3);
  state.counters["ratio"] = benchmark::Counter(planner / bare);
}

constexpr std::string_view kHistoryColumns =
    "SELECT id,task_id,revision,occurred_at,kind,reason,payload,operation_id,local_date,utc_offset,context,"
    "epoch_ms FROM planner_task_events ";

// taskHistory, first page: of one task in the middle of the board (task 1)
// or of every task (task 0), on a board of `tasks` tasks. One task's page
// is set beside the same rows read through history_task_time; the whole
// history's beside the generic page statement run bare with no filter.
void BM_TaskHistory(benchmark::State& state) {
  const int tasks = static_cast<int>(state.range(0));
  const bool one_task = state.range(1) != 0;
  PlannerBoard board(tasks, 0);
  if (!board.ok()) return state.SkipWithError("cannot prepare the vault");
  std::string task_id;
  {
    sqlite3_stmt* pick = nullptr;
    sqlite3_prepare_v2(board.handle(),
                       "SELECT task_id FROM planner_task_events WHERE kind='moved' ORDER BY id LIMIT 1 OFFSET "
                       "(SELECT count(*)/2 FROM planner_task_events WHERE kind='moved')",
                       -1, &pick, nullptr);
    if (sqlite3_step(pick) == SQLITE_ROW) task_id = reinterpret_cast<const char*>(sqlite3_column_text(pick, 0));
    sqlite3_finalize(pick);
  }
  if (task_id.empty()) return state.SkipWithError("no task to read");

  BareStatement bare(board.handle(),
                     one_task ? std::string(kHistoryColumns) +
                                    "INDEXED BY history_task_time WHERE task_id=?1 AND id<=?2 ORDER BY epoch_ms,id "
                                    "LIMIT 201"
                              : std::string(kHistoryColumns) +
                                    "WHERE id<=:through AND (:task IS NULL OR task_id=:task) AND (:from IS NULL OR "
                                    "local_date>=:from) AND (:to IS NULL OR local_date<=:to) AND (:has_cursor=0 OR "
                                    "epoch_ms>:epoch OR (epoch_ms=:epoch AND id>:id)) AND (:all_kinds=1 OR kind "
                                    "IN(SELECT value FROM json_each(:kinds))) AND (:mode='all' OR (:mode='none' AND "
                                    "((context IS NOT NULL AND assignee_id IS NULL) OR (kind IN('assigned',"
                                    "'reassigned','unassigned') AND (assignee_id IS NULL OR previous_assignee_id IS "
                                    "NULL)) OR (kind IN('completed','reopened') AND json_type(payload,'$.assignee')="
                                    "'null'))) OR (:mode='person' AND (assignee_id=:person OR (kind IN('assigned',"
                                    "'reassigned','unassigned') AND previous_assignee_id=:person)))) ORDER BY "
                                    "epoch_ms,id LIMIT 201");
  planner::HistoryQuery query;
  if (one_task) query.task_id = task_id;
  double planner = 0, baseline = 0;
  std::size_t rows = 0;
  int bare_rows = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<planner::HistoryPage> page = planner::query_task_history(board.connection(), query);
    const double took = seconds_since(start);
    if (!page.ok()) return state.SkipWithError(page.error().c_str());
    state.SetIterationTime(took);
    planner += took;
    rows = page->events.size();

    const Clock::time_point bare_start = Clock::now();
    if (one_task) {
      bare.text(1, task_id);
      bare.integer(2, std::numeric_limits<std::int64_t>::max());
    } else {
      bare.integer(1, std::numeric_limits<std::int64_t>::max());
      bare.integer(5, 0);
      bare.integer(8, 1);
      bare.text(9, "[]");
      bare.text(10, "all");
    }
    bare_rows = bare.run_typed();
    baseline += seconds_since(bare_start);
  }
  if (bare_rows < static_cast<int>(rows)) return state.SkipWithError("the bare statement read other rows");
  state.counters["rows"] = static_cast<double>(rows);
  set_ratio(state, planner, baseline);
}
BENCHMARK(BM_TaskHistory)
    ->ArgNames({"tasks", "one_task"})
    ->Args({100, 1})
    ->Args({20'000, 1})
    ->Args({100, 0})
    ->Args({20'000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// plannerChange moving the bottom card of a 4,000-card column to its top
// (every other card of the column moves down one place), beside a bare
// UPDATE of the same 4,000 rows (stage, place, flags, time and revision, one
// prepared statement in one transaction, each row given the place the move
// gave it). After each move the column is again 4,000 cards at 0, 1, …, so
// every iteration does the same work.
void BM_MoveToColumnTop(benchmark::State& state) {
  constexpr int kColumn = 4'000;
  PlannerBoard board(5'000, kColumn);
  if (!board.ok()) return state.SkipWithError("cannot prepare the vault");
  std::vector<std::string> order = board.column();  // top to bottom
  BareStatement update(board.handle(),
                       "UPDATE planner_tasks SET stage_id=?1,position=?2,archived=0,deleted=0,updated_at=?3,"
                       "revision=revision+1 WHERE id=?4");
  BareStatement revision(board.handle(), "SELECT revision FROM planner_tasks WHERE id=?");
  double planner = 0, baseline = 0;
  for (auto _ : state) {
    revision.text(1, order.back());
    if (revision.run() != 1) return state.SkipWithError("no bottom card");
    protocol::planner::change::Move move;
    move.id = order.back();
    move.revision = revision.first_integer();
    move.stage = board.column_stage();
    move.before = order.front();
    const Clock::time_point start = Clock::now();
    Result<json::Value> answer = planner::apply_planner_change(board.vault(), move);
    const double took = seconds_since(start);
    if (!answer.ok()) return state.SkipWithError(answer.error().c_str());
    state.SetIterationTime(took);
    planner += took;
    std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());

    const Clock::time_point bare_start = Clock::now();
    bool done = sqlite3_exec(board.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; i < order.size(); ++i) {
      update.text(1, board.column_stage());
      update.integer(2, static_cast<std::int64_t>(i));
      update.text(3, "2024-01-01T00:00:00.000Z");
      update.text(4, order[i]);
      done = done && update.run() == 0;
    }
    done = done && sqlite3_exec(board.handle(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    baseline += seconds_since(bare_start);
    if (!done) return state.SkipWithError("the bare update failed");
  }
  state.counters["moved_rows"] = kColumn;
  set_ratio(state, planner, baseline);
}
BENCHMARK(BM_MoveToColumnTop)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// plannerOverview on a board of `tasks` tasks, beside the bare counts (the
// overview's count statement alone, prepared once).
void BM_PlannerOverview(benchmark::State& state) {
  PlannerBoard board(static_cast<int>(state.range(0)), 0);
  if (!board.ok()) return state.SkipWithError("cannot prepare the vault");
  BareStatement counts(board.handle(),
                       "SELECT count(*) FILTER(WHERE archived=0 AND deleted=0),count(*) FILTER(WHERE archived=1 AND "
                       "deleted=0),count(*) FILTER(WHERE deleted=1) FROM planner_tasks");
  double planner = 0, baseline = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<json::Value> overview = planner::planner_overview(board.connection());
    const double took = seconds_since(start);
    if (!overview.ok()) return state.SkipWithError(overview.error().c_str());
    state.SetIterationTime(took);
    planner += took;

    const Clock::time_point bare_start = Clock::now();
    if (counts.run_typed() != 1) return state.SkipWithError("the bare counts failed");
    baseline += seconds_since(bare_start);
  }
  set_ratio(state, planner, baseline);
}
BENCHMARK(BM_PlannerOverview)->ArgName("tasks")->Arg(100)->Arg(20'000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
