// The overview of the board: its stages, its revision, the id and title of
// the stored draft and the number of tasks in each list. plannerOverview
// answers it, and every planner change answers it with the tasks it wrote.
#pragma once

#include "core/result.h"
#include "db/connection.h"
#include "json/value.h"

namespace odl::planner {

// {"counts":{"active","archived","deleted"},"draftId","draftTitle",
// "revision","stages":[{"completed","id","title"},…]}, stages in board
// order, the draft's fields null without a draft (or without a text
// there). Texts: those of read_planner_revision; "Не удалось сохранить
// Планер" for the draft and count reads, a missing planner_meta row included.
Result<json::Value> planner_overview(db::Connection& connection);

}  // namespace odl::planner
