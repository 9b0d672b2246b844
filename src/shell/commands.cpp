#include "shell/commands.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace odl::shell {

std::string unknown_command_text(const std::string& command) {
  return "command " + command + " not found";
}

std::string unmanaged_state_text(const std::string& command) {
  return "state not managed for command `" + command + "`";
}

void Commands::handle(PageCall call, PageReply reply) {
  // A refused call's arguments may carry a password all the same.
  if (std::find(permitted_.begin(), permitted_.end(), call.command) == permitted_.end()) {
    json::wipe_strings(call.args);
    reply.reject(unknown_command_text(call.command));
    return;
  }
  if (!target_) {
    json::wipe_strings(call.args);
    reply.reject(unmanaged_state_text(call.command));
    return;
  }
  // The reply travels inside `done`; should the back end drop `done`
  // unrun, the PageReply answers the call as aborted.
  auto shared = std::make_shared<PageReply>(std::move(reply));
  std::string command = call.command;
  bool taken = target_(std::move(call.command), std::move(call.args),
                       [shared](app::Reply result) { shared->answer(std::move(result)); });
  if (!taken) shared->reject(unknown_command_text(command));
}

}  // namespace odl::shell
