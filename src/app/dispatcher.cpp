#include "app/dispatcher.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "protocol/request.h"

namespace odl::app {
namespace {

Reply aborted() { return fail(kAbortedText); }

// Runs `body`, turning any exception into "Операция прервана". Locks that
// the body held while it failed are left broken by their guards.
template <class F>
Reply guarded(F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return aborted();
  }
}

Reply sorted(Reply reply) {
  if (reply.ok()) json::sort_keys(reply.value());
  return reply;
}

// The decoded request, or the rejection the call answers. What else the
// call carried is wiped (it may hold secrets sent under another name); the
// request itself is wiped by the decoder.
Result<protocol::Request> decode(json::Value& args) {
  json::Value* request_value = args.find("request");
  Result<protocol::Request> decoded =
      request_value == nullptr ? Result<protocol::Request>(fail("missing field `request`"))
                               : protocol::decode_request(std::move(*request_value));
  json::wipe_strings(args);
  if (!decoded) return fail(protocol::dispatch_rejection(decoded.error()));
  return decoded;
}

}  // namespace

// One call's reply channel: answered exactly once, wherever it ends.
// Replies of `dispatch` have their keys sorted; the keyboard state keeps its
// record's order.
struct Dispatcher::Call {
  Dispatcher* dispatcher;
  Done done;
  bool sort_keys;

  void answer(Reply reply) {
    if (sort_keys) reply = sorted(std::move(reply));
    try {
      done(std::move(reply));
    } catch (...) {
      // The host could not deliver the reply; nothing is left to answer.
    }
    done = nullptr;  // nothing of the call may outlive wait_idle()
    dispatcher->finish_one();
  }
};

Dispatcher::Dispatcher(AppState& state, Router& router, KeyboardState keyboard_state)
    : state_(state),
      router_(router),
      keyboard_state_(std::move(keyboard_state)),
      desktop_lane_(kDesktopWorkers, kQueueCapacity),
      main_lane_(kMainWorkers, kQueueCapacity) {}

Dispatcher::~Dispatcher() { wait_idle(); }

void Dispatcher::post(WorkerPool& lane, std::shared_ptr<Call> call, std::function<void(Call&)> work) {
  WorkerPool::Job job = [call, work = std::move(work)] { work(*call); };
  if (!lane.post(job)) call->answer(aborted());
}

std::optional<protocol::Request> Dispatcher::accept(json::Value& args, Reply& answer) {
  std::optional<protocol::Request> request;
  answer = guarded([&]() -> Reply {
    ODL_ASSIGN_OR_RETURN(protocol::Request decoded, decode(args));
    if (protocol::request_traits(decoded).gate == protocol::Gate::monitor) {
      state_.monitor().touch();
      return json::Value(true);
    }
    request.emplace(std::move(decoded));
    return json::Value(nullptr);
  });
  return request;
}

Reply Dispatcher::serve(protocol::Request& request) {
  return guarded([&] { return router_.route(request); });
}

bool Dispatcher::call(std::string command, json::Value args, Done done) {
  const bool dispatching = command == "dispatch";
  if (!dispatching && command != "keyboard_state") return false;
  {
    std::lock_guard lock(mutex_);
    ++in_flight_;
  }
  auto call = std::make_shared<Call>(Call{this, std::move(done), dispatching});
  if (!dispatching) {
    post(desktop_lane_, call, [this](Call& taken) {
      taken.answer(guarded([this]() -> Reply {
        if (!keyboard_state_) return json::Value(nullptr);
        return keyboard_state_();
      }));
    });
    return true;
  }
  auto arguments = std::make_shared<json::Value>(std::move(args));
  post(main_lane_, call, [this, call, arguments](Call& taken) {
    Reply answer = json::Value(nullptr);
    std::optional<protocol::Request> request = accept(*arguments, answer);
    if (!request) return taken.answer(std::move(answer));
    if (protocol::request_traits(*request).lane == protocol::Lane::main) return taken.answer(serve(*request));
    // The rest of the call runs on the desktop lane, which answers it.
    auto handed = std::make_shared<protocol::Request>(std::move(*request));
    post(desktop_lane_, call, [this, handed](Call& later) { later.answer(serve(*handed)); });
  });
  return true;
}

Reply Dispatcher::dispatch(json::Value args) {
  Reply answer = json::Value(nullptr);
  std::optional<protocol::Request> request = accept(args, answer);
  return sorted(request ? serve(*request) : std::move(answer));
}

void Dispatcher::finish_one() {
  std::lock_guard lock(mutex_);
  if (--in_flight_ == 0) idle_.notify_all();
}

void Dispatcher::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return in_flight_ == 0; });
}

}  // namespace odl::app
