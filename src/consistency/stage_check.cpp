/*
 * Checks the planner's stages, tasks and stored draft, stopping at the first failure. Stages come
 * first, and each task is then tested against the stage list already read. The tasks are listed
 * once for their ids; check_task loads each again with its document and puts it through the same
 * validation function as the stored draft, with a different flag.
 */
#include <optional>
#include <string>
#include <vector>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "core/text.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/draft_validation.h"
#include "planner/planner_state.h"
#include "planner/reads.h"
#include "planner/stored.h"
#include "planner/task_rows.h"
#include "db/open_vault.h"

namespace odl::consistency {
namespace {

using db::kPlannerStorageText;

constexpr std::string_view kStageIdsText = "Повреждены идентификаторы Планера";
constexpr std::string_view kStageOrderText = "Повреждён порядок стадий";
constexpr std::string_view kBadStageText = "Неверная стадия";
constexpr std::string_view kTaskOrderText = "Повреждён порядок задач";

constexpr std::size_t kMaxStageTitleLength = 100;  // Unicode scalar values

Status check_stage(const planner::Stage& stage) {
  ODL_TRY(files::validate_id(stage.id));
  // A title of white space alone counts as empty. The length is taken of the untrimmed title and
  // in scalar values, so 100 Cyrillic letters pass although they are 200 bytes in UTF-8.
  if (text::trim_white_space(stage.title).empty() ||
      text::count_scalar_values(stage.title) > kMaxStageTitleLength) {
    return failure(kBadStageText);
  }
  return ok_status();
}

Status check_task(db::OpenVault& vault, const std::vector<planner::Stage>& stages, std::string_view id) {
  ODL_ASSIGN_OR_RETURN(planner::Task task, planner::load_task_with_document(vault.connection, id));
  ODL_TRY(planner::check_stage_exists(stages, task.stage_id));
  // The document is moved out of `task`, so after this only its other fields may be used.
  const planner::Draft fields{task.id,       task.title,       std::move(task.document), task.start_date,
                              task.deadline, task.assignee_id, task.revision};
  ODL_TRY(planner::validate_task_draft(vault, fields, true));
  // Position 0 and revision 1 are the lowest valid values.
  if (task.position < 0 || task.revision < 1) return failure(kTaskOrderText);
  return ok_status();
}

}  // namespace

Status check_planner_stages(db::OpenVault& vault) {
  db::Connection& connection = vault.connection;
  ODL_ASSIGN_OR_RETURN(const planner::PlannerState state, planner::read_planner_revision(connection, {}));
  // IS NOT also counts a payload without an id: json_extract gives NULL there, and a plain !=
  // would give NULL too and let the row pass.
  ODL_TRY(expect_none(connection, "SELECT count(*) FROM planner_stages WHERE id IS NOT json_extract(payload,'$.id')",
                      kPlannerStorageText, kStageIdsText));
  ODL_TRY(expect_none(connection, "SELECT count(*) FROM planner_stages WHERE position < 0", kPlannerStorageText,
                      kStageOrderText));
  if (state.revision < 0) return failure(kStageOrderText);
  for (const planner::Stage& stage : state.stages) ODL_TRY(check_stage(stage));

  ODL_ASSIGN_OR_RETURN(const std::vector<planner::Task> tasks,
                       planner::run_task_query(connection, planner::kAllTasksFilter, {}, "t.id"));
  for (const planner::Task& task : tasks) ODL_TRY(check_task(vault, state.stages, task.id));

  ODL_ASSIGN_OR_RETURN(const std::optional<planner::Draft> draft, planner::get_planner_draft(connection));
  if (draft) ODL_TRY(planner::validate_task_draft(vault, *draft, false));
  return ok_status();
}

}  // namespace odl::consistency
