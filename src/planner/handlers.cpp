/*
 * Connects the planner's requests to the functions that carry them out, delegating reads,
 * assignees and links to their own registration functions and registering two vault handlers here.
 */
#include "planner/handlers.h"

#include "db/open_vault.h"
#include "planner/assignee_handlers.h"
#include "planner/changes.h"
#include "planner/draft_storage.h"
#include "planner/link_handlers.h"
#include "planner/read_handlers.h"

namespace odl::planner {
namespace {

using app::Reply;
using app::VaultCall;

Reply save_draft(VaultCall& call, protocol::SavePlannerDraft& request) {
  // A failed save returns its error from here, so the reply `true` means the draft transaction
  // succeeded.
  ODL_TRY(save_planner_draft_transaction(call.vault, request.draft));
  return json::Value(true);
}

Reply change(VaultCall& call, protocol::PlannerChange& request) {
  return apply_planner_change(call.vault, std::move(request.change));
}

}  // namespace

void register_planner_handlers(app::Registry& registry) {
  register_read_handlers(registry);
  register_assignee_handlers(registry);
  register_link_handlers(registry);
  registry.on_vault<protocol::SavePlannerDraft>(save_draft);
  registry.on_vault<protocol::PlannerChange>(change);
}

}  // namespace odl::planner
