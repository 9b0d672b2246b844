// What the dispatcher adds to a call, in process: a `status` call handed to
// Dispatcher::call and its reply waited for, beside the same steps run by
// Dispatcher::dispatch on the calling thread. Their difference is the
// hand-over to a worker and back; the host round trips (host_bench) add the
// pipes on top. BM_DispatchHandOver runs both in each iteration, in blocks
// timed alone, and prints the difference per call (`handover_us`), the ratio
// of the call to the inline steps and the machine's load average over the
// last minute when the case ended (`load`): the hand-over is another
// thread's work, whose cost follows the load.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "app/dispatcher.h"
#include "app/router.h"
#include "app/test_fakes.h"
#include "json/json.h"

namespace {

using namespace odl;

json::Value status_args() {
  json::Value request;
  request.add("type", "status");
  json::Value args;
  args.add("request", std::move(request));
  return args;
}

struct Dispatching {
  files::testing::TestFolder dir;
  app::testing::FakeDesktop desktop;
  app::AppState state{dir.path() / "vault", app::Monitor()};
  app::Router router{state, desktop, app::Registry()};
  app::Dispatcher dispatcher{state, router};
};

using Clock = std::chrono::steady_clock;

// One call handed to the dispatcher, its reply waited for.
void call_and_wait(Dispatching& d) {
  std::atomic<bool> answered{false};
  d.dispatcher.call("dispatch", status_args(), [&](app::Reply) { answered.store(true, std::memory_order_release); });
  while (!answered.load(std::memory_order_acquire)) {
  }
}

void BM_DispatchCall(benchmark::State& state) {
  Dispatching d;
  for (auto _ : state) call_and_wait(d);
  d.dispatcher.wait_idle();
}
BENCHMARK(BM_DispatchCall)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

void BM_DispatchInline(benchmark::State& state) {
  Dispatching d;
  for (auto _ : state) {
    app::Reply reply = d.dispatcher.dispatch(status_args());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_DispatchInline)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

// Each iteration hands kBlock calls to the dispatcher back to back, then
// runs kBlock dispatches inline: in blocks, so that the inline ones do not
// run beside a worker still looking out for the next call (it looks for
// 250 µs after each, which slows a thread beside it by half).
constexpr int kBlock = 1'000;

void BM_DispatchHandOver(benchmark::State& state) {
  Dispatching d;
  double called = 0, inline_time = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBlock; ++i) call_and_wait(d);
    const Clock::time_point middle = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      app::Reply reply = d.dispatcher.dispatch(status_args());
      benchmark::DoNotOptimize(reply);
    }
    const Clock::time_point end = Clock::now();
    called += std::chrono::duration<double>(middle - start).count();
    inline_time += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count() / kBlock);
  }
  d.dispatcher.wait_idle();
  const double calls = static_cast<double>(state.iterations()) * kBlock;
  state.counters["inline_us"] = inline_time / calls * 1e6;
  state.counters["handover_us"] = (called - inline_time) / calls * 1e6;
  state.counters["ratio"] = called / inline_time;
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}
BENCHMARK(BM_DispatchHandOver)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
