// Every change to the planner's board: saving a task, storing or clearing
// the draft, moving a task, setting its archived or deleted flag, and
// replacing the stage list. Each runs in one transaction: the touched tasks
// are loaded, the change is applied to a copy of the board, only the tasks
// whose revision changed are written, their assignment and history events
// recorded under one operation, the board revision raised (not for a
// draft), and the new overview answered. Any failure rolls everything back.
#pragma once

#include "core/result.h"
#include "json/value.h"
#include "planner/records.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

// The overview of the board after the change (planner_overview) with one
// more key, "changed": the tasks this change wrote, without descriptions
// (a saved task as stored, with its new excerpt). The texts of the rules
// and of every service pass on; the transaction, the existence test of a
// save, the draft and stage writes, the board revision and the draft
// clearing fail with "Не удалось сохранить Планер".
Result<json::Value> apply_planner_change(db::OpenVault& vault, protocol::planner::Change change);

}  // namespace odl::planner
