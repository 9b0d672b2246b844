/*
 * Holds the helpers the checks share: a counting query judged against zero, lookups in parsed JSON
 * and the test of an assignee snapshot. The lookups answer a null pointer instead of an error,
 * which leaves the choice of text to the caller.
 */
#include "consistency/check_support.h"

#include <optional>
#include <tuple>

#include "db/rows.h"
#include "json/json.h"
#include "planner/assignees.h"

namespace odl::consistency {

Status expect_none(db::Connection& connection, std::string_view sql, std::string_view storage_text,
                   std::string_view defect_text) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement, db::bound(connection, storage_text, sql));
  ODL_ASSIGN_OR_RETURN(const auto [count], db::single_row<std::int64_t>(statement, storage_text));
  if (count != 0) return failure(defect_text);
  return ok_status();
}

Result<json::Value> parse_stored_json(std::string_view text) {
  ODL_ASSIGN_OR_RETURN(json::Value value, json::parse(text));
  // Done once here, so later lookups through member meet one value per key.
  json::collapse_duplicate_keys(value);
  return value;
}

// The pointer leads into `value` and is good only while that lives unchanged.
const json::Value* member(const json::Value& value, std::string_view key) {
  return value.is_object() ? value.find(key) : nullptr;
}

const std::string* string_member(const json::Value& value, std::string_view key) {
  const json::Value* found = member(value, key);
  return found != nullptr && found->is_string() ? &found->as_string() : nullptr;
}

Status check_assignee_snapshot(db::Connection& connection, const json::Value& snapshot,
                               std::string_view malformed_text, std::string_view nameless_text) {
  const std::string* id = string_member(snapshot, "id");
  if (id == nullptr) return failure(malformed_text);
  // The id is judged before the name, so a snapshot lacking both answers `malformed_text`.
  ODL_TRY(planner::check_assignee_usable(connection, *id, std::nullopt, true));
  const std::string* name = string_member(snapshot, "name");
  if (name == nullptr) return failure(nameless_text);
  ODL_TRY(planner::normalize_assignee_name(*name));
  return ok_status();
}

}  // namespace odl::consistency
