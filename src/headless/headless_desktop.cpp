/*
 * Replaces the real desktop with state that a test sets beforehand. The queue functions add
 * answers at the back, and run_dialog and print_pdf take them from the front, so answers meet
 * requests in order. One mutex guards the queues and the window and hold flags, because the input
 * loop and concurrent requests both use them; the destroy and print callbacks run with it
 * released.
 */
#include "headless/headless_desktop.h"

#include <utility>

#include "desktop/pdf.h"

namespace odl::headless {

HeadlessDesktop::HeadlessDesktop(Output& output, std::function<void()> on_destroyed)
    : output_(output), on_destroyed_(std::move(on_destroyed)) {}

void HeadlessDesktop::queue_dialog_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  dialog_answers_.push_back(std::move(answer));
}

void HeadlessDesktop::queue_print_answer(std::variant<std::filesystem::path, std::string> answer) {
  std::lock_guard lock(mutex_);
  print_answers_.push_back(std::move(answer));
}

void HeadlessDesktop::hold_window(bool hold) {
  {
    std::lock_guard lock(mutex_);
    held_ = hold;
  }
  // Wakes every waiter, since several requests may be held at once; each checks held_ again before
  // it goes on.
  released_.notify_all();
}

// Takes the caller's lock because waiting gives the mutex up: meanwhile the window can be queried,
// and hold_window can clear the flag.
void HeadlessDesktop::wait_while_held(std::unique_lock<std::mutex>& lock) {
  if (!held_) return;
  output_.event("host:window-held", nullptr);  // tells the test a call now waits here
  released_.wait(lock, [this] { return !held_; });
}

bool HeadlessDesktop::window_destroyed() {
  std::lock_guard lock(mutex_);
  return !window_;
}

void HeadlessDesktop::emit(const std::string& event, json::Value payload) {
  output_.event(event, std::move(payload));
}

bool HeadlessDesktop::has_main_window() {
  std::lock_guard lock(mutex_);
  return window_;
}

bool HeadlessDesktop::show_main_window() {
  std::unique_lock lock(mutex_);
  wait_while_held(lock);
  // Read after the wait, so a window destroyed in the meantime is reported as gone.
  return window_;
}

void HeadlessDesktop::destroy_main_window() {
  {
    std::lock_guard lock(mutex_);
    // The first call clears the flag and runs the callback; later ones stop here. Clearing comes
    // first, so a thread woken by the callback finds the window gone.
    if (!window_) return;
    window_ = false;
  }
  if (on_destroyed_) on_destroyed_();
}

Status HeadlessDesktop::apply_theme(protocol::Theme) {
  std::unique_lock lock(mutex_);
  wait_while_held(lock);
  return ok_status();
}

Result<std::optional<std::filesystem::path>> HeadlessDesktop::run_dialog(const desktop::DialogRequest&) {
  std::lock_guard lock(mutex_);
  if (dialog_answers_.empty()) return std::optional<std::filesystem::path>();
  std::optional<std::filesystem::path> answer = std::move(dialog_answers_.front());
  dialog_answers_.pop_front();
  return answer;
}

Status HeadlessDesktop::open_link(const std::string&) { return ok_status(); }

Result<std::optional<std::vector<std::filesystem::path>>> HeadlessDesktop::clipboard_files() {
  return std::optional<std::vector<std::filesystem::path>>();
}

bool HeadlessDesktop::print_pdf(PdfPrinted done) {
  // Stays in place when nothing is queued, so the print then fails with this text.
  std::variant<std::filesystem::path, std::string> answer = std::string("Печать PDF недоступна в этой версии WebKitGTK");
  {
    std::lock_guard lock(mutex_);
    if (!print_answers_.empty()) {
      answer = std::move(print_answers_.front());
      print_answers_.pop_front();
    }
  }
  if (auto* file = std::get_if<std::filesystem::path>(&answer)) {
    done(desktop::read_printed_pdf(*file));
  } else {
    done(fail(std::get<std::string>(std::move(answer))));
  }
  return true;
}

}  // namespace odl::headless
