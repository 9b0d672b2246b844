#include "planner/handlers.h"

#include "db/open_vault.h"
#include "planner/assignee_handlers.h"
#include "planner/changes.h"
#include "planner/draft_storage.h"
#include "planner/linked_tasks.h"
#include "planner/read_handlers.h"

namespace odl::planner {
namespace {

using app::Reply;
using app::VaultCall;

Reply save_draft(VaultCall& call, protocol::SavePlannerDraft& request) {
  ODL_TRY(save_planner_draft_transaction(call.vault, request.draft));
  return json::Value(true);
}

Reply change(VaultCall& call, protocol::PlannerChange& request) {
  return apply_planner_change(call.vault, std::move(request.change));
}

Reply links(VaultCall& call, protocol::TaskLinks&) {
  ODL_ASSIGN_OR_RETURN(const std::vector<task_links::TaskLink> listed, list_task_links(call.vault));
  json::Array array;
  array.reserve(listed.size());
  for (const task_links::TaskLink& link : listed) array.push_back(task_links::serialize_task_link(link));
  return json::Value(std::move(array));
}

Reply create_linked(VaultCall& call, protocol::CreateLinkedTask& request) {
  ODL_ASSIGN_OR_RETURN(LinkedTask created,
                       create_linked_task(call.vault, std::move(request.entry), request.fragment, request.operation));
  return serialize_linked_task(std::move(created));
}

Reply undo_linked(VaultCall& call, protocol::UndoLinkedTask& request) {
  ODL_ASSIGN_OR_RETURN(journal::Entry saved,
                       undo_linked_task(call.vault, std::move(request.entry), request.fragment, request.revision));
  return journal::serialize_entry(std::move(saved));
}

}  // namespace

void register_planner_handlers(app::Registry& registry) {
  register_read_handlers(registry);
  register_assignee_handlers(registry);
  registry.on_vault<protocol::SavePlannerDraft>(save_draft);
  registry.on_vault<protocol::PlannerChange>(change);
  registry.on_vault<protocol::TaskLinks>(links);
  registry.on_vault<protocol::CreateLinkedTask>(create_linked);
  registry.on_vault<protocol::UndoLinkedTask>(undo_linked);
}

}  // namespace odl::planner
