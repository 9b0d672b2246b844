/*
 * Derives task history events by comparing two board states, with tasks matched by id through a
 * hash index over the earlier one. One entry point brings the stored assignments up to date and
 * records assignment and completion events; the other records creation, moves, edits and flag
 * changes. They share no state and both write through record_task_event, so the order in which a
 * caller runs them is the order of the event rows. A failed step returns at once, leaving the rows
 * already written to the caller's transaction.
 */
#include "planner/event_derivation.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/rows.h"
#include "db/storage_texts.h"
#include "planner/assignees.h"
#include "planner/planner_state.h"

namespace odl::planner {
namespace {

using db::kAssigneeStorageText;

using TaskIndex = std::unordered_map<std::string_view, const Task*>;

// The keys are views of the ids and the values point into `tasks`, so the vector must outlive the
// index and stay unmodified. Should an id occur twice, try_emplace keeps the first task.
TaskIndex index_tasks(const std::vector<Task>& tasks) {
  TaskIndex index;
  index.reserve(tasks.size());
  for (const Task& task : tasks) index.try_emplace(task.id, &task);
  return index;
}

const Task* previous_of(const TaskIndex& index, const Task& task) {
  const auto found = index.find(task.id);
  return found == index.end() ? nullptr : found->second;
}

// Replaces the stored assignment of `task` with its assignee, or none.
Status store_assignment(db::Connection& connection, const Task& task) {
  // Deleting first covers both removal and replacement: p1 to p2 deletes the p1 row and inserts
  // p2, while p1 to none stops after the delete.
  ODL_TRY(db::run(connection, kAssigneeStorageText, "DELETE FROM planner_task_assignees WHERE task_id=?", task.id));
  if (!task.assignee_id) return ok_status();
  ODL_TRY(db::run(connection, kAssigneeStorageText, "INSERT INTO planner_task_assignees VALUES(?,?)", task.id,
                  *task.assignee_id));
  return ok_status();
}

struct Event {
  std::string_view kind;
  json::Value payload;
};

json::Value empty_payload() { return json::Value(json::Object{}); }

}  // namespace

Status apply_task_assignee(db::Connection& connection, const PlannerState& before, const PlannerState& after,
                           bool stage_settings, const HistoryOperation& operation) {
  const std::string_view reason = stage_settings ? kStageSettingsReason : kTaskReason;
  const TaskIndex index = index_tasks(before.tasks);
  for (const Task& task : after.tasks) {
    const Task* previous = previous_of(index, task);
    // A new task and an existing unassigned one both give none here, so a task created with an
    // assignee counts as "assigned".
    const std::optional<std::string> previous_assignee = previous ? previous->assignee_id : std::nullopt;
    std::vector<Event> events;
    if (previous_assignee != task.assignee_id) {
      ODL_TRY(store_assignment(connection, task));
      // Both sides being none is already excluded by the comparison above: none to p1 is
      // "assigned", p1 to none "unassigned", p1 to p2 "reassigned".
      const std::string_view kind = !previous_assignee ? "assigned" : !task.assignee_id ? "unassigned" : "reassigned";
      json::Value payload;
      ODL_ASSIGN_OR_RETURN(json::Value was, assignee_snapshot(connection, previous_assignee));
      ODL_ASSIGN_OR_RETURN(json::Value now, assignee_snapshot(connection, task.assignee_id));
      payload.add("current", std::move(now));
      payload.add("previous", std::move(was));
      events.push_back({kind, std::move(payload)});
    }
    if (previous != nullptr) {
      // Each side is judged by its own stage list, so a task that stays in s1 is still "completed"
      // when the settings turn s1 into a completed stage.
      const bool done_before = stage_completed(before.stages, previous->stage_id);
      const bool done_now = stage_completed(after.stages, task.stage_id);
      if (done_before != done_now) {
        json::Value payload;
        ODL_ASSIGN_OR_RETURN(json::Value assignee, assignee_snapshot(connection, task.assignee_id));
        payload.add("assignee", std::move(assignee));
        events.push_back({done_now ? "completed" : "reopened", std::move(payload)});
      }
    }
    // Recording after both checks puts the assignment event ahead of the completion event of the
    // same task.
    for (const Event& event : events) {
      ODL_TRY(record_task_event(connection, operation, before.stages, after.stages, task, previous, event.kind, reason,
                                event.payload));
    }
  }
  return ok_status();
}

Status diff_task_events(db::Connection& connection, const HistoryOperation& operation, const PlannerState& before,
                        const PlannerState& after, std::string_view reason) {
  const TaskIndex index = index_tasks(before.tasks);
  for (const Task& task : after.tasks) {
    const Task* previous = previous_of(index, task);
    const auto record = [&](std::string_view kind, const json::Value& payload) {
      return record_task_event(connection, operation, before.stages, after.stages, task, previous, kind, reason,
                               payload);
    };
    if (previous == nullptr) {
      ODL_TRY(record("created", empty_payload()));
      continue;
    }
    // Compares stage ids alone; a changed position within the stage records nothing.
    if (previous->stage_id != task.stage_id) ODL_TRY(record("moved", empty_payload()));

    // The document comparison is type-strict (1 differs from 1.0) and
    // ignores the order of object keys; two unloaded descriptions are equal.
    // Optional texts: none equals only none, two texts compare byte for byte.
    json::Array fields;
    if (previous->title != task.title) fields.emplace_back("title");
    if (!(previous->document == task.document)) fields.emplace_back("document");
    if (previous->start_date != task.start_date) fields.emplace_back("startDate");
    if (previous->deadline != task.deadline) fields.emplace_back("deadline");
    // Changed fields share one event, listed in the order checked above: a new title and deadline
    // give ["title","deadline"].
    if (!fields.empty()) {
      json::Value payload;
      payload.add("fields", json::Value(std::move(fields)));
      ODL_TRY(record("edited", payload));
    }

    if (previous->archived != task.archived) {
      ODL_TRY(record(task.archived ? "archived" : "unarchived", empty_payload()));
    }
    if (previous->deleted != task.deleted) {
      ODL_TRY(record(task.deleted ? "deleted" : "restored", empty_payload()));
    }
  }
  return ok_status();
}

}  // namespace odl::planner
