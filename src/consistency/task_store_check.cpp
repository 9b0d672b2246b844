/*
 * Checks that tasks, their descriptions and their full-text rows agree. Whole-table tests run
 * first: foreign keys, equal row counts and the index's own integrity check. The rows are then
 * walked one by one, and the excerpt and the indexed text are worked out again from the stored
 * document and compared with what is stored.
 */
#include <optional>
#include <string>
#include <tuple>

#include "consistency/check_support.h"
#include "consistency/checks.h"
#include "core/rfc3339.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "journal/document.h"
#include "planner/task_writes.h"

namespace odl::consistency {
namespace {

using db::kTaskStoreText;

constexpr std::string_view kTaskIntegrityText = "Нарушена целостность задач";
constexpr std::string_view kDamagedDescriptionText = "Повреждено описание";
constexpr std::string_view kDamagedTaskIndexText = "Повреждены данные или поисковый индекс задачи";

// Gives one row holding 1 when a foreign key is broken or either count differs, otherwise 0. The
// counts matter because kTaskRows starts from the descriptions and would not show a task that has
// none.
constexpr std::string_view kCounts =
    "SELECT EXISTS(SELECT 1 FROM pragma_foreign_key_check)\n"
    "        OR (SELECT count(*) FROM planner_tasks)!=(SELECT count(*) FROM planner_task_documents)\n"
    "        OR (SELECT count(*) FROM planner_tasks)!=(SELECT count(*) FROM planner_task_fts)";
// A command to the full-text index in the form of an INSERT: it adds no row, and the statement
// fails if the index is inconsistent.
constexpr std::string_view kIndexIntegrity =
    "INSERT INTO planner_task_fts(planner_task_fts) VALUES('integrity-check')";
constexpr std::string_view kTaskRows =
    "SELECT d.document_json,t.excerpt,t.title,f.title,f.text,t.created_at\n"
    "        FROM planner_task_documents d JOIN planner_tasks t ON t.id=d.task_id\n"
    "        LEFT JOIN planner_task_fts f ON f.rowid=d.search_id";

// One row of kTaskRows. A description without its full-text row has NULLs
// where texts are required, and cannot be read.
struct TaskRow {
  std::string document_json;
  std::string excerpt;
  std::string title;
  std::string index_title;
  std::string index_text;
  std::optional<std::string> created_at;
};

Result<TaskRow> read_task_row(const db::Statement& rows) {
  TaskRow row;
  // The tied fields, the types and the columns of kTaskRows go by position, so all three must
  // change together.
  ODL_ASSIGN_OR_RETURN(std::tie(row.document_json, row.excerpt, row.title, row.index_title, row.index_text,
                                row.created_at),
                       (db::read_row<std::string, std::string, std::string, std::string, std::string,
                                     std::optional<std::string>>(rows)));
  return row;
}

Status check_task_row(const TaskRow& row) {
  Result<json::Value> document = parse_stored_json(row.document_json);
  if (!document.ok()) return failure(kDamagedDescriptionText);
  std::string text;
  journal::extract_document_text(*document, text);
  // A NULL created_at is accepted. The indexed text has to equal the extracted text exactly,
  // trailing white space included.
  const bool agrees = row.excerpt == planner::task_excerpt(text) && row.title == row.index_title &&
                      row.index_text == text && (!row.created_at || is_rfc3339(*row.created_at));
  if (!agrees) return failure(kDamagedTaskIndexText);
  return ok_status();
}

}  // namespace

Status check_task_store(db::Connection& connection) {
  ODL_TRY(expect_none(connection, kCounts, kTaskStoreText, kTaskIntegrityText));
  ODL_TRY(relabel(connection.exec(kIndexIntegrity), kTaskStoreText));

  ODL_ASSIGN_OR_RETURN(db::Statement rows, relabel(connection.prepare(kTaskRows), kTaskStoreText));
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const std::optional<TaskRow> row, db::read_next_row(rows, kTaskStoreText, read_task_row));
    if (!row) return ok_status();
    ODL_TRY(check_task_row(*row));
  }
}

}  // namespace odl::consistency
