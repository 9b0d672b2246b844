/*
 * Turns parsed JSON into the history query, its paging cursor or the assignee filter, or returns
 * an error. Records are described to decode_record as ordered field lists. The filter is decoded
 * in two steps: the mode is resolved to an index, then the remaining content is read as the
 * variant at that index.
 */
#include "protocol/history_query.h"

#include <array>
#include <string_view>
#include <utility>

#include "protocol/decoder.h"

namespace odl::protocol::history {
namespace {

// A name's position is the index that decode_filter_variant switches on, so 1 and "none" both
// select None. A new mode needs a change here, in the "i < 3" text and in the switch.
constexpr std::array<std::string_view, 3> kModes = {"all", "none", "person"};
constexpr TagRules kModeTag{"internally tagged enum AssigneeFilter", "mode", kModes,
                            "variant index 0 <= i < 3"};

Result<AssigneeFilter> decode_filter_variant(std::size_t index, Content& content) {
  using namespace assignee_filter;
  switch (index) {
    case 0:
      return as_choice<AssigneeFilter>(
          decode_content<All>(content, "unit variant AssigneeFilter::All"));
    case 1:
      return as_choice<AssigneeFilter>(
          decode_content<None>(content, "unit variant AssigneeFilter::None"));
    // Stands for index 2; a further mode without its own case would be decoded as Person.
    default:
      return as_choice<AssigneeFilter>(decode_content<Person>(
          content, "struct variant AssigneeFilter::Person", field<&Person::id>("id")));
  }
}

}  // namespace

odl::Status read_value(json::Value& value, Cursor& out) {
  ODL_ASSIGN_OR_RETURN(out, decode_record<Cursor>(
                                value, "struct Cursor", field<&Cursor::epoch_ms>("epochMs"),
                                field<&Cursor::id>("id"), field<&Cursor::through_id>("throughId")));
  return {};
}

odl::Status read_value(json::Value& value, std::optional<Cursor>& out) {
  return read_optional(value, out);
}

odl::Status assignee_filter::read_value(json::Value& value, AssigneeFilter& out) {
  ODL_ASSIGN_OR_RETURN(Tagged tagged, split_tagged(value, kModeTag));
  ODL_ASSIGN_OR_RETURN(out, decode_filter_variant(tagged.index, tagged.content));
  return {};
}

// The field order is also the element order of the array form, so reordering these lines changes
// which inputs are accepted.
odl::Status read_value(json::Value& value, Query& out) {
  ODL_ASSIGN_OR_RETURN(
      out, decode_record<Query>(value, "struct Query", field<&Query::task_id>("taskId", Omit::key),
                                field<&Query::from>("from", Omit::key),
                                field<&Query::to>("to", Omit::key),
                                field<&Query::assignee>("assignee"), field<&Query::kinds>("kinds"),
                                field<&Query::cursor>("cursor", Omit::key)));
  return {};
}

Result<Query> deserialize_history_query(json::Value&& value) { return decode_as<Query>(value); }
Result<Cursor> deserialize_cursor(json::Value&& value) { return decode_as<Cursor>(value); }
Result<AssigneeFilter> deserialize_assignee_filter(json::Value&& value) {
  return decode_as<AssigneeFilter>(value);
}

}  // namespace odl::protocol::history
