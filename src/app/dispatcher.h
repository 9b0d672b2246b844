// The entry of the two commands that the page may call.
//
// A host (the desktop shell, the headless test host) hands every command
// call to Dispatcher::call on whatever thread it likes, typically the UI
// thread: call() never waits. Calls run on two fixed pools of worker
// threads started with the dispatcher, and finish in any order:
//
//   desktop lane  the calls that may wait on the user or the UI thread (file
//                 dialogs, without a time limit; a PDF print, up to a
//                 minute; links, the clipboard, the appearance, the keyboard
//                 state; their request types' traits name this lane):
//                 kDesktopWorkers threads.
//   main lane     every other call (decoding every dispatch first, then
//                 handing the desktop ones over): kMainWorkers threads. The
//                 vault's calls take turns on the state lock anyway, so a
//                 few threads keep `touch` and the rest answered while one
//                 call holds the lock and others wait for it.
//
// So calls that wait on a dialog never hold up the others; past the
// threads, calls wait in a queue of kQueueCapacity per lane, and a call
// that finds its queue full is answered "Операция прервана" at once.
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
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/reply.h"
#include "app/router.h"
#include "app/worker_pool.h"
#include "json/value.h"
#include "protocol/request.h"

namespace odl::app {

inline constexpr std::string_view kAbortedText = "Операция прервана";
inline constexpr std::size_t kMainWorkers = 8;
inline constexpr std::size_t kDesktopWorkers = 4;
inline constexpr std::size_t kQueueCapacity = 256;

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
  // Waits for the calls in flight, then ends the workers.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Takes the call when `command` is "dispatch" or "keyboard_state" (exact)
  // and returns true at once; `done` later runs exactly once with the reply.
  bool call(std::string command, json::Value args, Done done);

  // Blocks until no call is in flight.
  void wait_idle();

  // One dispatch call served on the calling thread, by the same steps as
  // call() takes on its lanes; its reply as call() delivers it.
  Reply dispatch(json::Value args);

 private:
  struct Call;
  // The first step of a dispatch call: decodes the request and answers what
  // the router does not serve (a rejection, touch) into `answer`; otherwise
  // returns the request for serve(). A throw answers "Операция прервана".
  std::optional<protocol::Request> accept(json::Value& args, Reply& answer);
  // The router's answer to `request`; a handler that throws answers
  // "Операция прервана".
  Reply serve(protocol::Request& request);
  // Queues `work` on `lane`, which answers `call`; when the queue is full,
  // answers it "Операция прервана" on this thread instead.
  void post(WorkerPool& lane, std::shared_ptr<Call> call, std::function<void(Call&)> work);
  void finish_one();

  AppState& state_;
  Router& router_;
  KeyboardState keyboard_state_;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;

  // Declared last: the workers end (and stop touching the members above)
  // before anything else goes.
  WorkerPool desktop_lane_;
  WorkerPool main_lane_;
};

}  // namespace odl::app
