// Work handed to the UI thread (the thread that runs the GLib main loop).
//
// Everything posted runs there in the order it was posted, whichever thread
// posted it: replies to the page and events to the page go through the same
// queue, so the page sees them in the order the back end produced them.
#pragma once

#include <glib.h>

#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace odl::shell {

class UiThread {
 public:
  // The calling thread becomes the UI thread; `context` is the main context
  // it iterates (the default one when null).
  explicit UiThread(GMainContext* context = nullptr);
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  bool is_current() const { return std::this_thread::get_id() == ui_thread_; }

  // Queues `work` behind everything posted before it; never waits.
  void post(std::function<void()> work);

  // Runs `work` on the UI thread and waits for its result; runs it at once
  // when called there. Work that is dropped unrun (the loop has ended)
  // leaves the caller waiting, as the process is ending anyway.
  template <class F>
  auto call(F&& work) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (is_current()) return work();
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
    std::future<R> result = task->get_future();
    post([task] { (*task)(); });
    return result.get();
  }

  // Runs `start` on the UI thread with a callback and waits for the value
  // that `start`, or whatever it sets going, passes to that callback later
  // on the UI thread (GTK's asynchronous dialogs, clipboard and launcher).
  // Answers `unanswered` when the work cannot be handed over, when it or
  // its callback is dropped without an answer, and at once when called on
  // the UI thread, which would wait on itself. A second answer is ignored.
  template <class T, class Start>
  T await(Start start, T unanswered) {
    if (is_current()) return unanswered;
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> answer = promise->get_future();
    try {
      post([start = std::move(start), promise]() mutable {
        start([promise](T value) {
          try {
            promise->set_value(std::move(value));
          } catch (const std::future_error&) {
            // answered already
          }
        });
      });
      promise.reset();  // only the work and its callback keep the promise
      return answer.get();
    } catch (const std::exception&) {
      return unanswered;  // a broken promise, or no memory to post with
    }
  }

 private:
  static gboolean drain(gpointer self);

  GMainContext* context_;
  std::thread::id ui_thread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
  GSource* source_ = nullptr;
};

}  // namespace odl::shell
