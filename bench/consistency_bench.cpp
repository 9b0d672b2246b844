// The consistency checks of a whole database beside one bare pass over the
// same tables.
//
// The database is the large valid one of the checks' tests (5,000 tasks,
// 50,000 history events, 10,000 entries, 5,000 of them linked to a task),
// made in a fresh vault before the clock starts. Each iteration runs every
// planner check in its order (check_database_consistency, as a restore runs
// them) and then one "SELECT count(*)" over each table the checks read, on
// the same connection. "ratio" is the time of the checks over the time of
// that bare pass: what reading every row through the planner's rules costs
// beyond touching every table once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string_view>

#include "bench_support.h"
#include "consistency/consistency.h"
#include "consistency/test_support.h"
#include "files/test_folder.h"
#include "vault/lifecycle.h"

namespace {

using namespace odl;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kTables[] = {
    "planner_tasks",     "planner_task_documents", "planner_task_fts",       "planner_stages",
    "planner_meta",      "planner_trash",          "planner_assignees",      "planner_task_assignees",
    "planner_task_events", "task_links",           "entries"};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ConsistencyChecks(benchmark::State& state) {
  files::testing::TestFolder folder;
  Result<vault::CreatedVault> created =
      vault::create_vault(folder.path() / "vault", bench::kBenchPassword, consistency::database_checks());
  if (!created.ok()) return state.SkipWithError("cannot create a vault");
  db::OpenVault& vault = created->vault;
  consistency::testing::fill_large_database(vault, consistency::testing::LargeDatabase{});

  double checks = 0;
  double counts = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const Status checked = consistency::check_database_consistency(vault);
    const double took = seconds_since(start);
    if (!checked.ok()) return state.SkipWithError(checked.error().c_str());
    checks += took;

    const Clock::time_point bare = Clock::now();
    for (std::string_view table : kTables) {
      bench::BareStatement count(vault.connection.handle(), "SELECT count(*) FROM " + std::string(table));
      if (count.run() != 1) return state.SkipWithError("a count failed");
    }
    counts += seconds_since(bare);
    state.SetIterationTime(took);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["count_pass_ms"] = counts / iterations * 1000;
  state.counters["ratio"] = checks / counts;
}
BENCHMARK(BM_ConsistencyChecks)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
