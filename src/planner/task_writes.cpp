/*
 * Writes a task across planner_tasks, planner_task_documents and the full-text table
 * planner_task_fts. After the date check, write_task_row branches on whether the description is
 * loaded: the full path upserts the row, stores the document and returns to the row to set its
 * excerpt, while the short path updates placement and flags. write_task_fields is a narrower path
 * for title and dates. The document row's search_id ties a task to its full-text rowid, so the
 * document has to be stored before the full-text row.
 */
#include "planner/task_writes.h"

#include <tuple>

#include "core/text.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "journal/document.h"
#include "json/json.h"
#include "planner/draft_validation.h"
#include "planner/planner_state.h"

namespace odl::planner {
namespace {

using db::kTaskStoreText;

// Numbered parameters let both branches share ten bound values, and ?9 fills updated_at and, on
// insert, created_at. The numbers must stay in step with bind_task_row.
constexpr std::string_view kUpsertTask =
    "INSERT INTO planner_tasks(id,title,stage_id,position,start_date,deadline,\n"
    "    archived,deleted,updated_at,revision,created_at) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?9)\n"
    "    ON CONFLICT(id) DO UPDATE SET title=?2,stage_id=?3,position=?4,start_date=?5,\n"
    "    deadline=?6,archived=?7,deleted=?8,updated_at=?9,revision=?10";
// Plain placeholders bind in order of appearance, so the id comes last here and in the argument
// list of write_place.
constexpr std::string_view kUpdateTaskPlace =
    "UPDATE planner_tasks SET stage_id=?,position=?,\n"
    "    archived=?,deleted=?,updated_at=?,revision=? WHERE id=?";
// DO UPDATE changes the existing row in place, so its search_id survives a rewrite; RETURNING
// yields that id after an insert and an update alike.
constexpr std::string_view kUpsertDocument =
    "INSERT INTO planner_task_documents(task_id,document_json)\n"
    "    VALUES(?,?) ON CONFLICT(task_id) DO UPDATE SET document_json=excluded.document_json\n"
    "    RETURNING search_id";
constexpr std::string_view kUpdateTaskFields =
    "UPDATE planner_tasks SET title=?,start_date=?,deadline=?,updated_at=?,revision=? WHERE id=?";
// For a task with no document row the subquery is NULL, no rowid matches and the change count is
// 0, which write_task_fields reports as a damaged index.
constexpr std::string_view kUpdateSearchTitle =
    "UPDATE planner_task_fts SET title=? WHERE rowid=(SELECT search_id FROM planner_task_documents WHERE task_id=?)";
constexpr std::string_view kReplaceSearchRow =
    "INSERT OR REPLACE INTO planner_task_fts(rowid,title,text) VALUES(?,?,?)";

// The row comes first because the last UPDATE needs it to exist, and the excerpt comes last
// because write_task_document computes it.
Status write_full_row(db::Connection& connection, const Task& task) {
  {
    ODL_ASSIGN_OR_RETURN(db::Statement upsert, relabel(connection.prepare(kUpsertTask), kTaskStoreText));
    ODL_TRY(relabel(bind_task_row(upsert, task), kTaskStoreText));
    ODL_TRY(relabel(upsert.execute(), kTaskStoreText));
  }
  ODL_ASSIGN_OR_RETURN(const std::string excerpt, write_task_document(connection, task));
  ODL_TRY(db::run(connection, kTaskStoreText, "UPDATE planner_tasks SET excerpt=? WHERE id=?", excerpt, task.id));
  return ok_status();
}

Status write_place(db::Connection& connection, const Task& task) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t changed,
                       db::run(connection, kTaskStoreText, kUpdateTaskPlace, task.stage_id, task.position,
                               task.archived, task.deleted, task.updated_at, task.revision, task.id));
  // An UPDATE that matches no row is not an SQL error, so the change count is what reveals a
  // missing task.
  if (changed != 1) return fail(kTaskNotFoundText);
  return ok_status();
}

}  // namespace

Status check_task_period(const std::optional<std::string>& first, const std::optional<std::string>& second) {
  if (first) ODL_TRY(check_task_date(*first));
  if (second) ODL_TRY(check_task_date(*second));
  if (start_after_deadline(first, second)) return fail(kPeriodText);
  return ok_status();
}

std::string task_excerpt(std::string_view plain_text) {
  const std::string_view trimmed = text::trim_white_space(plain_text);
  std::size_t end = 0;
  // `count` counts characters while `end` counts bytes, so the cut falls between characters: 200
  // two-byte letters stop at count 140 with end 280. Shorter text stops at its own end.
  for (std::size_t count = 0; end < trimmed.size() && count < kExcerptLength; ++count) {
    end += text::decode_at(trimmed, end).length;
  }
  return std::string(trimmed.substr(0, end));
}

Status write_task_row(db::Connection& connection, const Task& task) {
  ODL_TRY(check_task_period(task.start_date, task.deadline));
  // A null document means the description was not loaded, not that it is empty; sending it down
  // the full path would overwrite the stored one.
  if (task.document.is_null()) return write_place(connection, task);
  return write_full_row(connection, task);
}

Status write_task_fields(db::Connection& connection, const Task& task, bool title_changed) {
  ODL_TRY(check_task_period(task.start_date, task.deadline));
  ODL_ASSIGN_OR_RETURN(const std::int64_t changed,
                       db::run(connection, kTaskStoreText, kUpdateTaskFields, task.title, task.start_date,
                               task.deadline, task.updated_at, task.revision, task.id));
  if (changed != 1) return fail(kTaskNotFoundText);
  if (!title_changed) return ok_status();
  ODL_ASSIGN_OR_RETURN(const std::int64_t indexed,
                       db::run(connection, kTaskStoreText, kUpdateSearchTitle, task.title, task.id));
  if (indexed != 1) return fail(kTaskIndexDamagedText);
  return ok_status();
}

Result<std::string> write_task_document(db::Connection& connection, const Task& task) {
  std::string plain;
  journal::extract_document_text(task.document, plain);
  // Stored like every object the back end writes: keys in ascending byte order.
  json::Value sorted = task.document;
  // Sorting works on a copy, so the caller's task keeps its key order.
  json::sort_keys(sorted);
  const std::string document_json = json::write(sorted);

  std::int64_t search_id = 0;
  {
    ODL_ASSIGN_OR_RETURN(db::Statement upsert,
                         db::bound(connection, kTaskStoreText, kUpsertDocument, task.id, document_json));
    ODL_ASSIGN_OR_RETURN(std::tie(search_id), db::single_row<std::int64_t>(upsert, kTaskStoreText));
    ODL_TRY(relabel(upsert.execute(), kTaskStoreText));  // runs the statement to its end
  }

  // The full-text row: preparing it fails as the task store, binding and running it as the index.
  ODL_ASSIGN_OR_RETURN(db::Statement search, relabel(connection.cached(kReplaceSearchRow), kTaskStoreText));
  // Reusing search_id as the rowid makes REPLACE drop the old index row instead of adding a
  // second. The indexed text is untrimmed; trimming applies to the excerpt alone.
  ODL_TRY(relabel(db::bind_values(search, search_id, task.title, plain), kTaskIndexText));
  ODL_TRY(relabel(search.execute(), kTaskIndexText));
  return task_excerpt(plain);
}

}  // namespace odl::planner
