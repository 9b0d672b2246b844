/*
 * Creates a task from a marked diary fragment and takes that creation back. Both directions
 * compare the page's entry with the stored one before writing, then change the task, its history,
 * the link row, the board revision and the entry in one transaction. The task_links row connects
 * them: creation inserts it under the operation id, which lets a repeated request be recognised,
 * and undo marks it cancelled instead of deleting it. Failures return early, before the commit at
 * the end.
 */
#include "planner/linked_tasks.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "db/open_vault.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "planner/event_derivation.h"
#include "planner/history_events.h"
#include "planner/planner_state.h"
#include "planner/task_rows.h"
#include "planner/task_writes.h"
#include "task_links/task_link_marks.h"

namespace odl::planner {
namespace {

using db::kTaskLinkStorageText;
using task_links::TaskLink;

constexpr std::string_view kOperationDoneText = "Операция уже завершена";
constexpr std::string_view kEntryChangedText = "Запись изменилась. Повторите действие.";
constexpr std::string_view kSelectionChangedText = "Выделение изменилось. Повторите действие.";
constexpr std::string_view kLinkChangedText = "Связь уже изменилась";
constexpr std::string_view kTaskChangedUndoText = "Задача уже изменилась. Отмена недоступна.";
constexpr std::string_view kFragmentChangedText = "Фрагмент изменился. Отмена недоступна.";

// The empty description of a task made from a fragment.
json::Value empty_document() {
  // The document holds one paragraph without content, not an empty content list.
  json::Value paragraph;
  paragraph.add("type", "paragraph");
  json::Value document;
  document.add("type", "doc");
  document.add("content", json::Array{std::move(paragraph)});
  return document;
}

// The link row an operation id made.
struct OperationRow {
  std::string entry_id;
  std::string fragment_id;
  std::string task_id;
  // Set by undo_linked_task. The row remains, so the operation id stays used.
  bool cancelled = false;
};

// Unlike list_task_links, this also finds cancelled rows; otherwise a late repeat of an undone
// creation would look new and make a second task. No row gives an empty optional.
Result<std::optional<OperationRow>> find_operation(db::Connection& connection, std::string_view operation) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kTaskLinkStorageText,
                                 "SELECT entry_id,fragment_id,task_id,cancelled FROM task_links WHERE operation_id=?",
                                 operation));
  return db::read_next_row(statement, kTaskLinkStorageText, [](const db::Statement& row) -> Result<OperationRow> {
    OperationRow done;
    // The tie must follow the column order of the SELECT; the first three are all strings, so the
    // compiler would not notice a swap.
    ODL_ASSIGN_OR_RETURN(std::tie(done.entry_id, done.fragment_id, done.task_id, done.cancelled),
                         (db::read_row<std::string, std::string, std::string, bool>(row)));
    return done;
  });
}

// The request adds exactly the marks of `fragment` to the stored entry and
// changes nothing else.
Status check_added_fragment(const journal::Entry& stored, const protocol::SaveEntry& entry,
                            std::string_view fragment) {
  // One failure is prepared for all mismatches, so the user gets the same text whichever
  // comparison fails.
  const Failure changed = fail(kSelectionChangedText);
  ODL_ASSIGN_OR_RETURN(task_links::FragmentIds expected, task_links::collect_fragment_ids(stored.document));
  // insert reports false when the stored entry already carries this fragment id, which means that
  // the id is not new.
  if (!expected.insert(std::string(fragment)).second) return changed;
  ODL_ASSIGN_OR_RETURN(const task_links::FragmentIds requested, task_links::collect_fragment_ids(entry.document));
  // The sets must be equal: with {a} stored and b added, {a,b} passes, while {b} or {a,b,c} is
  // refused for a lost or an extra fragment.
  if (requested != expected) return changed;
  // Equal ids do not prove equal text. With the new marks stripped, the whole document must match
  // the stored one, so an edit sent along with the marks is refused.
  if (task_links::strip_task_link_marks(entry.document, fragment) != stored.document) return changed;
  if (entry.title != stored.title || entry.date != stored.date) return changed;
  return ok_status();
}


// The board revision, raised for a task made or cancelled from the diary.
Status raise_linked_board_revision(db::Connection& connection) {
  return relabel(raise_board_revision(connection), kTaskLinkStorageText);
}

}  // namespace

json::Value serialize_linked_task(LinkedTask linked) {
  json::Value object;
  object.add("entry", journal::serialize_entry(std::move(linked.entry)));
  object.add("task", serialize_task(linked.task));
  return object;
}

// Reads rows until the reader returns an empty optional; the first row that fails ends the whole
// listing with its error.
Result<std::vector<TaskLink>> list_task_links(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(db::Statement rows,
                       relabel(vault.connection.prepare("SELECT fragment_id,entry_id,task_id,active "
                                                            "FROM task_links WHERE cancelled=0"),
                                   kTaskLinkStorageText));
  std::vector<TaskLink> links;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<TaskLink> link, task_links::read_task_link_rows(rows));
    if (!link) return links;
    links.push_back(std::move(*link));
  }
}

// Answers a repeated operation first, then checks the entry, and only after that writes. The task
// comes before the link, whose row needs the task's id, and the link before the entry save.
Result<LinkedTask> create_linked_task(db::OpenVault& vault, protocol::SaveEntry entry,
                                      std::string_view fragment, std::string_view operation) {
  ODL_TRY(files::validate_id(fragment));
  ODL_TRY(files::validate_id(operation));
  db::Connection& connection = vault.connection;
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                       relabel(db::Transaction::begin(connection), kTaskLinkStorageText));

  // A retry after a lost answer: the first call's result as stored now. The
  // transaction wrote nothing and is rolled back.
  ODL_ASSIGN_OR_RETURN(const std::optional<OperationRow> done, find_operation(connection, operation));
  if (done) {
    // A repeat counts only for the same entry and fragment while the creation still stands. The
    // rest of the request is not compared, since the entry may have changed since the first call.
    if (done->entry_id != entry.id || done->fragment_id != fragment || done->cancelled) {
      return fail(kOperationDoneText);
    }
    ODL_ASSIGN_OR_RETURN(journal::Entry stored, journal::get_entry(vault, done->entry_id));
    ODL_ASSIGN_OR_RETURN(Task task, load_task_with_document(connection, done->task_id));
    return LinkedTask{std::move(stored), std::move(task)};
  }

  ODL_ASSIGN_OR_RETURN(const journal::Entry stored, journal::get_entry(vault, entry.id));
  // The revision check comes first so that a stale page is told that the entry changed, not that
  // the selection did.
  if (stored.revision != entry.revision || stored.deleted) return fail(kEntryChangedText);
  ODL_TRY(check_added_fragment(stored, entry, fragment));
  // The title is taken from the request's document, because the stored one does not yet contain
  // the fragment's marks.
  ODL_ASSIGN_OR_RETURN(std::string title, task_links::fragment_task_title(entry.document, fragment));
  // No task is passed here, while `after` is read with the new one. The difference between the two
  // states is what diff_task_events turns into history.
  ODL_ASSIGN_OR_RETURN(const PlannerState before, read_planner_revision(connection, {}));

  ODL_ASSIGN_OR_RETURN(Task task, new_inbox_task(connection, files::new_uuid(), std::move(title), empty_document()));
  ODL_TRY(write_task_row(connection, task));
  // The link starts active and not cancelled.
  ODL_TRY(db::run(connection, kTaskLinkStorageText, "INSERT INTO task_links VALUES(?,?,?,?,1,0)", fragment, entry.id,
                  task.id, operation));
  ODL_TRY(raise_linked_board_revision(connection));
  ODL_ASSIGN_OR_RETURN(const PlannerState after, read_planner_revision(connection, {task}));
  ODL_TRY(diff_task_events(connection, new_operation(), before, after, kDiaryReason));

  // The link row exists now, so the save's link refresh accepts the new marks.
  ODL_ASSIGN_OR_RETURN(journal::Entry saved, journal::upsert_entry(vault, std::move(entry)));
  // The commit must come after the save: if the save is refused, the task, link and events written
  // above are dropped with the transaction.
  ODL_TRY(relabel(transaction.commit(), kTaskLinkStorageText));
  return LinkedTask{std::move(saved), std::move(task)};
}

// Verifies link, task and text in that order before the first write, so each refusal names the
// part that changed.
Result<journal::Entry> undo_linked_task(db::OpenVault& vault, protocol::SaveEntry entry,
                                        std::string_view fragment, std::int64_t revision) {
  db::Connection& connection = vault.connection;
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                       relabel(db::Transaction::begin(connection), kTaskLinkStorageText));
  ODL_ASSIGN_OR_RETURN(const std::vector<TaskLink> links, list_task_links(vault));
  // Cancelled links are already left out by list_task_links, so a second undo finds nothing here
  // and is refused.
  const auto link = std::find_if(links.begin(), links.end(), [&](const TaskLink& l) {
    return l.fragment_id == fragment && l.entry_id == entry.id && l.active;
  });
  if (link == links.end()) return fail(kLinkChangedText);

  ODL_ASSIGN_OR_RETURN(Task task, load_task_row(connection, link->task_id));
  // The task must still have the revision the page holds: if the page sends 1 and the task is now
  // at 2, the undo stops instead of discarding the later edit.
  if (task.revision != revision || task.archived || task.deleted) return fail(kTaskChangedUndoText);
  ODL_ASSIGN_OR_RETURN(const journal::Entry stored, journal::get_entry(vault, entry.id));
  // The reverse of the creation check: here the marks are stripped from the stored document, and
  // the result must equal the request, which no longer has them.
  if (task_links::strip_task_link_marks(stored.document, fragment) != entry.document ||
      entry.title != stored.title || entry.date != stored.date) {
    return fail(kFragmentChangedText);
  }

  // This state must be read before the task is modified below, or the history diff would see the
  // task as deleted on both sides.
  ODL_ASSIGN_OR_RETURN(const PlannerState before, read_planner_revision(connection, {task}));
  // The task is only flagged and its row stays, so the link and the history still refer to an
  // existing task.
  task.deleted = true;
  touch_task(task);
  ODL_TRY(write_task_row(connection, task));
  ODL_ASSIGN_OR_RETURN(const PlannerState after, read_planner_revision(connection, {task}));
  ODL_TRY(diff_task_events(connection, new_operation(), before, after, kUndoCreationReason));

  // The save finds the fragment gone and leaves the link inactive; its own
  // revision check refuses a stale entry.
  ODL_ASSIGN_OR_RETURN(journal::Entry saved, journal::upsert_entry(vault, std::move(entry)));
  // An inactive link would still be listed; cancelled=1 removes it from list_task_links and makes
  // create_linked_task refuse a repeat of its operation id.
  ODL_TRY(db::run(connection, kTaskLinkStorageText, "UPDATE task_links SET cancelled=1 WHERE fragment_id=?", fragment));
  ODL_TRY(raise_linked_board_revision(connection));
  ODL_TRY(relabel(transaction.commit(), kTaskLinkStorageText));
  return saved;
}

}  // namespace odl::planner
