/*
 * Reads the parts of the board a change starts from, looks up and checks tasks and stages in
 * memory, and cuts a task list down to what has to be written. The revision ties the steps
 * together: task_revision_map records it before the edits, touch_task raises it, and
 * retain_changed_tasks compares the two, so an edit made without touch_task is dropped from the
 * list. The SQL helpers run on the caller's connection and return failures as results. The task
 * lookups give pointers into the caller's own vector.
 */
#include "planner/planner_state.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "core/utc_time.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "planner/stored.h"

namespace odl::planner {

using db::kPlannerStorageText;

namespace {

// The integer of a one-row, one-column statement; no row is a failure.
Result<std::int64_t> single_integer(db::Connection& connection, std::string_view sql) {
  // Failures carry the general storage text here; both callers wrap the call in relabel to give
  // the planner's text instead.
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kStorageText, sql));
  ODL_ASSIGN_OR_RETURN(const std::tuple<std::int64_t> value, db::single_row<std::int64_t>(statement, kStorageText));
  return std::get<0>(value);
}

}  // namespace

Result<PlannerState> read_planner_revision(db::Connection& connection, std::vector<Task> tasks) {
  PlannerState state;
  // The stages are read first, so when both reads would fail the caller gets the text of
  // read_stage_list.
  ODL_ASSIGN_OR_RETURN(state.stages, read_stage_list(connection));
  ODL_ASSIGN_OR_RETURN(state.revision,
                       relabel(single_integer(connection, "SELECT revision FROM planner_meta WHERE id=1"),
                                   kPlannerStorageText));
  state.tasks = std::move(tasks);
  return state;
}

Result<std::int64_t> next_unstaged_position(db::Connection& connection) {
  // max over no rows is NULL, which coalesce turns into -1, so an empty inbox gives 0. Positions
  // 0, 4 and 7 give 8: gaps are not filled.
  return relabel(single_integer(connection,
                                    "SELECT coalesce(max(position),-1)+1 FROM planner_tasks "
                                    "WHERE archived=0 AND deleted=0 AND stage_id IS NULL"),
                     kPlannerStorageText);
}

Result<Task> new_inbox_task(db::Connection& connection, std::string id, std::string title, json::Value document) {
  Task task;
  task.id = std::move(id);
  task.title = std::move(title);
  task.document = std::move(document);
  // The position is read, not reserved: two tasks made before either is stored get the same one.
  // The excerpt stays empty, as nothing here derives it from the document.
  ODL_ASSIGN_OR_RETURN(task.position, next_unstaged_position(connection));
  task.revision = 1;
  task.updated_at = utc_now_text();
  return task;
}

Status raise_board_revision(db::Connection& connection) {
  ODL_TRY(execute_planner_statement(connection, "UPDATE planner_meta SET revision=revision+1 WHERE id=1"));
  return ok_status();
}

// The first match wins. The pointer refers to an element of `tasks` and dies when the vector
// reallocates or erases at or before it.
const Task* find_task(const std::vector<Task>& tasks, std::string_view id) {
  const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == id; });
  return found == tasks.end() ? nullptr : &*found;
}

Task* find_task(std::vector<Task>& tasks, std::string_view id) {
  // as_const selects the const overload; without it this function would call itself forever. The
  // cast is valid because the vector came in as non-const.
  return const_cast<Task*>(find_task(std::as_const(tasks), id));
}

bool has_task(const std::vector<Task>& tasks, std::string_view id) {
  return std::any_of(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == id; });
}

Result<Task*> find_task_checked(std::vector<Task>& tasks, std::string_view id, std::int64_t revision) {
  Task* task = find_task(tasks, id);
  // The null test has to come before the revision is read. A task at revision 3 asked for with 2
  // was altered since the caller saw it, and is refused.
  if (task == nullptr) return fail(kTaskNotFoundText);
  if (task->revision != revision) return fail(kTaskChangedText);
  return task;
}

void touch_task(Task& task) {
  // Every call adds one, so touching a task twice in one change raises its revision by two.
  task.revision += 1;
  task.updated_at = utc_now_text();
}

RevisionMap task_revision_map(const std::vector<Task>& tasks) {
  RevisionMap map;
  for (const Task& task : tasks) map[task.id] = task.revision;
  return map;
}

void retain_changed_tasks(std::vector<Task>& tasks, const RevisionMap& before) {
  // Only an equal revision under a known id drops a task. With a:1 and b:1 before, and a:1, b:2
  // and new:1 after, b and new stay. A task that was in `before` but is gone from `tasks` leaves
  // no trace here.
  std::erase_if(tasks, [&](const Task& task) {
    const auto found = before.find(task.id);
    return found != before.end() && found->second == task.revision;
  });
}

Status check_stage_exists(const std::vector<Stage>& stages, const std::optional<std::string>& stage_id) {
  if (!stage_id) return ok_status();
  const bool found = std::any_of(stages.begin(), stages.end(), [&](const Stage& s) { return s.id == *stage_id; });
  return found ? ok_status() : fail(kStageGoneText);
}

// An id that no stage has also gives false, so this cannot tell an unknown stage from an open one;
// check_stage_exists can.
bool stage_completed(const std::vector<Stage>& stages, const std::optional<std::string>& stage_id) {
  if (!stage_id) return false;
  return std::any_of(stages.begin(), stages.end(),
                     [&](const Stage& s) { return s.id == *stage_id && s.completed; });
}

std::vector<Stage> find_removed_stages(const std::vector<Stage>& old_stages,
                                       const std::set<std::string>& new_ids) {
  std::vector<Stage> removed;
  for (const Stage& stage : old_stages) {
    if (!new_ids.contains(stage.id)) removed.push_back(stage);
  }
  return removed;
}

bool removed_stage_differs(const Stage* first_removed, const std::optional<std::string>& removed) {
  // A null first_removed means nothing was removed, and then a stage named by the request does not
  // count as a difference.
  return first_removed != nullptr && (!removed || *removed != first_removed->id);
}

Result<std::vector<Neighbour>> query_neighbours(db::Connection& connection,
                                                const std::optional<std::string>& stage_id,
                                                std::string_view moved_id) {
  // IS matches a bound NULL with NULL, which = would not, so one statement serves both the inbox
  // and a stage. The id breaks ties to keep the order of equal positions stable.
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kPlannerStorageText,
                                 "SELECT id,position FROM planner_tasks WHERE stage_id IS ? "
                                 "AND deleted=0 AND archived=0 AND id<>? ORDER BY position,id",
                                 stage_id, moved_id));
  std::vector<Neighbour> neighbours;
  neighbours.reserve(4);
  for (;;) {
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. An empty row marks the end; a failing row discards the neighbours gathered
    // so far.
    ODL_ASSIGN_OR_RETURN(auto row, (db::next_row<std::string, std::int64_t>(statement, kPlannerStorageText)));
    if (!row) return neighbours;
    neighbours.push_back({std::move(std::get<0>(*row)), std::get<1>(*row)});
  }
}

std::optional<std::size_t> neighbour_index(const std::vector<Neighbour>& neighbours, std::string_view id) {
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    if (neighbours[i].id == id) return i;
  }
  return std::nullopt;
}

Result<std::int64_t> execute_planner_statement(db::Connection& connection, std::string_view sql) {
  return db::run(connection, kStorageText, sql);
}

Result<std::vector<PurgedLink>> read_purged_link_rows(db::Statement& rows) {
  std::vector<PurgedLink> links;
  links.reserve(4);
  for (;;) {
    ODL_ASSIGN_OR_RETURN(auto row, (db::next_row<std::string, std::string>(rows, kStorageText)));
    if (!row) return links;
    // Both columns are text, so a SELECT with the two swapped would pass unnoticed: entry_id must
    // come first. The bindings refer into the row, which lets the strings be moved out.
    auto& [entry_id, fragment_id] = *row;
    links.push_back(PurgedLink{std::move(entry_id), std::move(fragment_id)});
  }
}

}  // namespace odl::planner
