/*
 * Keeps the active flag of task links in step with the fragments found in an entry's document. A
 * refresh collects the fragment ids, checks that each has a live link of that entry, and only then
 * rewrites the flags. Database failures on the way are replaced by one storage text, through small
 * wrappers that also serve callers with their own statements and transactions.
 */
#include "planner/task_links.h"

#include <utility>

#include "planner/task_link_marks.h"

namespace odl::planner {
namespace {

Failure storage_failure() { return fail(std::string(kTaskLinkStorageText)); }

// Whether fragment `fragment_id` has a live link of entry `entry_id`.
Result<bool> belongs_to_entry(db::Connection& connection, const std::string& fragment_id,
                              std::string_view entry_id) {
  // Only links with cancelled=0 count, so a fragment whose link was cancelled is treated like one
  // that has none.
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       task_link_query_error(connection.cached(
                           "SELECT entry_id FROM task_links WHERE fragment_id=? AND cancelled=0")));
  if (!statement.bind_text(1, fragment_id).ok()) return storage_failure();
  Result<bool> row = statement.step();
  if (!row.ok()) return storage_failure();
  // No live link gives the same answer as a link of another entry, and the refresh refuses both
  // with one text.
  if (!*row) return false;
  Result<std::string> owner = statement.column_text(0);
  if (!owner.ok()) return storage_failure();
  return *owner == entry_id;
}

// Binds `key` to the statement's single parameter. The number of changed rows is dropped, so an
// update that matches no row still succeeds.
Status run_update(db::Connection& connection, std::string_view sql, std::string_view key) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, task_link_query_error(connection.cached(sql)));
  if (!statement.bind_text(1, key).ok()) return storage_failure();
  ODL_TRY(task_link_write_error(statement.execute()));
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

// Opens no transaction of its own: the updates stand or fall together only inside one that the
// caller holds.
Status refresh_task_links(db::Connection& connection, std::string_view entry_id,
                          const json::Value& document) {
  ODL_ASSIGN_OR_RETURN(const FragmentIds fragments, collect_fragment_ids(document));
  // All ownership checks come before the first update, so a foreign fragment is refused with the
  // flags untouched.
  for (const std::string& fragment : fragments) {
    ODL_ASSIGN_OR_RETURN(const bool owned, belongs_to_entry(connection, fragment, entry_id));
    if (!owned) return fail(std::string(kForeignLinkText));
  }
  // Clearing first is what turns off links whose fragment left the document. With links f1 and f2
  // and only f2 still present, both become 0 and then f2 becomes 1. A document without fragments
  // leaves them all at 0.
  ODL_TRY(run_update(connection, "UPDATE task_links SET active=0 WHERE entry_id=?", entry_id));
  for (const std::string& fragment : fragments) {
    ODL_TRY(run_update(connection, "UPDATE task_links SET active=1 WHERE fragment_id=?", fragment));
  }
  return ok_status();
}

// Advances the caller's statement by one row; an empty optional means the rows are finished. The
// statement must select fragment, entry, task and active flag in this order.
Result<std::optional<TaskLink>> read_task_link_rows(db::Statement& rows) {
  Result<bool> row = rows.step();
  if (!row.ok()) return storage_failure();
  if (!*row) return std::optional<TaskLink>();
  Result<std::string> fragment = rows.column_text(0);
  Result<std::string> entry = rows.column_text(1);
  Result<std::string> task = rows.column_text(2);
  Result<std::int64_t> active = rows.column_int64(3);
  if (!fragment.ok() || !entry.ok() || !task.ok() || !active.ok()) return storage_failure();
  // Any nonzero number counts as active.
  return std::optional<TaskLink>(TaskLink{std::move(fragment).value(), std::move(entry).value(),
                                          std::move(task).value(), *active != 0});
}

// This wrapper and the three after it differ only in the result they take: a success passes
// through, an error is swapped for the storage text.
Result<db::Transaction> task_link_begin_error(Result<db::Transaction> begun) {
  if (!begun.ok()) return storage_failure();
  return begun;
}

Result<std::int64_t> task_link_write_error(Result<std::int64_t> changed) {
  if (!changed.ok()) return storage_failure();
  return changed;
}

Status task_link_commit_error(Status committed) {
  if (!committed.ok()) return storage_failure();
  return committed;
}

Result<db::Statement> task_link_query_error(Result<db::Statement> prepared) {
  if (!prepared.ok()) return storage_failure();
  return prepared;
}

}  // namespace odl::planner
