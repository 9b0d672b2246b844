#include "planner/changes.h"

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "db/open_vault.h"
#include "db/rows.h"
#include "db/storage_texts.h"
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

// The tasks an action works on, as stored: the saved task with its
// description (none for a new one), the moved or flagged task without it,
// or every task for a stage change. Nothing is written here.
Result<std::vector<Task>> load_touched_tasks(db::Connection& connection, const change::Save& save) {
  std::vector<Task> tasks;
  ODL_ASSIGN_OR_RETURN(const bool exists, relabel(task_exists(connection, save.draft.id), kPlannerStorageText));
  if (exists) {
    ODL_ASSIGN_OR_RETURN(Task task, load_task_with_document(connection, save.draft.id));
    tasks.push_back(std::move(task));
  }
  return tasks;
}
Result<std::vector<Task>> load_touched_tasks(db::Connection& connection, const change::Move& move) {
  ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, move.id));
  return std::vector<Task>{std::move(task)};
}
Result<std::vector<Task>> load_touched_tasks(db::Connection& connection, const change::Flag& flag) {
  ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, flag.id));
  return std::vector<Task>{std::move(task)};
}
Result<std::vector<Task>> load_touched_tasks(db::Connection& connection, const change::Stages&) {
  return run_task_query(connection, kAllTasksFilter, {}, "t.id");
}

// The rules of each action, applied to `after`.
Status apply_action(db::OpenVault& vault, PlannerState&, PlannerState& after, change::Save&& save) {
  return apply_save(vault, after, std::move(save.draft));
}
Status apply_action(db::OpenVault& vault, PlannerState& before, PlannerState& after, change::Move&& move) {
  return apply_move(vault.connection, before, after, move);
}
Status apply_action(db::OpenVault&, PlannerState&, PlannerState& after, change::Flag&& flag) {
  return apply_flag(after, flag);
}
Status apply_action(db::OpenVault& vault, PlannerState&, PlannerState& after, change::Stages&& stages) {
  ODL_TRY(apply_stages(after, std::move(stages)));
  return write_stage_list(vault.connection, after.stages);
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
  ODL_TRY(db::run(connection, kPlannerStorageText,
                  "UPDATE planner_meta SET draft=NULL WHERE id=1 AND json_extract(draft,'$.id')=?", task_id));
  return ok_status();
}

// The draft action: the draft checked leniently and stored, or cleared; no
// task is touched, so the board revision stays and no event is written.
// (The board state the other actions read before their rules is read first
// by the overview.)
Result<json::Value> store_draft(db::OpenVault& vault, const change::Draft& change) {
  db::Connection& connection = vault.connection;
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction, relabel(db::Transaction::begin(connection), kPlannerStorageText));
  std::optional<std::string> text;
  if (change.draft) {
    ODL_TRY(validate_task_draft(vault, *change.draft, false));
    text = write_draft_json(*change.draft);
  }
  ODL_TRY(relabel(save_planner_draft(connection, text), kPlannerStorageText));
  ODL_ASSIGN_OR_RETURN(json::Value answer, planner_overview(connection));
  answer.add("changed", serialize_task_list({}));
  ODL_TRY(relabel(transaction.commit(), kPlannerStorageText));
  return answer;
}

// Every other action: its tasks loaded, its rules applied to a copy of the
// board, the changed tasks written with their assignments and events, the
// board revision raised, and (for a save) the saved task's draft cleared.
template <class Action>
Result<json::Value> write_change(db::OpenVault& vault, Action&& action) {
  constexpr bool kSave = std::is_same_v<Action, change::Save>;
  constexpr bool kStageSettings = std::is_same_v<Action, change::Stages>;
  db::Connection& connection = vault.connection;
  std::optional<std::string> saved_id;
  if constexpr (kSave) saved_id = action.draft.id;

  ODL_ASSIGN_OR_RETURN(db::Transaction transaction, relabel(db::Transaction::begin(connection), kPlannerStorageText));
  ODL_ASSIGN_OR_RETURN(std::vector<Task> loaded, load_touched_tasks(connection, action));
  ODL_ASSIGN_OR_RETURN(PlannerState before, read_planner_revision(connection, std::move(loaded)));
  PlannerState after = before;
  ODL_TRY(apply_action(vault, before, after, std::move(action)));
  retain_changed_tasks(after.tasks, task_revision_map(before.tasks));
  ODL_TRY(write_changed_tasks(connection, before, after, saved_id));

  const HistoryOperation operation = new_operation();
  ODL_TRY(apply_task_assignee(connection, before, after, kStageSettings, operation));
  ODL_TRY(diff_task_events(connection, operation, before, after, kStageSettings ? kStageSettingsReason : kTaskReason));

  if (kStageSettings || !after.tasks.empty()) {
    ODL_TRY(relabel(raise_board_revision(connection), kPlannerStorageText));
  }
  if (saved_id) ODL_TRY(clear_saved_draft(connection, *saved_id));

  ODL_ASSIGN_OR_RETURN(json::Value answer, planner_overview(connection));
  if (saved_id) {
    // The saved task as stored: its new excerpt, no description.
    ODL_ASSIGN_OR_RETURN(Task saved, load_task_row(connection, *saved_id));
    after.tasks = {std::move(saved)};
  }
  answer.add("changed", serialize_task_list(after.tasks));
  ODL_TRY(relabel(transaction.commit(), kPlannerStorageText));
  return answer;
}

}  // namespace

Result<json::Value> apply_planner_change(db::OpenVault& vault, Change change) {
  return std::visit(
      [&vault]<class Action>(Action& action) -> Result<json::Value> {
        if constexpr (std::is_same_v<Action, change::Draft>) {
          return store_draft(vault, action);
        } else {
          return write_change(vault, std::move(action));
        }
      },
      change);
}

}  // namespace odl::planner
