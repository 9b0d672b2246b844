// The one stored task draft: its stored text, the statement that stores it
// and the whole save of the request savePlannerDraft.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "planner/records.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::planner {

// The stored text: one compact object with the keys id, title, document,
// startDate, deadline, assigneeId and revision in this order; absent values
// are null; the document's own objects keep their keys in ascending byte
// order, as every object the back end writes. Writing cannot fail.
std::string write_draft_json(const Draft& draft);

// "UPDATE planner_meta SET draft=? WHERE id=1" with `text`, or NULL for
// none. The database layer's error passes unchanged for the caller to name.
Status save_planner_draft(db::Connection& connection, const std::optional<std::string>& text);

// The request savePlannerDraft, in a transaction of its own: a draft is
// checked in the lenient form (validate_task_draft's texts) and replaces the
// stored one whole; none clears it. The board revision, the tasks and their
// history stay as they are. Storage failures: "Не удалось сохранить
// Планер". A failed request changes nothing.
Status save_planner_draft_transaction(db::OpenVault& vault, const std::optional<Draft>& draft);

}  // namespace odl::planner
