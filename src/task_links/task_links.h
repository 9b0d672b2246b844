// Task-link rows: one row of "task_links" ties a fragment of a diary entry to
// the task made from it. Every database failure of the link tables becomes
// the one text kTaskLinkStorageText; nothing here begins or ends a
// transaction (callers own theirs).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/connection.h"
#include "db/storage_texts.h"
#include "json/value.h"

namespace odl::task_links {

using db::kTaskLinkStorageText;
inline constexpr std::string_view kForeignLinkText = "Связь не принадлежит этой записи";

struct TaskLink {
  std::string fragment_id;
  std::string entry_id;
  std::string task_id;
  bool active = false;

  friend bool operator==(const TaskLink&, const TaskLink&) = default;
};

// {"active", "entryId", "fragmentId", "taskId"}.
json::Value serialize_task_link(const TaskLink& link);

// Brings the links of entry `entry_id` in step with `document`, the document
// being saved for it, inside the caller's transaction: every fragment of the
// document must have a live (not cancelled) link of this entry; then the
// entry's links are active exactly for the fragments the document carries.
// Texts: those of collect_fragment_ids; "Связь не принадлежит этой записи";
// kTaskLinkStorageText. No row changes until every fragment has passed.
Status refresh_task_links(db::Connection& connection, std::string_view entry_id,
                          const json::Value& document);

// The next link from `rows`, a statement whose columns are fragment_id,
// entry_id, task_id and active; nullopt at the end. A step error or a column
// of another type gives kTaskLinkStorageText.
Result<std::optional<TaskLink>> read_task_link_rows(db::Statement& rows);

}  // namespace odl::task_links
