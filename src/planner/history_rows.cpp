/*
 * Turns the current row of a history statement into a StoredEvent, reading columns by position and
 * stopping at the first that fails. A statement must therefore select twelve columns in this
 * order, and two more when the assignees are read. Payload and context stay as text for the caller
 * to parse.
 */
#include "planner/history_rows.h"

#include <limits>

#include "core/errors.h"

namespace odl::planner {
namespace {

// Column 9: none for NULL, the value when it fits in 32 bits.
Result<std::optional<std::int32_t>> read_utc_offset(const db::Statement& row) {
  // Makes sure that column 9 exists before it is read.
  if (row.column_count() < 10) return storage_error();
  ODL_ASSIGN_OR_RETURN(const std::optional<std::int64_t> offset, row.column_optional_int64(9));
  if (!offset) return std::optional<std::int32_t>();
  // Checked before the cast, which would otherwise change the value: 2147483647 passes and
  // 2147483648 is refused.
  if (*offset < std::numeric_limits<std::int32_t>::min() || *offset > std::numeric_limits<std::int32_t>::max()) {
    return storage_error();
  }
  return std::optional<std::int32_t>(static_cast<std::int32_t>(*offset));
}

}  // namespace

Result<StoredEvent> read_history_row(const db::Statement& row, AssigneeColumns assignees) {
  StoredEvent stored;
  TaskEvent& e = stored.event;
  ODL_ASSIGN_OR_RETURN(e.id, row.column_int64(0));
  ODL_ASSIGN_OR_RETURN(e.task_id, row.column_text(1));
  ODL_ASSIGN_OR_RETURN(e.revision, row.column_int64(2));
  ODL_ASSIGN_OR_RETURN(e.occurred_at, row.column_text(3));
  ODL_ASSIGN_OR_RETURN(e.kind, row.column_text(4));
  ODL_ASSIGN_OR_RETURN(e.reason, row.column_text(5));
  ODL_ASSIGN_OR_RETURN(stored.payload, row.column_text(6));
  ODL_ASSIGN_OR_RETURN(e.operation_id, row.column_optional_text(7));
  ODL_ASSIGN_OR_RETURN(e.local_date, row.column_optional_text(8));
  ODL_ASSIGN_OR_RETURN(e.utc_offset, read_utc_offset(row));
  ODL_ASSIGN_OR_RETURN(stored.context, row.column_optional_text(10));
  // An event stored without a context counts as incomplete; an empty text is still a context here.
  e.incomplete = !stored.context;
  ODL_ASSIGN_OR_RETURN(e.epoch_ms, row.column_int64(11));
  // Columns 12 and 13 exist only if the statement selects them, so the caller has to say so.
  if (assignees == AssigneeColumns::read) {
    ODL_ASSIGN_OR_RETURN(e.assignee_id, row.column_optional_text(12));
    ODL_ASSIGN_OR_RETURN(e.previous_assignee_id, row.column_optional_text(13));
  }
  return stored;
}

}  // namespace odl::planner
