#include "planner/changes.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/open_vault.h"
#include "db/schema_steps.h"
#include "planner/change_actions.h"
#include "planner/draft_storage.h"
#include "planner/draft_validation.h"
#include "planner/event_derivation.h"
#include "planner/overview.h"
#include "planner/planner_state.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;
using Change = protocol::planner::Change;

// The tasks a change works on, as stored: the saved task with its
// description (none for a new one), the moved or flagged task without it,
// or every task for a stage change. The draft action stores its draft here
// and loads nothing.
Result<std::vector<Task>> load_touched_tasks(db::OpenVault& vault, const Change& change) {
  db::Connection& connection = vault.connection;
  std::vector<Task> tasks;
  if (const auto* save = std::get_if<change::Save>(&change)) {
    ODL_ASSIGN_OR_RETURN(const bool exists, relabel(task_exists(connection, save->draft.id), kPlannerStorageText));
    if (exists) {
      ODL_ASSIGN_OR_RETURN(Task task, load_task_with_document(connection, save->draft.id));
      tasks.push_back(std::move(task));
    }
  } else if (const auto* draft = std::get_if<change::Draft>(&change)) {
    std::optional<std::string> text;
    if (draft->draft) {
      ODL_TRY(validate_task_draft(vault, *draft->draft, false));
      text = write_draft_json(*draft->draft);
    }
    ODL_TRY(relabel(save_planner_draft(connection, text), kPlannerStorageText));
  } else if (const auto* move = std::get_if<change::Move>(&change)) {
    ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, move->id));
    tasks.push_back(std::move(task));
  } else if (const auto* flag = std::get_if<change::Flag>(&change)) {
    ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, flag->id));
    tasks.push_back(std::move(task));
  } else {
    ODL_ASSIGN_OR_RETURN(tasks, run_task_query(connection, kAllTasksFilter, {}, "t.id"));
  }
  return tasks;
}

Status apply_change(db::OpenVault& vault, PlannerState& before, PlannerState& after, Change&& change) {
  if (auto* save = std::get_if<change::Save>(&change)) return apply_save(vault, after, std::move(save->draft));
  if (const auto* move = std::get_if<change::Move>(&change)) return apply_move(vault.connection, before, after, *move);
  if (const auto* flag = std::get_if<change::Flag>(&change)) return apply_flag(after, *flag);
  if (auto* stages = std::get_if<change::Stages>(&change)) {
    ODL_TRY(apply_stages(after, std::move(*stages)));
    return write_stage_list(vault.connection, after.stages);
  }
  return ok_status();  // the draft was stored while loading
}

// Writes the tasks of `after`. A saved task whose description equals the
// stored one (type-strict, as the "edited" event compares it) keeps its
// description, full-text text and excerpt.
Status write_changed_tasks(db::Connection& connection, const PlannerState& before, const PlannerState& after,
                           const std::optional<std::string>& saved_id) {
  for (const Task& task : after.tasks) {
    const Task* stored = saved_id && task.id == *saved_id ? find_task(before.tasks, task.id) : nullptr;
    if (stored != nullptr && stored->document == task.document) {
      ODL_TRY(write_task_fields(connection, task, stored->title != task.title));
    } else {
      ODL_TRY(write_task_row(connection, task));
    }
  }
  return ok_status();
}

// A save clears the stored draft when it belongs to the saved task.
Status clear_saved_draft(db::Connection& connection, const std::string& task_id) {
  ODL_ASSIGN_OR_RETURN(db::Statement update,
                       relabel(connection.prepare("UPDATE planner_meta SET draft=NULL WHERE id=1 AND "
                                                      "json_extract(draft,'$.id')=?"),
                                   kPlannerStorageText));
  ODL_TRY(relabel(update.bind_text(1, task_id), kPlannerStorageText));
  ODL_TRY(relabel(update.execute(), kPlannerStorageText));
  return ok_status();
}

}  // namespace

Result<json::Value> apply_planner_change(db::OpenVault& vault, Change change) {
  db::Connection& connection = vault.connection;
  const bool stage_settings = std::holds_alternative<change::Stages>(change);
  std::optional<std::string> saved_id;
  if (const auto* save = std::get_if<change::Save>(&change)) saved_id = save->draft.id;

  ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                       relabel(db::Transaction::begin(connection), kPlannerStorageText));
  ODL_ASSIGN_OR_RETURN(std::vector<Task> loaded, load_touched_tasks(vault, change));
  ODL_ASSIGN_OR_RETURN(PlannerState before, read_planner_revision(connection, std::move(loaded)));
  PlannerState after = before;
  ODL_TRY(apply_change(vault, before, after, std::move(change)));
  retain_changed_tasks(after.tasks, task_revision_map(before.tasks));
  ODL_TRY(write_changed_tasks(connection, before, after, saved_id));

  const HistoryOperation operation = new_operation();
  ODL_TRY(apply_task_assignee(connection, before, after, stage_settings, operation));
  ODL_TRY(diff_task_events(connection, operation, before, after, stage_settings ? kStageSettingsReason : kTaskReason));

  if (stage_settings || !after.tasks.empty()) {
    ODL_TRY(relabel(execute_planner_statement(connection, "UPDATE planner_meta SET revision=revision+1 WHERE id=1"),
                        kPlannerStorageText));
  }
  if (saved_id) ODL_TRY(clear_saved_draft(connection, *saved_id));

  ODL_ASSIGN_OR_RETURN(json::Value answer, planner_overview(connection));
  if (saved_id) {
    ODL_ASSIGN_OR_RETURN(Task saved, load_task_row(connection, *saved_id));
    after.tasks = {std::move(saved)};
  }
  answer.add("changed", serialize_task_list(after.tasks));
  ODL_TRY(relabel(transaction.commit(), kPlannerStorageText));
  return answer;
}

}  // namespace odl::planner
