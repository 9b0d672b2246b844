/*
 * Turns a raw name into its display form and uniqueness key with ICU, and answers questions about
 * stored assignees with small queries on planner_assignees. The key from normalize_assignee_name
 * is what check_assignee_name_free expects; it does not normalize again. The checks read the
 * archived flag through one helper, where a missing row is an empty optional and a failed read is
 * an error. Nothing here writes, so keeping a check and the write that relies on it in one
 * transaction is up to the caller.
 */
#include "planner/assignees.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>
#include <tuple>
#include <utility>

#include "core/text.h"
#include "db/rows.h"
#include "db/storage_texts.h"
#include "files/id.h"

namespace odl::planner {
namespace {

using db::kAssigneeStorageText;

enum class Form { nfc, nfkc };

// `text` in normal form `form`; nullopt when ICU cannot give it.
std::optional<icu::UnicodeString> normalized(const icu::UnicodeString& text, Form form) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances, so the pointer is never deleted.
  const icu::Normalizer2* normalizer = form == Form::nfc ? icu::Normalizer2::getNFCInstance(status)
                                                         : icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  icu::UnicodeString out = normalizer->normalize(text, status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

std::string utf8_of(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The `archived` flag of the first row of `statement` (bound already), or
// nullopt when there is no row.
Result<std::optional<bool>> first_archived_flag(db::Statement& statement) {
  return db::read_next_row(statement, kAssigneeStorageText,
                           [](const db::Statement& row) { return db::column_flag(row, 0); });
}

}  // namespace

// NFC runs before splitting and counting, so "e" followed by U+0301 counts as one scalar value. An
// ICU failure is answered with the same text as a blank or overlong name.
Result<AssigneeName> normalize_assignee_name(std::string_view raw) {
  const std::optional<icu::UnicodeString> composed =
      normalized(icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<int32_t>(raw.size()))),
                 Form::nfc);
  if (!composed) return fail(kAssigneeNameText);
  // The pieces below are views into this string, so it has to outlive the loop.
  const std::string nfc = utf8_of(*composed);
  AssigneeName result;
  for (std::string_view piece : text::split_at_white_space(nfc)) {
    // The space goes in front of the second and later pieces, so the name neither starts nor ends
    // with one.
    if (!result.name.empty()) result.name += ' ';
    result.name += piece;
  }
  // Counted after joining: a run of blanks costs one, however long it was in `raw`. The key has no
  // limit of its own and can be longer, as "ß" folds to "ss".
  const std::size_t length = text::count_scalar_values(result.name);
  if (length == 0 || length > kMaxAssigneeNameLength) return fail(kAssigneeNameText);

  // Full case folding (statuses C and F), without the Turkic mappings.
  std::optional<icu::UnicodeString> key = normalized(icu::UnicodeString::fromUTF8(result.name), Form::nfkc);
  if (!key) return fail(kAssigneeNameText);
  key->foldCase(U_FOLD_CASE_DEFAULT);
  // Folding can undo composition: U+01F0 becomes "j" plus U+030C, which this pass composes again.
  // Without it the stored key might not be in NFKC.
  key = normalized(*key, Form::nfkc);
  if (!key) return fail(kAssigneeNameText);
  result.name_key = utf8_of(*key);
  return result;
}

// Selecting the flag instead of a bare match lets one query answer both whether the key is held
// and which refusal applies. The id condition lets a rename that changes only letter case keep its
// own key.
Status check_assignee_name_free(db::Connection& connection, std::string_view name_key,
                                std::string_view id) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kAssigneeStorageText,
                                 "SELECT archived FROM planner_assignees WHERE name_key=? AND id!=?", name_key, id));
  ODL_ASSIGN_OR_RETURN(const std::optional<bool> archived, first_archived_flag(statement));
  if (!archived) return ok_status();
  return fail(*archived ? kAssigneeNameArchivedText : kAssigneeNameTakenText);
}

Status check_assignee_usable(db::Connection& connection, const std::optional<std::string>& assignee_id,
                             const std::optional<std::string>& current_id, bool allow_archived) {
  if (!assignee_id) return ok_status();
  // A malformed id is refused before the database is asked, so it gets its own text even when the
  // table cannot be read.
  ODL_TRY(files::validate_id(*assignee_id));
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, kAssigneeStorageText,
                                                          "SELECT archived FROM planner_assignees WHERE id=?",
                                                          *assignee_id));
  ODL_ASSIGN_OR_RETURN(const std::optional<bool> archived, first_archived_flag(statement));
  if (!archived) return fail(kAssigneeGoneText);
  // Both sides are optionals: for a task without an assignee `current_id` is empty and differs
  // from any id, so an archived assignee is refused there. Equal ids let a task keep the archived
  // assignee it already has.
  if (*archived && !allow_archived && current_id != assignee_id) {
    return fail(kAssigneeArchivedText);
  }
  return ok_status();
}

Result<std::optional<Assignee>> read_assignee_rows(db::Statement& rows) {
  return db::read_next_row(rows, kAssigneeStorageText, [](const db::Statement& row) -> Result<Assignee> {
    Assignee assignee;
    // Columns are matched by position, so the tie, the type list and the SELECT of every caller
    // must stay in the same order. A value of the wrong type fails the read.
    ODL_ASSIGN_OR_RETURN(std::tie(assignee.id, assignee.name, assignee.archived, assignee.revision,
                                  assignee.created_at, assignee.updated_at),
                         (db::read_row<std::string, std::string, bool, std::int64_t, std::string, std::string>(row)));
    return assignee;
  });
}

json::Value serialize_assignee(const Assignee& assignee) {
  json::Value object;
  object.add("id", assignee.id);
  object.add("name", assignee.name);
  object.add("archived", assignee.archived);
  object.add("revision", assignee.revision);
  object.add("createdAt", assignee.created_at);
  object.add("updatedAt", assignee.updated_at);
  return object;
}

Result<json::Value> assignee_snapshot(db::Connection& connection,
                                      const std::optional<std::string>& assignee_id) {
  if (!assignee_id) return json::Value();
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(connection, kAssigneeStorageText, "SELECT name FROM planner_assignees WHERE id=?",
                                 *assignee_id));
  // Exactly one row is required here, so an id that is not stored is a storage failure, not the
  // "gone" text that check_assignee_usable gives.
  ODL_ASSIGN_OR_RETURN(auto [name], db::single_row<std::string>(statement, kAssigneeStorageText));
  json::Value snapshot;
  snapshot.add("id", *assignee_id);
  snapshot.add("name", std::move(name));
  return snapshot;
}

}  // namespace odl::planner
