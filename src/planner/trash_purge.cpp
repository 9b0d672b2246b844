#include "planner/trash_purge.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/utc_time.h"
#include "db/open_vault.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "journal/document.h"
#include "journal/entries.h"
#include "json/json.h"
#include "planner/planner_state.h"
#include "planner/trash_check.h"
#include "task_links/task_link_marks.h"

namespace odl::planner {
namespace {

using db::kTaskStoreText;
using db::kTrashStorageText;

constexpr std::string_view kTrashReadText = "Не удалось прочитать корзину";
constexpr std::string_view kLinksReadText = "Не удалось прочитать связи";

// What goes with a purged task, in this order (dependants before the task
// row), each statement bound with the task id; a statement that matches no
// row is no failure.
struct TaskDelete {
  std::string_view sql;
  std::string_view failure;
};
constexpr TaskDelete kTaskDeletes[] = {
    {"DELETE FROM task_links WHERE task_id=?", kTrashStorageText},
    {"DELETE FROM planner_task_events WHERE task_id=?", kTrashStorageText},
    {"DELETE FROM planner_task_assignees WHERE task_id=?", kTrashStorageText},
    {"UPDATE planner_meta SET draft=NULL WHERE json_extract(draft,'$.id')=?", kTrashStorageText},
    {"DELETE FROM planner_trash WHERE task_id=?", kTrashStorageText},
    {"DELETE FROM planner_task_fts WHERE rowid=(SELECT search_id FROM planner_task_documents WHERE task_id=?)",
     kTaskStoreText},
    {"DELETE FROM planner_task_documents WHERE task_id=?", kTaskStoreText},
    {"DELETE FROM planner_tasks WHERE id=?", kTaskStoreText},
};

// The ids of the tasks deleted at `cutoff` or earlier, all read before
// anything changes.
Result<std::vector<std::string>> read_due_tasks(db::Connection& connection, std::int64_t cutoff) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       db::bound(connection, kTrashStorageText,
                                 "SELECT task_id FROM planner_trash WHERE deleted_at<=? ORDER BY task_id", cutoff));
  std::vector<std::string> due;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<std::tuple<std::string>> row, db::next_row<std::string>(rows, kTrashReadText));
    if (!row) return due;
    due.push_back(std::move(std::get<0>(*row)));
  }
}

// The task's link (there is at most one), cancelled or not, active or not.
Result<std::vector<PurgedLink>> read_links(db::Connection& connection, const std::string& task_id) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       db::bound(connection, kTrashStorageText,
                                 "SELECT entry_id,fragment_id FROM task_links WHERE task_id=?", task_id));
  return relabel(read_purged_link_rows(rows), kLinksReadText);
}

// Removes the marks of the link's fragment from its entry. An entry whose
// document does not change is left as it is. Merging the text nodes around
// a removed mark joins words that the stored plain text kept apart, so the
// entry's text and full-text row are written again from the new document.
Status strip_entry_marks(db::OpenVault& vault, const PurgedLink& link) {
  ODL_ASSIGN_OR_RETURN(const journal::Entry entry, journal::get_entry(vault, link.entry_id));
  const json::Value stripped = task_links::strip_task_link_marks(entry.document, link.fragment_id);
  if (stripped == entry.document) return ok_status();
  std::string plain_text;
  journal::extract_document_text(stripped, plain_text);

  ODL_ASSIGN_OR_RETURN(db::Statement update,
                       db::bound(vault.connection, kTrashStorageText,
                                 "UPDATE entries SET document=?,text=?,revision=revision+1,updated_at=? WHERE id=? "
                                 "RETURNING rowid",
                                 json::write(stripped), plain_text, utc_now_text(), entry.id));
  ODL_ASSIGN_OR_RETURN(const auto [rowid], db::only_row<std::int64_t>(update, kTrashStorageText));
  return relabel(journal::write_entry_text_row(vault, rowid, entry.id, entry.title, plain_text),
                     kTrashStorageText);
}

Status purge_task(db::OpenVault& vault, const std::string& task_id) {
  ODL_ASSIGN_OR_RETURN(const std::vector<PurgedLink> links, read_links(vault.connection, task_id));
  for (const PurgedLink& link : links) ODL_TRY(strip_entry_marks(vault, link));
  for (const TaskDelete& step : kTaskDeletes) {
    ODL_TRY(db::run(vault.connection, step.failure, step.sql, task_id));
  }
  return ok_status();
}

}  // namespace

Result<std::int64_t> purge_planner_trash(db::OpenVault& vault, std::int64_t now) {
  db::Connection& connection = vault.connection;
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                       relabel(db::Transaction::begin(connection), kTrashStorageText));
  ODL_TRY(check_planner_trash(connection));
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string> due,
                       read_due_tasks(connection, now - kTrashRetentionSeconds));
  for (const std::string& task_id : due) ODL_TRY(purge_task(vault, task_id));
  if (!due.empty()) {
    ODL_TRY(relabel(raise_board_revision(connection), kTrashStorageText));
  }
  ODL_TRY(relabel(transaction.commit(), kTrashStorageText));
  return static_cast<std::int64_t>(due.size());
}

}  // namespace odl::planner
