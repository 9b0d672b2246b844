/*
 * Turns input lines into calls on the application and prints their replies. run_host polls the
 * input together with a wake pipe, cuts the bytes into lines and gives each to Host, which passes
 * dispatch and keyboard_state to the dispatcher and handles the test controls itself on the input
 * thread. Dispatched calls answer through a callback that may run later, so replies are matched by
 * id and not by order. After the loop it waits for outstanding calls before the objects they use
 * are destroyed.
 */
#include "headless/host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/application.h"
#include "core/secret.h"
#include "core/utc_time.h"
#include "headless/headless_desktop.h"
#include "headless/output.h"
#include "handlers/handlers.h"
#include "json/json.h"

namespace odl::headless {
namespace {

// A pipe whose read end wakes the input loop when the window is destroyed.
class WakePipe {
 public:
  WakePipe() {
    // If this fails, both ends are -1: wake does nothing and the loop polls the input alone.
    // O_NONBLOCK keeps wake from stalling the thread that destroys the window.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
  }
  ~WakePipe() {
    for (int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int read_end() const { return fds_[0]; }
  void wake() {
    const char byte = 1;
    // One byte is enough to make the read end ready, and nothing reads it back, so it stays ready.
    if (fds_[1] >= 0) (void)!::write(fds_[1], &byte, 1);
  }

 private:
  int fds_[2];
};

// The time that the unlock's trash purge takes as now: the system's clock,
// or the Unix seconds a test fixed with the command "clock".
class PurgeClock {
 public:
  void fix(std::optional<std::int64_t> seconds) {
    std::lock_guard lock(mutex_);
    fixed_ = seconds;
  }
  std::int64_t now() const {
    // An unlock may read the time on another thread while the input loop changes it.
    std::lock_guard lock(mutex_);
    return fixed_ ? *fixed_ : unix_now_seconds();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::int64_t> fixed_;
};

class Host {
 public:
  Host(Output& output, HeadlessDesktop& desktop, app::Application& app, PurgeClock& clock)
      : output_(output), desktop_(desktop), app_(app), clock_(clock) {}

  void handle_line(std::string_view line);

 private:
  void handle(json::Value id, const std::string& command, json::Value& message);

  Output& output_;
  HeadlessDesktop& desktop_;
  app::Application& app_;
  PurgeClock& clock_;
};

void Host::handle_line(std::string_view line) {
  Result<json::Value> parsed = json::parse(line);
  if (!parsed) {
    output_.reply_error(nullptr, "not JSON: " + parsed.error());
    return;
  }
  json::Value& message = parsed.value();
  const json::Value* id = message.find("id");
  const json::Value* command = message.find("command");
  // A line that parses but lacks a usable id or command is answered with a null id, even if it had
  // one, as {"id":7} does.
  if (!message.is_object() || id == nullptr || command == nullptr || !command->is_string()) {
    output_.reply_error(nullptr, "expected an object with \"id\" and a \"command\" text");
    return;
  }
  handle(*id, command->as_string(), message);
}

void Host::handle(json::Value id, const std::string& command, json::Value& message) {
  if (command == "dispatch" || command == "keyboard_state") {
    json::Value args;
    if (json::Value* given = message.find("args")) args = std::move(*given);
    // Missing and null args both become an empty object, so keyboard_state can be sent without
    // any.
    if (args.is_null()) args = json::Value(json::Object{});
    Output& output = output_;
    // Holds its own copy of the id, because the reply may come after this function has returned
    // and the parsed message is gone.
    app_.dispatcher().call(command, std::move(args), [&output, id](app::Reply reply) {
      if (reply.ok()) {
        output.reply_ok(id, std::move(reply).value());
      } else {
        output.reply_error(id, reply.error());
      }
    });
    return;
  }
  if (command == "dialog") {
    const json::Value* answer = message.find("answer");
    if (answer == nullptr || !(answer->is_null() || answer->is_string())) {
      output_.reply_error(id, "dialog: \"answer\" must be a path text or null");
      return;
    }
    if (answer->is_null()) {
      desktop_.queue_dialog_answer(std::nullopt);
    } else {
      desktop_.queue_dialog_answer(std::filesystem::path(answer->as_string()));
    }
    output_.reply_ok(id, json::Value(true));
    return;
  }
  if (command == "print") {
    // The next PDF print answers with the bytes of "file", or fails with "error".
    const json::Value* file = message.find("file");
    const json::Value* error = message.find("error");
    // The first comparison is true when both or neither are given: with both it is false == false.
    // Past it exactly one pointer is set, and the conditional picks that one for the text check.
    if ((file == nullptr) == (error == nullptr) || !(file != nullptr ? file : error)->is_string()) {
      output_.reply_error(id, "print: give either \"file\" (a path text) or \"error\" (a text)");
      return;
    }
    if (file != nullptr) {
      desktop_.queue_print_answer(std::filesystem::path(file->as_string()));
    } else {
      desktop_.queue_print_answer(error->as_string());
    }
    output_.reply_ok(id, json::Value(true));
    return;
  }
  if (command == "close-window") {
    if (desktop_.window_destroyed()) {
      output_.reply_error(id, "close-window: the window is gone");
      return;
    }
    const bool closes = app_.close_requested();
    output_.reply_ok(id, json::Value(closes));
    // The reply goes out first, since destroying the window makes the input loop stop.
    if (closes) desktop_.destroy_main_window();
    return;
  }
  if (command == "hold-window") {
    const json::Value* hold = message.find("hold");
    if (hold == nullptr || !hold->is_bool()) {
      output_.reply_error(id, "hold-window: \"hold\" must be a boolean");
      return;
    }
    desktop_.hold_window(hold->as_bool());
    output_.reply_ok(id, json::Value(true));
    return;
  }
  if (command == "clock") {
    const json::Value* seconds = message.find("unix");
    if (seconds == nullptr || !(seconds->is_null() || seconds->is_integer())) {
      output_.reply_error(id, "clock: \"unix\" must be whole seconds or null");
      return;
    }
    if (seconds->is_null()) {
      clock_.fix(std::nullopt);
    } else if (seconds->is_signed()) {
      clock_.fix(seconds->as_signed());
    } else if (seconds->as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      // Values up to 9223372036854775807 fit; 9223372036854775808 would overflow std::int64_t and
      // gets the error below.
      clock_.fix(static_cast<std::int64_t>(seconds->as_unsigned()));
    } else {
      output_.reply_error(id, "clock: \"unix\" is too large");
      return;
    }
    output_.reply_ok(id, json::Value(true));
    return;
  }
  output_.reply_error(id, "unknown command `" + command + "`");
}

}  // namespace

int run_host(int input, std::FILE* stream) {
  // The order of these locals matters: the desktop refers to the output and the pipe, and the
  // registry's function to `clock`, so they are declared before the application and destroyed
  // after it.
  Output output(stream);
  WakePipe wake;
  HeadlessDesktop desktop(output, [&wake] { wake.wake(); });

  PurgeClock clock;
  app::SetupOptions options;  // the real session probe
  options.registry = handlers::all([&clock] { return clock.now(); });
  Result<std::unique_ptr<app::Application>> app = app::Application::setup(desktop, std::move(options));
  if (!app) {
    std::fprintf(stderr, "odl-headless: %s\n", app.error().c_str());
    return 1;
  }
  Host host(output, desktop, **app, clock);

  std::string pending;
  char buffer[65536];
  bool open = true;
  while (open && !desktop.window_destroyed()) {
    pollfd fds[2] = {{input, POLLIN, 0}, {wake.read_end(), POLLIN, 0}};
    // Without a pipe poll gets one entry, and the second keeps the zero revents it was initialised
    // with.
    if (::poll(fds, wake.read_end() >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) continue;  // the window is gone: checked above
    // Any flag leads on to the read, hang-up included: it then returns the bytes that are left, or
    // 0 at the end.
    if (fds[0].revents == 0) continue;
    const ssize_t count = ::read(input, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      break;
    }
    if (count == 0) {
      open = false;
    } else {
      pending.append(buffer, static_cast<std::size_t>(count));
      wipe(buffer, static_cast<std::size_t>(count));
    }
    std::size_t start = 0;
    // Handles the complete lines and leaves the rest for the next read. With "a\nb\nc" the lines
    // are "a" (start 0) and "b" (start 2); start ends at 4, the first four bytes are erased and
    // "c" waits for more input.
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(pending.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Blank lines get no reply, not even an error.
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      host.handle_line(line);
      wipe_stack();  // the parser's and the decoder's locals held the line
      if (desktop.window_destroyed()) break;
    }
    wipe(pending.data(), start);  // the lines may carry passwords
    pending.erase(0, start);
    if (!open && !desktop.window_destroyed() &&
        pending.find_first_not_of(" \t\r") != std::string::npos) {
      host.handle_line(pending);  // a last line without its line end
      wipe(pending);
    }
  }
  (*app)->dispatcher().wait_idle();
  // Closing the window, the end of input and a failed poll or read all give 0; only a failed setup
  // gives 1. The wait above lets late replies use the output while it still exists.
  return 0;
}

}  // namespace odl::headless
