/*
 * Serves the planner's read requests: a handler passes the vault's connection and the request's
 * fields to a query function and turns the records it gets into JSON. A failed query returns its
 * error before anything is serialized. The overview is the exception, as planner_overview already
 * gives the finished reply. register_read_handlers ties each request type to its handler.
 */
#include "planner/read_handlers.h"

#include "planner/history_query.h"
#include "planner/overview.h"
#include "planner/reads.h"
#include "planner/task_query.h"
#include "planner/task_rows.h"
#include "db/open_vault.h"

namespace odl::planner {
namespace {

using app::Reply;
using app::VaultCall;

Reply overview(VaultCall& call, protocol::PlannerOverview&) { return planner_overview(call.vault.connection); }

Reply cards(VaultCall& call, protocol::PlannerCards& request) {
  // planner_cards accepts more names than a request may use, among them "all" and the empty name,
  // so the view has to be checked before the call.
  ODL_TRY(check_cards_view(request.view));
  ODL_ASSIGN_OR_RETURN(const std::vector<Task> tasks, planner_cards(call.vault.connection, request.view, request.after));
  return serialize_task_list(tasks);
}

Reply task(VaultCall& call, protocol::GetPlannerTask& request) {
  // This load includes the description, so the answer has a "document" key, unlike the card lists.
  ODL_ASSIGN_OR_RETURN(const Task task, load_task_with_document(call.vault.connection, request.id));
  return serialize_task(task);
}

Reply draft(VaultCall& call, protocol::GetPlannerDraft&) {
  ODL_ASSIGN_OR_RETURN(const std::optional<Draft> draft, get_planner_draft(call.vault.connection));
  // No stored draft is a normal answer, sent as JSON null and not as an error.
  return draft ? serialize_draft(*draft) : json::Value();
}

Reply task_states(VaultCall& call, protocol::PlannerTaskStates& request) {
  ODL_ASSIGN_OR_RETURN(const std::vector<Task> tasks, planner_task_states(call.vault.connection, request.ids));
  return serialize_task_list(tasks);
}

Reply task_query(VaultCall& call, protocol::QueryPlannerTasks& request) {
  ODL_ASSIGN_OR_RETURN(const std::vector<Task> tasks, query_planner_tasks(call.vault.connection, request.query));
  return serialize_task_list(tasks);
}

Reply history(VaultCall& call, protocol::TaskHistory& request) {
  ODL_ASSIGN_OR_RETURN(const HistoryPage page, query_task_history(call.vault.connection, request.query));
  return serialize_history_page(page);
}

}  // namespace

void register_read_handlers(app::Registry& registry) {
  registry.on_vault<protocol::PlannerOverview>(overview);
  registry.on_vault<protocol::PlannerCards>(cards);
  registry.on_vault<protocol::GetPlannerTask>(task);
  registry.on_vault<protocol::GetPlannerDraft>(draft);
  registry.on_vault<protocol::PlannerTaskStates>(task_states);
  registry.on_vault<protocol::QueryPlannerTasks>(task_query);
  registry.on_vault<protocol::TaskHistory>(history);
}

}  // namespace odl::planner
