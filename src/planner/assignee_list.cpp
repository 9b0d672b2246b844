/*
 * Applies one assignee change to the open vault and reads back the resulting list. change_assignee
 * runs a create, rename or archive inside a transaction, commits, and then answers through
 * list_assignees. Rename and archive guard against stale requests with the revision: the UPDATE
 * matches id and revision together and raises the revision by one, and expect_one_row turns a
 * count other than one into a conflict.
 */
#include "planner/assignee_list.h"

#include <optional>
#include <string>
#include <utility>
#include <type_traits>
#include <variant>

#include "core/utc_time.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"
#include "db/open_vault.h"

namespace odl::planner {
namespace {

using db::kAssigneeStorageText;
namespace action = protocol::assignees::change;

// The statement's one changed row, or the conflict text.
Status expect_one_row(Result<std::int64_t> changed) {
  ODL_ASSIGN_OR_RETURN(const std::int64_t rows, relabel(std::move(changed), kAssigneeStorageText));
  // Zero rows means the id is unknown or its revision has moved on: a request carrying revision 3
  // matches nothing once the row is at 4.
  if (rows != 1) return fail(kAssigneeChangedText);
  return ok_status();
}

// The name key stored for assignee `id`, none when there is no such row.
Result<std::optional<std::string>> stored_name_key(db::Connection& connection, std::string_view id) {
  ODL_ASSIGN_OR_RETURN(db::Statement select,
                       db::bound(connection, kAssigneeStorageText, "SELECT name_key FROM planner_assignees WHERE id=?", id));
  return db::read_next_row(select, kAssigneeStorageText,
                           [](const db::Statement& row) { return row.column_text(0); });
}

Status apply_create(db::Connection& connection, const action::Create& create, const std::string& now) {
  ODL_TRY(files::validate_id(create.id));
  ODL_ASSIGN_OR_RETURN(const AssigneeName name, normalize_assignee_name(create.name));
  // The stored key decides whether a create is a repeat, so a resend succeeds without writing as
  // long as the assignee still has that key; after a rename to a different key it fails as a taken
  // id.
  ODL_ASSIGN_OR_RETURN(const std::optional<std::string> stored, stored_name_key(connection, create.id));
  if (stored) {
    // The same create sent again: already done.
    if (*stored == name.name_key) return ok_status();
    return fail(kAssigneeIdTakenText);
  }
  ODL_TRY(check_assignee_name_free(connection, name.name_key, create.id));
  // No column list is given, so the values must follow the table's own column order; a new or
  // moved column means changing this statement. Both timestamps take the same text.
  ODL_TRY(db::run(connection, kAssigneeStorageText, "INSERT INTO planner_assignees VALUES(?,?,?,0,1,?,?)", create.id,
                  name.name, name.name_key, now, now));
  return ok_status();
}

Status apply_rename(db::Connection& connection, const action::Rename& rename, const std::string& now) {
  ODL_ASSIGN_OR_RETURN(const AssigneeName name, normalize_assignee_name(rename.name));
  ODL_TRY(check_assignee_name_free(connection, name.name_key, rename.id));
  return expect_one_row(db::run(connection, kAssigneeStorageText,
                                "UPDATE planner_assignees SET name=?,name_key=?,revision=revision+1,"
                                "updated_at=? WHERE id=? AND revision=?",
                                name.name, name.name_key, now, rename.id, rename.revision));
}

Status apply_archive(db::Connection& connection, const action::Archive& archive, const std::string& now) {
  // No name check: an archived assignee keeps its key, so a restore cannot collide.
  return expect_one_row(db::run(connection, kAssigneeStorageText,
                                "UPDATE planner_assignees SET archived=?,revision=revision+1,updated_at=? "
                                "WHERE id=? AND revision=?",
                                archive.archived, now, archive.id, archive.revision));
}

}  // namespace

Result<std::vector<Assignee>> list_assignees(db::Connection& connection) {
  // Sorting by id after name_key keeps the order fixed even if two rows share a key.
  ODL_ASSIGN_OR_RETURN(
      db::Statement rows,
      relabel(connection.prepare("SELECT id,name,archived,revision,created_at,updated_at FROM planner_assignees "
                                     "ORDER BY name_key,id"),
                  kAssigneeStorageText));
  std::vector<Assignee> assignees;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(std::optional<Assignee> next, read_assignee_rows(rows));
    if (!next) return assignees;
    assignees.push_back(std::move(*next));
  }
}

Result<std::vector<Assignee>> change_assignee(db::OpenVault& vault, const AssigneeChange& change) {
  db::Connection& connection = vault.connection;
  {
    // The block ends the transaction's scope before the list is read. An early return from a
    // failed step skips the commit.
    ODL_ASSIGN_OR_RETURN(db::Transaction transaction,
                         relabel(db::Transaction::begin(connection), kAssigneeStorageText));
    const std::string now = utc_now_text();
    ODL_TRY(std::visit(
        [&](const auto& variant) -> Status {
          using V = std::decay_t<decltype(variant)>;
          // Each branch is compiled only for its own alternative; a new kind of change needs a
          // branch here, or the lambda would end without returning a Status.
          if constexpr (std::is_same_v<V, action::Create>) return apply_create(connection, variant, now);
          if constexpr (std::is_same_v<V, action::Rename>) return apply_rename(connection, variant, now);
          if constexpr (std::is_same_v<V, action::Archive>) return apply_archive(connection, variant, now);
        },
        change));
    ODL_TRY(relabel(transaction.commit(), kAssigneeStorageText));
  }
  return list_assignees(connection);
}

json::Value serialize_assignee_list(const std::vector<Assignee>& assignees) {
  json::Array list;
  list.reserve(assignees.size());
  for (const Assignee& assignee : assignees) list.push_back(serialize_assignee(assignee));
  return json::Value(std::move(list));
}

}  // namespace odl::planner
