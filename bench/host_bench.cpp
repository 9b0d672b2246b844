// The host path: requests written to build/odl-headless as lines and their
// replies read back, as the page's calls travel. A save and a search beside
// the same work in process (journal_bench), and the round trip of `status`
// and `touch` beside that of a command the host answers itself without the
// dispatcher (the pipes and the line handling alone): their difference is
// what dispatch adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "consistency/consistency.h"
#include "files/id.h"
#include "headless/test_host.h"
#include "json/json.h"

namespace {

using namespace odl;
using headless::testing::HostProcess;

constexpr int kSaveIterations = 200;
constexpr int kRoundTrips = 5'000;

// The list request with the two-term search.
std::string search_request() {
  return R"({"type":"list","query":)" + json::write(json::Value(bench::kQuery)) +
         R"(,"filter":"all","date":"","offset":0})";
}

// A host whose data folder holds a vault with `entries` filler entries,
// unlocked through the host.
class FilledHost {
 public:
  explicit FilledHost(int entries) {
    std::filesystem::create_directories(host_.app_data());
    {
      Result<vault::CreatedVault> created = vault::create_vault(host_.vault_dir(), bench::kBenchPassword, consistency::database_checks());
      if (!created.ok() || !bench::fill_vault(created->vault, entries)) return;
    }
    const std::string unlocked = host_.call(R"({"type":"unlock","credential":)" +
                                            json::write(json::Value(bench::kBenchPassword)) +
                                            R"(,"recovery":false})");
    // The first search pays the once-per-vault check of the full-text rows
    // before any clock starts, as in journal_bench.
    ok_ = unlocked == "true" && host_.call(search_request()).starts_with("[");
  }
  bool ok() const { return ok_; }

  // Sends one line with a fresh id and waits for its reply; whether it was
  // an answer (`ok`) rather than a rejection.
  bool round_trip(const std::string& message_tail) {
    const int id = ++last_id_;
    if (!host_.send(R"({"id":)" + std::to_string(id) + "," + message_tail)) return false;
    return host_.reply(id).find(R"("ok":)") != std::string::npos;
  }
  bool dispatch(const std::string& request) {
    return round_trip(R"("command":"dispatch","args":{"request":)" + request + "}}");
  }

 private:
  HostProcess host_;
  int last_id_ = 1'000;
  bool ok_ = false;
};

void BM_HostSave(benchmark::State& state) {
  FilledHost host(static_cast<int>(state.range(0)));
  if (!host.ok()) return state.SkipWithError("cannot prepare the host");
  const std::string id = files::new_uuid();
  const std::string document = bench::rich_document_text(20'000);
  std::vector<std::string> requests;
  for (int revision = 0; revision < kSaveIterations; ++revision) {
    requests.push_back(R"({"type":"save","entry":{"id":")" + id +
                       R"(","date":"2030-01-01","title":"Запись","document":)" + document +
                       R"(,"revision":)" + std::to_string(revision) + "}}");
  }
  std::size_t next = 0;
  for (auto _ : state) {
    if (!host.dispatch(requests[next++])) return state.SkipWithError("a save failed");
  }
}
BENCHMARK(BM_HostSave)
    ->ArgName("entries")
    ->Arg(100)
    ->Arg(50'000)
    ->Iterations(kSaveIterations)
    ->Unit(benchmark::kMillisecond);

void BM_HostSearch(benchmark::State& state) {
  FilledHost host(10'000);
  if (!host.ok()) return state.SkipWithError("cannot prepare the host");
  const std::string request = search_request();
  for (auto _ : state) {
    if (!host.dispatch(request)) return state.SkipWithError("a search failed");
  }
}
BENCHMARK(BM_HostSearch)->Iterations(300)->Unit(benchmark::kMicrosecond);

// arg 0: `status`, 1: `touch`, 2: a command the host rejects by itself.
// Besides the mean ("Time"), the median and the 90th percentile of the
// single round trips: on a virtual machine, a wake-up of a sleeping thread
// or process now and then costs tens of microseconds more, and the mean of a
// run follows how many of those it met rather than the host's own work.
void BM_HostRoundTrip(benchmark::State& state) {
  FilledHost host(100);
  if (!host.ok()) return state.SkipWithError("cannot prepare the host");
  const int kind = static_cast<int>(state.range(0));
  std::vector<double> micros;
  micros.reserve(kRoundTrips);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    bool answered = false;
    if (kind == 0) answered = host.dispatch(R"({"type":"status"})");
    if (kind == 1) answered = host.dispatch(R"({"type":"touch"})");
    if (kind == 2) answered = !host.round_trip(R"("command":"none"})");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (!answered) return state.SkipWithError("an odd reply");
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p90_us"] = micros[micros.size() * 9 / 10];
}
BENCHMARK(BM_HostRoundTrip)
    ->ArgName("status_touch_none")
    ->DenseRange(0, 2)
    ->Iterations(kRoundTrips)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
