// For tests: build/odl-headless as a child process with its own data folder,
// driven one request at a time (call) or with several in flight (dispatch,
// then reply). Its standard error is kept, so a test can show that nothing
// was written there.
//
// A target that includes this calls odl_uses_headless_host(<target>) in its
// CMakeLists (the tests of this folder have it by their own), which builds
// the host first and defines ODL_HEADLESS_BINARY. Areas below the host keep
// their host tests here, since they would otherwise include a higher area.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/test_folder.h"
#include "json/json.h"

namespace odl::headless::testing {

class HostProcess {
 public:
  HostProcess() : HostProcess(std::filesystem::path()) {}
  // A host on the data folder `data_home` (of an earlier host, say) instead
  // of a fresh one, with the variables `environment` set for it.
  explicit HostProcess(std::filesystem::path home,
                       std::vector<std::pair<std::string, std::string>> environment = {})
      : data_home_(home.empty() ? dir_.path() / "data" : std::move(home)) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      std::abort();
    }
    const std::string data = data_home().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::execl(ODL_HEADLESS_BINARY, ODL_HEADLESS_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    to_host_ = in[1];
    from_host_ = out[0];
    errors_ = err[0];
  }
  ~HostProcess() {
    finish();
    ::close(from_host_);
    ::close(errors_);
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  const std::filesystem::path& data_home() const { return data_home_; }
  pid_t pid() const { return pid_; }
  std::filesystem::path app_data() const { return data_home() / "odl.journal"; }
  std::filesystem::path vault_dir() const { return app_data() / "vault"; }

  // Dispatches `request` (JSON text) and answers the reply's value as
  // compact JSON, or "error: " and its text.
  std::string call(std::string_view request) {
    const int id = ++last_id_;
    if (!dispatch(id, request)) return "<not sent>";
    const std::string found = reply(id);
    if (!found.starts_with("{")) return "<no reply>";
    Result<json::Value> parsed = json::parse(found);
    if (!parsed.ok()) return "<unreadable reply " + found + ">";
    if (const json::Value* value = parsed->find("ok")) return json::write(*value);
    if (const json::Value* text = parsed->find("error"); text && text->is_string()) {
      return "error: " + text->as_string();
    }
    return "<odd reply " + found + ">";
  }

  // Sends {"id":id,"command":"dispatch","args":{"request":REQUEST}} and
  // returns at once, so that several calls can be in flight.
  bool dispatch(int id, std::string_view request) {
    return send(R"({"id":)" + std::to_string(id) + R"(,"command":"dispatch","args":{"request":)" +
                std::string(request) + "}}");
  }

  // The whole reply line of call `id`; every other line is kept for later.
  std::string reply(int id, std::chrono::milliseconds limit = kLineLimit) {
    const std::string prefix = R"({"id":)" + std::to_string(id) + ",";
    for (auto it = seen_.begin(); it != seen_.end(); ++it) {
      if (it->starts_with(prefix)) {
        std::string found = std::move(*it);
        seen_.erase(it);
        return found;
      }
    }
    while (std::optional<std::string> next = line(limit)) {
      if (next->starts_with(prefix)) return *next;
      seen_.push_back(*next);
    }
    return "<no reply to " + std::to_string(id) + ">";
  }

  // Sends one raw line (a newline is added).
  bool send(std::string_view text_line) {
    std::string text(text_line);
    text += '\n';
    return ::write(to_host_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // Queues the answer of the next file dialog: a path, or none (cancelled).
  // True once the host has taken it.
  bool answer_dialog(const std::optional<std::filesystem::path>& answer) {
    const int id = ++last_id_;
    const std::string value = answer ? json::write(json::Value(answer->string())) : "null";
    if (!send(R"({"id":)" + std::to_string(id) + R"(,"command":"dialog","answer":)" + value + "}")) return false;
    return reply(id).starts_with("{");
  }

  // Queues the answer of the next PDF print: the bytes of `file`.
  bool answer_print(const std::filesystem::path& file) {
    const int id = ++last_id_;
    if (!send(R"({"id":)" + std::to_string(id) + R"(,"command":"print","file":)" +
              json::write(json::Value(file.string())) + "}")) {
      return false;
    }
    return reply(id).starts_with("{");
  }

  // Fixes the time that later unlocks purge the planner's trash at (Unix
  // seconds; none: the system's clock again). True once the host has taken it.
  bool fix_clock(std::optional<std::int64_t> seconds) {
    const int id = ++last_id_;
    const std::string value = seconds ? std::to_string(*seconds) : "null";
    if (!send(R"({"id":)" + std::to_string(id) + R"(,"command":"clock","unix":)" + value + "}")) return false;
    return reply(id) == R"({"id":)" + std::to_string(id) + R"(,"ok":true})";
  }

  // The event lines read so far (whole lines already received included), and
  // any that arrive within `settle`; they are forgotten.
  std::vector<std::string> take_events(std::chrono::milliseconds settle = std::chrono::milliseconds(0)) {
    while (std::optional<std::string> next = line(settle)) seen_.push_back(*next);
    std::vector<std::string> found;
    std::erase_if(seen_, [&](const std::string& l) {
      if (!l.starts_with(R"({"event":)")) return false;
      found.push_back(l);
      return true;
    });
    return found;
  }

  // The next line the host writes that was not kept for later; nullopt at
  // its end or past the limit.
  std::optional<std::string> line(std::chrono::milliseconds limit = kLineLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
      if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{from_host_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t count = ::read(from_host_, chunk, sizeof chunk);
      if (count <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(count));
    }
  }

  // Closes the host's input: it ends once the calls in flight have answered.
  void close_input() {
    if (to_host_ >= 0) ::close(to_host_);
    to_host_ = -1;
  }

  // Waits for the host to end by itself; its exit status, or -1 past the limit.
  int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    if (pid_ <= 0) return -1;
    if (exited_) return status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

  // Ends the host: closes its input and waits for it (killing it past ten
  // seconds). Its exit status.
  int finish() {
    close_input();
    if (pid_ <= 0 || exited_) return status_;
    if (wait_exit() >= 0) return status_;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
    return status_ = -1;
  }

  // Ends the host at once with SIGKILL, as a crash or kill -9 would.
  void kill() {
    if (pid_ <= 0 || exited_) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
    status_ = 128 + SIGKILL;
  }

  // What the host wrote on its standard error; call after finish().
  std::string standard_error() {
    std::string text;
    char chunk[4096];
    ssize_t count;
    while ((count = ::read(errors_, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(count));
    return text;
  }

 private:
  static constexpr std::chrono::milliseconds kLineLimit{20000};

  files::testing::TestFolder dir_;
  std::filesystem::path data_home_;
  pid_t pid_ = -1;
  int to_host_ = -1;
  int from_host_ = -1;
  int errors_ = -1;
  bool exited_ = false;
  int status_ = -1;
  int last_id_ = 0;
  std::string buffer_;
  std::vector<std::string> seen_;  // lines read but not yet asked for
};

}  // namespace odl::headless::testing
