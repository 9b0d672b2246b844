// The scripted desktop of the headless host: events become output lines,
// file dialogs and PDF prints take answers queued by the test, the window
// is a flag.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "desktop/desktop.h"
#include "headless/output.h"

namespace odl::headless {

class HeadlessDesktop final : public desktop::Desktop {
 public:
  // `on_destroyed` runs once, on the thread that destroys the window.
  HeadlessDesktop(Output& output, std::function<void()> on_destroyed);

  // Queues the answer of the next file dialog; nullopt cancels it.
  void queue_dialog_answer(std::optional<std::filesystem::path> answer);
  // Queues the answer of the next PDF print: the bytes of a file, or a
  // failure text. A print with nothing queued fails.
  void queue_print_answer(std::variant<std::filesystem::path, std::string> answer);
  // While held, showing the window and applying a theme wait until it is
  // released: lets a test keep a request inside the AppState lock.
  void hold_window(bool hold);

  bool window_destroyed();

  void emit(const std::string& event, json::Value payload) override;
  bool has_main_window() override;
  bool show_main_window() override;
  void destroy_main_window() override;
  Status apply_theme(protocol::Theme theme) override;
  Result<std::optional<std::filesystem::path>> run_dialog(const desktop::DialogRequest& request) override;
  Status open_link(const std::string& url) override;
  Result<std::optional<std::vector<std::filesystem::path>>> clipboard_files() override;
  bool print_pdf(PdfPrinted done) override;

 private:
  void wait_while_held(std::unique_lock<std::mutex>& lock);

  Output& output_;
  std::function<void()> on_destroyed_;

  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  bool window_ = true;
  std::deque<std::optional<std::filesystem::path>> dialog_answers_;
  std::deque<std::variant<std::filesystem::path, std::string>> print_answers_;
};

}  // namespace odl::headless
