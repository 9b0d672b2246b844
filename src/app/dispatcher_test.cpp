/*
 * Runs the dispatcher with its real worker threads against a fake desktop and compares replies as
 * text. The fixture builds the router and dispatcher on first use, so a test sets its handlers and
 * keyboard provider before its first call. Blocked dialogs hold up the desktop lane and a held
 * state lock holds up main-lane calls, which shows what still gets answered meanwhile.
 */
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/test_fakes.h"

namespace odl::app {
namespace {

using namespace std::chrono_literals;
using testing::FakeDesktop;
using testing::reply_text;

json::Value args_of(std::string_view request_json) {
  json::Value args;
  args.add("request", json::parse(request_json).value());
  return args;
}

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : state(dir.path() / "vault", Monitor()) {}

  // The first use moves `registry` into the router and copies `keyboard`; changes made to either
  // after that do not reach this dispatcher.
  Dispatcher& dispatcher() {
    if (!dispatcher_) {
      router_.emplace(state, desktop, std::move(registry));
      dispatcher_.emplace(state, *router_, keyboard);
    }
    return *dispatcher_;
  }
  // Starts a dispatch call; the future gets the reply as text.
  std::future<std::string> start(std::string_view request_json) {
    // Shared because std::function needs a copyable callable and a promise can only be moved. It
    // also keeps the promise alive after this method returns.
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> future = promise->get_future();
    EXPECT_TRUE(dispatcher().call("dispatch", args_of(request_json),
                                  [promise](Reply reply) { promise->set_value(reply_text(reply)); }));
    return future;
  }
  std::string call(std::string_view request_json) { return start(request_json).get(); }

  testing::ScratchDir dir;
  FakeDesktop desktop;
  AppState state;
  Registry registry;
  Dispatcher::KeyboardState keyboard;
  std::optional<Router> router_;
  // Destroyed first, as the last member: its destructor waits for the calls in flight while the
  // router, state and desktop they use still exist.
  std::optional<Dispatcher> dispatcher_;
};

TEST_F(DispatcherTest, TakesOnlyItsTwoCommands) {
  bool ran = false;
  EXPECT_FALSE(dispatcher().call("Dispatch", json::Value(json::Object{}), [&](Reply) { ran = true; }));
  EXPECT_FALSE(dispatcher().call("plugin:event|listen", json::Value(json::Object{}), [&](Reply) { ran = true; }));
  // Refused commands are never counted as in flight, so this returns at once.
  dispatcher().wait_idle();
  EXPECT_FALSE(ran);
}

TEST_F(DispatcherTest, UndecodableRequestIsRejectedWithTheDecoderMessage) {
  EXPECT_EQ(call(R"({"type":"get"})"),
            "error: invalid args `request` for command `dispatch`: missing field `id`");
  // An unknown field is ignored, whereas a missing one rejects the request.
  EXPECT_EQ(call(R"({"type":"status","extra":1})"), R"({"exists":false,"unlocked":false})");
  std::promise<std::string> missing;
  dispatcher().call("dispatch", json::Value(json::Object{}),
                    [&](Reply reply) { missing.set_value(reply_text(reply)); });
  EXPECT_EQ(missing.get_future().get(),
            "error: invalid args `request` for command `dispatch`: missing field `request`");
}

TEST_F(DispatcherTest, TouchIsAnsweredWhileARequestHoldsTheLock) {
  // Kept in an optional so that the test can release the lock midway with reset().
  std::optional<StateLock> busy(state.lock());
  state.monitor().mark_unlocked(30);
  std::future<std::string> status = start(R"({"type":"status"})");
  EXPECT_EQ(call(R"({"type":"touch"})"), "true");
  // The status call occupies one main-lane worker waiting for the lock, while another worker
  // answered the touch without taking it.
  EXPECT_EQ(status.wait_for(20ms), std::future_status::timeout);
  busy.reset();
  EXPECT_EQ(status.get(), R"({"exists":false,"unlocked":false})");
}

TEST_F(DispatcherTest, TouchWhileDisarmedChangesNothing) {
  EXPECT_EQ(call(R"({"type":"touch"})"), "true");
  EXPECT_FALSE(state.monitor().snapshot().has_value());
}

TEST_F(DispatcherTest, CallsFinishInAnyOrder) {
  desktop.block_dialogs(true);
  std::future<std::string> backup = start(R"({"type":"backup"})");
  while (desktop.dialog_count() == 0) std::this_thread::sleep_for(1ms);
  // The backup is still inside its dialog on the desktop lane; these calls pass it on the main
  // lane and are refused because no vault is open.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(call(R"({"type":"get","id":"x"})"), "error: Дневник заблокирован");
  desktop.block_dialogs(false);
  EXPECT_EQ(backup.get(), "null");
}

TEST_F(DispatcherTest, ManyWaitingDialogsDoNotStarveOtherCalls) {
  desktop.block_dialogs(true);
  std::vector<std::future<std::string>> waiting;
  // With 4 desktop workers, 4 of the 64 calls wait in dialogs and 60 in the queue, well under its
  // capacity of 256, so none is aborted.
  for (int i = 0; i < 64; ++i) waiting.push_back(start(R"({"type":"addAttachment"})"));
  EXPECT_EQ(call(R"({"type":"status"})"), R"({"exists":false,"unlocked":false})");
  desktop.block_dialogs(false);
  for (auto& w : waiting) EXPECT_EQ(w.get(), "null");
}

TEST_F(DispatcherTest, CallsPastTheQueuesAreAbortedAndTheRestAnswered) {
  desktop.block_dialogs(true);
  // 4 + 256 + 20 = 280 calls: 4 can sit in dialogs and 256 in the queue, which leaves at least 20
  // without room.
  const std::size_t calls = kDesktopWorkers + kQueueCapacity + 20;
  std::vector<std::future<std::string>> waiting;
  for (std::size_t i = 0; i < calls; ++i) waiting.push_back(start(R"({"type":"addAttachment"})"));
  while (desktop.dialog_count() < kDesktopWorkers) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(call(R"({"type":"touch"})"), "true");
  // Every call past the desktop lane's room is refused as soon as the main
  // lane hands it over; wait for those before the dialogs let go, or a busy
  // machine would still be handing calls over into a queue that has drained.
  const auto ready = [&] {
    // A zero wait only polls the future, so get() can still take the reply later.
    return std::count_if(waiting.begin(), waiting.end(),
                         [](auto& w) { return w.wait_for(0s) == std::future_status::ready; });
  };
  // Gives up after roughly 30 seconds, so a failure shows in the checks below instead of as a
  // hang.
  for (int i = 0; i < 30000 && ready() < 20; ++i) std::this_thread::sleep_for(1ms);
  desktop.block_dialogs(false);
  std::size_t answered = 0, aborted = 0;
  for (auto& w : waiting) {
    const std::string reply = w.get();
    if (reply == "null") ++answered;
    if (reply == "error: Операция прервана") ++aborted;
  }
  // Every call gets one of the two replies; none is lost or answered otherwise.
  EXPECT_EQ(answered + aborted, calls);
  // At most the desktop lane's workers and queue can wait on dialogs at once.
  EXPECT_GE(answered, kDesktopWorkers);
  // A lower bound, because the main lane's own queue may also fill up and refuse calls when they
  // arrive faster than its workers decode them.
  EXPECT_GE(aborted, 20u);
}

TEST_F(DispatcherTest, ThrowingHandlerAbortsAndBreaksTheLock) {
  registry.on_vault<protocol::Get>([](VaultCall&, protocol::Get&) -> Reply {
    throw std::runtime_error("handler failed");
  });
  // Without an open vault the request would be refused before it reached the handler.
  state.lock().install_vault(testing::fake_vault(1));
  // The exception unwinds the state lock's guard, which marks it broken, and is then turned into
  // this text. The later status is refused for that broken lock, while touch never takes it.
  EXPECT_EQ(call(R"({"type":"get","id":"x"})"), "error: Операция прервана");
  EXPECT_EQ(call(R"({"type":"status"})"), "error: Хранилище недоступно");
  EXPECT_EQ(call(R"({"type":"touch"})"), "true");
  EXPECT_EQ(call(R"({"type":"lock"})"), "true") << "the user can still lock";
}

TEST_F(DispatcherTest, RepliesHaveTheirKeysSorted) {
  registry.on_vault<protocol::Settings>([](VaultCall&, protocol::Settings&) -> Reply {
    // Keys are added out of order at both levels to show that sorting reaches nested objects.
    json::Value inner;
    inner.add("z", 1);
    inner.add("a", 2);
    json::Value value;
    value.add("b", std::move(inner));
    value.add("a", json::Value(nullptr));
    return value;
  });
  state.lock().install_vault(testing::fake_vault(1));
  EXPECT_EQ(call(R"({"type":"settings"})"), R"({"a":null,"b":{"a":2,"z":1}})");
}

TEST_F(DispatcherTest, KeyboardStateGoesToItsProvider) {
  std::promise<std::string> none;
  dispatcher().call("keyboard_state", json::Value(json::Object{}),
                    [&](Reply reply) { none.set_value(reply_text(reply)); });
  EXPECT_EQ(none.get_future().get(), "null");
}

TEST_F(DispatcherTest, KeyboardStateProviderAnswers) {
  // The provider's error reaches the caller unchanged, without the rejection prefix that dispatch
  // adds.
  keyboard = []() -> Reply { return fail("Keyboard state unavailable"); };
  std::promise<std::string> answer;
  dispatcher().call("keyboard_state", json::Value(json::Object{}),
                    [&](Reply reply) { answer.set_value(reply_text(reply)); });
  EXPECT_EQ(answer.get_future().get(), "error: Keyboard state unavailable");
}

TEST_F(DispatcherTest, KeyboardStateKeepsItsKeyOrder) {
  keyboard = []() -> Reply {
    json::Value answer(json::Object{});
    // Sorting would put "capsLock" first, so the expected text shows that this reply is left
    // unsorted.
    answer.add("layout", json::Value("en-US"));
    answer.add("id", json::Value("04090409"));
    answer.add("capsLock", json::Value(false));
    return answer;
  };
  std::promise<std::string> answer;
  dispatcher().call("keyboard_state", json::Value(json::Object{}),
                    [&](Reply reply) { answer.set_value(reply_text(reply)); });
  EXPECT_EQ(answer.get_future().get(), R"({"layout":"en-US","id":"04090409","capsLock":false})");
}

TEST_F(DispatcherTest, WaitIdleWaitsForCallsInFlight) {
  desktop.block_dialogs(true);
  // Atomic because a worker thread sets it. The callback runs before the call is counted as
  // finished, so it must be true once wait_idle returns.
  std::atomic<bool> answered{false};
  dispatcher().call("dispatch", args_of(R"({"type":"backup"})"), [&](Reply) { answered = true; });
  // The dialogs have to be released from another thread, since wait_idle blocks this one; the
  // delay lets the wait begin first.
  std::thread release([&] {
    std::this_thread::sleep_for(30ms);
    desktop.block_dialogs(false);
  });
  dispatcher().wait_idle();
  EXPECT_TRUE(answered);
  release.join();
}

}  // namespace
}  // namespace odl::app
