// The planner's records: a task of the board, the draft of the task being
// edited, a stage (one column of the board) and the board as one change
// reads, alters and compares it; with the forms in which they leave the
// back end. Draft and Stage are the records the request decoder makes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/value.h"
#include "protocol/planner_payload.h"

namespace odl::planner {

using Draft = protocol::planner::Draft;
using Stage = protocol::planner::Stage;

// One task. Copies are deep (the description value included).
struct Task {
  std::string id;
  std::string title;                      // at most 300 scalar values
  json::Value document;                   // the description; null when read without it
  std::string excerpt;                    // the first 140 characters of its plain text
  std::optional<std::string> start_date;  // "YYYY-MM-DD"
  std::optional<std::string> deadline;    // "YYYY-MM-DD", not before start_date
  std::optional<std::string> assignee_id;
  std::optional<std::string> stage_id;    // none: the inbox
  std::int64_t position = 0;              // among the active tasks of its stage
  bool archived = false;
  bool deleted = false;                   // the trash; a task may be both
  std::int64_t revision = 0;              // 1 when created, +1 on every change
  std::string updated_at;                 // RFC 3339, UTC
};

// The board as one change sees it.
struct PlannerState {
  std::vector<Stage> stages;   // in board order
  std::vector<Task> tasks;     // the tasks the change works on
  std::int64_t revision = 0;   // planner_meta.revision
};

// The task object of the answers: every field, `document` only when the
// description was read; empty optional fields are null.
json::Value serialize_task(const Task& task);

// A JSON array of serialize_task.
json::Value serialize_task_list(const std::vector<Task>& tasks);

// The draft object of the answers: all seven keys in the record's order,
// empty optional fields null.
json::Value serialize_draft(const Draft& draft);

// The stored text of a stage: {"id":…,"title":…,"completed":…}, compact, in
// this order.
std::string serialize_stage(const Stage& stage);

}  // namespace odl::planner
