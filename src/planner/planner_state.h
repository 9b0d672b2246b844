// The board state one change works on, and the helpers of that cycle: the
// state read from the database, the lookups and checks on its tasks and
// stages, the place of a new inbox task, the touch that marks a task as
// changed, the neighbours of a moved task, the choice of the tasks to write
// and the execution of a statement without parameters. Nothing here begins,
// commits or rolls back a transaction: the callers own theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::planner {

inline constexpr std::string_view kTaskChangedText = "Задача изменилась. Откройте её заново.";
inline constexpr std::string_view kTaskNotFoundText = "Задача не найдена";
inline constexpr std::string_view kStageGoneText = "Стадия больше не существует";

// The stored stages, `tasks` as given, no draft and planner_meta's revision.
// Texts: those of read_stage_list; "Не удалось сохранить Планер" for the
// revision (a missing planner_meta row included).
Result<PlannerState> read_planner_revision(db::Connection& connection, std::vector<Task> tasks);

// One more than the largest position among the active inbox tasks; 0 for an
// empty inbox. Failure: "Не удалось сохранить Планер".
Result<std::int64_t> next_unstaged_position(db::Connection& connection);

// A new task at the end of the active inbox: `id`, `title` and `document`,
// the next inbox position, revision 1 and updated_at now; no dates, no
// assignee, no stage. Failure: "Не удалось сохранить Планер".
Result<Task> new_inbox_task(db::Connection& connection, std::string id, std::string title, json::Value document);

// Raises the board revision by one. The database layer's error passes
// unchanged for the caller to name.
Status raise_board_revision(db::Connection& connection);

// Tasks of a state.
Task* find_task(std::vector<Task>& tasks, std::string_view id);
const Task* find_task(const std::vector<Task>& tasks, std::string_view id);
bool has_task(const std::vector<Task>& tasks, std::string_view id);
// The task `id` when its revision is `revision`; "Задача изменилась.
// Откройте её заново." for another revision; "Задача не найдена".
Result<Task*> find_task_checked(std::vector<Task>& tasks, std::string_view id, std::int64_t revision);
// Revision + 1, updated_at now.
void touch_task(Task& task);

// Task id to revision; a later task of the same id replaces an earlier one.
using RevisionMap = std::unordered_map<std::string, std::int64_t>;
RevisionMap task_revision_map(const std::vector<Task>& tasks);
// Keeps, in order, the tasks that are new to `before` or whose revision differs.
void retain_changed_tasks(std::vector<Task>& tasks, const RevisionMap& before);

// Stages of a state.
// None (the inbox) passes; an id passes when a stage has it; "Стадия больше
// не существует".
Status check_stage_exists(const std::vector<Stage>& stages, const std::optional<std::string>& stage_id);
// True only for an id of a completed stage.
bool stage_completed(const std::vector<Stage>& stages, const std::optional<std::string>& stage_id);
// The stages of `old_stages` whose id is not in `new_ids`, in old order.
std::vector<Stage> find_removed_stages(const std::vector<Stage>& old_stages,
                                       const std::set<std::string>& new_ids);
// True when a stage was removed and the request names none or another one.
bool removed_stage_differs(const Stage* first_removed, const std::optional<std::string>& removed);

// The neighbours of a moved task: (id, position) of the active tasks of the
// target stage (none: the inbox) without the moved task, ordered by position
// and id. Failure: "Не удалось сохранить Планер".
struct Neighbour {
  std::string id;
  std::int64_t position = 0;

  friend bool operator==(const Neighbour&, const Neighbour&) = default;
};
Result<std::vector<Neighbour>> query_neighbours(db::Connection& connection,
                                                const std::optional<std::string>& stage_id,
                                                std::string_view moved_id);
std::optional<std::size_t> neighbour_index(const std::vector<Neighbour>& neighbours, std::string_view id);

// Runs `sql`, which must have no parameters, and answers the changed-row
// count; the database layer's error passes unchanged for the caller to name.
Result<std::int64_t> execute_planner_statement(db::Connection& connection, std::string_view sql);

// The links of a task being purged: (entry id, fragment id) of each row of
// `rows`, a bound statement whose columns are entry_id and fragment_id, in
// row order. The first failing row gives the database layer's error, for
// the caller to name.
struct PurgedLink {
  std::string entry_id;
  std::string fragment_id;

  friend bool operator==(const PurgedLink&, const PurgedLink&) = default;
};
Result<std::vector<PurgedLink>> read_purged_link_rows(db::Statement& rows);

}  // namespace odl::planner
