// The task history request's records: the query, its paging cursor and the
// assignee filter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "json/value.h"

namespace odl::protocol::history {

// "struct Cursor" / "struct Cursor with 3 elements"; keys "epochMs", "id",
// "throughId", all required signed 64-bit integers.
struct Cursor {
  std::int64_t epoch_ms = 0;
  std::int64_t id = 0;
  std::int64_t through_id = 0;
};

// Tagged by "mode" ("all", "none", "person", or 0 to 2):
// "internally tagged enum AssigneeFilter". `All` and `None` ignore every
// other key; `Person` is "struct variant AssigneeFilter::Person".
namespace assignee_filter {
struct All {};
struct None {};
struct Person {
  std::string id;
};
}  // namespace assignee_filter

using AssigneeFilter =
    std::variant<assignee_filter::All, assignee_filter::None, assignee_filter::Person>;

// "struct Query" / "struct Query with 6 elements". `assignee` and `kinds`
// are required; the others may be left out of the object form (none), but
// the array form needs all six elements.
struct Query {
  std::optional<std::string> task_id;
  std::optional<std::string> from;
  std::optional<std::string> to;
  AssigneeFilter assignee;
  std::vector<std::string> kinds;  // empty: every kind
  std::optional<Cursor> cursor;    // none: the first page
};

// Decoders; each moves the texts out of `value`.
Result<Query> deserialize_history_query(json::Value&& value);
Result<Cursor> deserialize_cursor(json::Value&& value);
Result<AssigneeFilter> deserialize_assignee_filter(json::Value&& value);

// The field readers the request table uses. (The reader of AssigneeFilter
// lives in namespace `assignee_filter`, where argument-dependent lookup finds it.)
namespace assignee_filter {
odl::Status read_value(json::Value& value, AssigneeFilter& out);
}  // namespace assignee_filter
odl::Status read_value(json::Value& value, Query& out);
odl::Status read_value(json::Value& value, Cursor& out);
odl::Status read_value(json::Value& value, std::optional<Cursor>& out);  // null: none

}  // namespace odl::protocol::history
