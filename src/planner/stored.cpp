/*
 * Turns stored JSON texts back into stages and drafts and refuses whatever does not fit. Both
 * kinds of record go through one template: parse, limit the nesting, require an object or array,
 * then let the request decoder fill the record. The stage list feeds each row's payload through
 * the same path and stops at the first failure.
 */
#include "planner/stored.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "db/rows.h"
#include "db/storage_texts.h"
#include "json/json.h"
#include "protocol/decoder.h"

namespace odl::planner {
namespace {

// Arrays and objects nested this deep or deeper, the outermost counted, are
// refused in a stored text.
constexpr std::size_t kMaxStoredDepth = 128;

// The deepest nesting of arrays and objects in `value` (a scalar is 0).
std::size_t nesting_depth(const json::Value& root) {
  // Walks with its own stack instead of recursion. For [[1]] the root counts 1, the inner array 2,
  // and the scalar, though queued at 3, counts nothing, so the result is 2.
  std::size_t deepest = 0;
  std::vector<std::pair<const json::Value*, std::size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    // The pair is copied out before the pop, since the pushes below may reallocate the vector.
    const auto [value, depth] = pending.back();
    pending.pop_back();
    if (value->is_array()) {
      deepest = std::max(deepest, depth);
      for (const json::Value& element : value->as_array()) pending.emplace_back(&element, depth + 1);
    } else if (value->is_object()) {
      deepest = std::max(deepest, depth);
      for (const json::Member& member : value->as_object()) pending.emplace_back(&member.second, depth + 1);
    }
  }
  return deepest;
}

// Reads `text` as one record T with the request decoder's rules; every
// problem is kDamagedPlannerText.
template <class T>
Result<T> parse_stored(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  // The order matters: the value may be read only once parsing succeeded. A depth of 127 passes
  // and 128 does not.
  if (!value.ok() || nesting_depth(*value) >= kMaxStoredDepth) {
    return fail(kDamagedPlannerText);
  }
  // A bare scalar such as null or a string stops here, before the decoder sees it.
  if (!value->is_object() && !value->is_array()) return fail(kDamagedPlannerText);
  T record{};
  if (!protocol::planner::read_value(*value, record).ok()) return fail(kDamagedPlannerText);
  return record;
}

}  // namespace

Result<Stage> parse_stage_payload(std::string_view text) { return parse_stored<Stage>(text); }

Result<std::optional<Draft>> parse_planner_draft(std::optional<std::string> text) {
  // Only a missing text means no draft. An empty string is a present text and fails as damaged.
  if (!text) return std::optional<Draft>();
  ODL_ASSIGN_OR_RETURN(Draft draft, parse_stored<Draft>(*text));
  return std::optional<Draft>(std::move(draft));
}

Result<std::vector<Stage>> read_stage_list(db::Connection& connection) {
  using db::kPlannerStorageText;
  ODL_ASSIGN_OR_RETURN(
      db::Statement statement,
      db::bound(connection, kPlannerStorageText, "SELECT payload FROM planner_stages ORDER BY position"));
  std::vector<Stage> stages;
  stages.reserve(4);
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const std::optional<std::tuple<std::string>> row,
                         db::next_row<std::string>(statement, kPlannerStorageText));
    // The end of the rows is the one successful way out of the loop.
    if (!row) break;
    // A failure here also drops the stages already read, so a caller never gets a partial list.
    ODL_ASSIGN_OR_RETURN(Stage stage, parse_stage_payload(std::get<0>(*row)));
    stages.push_back(std::move(stage));
  }
  return stages;
}

}  // namespace odl::planner
