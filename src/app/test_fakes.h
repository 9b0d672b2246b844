// Stand-ins shared by the tests of this area.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "desktop/desktop.h"
#include "files/test_folder.h"
#include "json/json.h"
#include "protocol/request.h"

namespace odl::app::testing {

// A clock moved by hand.
class FakeClock {
 public:
  Instant now() const {
    std::lock_guard lock(mutex_);
    return now_;
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex_);
    now_ += by;
  }
  Clock clock() {
    return [this] { return now(); };
  }

 private:
  mutable std::mutex mutex_;
  Instant now_ = Instant(std::chrono::hours(1000));
};

struct Event {
  std::string name;
  std::string payload;  // as JSON text
  friend bool operator==(const Event&, const Event&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.name << " " << e.payload;
  }
};

// Records what the router asks of the desktop; dialogs take queued answers.
class FakeDesktop : public desktop::Desktop {
 public:
  void emit(const std::string& event, json::Value payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({event, json::write(payload)});
  }
  bool has_main_window() override { return window_; }
  bool show_main_window() override {
    ++shown;
    return window_;
  }
  void destroy_main_window() override {
    window_ = false;
    ++destroyed;
  }
  Status apply_theme(protocol::Theme theme) override {
    std::lock_guard lock(mutex_);
    themes.push_back(theme);
    if (fail_theme_ && *fail_theme_ == theme) return fail("theme refused");
    return ok_status();
  }
  Result<std::optional<std::filesystem::path>> run_dialog(const desktop::DialogRequest& request) override {
    std::unique_lock lock(mutex_);
    dialogs.push_back(request);
    if (block_dialogs_) dialog_released_.wait(lock, [this] { return !block_dialogs_; });
    if (answers_.empty()) return std::optional<std::filesystem::path>();
    auto answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  Status open_link(const std::string&) override { return ok_status(); }
  Result<std::optional<std::vector<std::filesystem::path>>> clipboard_files() override {
    return std::optional<std::vector<std::filesystem::path>>();
  }
  // A print is kept until the test answers it (or drops it).
  bool print_pdf(PdfPrinted done) override {
    std::lock_guard lock(mutex_);
    if (!accept_prints_) return false;
    prints_.push_back(std::move(done));
    print_started_.notify_all();
    return true;
  }

  // Waits until `count` prints have been asked for in all.
  void wait_for_prints(std::size_t count) {
    std::unique_lock lock(mutex_);
    print_started_.wait(lock, [&] { return printed_ + prints_.size() >= count; });
  }
  // Answers the oldest print still waiting; nullopt drops it unanswered.
  void answer_print(std::optional<Result<SecretBytes>> answer) {
    PdfPrinted done;
    {
      std::lock_guard lock(mutex_);
      ASSERT_FALSE(prints_.empty());
      done = std::move(prints_.front());
      prints_.pop_front();
      ++printed_;
    }
    if (answer) done(std::move(*answer));
  }
  void refuse_prints() { accept_prints_ = false; }

  // Queues the answer of the next dialog; nullopt cancels it. A dialog with
  // nothing queued is cancelled.
  void answer_dialog(std::optional<std::filesystem::path> answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(answer));
  }
  void refuse_dialog(std::string text) {
    std::lock_guard lock(mutex_);
    answers_.push_back(fail(std::move(text)));
  }
  void block_dialogs(bool block) {
    {
      std::lock_guard lock(mutex_);
      block_dialogs_ = block;
    }
    dialog_released_.notify_all();
  }
  void fail_theme(std::optional<protocol::Theme> theme) { fail_theme_ = theme; }
  void remove_window() { window_ = false; }

  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  void clear_events() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  std::size_t dialog_count() {
    std::lock_guard lock(mutex_);
    return dialogs.size();
  }

  std::vector<desktop::DialogRequest> dialogs;
  std::vector<protocol::Theme> themes;
  std::atomic<int> shown{0};
  std::atomic<int> destroyed{0};

 private:
  std::mutex mutex_;
  std::condition_variable dialog_released_;
  bool block_dialogs_ = false;
  std::vector<Event> events_;
  std::deque<Result<std::optional<std::filesystem::path>>> answers_;
  std::optional<protocol::Theme> fail_theme_;
  std::condition_variable print_started_;
  std::deque<PdfPrinted> prints_;
  std::size_t printed_ = 0;
  bool accept_prints_ = true;
  std::atomic<bool> window_{true};
};

// An open vault stand-in: the router only moves it around and drops it. It
// has no connection and no key; its folder name carries `id`.
inline OpenVaultPtr fake_vault(int id) {
  return std::make_unique<db::OpenVault>(std::filesystem::path("fake-vault") / std::to_string(id),
                                         db::Connection(), SecretBytes(), crypto::Manifest());
}

inline int fake_id(db::OpenVault& vault) { return std::stoi(vault.vault_dir.filename().string()); }

inline int held_vault_id(AppState& state) {
  StateLock lock = state.lock();
  return lock.has_vault() ? fake_id(*lock.open_vault()) : 0;
}

inline protocol::Request request(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  Result<protocol::Request> decoded = protocol::decode_request(std::move(value).value());
  EXPECT_TRUE(decoded.ok()) << text << ": " << (decoded.ok() ? "" : decoded.error());
  return std::move(decoded).value();
}

// A folder removed with everything in it when the test ends.
using ScratchDir = files::testing::TestFolder;

inline std::string reply_text(const Result<json::Value>& reply) {
  return reply.ok() ? json::write(reply.value()) : "error: " + reply.error();
}

}  // namespace odl::app::testing
