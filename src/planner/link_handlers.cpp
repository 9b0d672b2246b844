/*
 * Connects the three task-link requests to the functions that do the work on the open vault. Each
 * handler passes the request's fields on, turns the result into JSON and returns a failure
 * unchanged as its reply; register_link_handlers binds each handler to its request type.
 */
#include "planner/link_handlers.h"

#include <utility>
#include <vector>

#include "db/open_vault.h"
#include "planner/linked_tasks.h"

namespace odl::planner {
namespace {

using app::Reply;
using app::VaultCall;

Reply links(VaultCall& call, protocol::TaskLinks&) {
  ODL_ASSIGN_OR_RETURN(const std::vector<task_links::TaskLink> listed, list_task_links(call.vault));
  json::Array array;
  array.reserve(listed.size());
  for (const task_links::TaskLink& link : listed) array.push_back(task_links::serialize_task_link(link));
  return json::Value(std::move(array));
}

Reply create(VaultCall& call, protocol::CreateLinkedTask& request) {
  // The entry is moved out of the request, so request.entry must not be read after this call.
  ODL_ASSIGN_OR_RETURN(LinkedTask created,
                       create_linked_task(call.vault, std::move(request.entry), request.fragment, request.operation));
  return serialize_linked_task(std::move(created));
}

Reply undo(VaultCall& call, protocol::UndoLinkedTask& request) {
  ODL_ASSIGN_OR_RETURN(journal::Entry saved,
                       undo_linked_task(call.vault, std::move(request.entry), request.fragment, request.revision));
  return journal::serialize_entry(std::move(saved));
}

}  // namespace

void register_link_handlers(app::Registry& registry) {
  registry.on_vault<protocol::TaskLinks>(links);
  registry.on_vault<protocol::CreateLinkedTask>(create);
  registry.on_vault<protocol::UndoLinkedTask>(undo);
}

}  // namespace odl::planner
