// Which command calls of the page reach the back end.
//
// A call reaches the back end only when the window's permissions list its
// name and the back end takes it; every other call is answered as a command
// that does not exist. The back end's answer arrives on a thread of its own
// and is carried to the page by the PageReply.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/bridge.h"
#include "shell/page_reply.h"

namespace odl::shell {

// The back end's entry: takes the call and later runs `done` exactly once,
// or does not take it and returns false (app::Dispatcher::call).
using CommandTarget = std::function<bool(std::string command, json::Value args, app::Dispatcher::Done done)>;

// "command NAME not found".
std::string unknown_command_text(const std::string& command);
// "state not managed for command `NAME`".
std::string unmanaged_state_text(const std::string& command);

class Commands {
 public:
  explicit Commands(std::vector<std::string> permitted) : permitted_(std::move(permitted)) {}

  // Until a target is set (before start-up has made the back end), the
  // permitted calls are refused for want of the application state.
  void set_target(CommandTarget target) { target_ = std::move(target); }

  void handle(PageCall call, PageReply reply);

 private:
  std::vector<std::string> permitted_;
  CommandTarget target_;
};

}  // namespace odl::shell
