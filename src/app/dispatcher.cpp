#include "app/dispatcher.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "protocol/request.h"

namespace odl::app {
namespace {

Reply aborted() { return fail(std::string(kAbortedText)); }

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

}  // namespace

Dispatcher::Dispatcher(AppState& state, Router& router, KeyboardState keyboard_state)
    : state_(state), router_(router), keyboard_state_(std::move(keyboard_state)) {}

Dispatcher::~Dispatcher() { wait_idle(); }

bool Dispatcher::call(std::string command, json::Value args, Done done) {
  std::function<Reply()> body;
  if (command == "dispatch") {
    body = [this, args = std::move(args)]() mutable { return sorted(dispatch(std::move(args))); };
  } else if (command == "keyboard_state") {
    body = [this] {
      return guarded([this]() -> Reply {
        if (!keyboard_state_) return json::Value(nullptr);
        return keyboard_state_();
      });
    };
  } else {
    return false;
  }

  {
    std::lock_guard lock(mutex_);
    ++in_flight_;
  }
  auto run = std::make_shared<std::function<void()>>(
      [this, body = std::move(body), done = std::move(done)]() mutable {
        Reply reply = body();
        try {
          done(std::move(reply));
        } catch (...) {
          // The host could not deliver the reply; nothing is left to answer.
        }
        // Nothing of the call may outlive wait_idle().
        body = nullptr;
        done = nullptr;
        finish_one();
      });
  try {
    std::thread([run] { (*run)(); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: answer here rather than leave the page waiting.
    (*run)();
  }
  return true;
}

Reply Dispatcher::dispatch(json::Value args) {
  return guarded([&]() -> Reply {
    json::Value* request_value = args.find("request");
    Result<protocol::Request> decoded =
        request_value == nullptr ? Result<protocol::Request>(fail("missing field `request`"))
                                 : protocol::decode_request(std::move(*request_value));
    // Whatever else the call carried may hold secrets as well (a password
    // sent under another name); the request itself is wiped by the decoder.
    json::wipe_strings(args);
    if (!decoded) return fail(protocol::dispatch_rejection(decoded.error()));
    protocol::Request& request = decoded.value();

    if (std::holds_alternative<protocol::Touch>(request)) {
      state_.monitor().touch();
      return json::Value(true);
    }
    return router_.route(request);
  });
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
