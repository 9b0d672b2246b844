/*
 * Binds the two assignee request types to handlers that work on the call's vault. Both answer with
 * the serialized list, which for a change is read after its commit; a failure in the list code is
 * returned in its place.
 */
#include "planner/assignee_handlers.h"

#include "planner/assignee_list.h"
#include "db/open_vault.h"

namespace odl::planner {
namespace {

using app::Reply;
using app::VaultCall;

Reply list(VaultCall& call, protocol::Assignees&) {
  ODL_ASSIGN_OR_RETURN(const std::vector<Assignee> assignees, list_assignees(call.vault.connection));
  return serialize_assignee_list(assignees);
}

Reply apply(VaultCall& call, protocol::AssigneeChange& request) {
  ODL_ASSIGN_OR_RETURN(const std::vector<Assignee> assignees, change_assignee(call.vault, request.change));
  return serialize_assignee_list(assignees);
}

}  // namespace

void register_assignee_handlers(app::Registry& registry) {
  registry.on_vault<protocol::Assignees>(list);
  registry.on_vault<protocol::AssigneeChange>(apply);
}

}  // namespace odl::planner
