// What the dispatcher adds to a call, in process: a `status` call handed to
// Dispatcher::call and its reply waited for, beside the same body run by
// Dispatcher::dispatch on the calling thread. Their difference is the
// hand-over to a worker and back; the host round trips (host_bench) add the
// pipes on top.
#include <benchmark/benchmark.h>

#include <atomic>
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

void BM_DispatchCall(benchmark::State& state) {
  Dispatching d;
  for (auto _ : state) {
    std::atomic<bool> answered{false};
    d.dispatcher.call("dispatch", status_args(), [&](app::Reply) { answered.store(true, std::memory_order_release); });
    while (!answered.load(std::memory_order_acquire)) {
    }
  }
  d.dispatcher.wait_idle();
}
BENCHMARK(BM_DispatchCall)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

void BM_DispatchInline(benchmark::State& state) {
  Dispatching d;
  for (auto _ : state) {
    app::Reply reply = d.dispatcher.dispatch(status_args());
    if (reply.ok()) json::sort_keys(reply.value());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_DispatchInline)->Iterations(20'000)->Unit(benchmark::kMicrosecond);

}  // namespace
