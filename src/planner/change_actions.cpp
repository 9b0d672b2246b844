/*
 * Applies one requested change to `after`, the board in memory, checking revisions and states on
 * the way. The apply functions report refusals as a Status and may already have altered `after` by
 * then, so a caller must drop the board on failure. Tasks that change go through touch_task,
 * except a newly created one. apply_move also queries the database for tasks that are not loaded,
 * and extends `before` and `after` together. write_stage_list alone writes, storing a stage list
 * such as the one apply_stages leaves in `after`.
 */
#include "planner/change_actions.h"

#include <set>
#include <string>
#include <utility>

#include "core/text.h"
#include "db/open_vault.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/assignees.h"
#include "planner/draft_validation.h"
#include "planner/planner_state.h"
#include "planner/task_rows.h"

namespace odl::planner {
namespace {

using db::kPlannerStorageText;

Status check_active(const Task& task) {
  if (task.deleted || task.archived) return fail(kRestoreFirstText);
  return ok_status();
}

// The title is trimmed just to detect a blank one; its length is counted as sent, so surrounding
// spaces use up the limit. An empty list passes here.
Status check_stage_list(const std::vector<Stage>& stages) {
  std::set<std::string_view> ids;
  for (const Stage& stage : stages) {
    ODL_TRY(files::validate_id(stage.id));
    // The set holds views into `stages`, which outlives it. A failed insert means the id occurred
    // earlier in the list.
    if (text::trim_white_space(stage.title).empty() || text::count_scalar_values(stage.title) > kMaxStageTitleLength ||
        !ids.insert(stage.id).second) {
      return fail(kStageTitlesText);
    }
  }
  return ok_status();
}

}  // namespace

Status apply_save(db::OpenVault& vault, PlannerState& after, Draft draft) {
  ODL_TRY(validate_task_draft(vault, draft, true));
  // This lookup ignores the revision; it serves to find the current assignee, so that saving a
  // task does not fail because its own assignee was archived since. The revision is compared
  // below.
  const Task* stored = find_task(after.tasks, draft.id);
  ODL_TRY(
      check_assignee_usable(vault.connection, draft.assignee_id, stored ? stored->assignee_id : std::nullopt, false));
  // Copied out before the draft's members are moved from.
  std::string title(text::trim_white_space(draft.title));

  if (stored != nullptr) {
    ODL_ASSIGN_OR_RETURN(Task* const task, find_task_checked(after.tasks, draft.id, draft.revision));
    ODL_TRY(check_active(*task));
    task->title = std::move(title);
    task->document = std::move(draft.document);
    task->start_date = std::move(draft.start_date);
    task->deadline = std::move(draft.deadline);
    task->assignee_id = std::move(draft.assignee_id);
    touch_task(*task);
    return ok_status();
  }

  // The id is not on the board, so a revision other than 0 refers to a task that should have
  // existed; creating it anew would hide that.
  if (draft.revision != 0) return fail(kTaskNotFoundText);
  ODL_ASSIGN_OR_RETURN(Task task,
                       new_inbox_task(vault.connection, std::move(draft.id), std::move(title), std::move(draft.document)));
  task.start_date = std::move(draft.start_date);
  task.deadline = std::move(draft.deadline);
  task.assignee_id = std::move(draft.assignee_id);
  after.tasks.push_back(std::move(task));
  return ok_status();
}

// The checks, up to finding `before` among the siblings, come ahead of the first edit. Positions
// are then worked out from the siblings' order, not from their old numbers, which closes gaps in
// the target stage.
Status apply_move(db::Connection& connection, PlannerState& before, PlannerState& after, const change::Move& move) {
  ODL_TRY(check_stage_exists(after.stages, move.stage));
  {
    ODL_ASSIGN_OR_RETURN(Task* const task, find_task_checked(after.tasks, move.id, move.revision));
    ODL_TRY(check_active(*task));
  }
  ODL_ASSIGN_OR_RETURN(const std::vector<Neighbour> siblings, query_neighbours(connection, move.stage, move.id));
  // Without `before` the task goes behind the last sibling; in an empty stage that is position 0.
  std::size_t index = siblings.size();
  if (move.before) {
    const std::optional<std::size_t> found = neighbour_index(siblings, *move.before);
    if (!found) return fail(kPositionChangedText);
    index = *found;
  }

  // The moved task first: appending the siblings below may move the list.
  Task* const task = find_task(after.tasks, move.id);
  task->stage_id = move.stage;
  task->position = static_cast<std::int64_t>(index);
  touch_task(*task);

  for (std::size_t i = 0; i < siblings.size(); ++i) {
    // Siblings from `index` on shift by one to leave the slot free. With A, B, C at 0, 1, 2 and a
    // move in front of B, `index` is 1: A stays at 0, B goes to 2 and C to 3.
    const auto position = static_cast<std::int64_t>(i < index ? i : i + 1);
    // A sibling already in place is neither loaded nor touched, so its revision stays valid for
    // whoever holds it.
    if (position == siblings[i].position) continue;
    ODL_ASSIGN_OR_RETURN(Task sibling, load_task_row(connection, siblings[i].id));
    // The copy goes into `before` ahead of the edits, so that the two boards differ by exactly
    // this change.
    before.tasks.push_back(sibling);
    sibling.position = position;
    touch_task(sibling);
    after.tasks.push_back(std::move(sibling));
  }
  return ok_status();
}

Status apply_flag(PlannerState& after, const change::Flag& flag) {
  ODL_ASSIGN_OR_RETURN(Task* const task, find_task_checked(after.tasks, flag.id, flag.revision));
  // Deleting and restoring look at neither stage nor archive flag, so an archived task can be
  // deleted and keeps that flag.
  if (flag.field == "deleted") {
    task->deleted = flag.value;
  } else if (flag.field == "archived") {
    if (task->deleted) return fail(kArchiveCompletedOnlyText);
    // Only setting the flag depends on the stage; a task can leave the archive even if its stage
    // no longer counts as completed.
    if (flag.value && !stage_completed(after.stages, task->stage_id)) {
      return fail(kArchiveCompletedOnlyText);
    }
    task->archived = flag.value;
  } else {
    return fail(kUnknownFlagText);
  }
  touch_task(*task);
  return ok_status();
}

// Both loops over the tasks need the old stages still in `after`, so the new list is stored last.
// A task that is moved and would also flip completion is touched once.
Status apply_stages(PlannerState& after, change::Stages stages) {
  if (stages.revision != after.revision) return fail(kStagesChangedText);
  ODL_TRY(check_stage_list(stages.stages));

  std::set<std::string> new_ids;
  for (const Stage& stage : stages.stages) new_ids.insert(stage.id);
  const std::vector<Stage> removed = find_removed_stages(after.stages, new_ids);
  // The pointer is null when no stage was dropped, so naming a removed stage that is still stored,
  // or dropping one without naming it, can be compared in one call.
  if (removed.size() > 1 || removed_stage_differs(removed.empty() ? nullptr : &removed.front(), stages.removed)) {
    return fail(kRemoveOneStageText);
  }
  // `removed` names a stage only together with a list that lacks it; a
  // change that keeps the stage it claims to remove is refused the same way.
  if (stages.removed && new_ids.contains(*stages.removed)) return fail(kRemoveOneStageText);
  // Checked against the new list, so tasks cannot be sent to the stage being dropped. The check
  // applies even when no stage is removed.
  ODL_TRY(check_stage_exists(stages.stages, stages.destination));

  // Taken before any task is touched: a revision that differs from this map later marks a task the
  // first loop has moved.
  const RevisionMap loaded = task_revision_map(after.tasks);
  if (!removed.empty()) {
    for (Task& task : after.tasks) {
      if (task.stage_id != removed.front().id) continue;
      // Only the stage changes; the task keeps the position number it had in the dropped stage.
      task.stage_id = stages.destination;
      touch_task(task);
    }
  }
  for (Task& task : after.tasks) {
    if (loaded.at(task.id) != task.revision) continue;  // already touched
    // For example, marking a stage as completed touches each task in it, although the tasks' own
    // fields stay the same.
    if (stage_completed(after.stages, task.stage_id) != stage_completed(stages.stages, task.stage_id)) {
      touch_task(task);
    }
  }
  after.stages = std::move(stages.stages);
  return ok_status();
}

// Clears the table and inserts the list anew, so it must run inside the caller's transaction: a
// failed insert would otherwise leave the stored list cut short.
Status write_stage_list(db::Connection& connection, const std::vector<Stage>& stages) {
  ODL_TRY(relabel(execute_planner_statement(connection, "DELETE FROM planner_stages"), kPlannerStorageText));
  for (std::size_t i = 0; i < stages.size(); ++i) {
    ODL_TRY(db::run(connection, kPlannerStorageText, "INSERT INTO planner_stages VALUES(?,?,?)", stages[i].id, i,
                    serialize_stage(stages[i])));
  }
  return ok_status();
}

}  // namespace odl::planner
