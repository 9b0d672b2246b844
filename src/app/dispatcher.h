// The entry of the two commands that the page may call.
//
// A host (the desktop shell, the headless test host) hands every command
// call to Dispatcher::call on whatever thread it likes, typically the UI
// thread: call() never waits. Each call runs on a thread of its own, so no
// call waits behind another (a file dialog may wait for the user without a
// time limit, a PDF print up to a minute); calls finish in any order.
//
//   "dispatch"        args {"request": {...}}: decodes the request strictly
//                     (an undecodable one is rejected with
//                     "invalid args `request` for command `dispatch`: ..."),
//                     answers `touch` on the Monitor lock alone, and hands
//                     every other request to the router.
//   "keyboard_state"  answered by the keyboard-state provider.
//
// Any other command name is not taken: call() returns false and `done` is
// never run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "app/app_state.h"
#include "app/reply.h"
#include "app/router.h"
#include "json/value.h"

namespace odl::app {

inline constexpr std::string_view kAbortedText = "Операция прервана";

class Dispatcher {
 public:
  // Receives the reply of one call: a JSON value (a dispatch reply with its
  // object keys in ascending byte order; keyboard_state's as its provider
  // made it), or the rejection text. Runs on a worker thread;
  // the host carries it to the page (the shell marshals it to the UI thread).
  // A value may hold plaintext that left the vault (attachment previews,
  // copied images): once it is written out, the host wipes its texts
  // (json::wipe_strings) and the written copy.
  using Done = std::function<void(Reply)>;
  // The body of keyboard_state; runs on a worker thread. Its value reaches
  // the page as it is, its keys in their own order.
  using KeyboardState = std::function<Reply()>;

  // `state` and `router` must outlive the dispatcher. Without a keyboard
  // provider, keyboard_state answers null (no layout known).
  Dispatcher(AppState& state, Router& router, KeyboardState keyboard_state = {});
  // Waits for the calls in flight.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Takes the call when `command` is "dispatch" or "keyboard_state" (exact)
  // and returns true at once; `done` later runs exactly once with the reply.
  bool call(std::string command, json::Value args, Done done);

  // Blocks until no call is in flight.
  void wait_idle();

  // The body of one dispatch call, run on the calling thread. A handler that
  // throws answers "Операция прервана".
  Reply dispatch(json::Value args);

 private:
  void finish_one();

  AppState& state_;
  Router& router_;
  KeyboardState keyboard_state_;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;
};

}  // namespace odl::app
