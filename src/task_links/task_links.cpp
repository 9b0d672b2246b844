/*
 * Keeps the active flags of the link rows in step with the marks of a saved document, and converts
 * link rows to structs and structs to JSON. A refresh collects the fragment ids, checks the owner
 * of each one, and only then clears and sets flags. Database calls are given one shared error
 * text.
 */
#include "task_links/task_links.h"

#include <optional>
#include <string>
#include <tuple>

#include "db/rows.h"
#include "task_links/task_link_marks.h"

namespace odl::task_links {
namespace {

// Whether fragment `fragment_id` has a live link of entry `entry_id`.
Result<bool> belongs_to_entry(db::Connection& connection, const std::string& fragment_id,
                              std::string_view entry_id) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kTaskLinkStorageText,
                                 "SELECT entry_id FROM task_links WHERE fragment_id=? AND cancelled=0", fragment_id));
  ODL_ASSIGN_OR_RETURN(const std::optional<std::string> owner,
                       db::read_next_row(statement, kTaskLinkStorageText,
                                         [](const db::Statement& row) { return row.column_text(0); }));
  // With no live row `owner` is empty and equals no entry id, so an unknown or cancelled fragment
  // gives false, just like one of another entry.
  return owner == entry_id;
}

Status run_update(db::Connection& connection, std::string_view sql, std::string_view key) {
  ODL_TRY(db::run(connection, kTaskLinkStorageText, sql, key));
  return ok_status();
}

}  // namespace

json::Value serialize_task_link(const TaskLink& link) {
  json::Value object;
  object.add("active", link.active);
  object.add("entryId", link.entry_id);
  object.add("fragmentId", link.fragment_id);
  object.add("taskId", link.task_id);
  return object;
}

Status refresh_task_links(db::Connection& connection, std::string_view entry_id,
                          const json::Value& document) {
  ODL_ASSIGN_OR_RETURN(const FragmentIds fragments, collect_fragment_ids(document));
  for (const std::string& fragment : fragments) {
    ODL_ASSIGN_OR_RETURN(const bool owned, belongs_to_entry(connection, fragment, entry_id));
    if (!owned) return fail(kForeignLinkText);
  }
  // Clears every link of the entry first, so fragments gone from the document end up inactive. A
  // failure after this point leaves flags half changed until the caller rolls back.
  ODL_TRY(run_update(connection, "UPDATE task_links SET active=0 WHERE entry_id=?", entry_id));
  for (const std::string& fragment : fragments) {
    // The fragment id alone is enough here, because the loop above has confirmed its owner.
    ODL_TRY(run_update(connection, "UPDATE task_links SET active=1 WHERE fragment_id=?", fragment));
  }
  return ok_status();
}

Result<std::optional<TaskLink>> read_task_link_rows(db::Statement& rows) {
  return db::read_next_row(rows, kTaskLinkStorageText, [](const db::Statement& row) -> Result<TaskLink> {
    TaskLink link;
    // The tie order must match the column order of the statement; swapping two of the text columns
    // would still read without an error.
    ODL_ASSIGN_OR_RETURN(std::tie(link.fragment_id, link.entry_id, link.task_id, link.active),
                         (db::read_row<std::string, std::string, std::string, bool>(row)));
    return link;
  });
}

}  // namespace odl::task_links
