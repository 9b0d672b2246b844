/*
 * Turns parsed JSON into the planner's records: a draft, a stage or a list of stages, a board
 * change or a task query. Each record is described as an ordered list of fields with a rule for
 * absence, and nested records go through the reader for their own type. A change is decoded in two
 * steps, first its action tag into an index, then the remaining content as the variant at that
 * index.
 */
#include "protocol/planner_payload.h"

#include <array>
#include <string_view>
#include <utility>

#include "protocol/decoder.h"

namespace odl::protocol::planner {
namespace {

// A name's position is its variant index and must match the switch in decode_variant: "move"
// stands at 2, so both "move" and 2 select change::Move. The "i < 5" text repeats the size and has
// to change with the list.
constexpr std::array<std::string_view, 5> kActions = {"save", "draft", "move", "flag", "stages"};
constexpr TagRules kChangeTag{"internally tagged enum Change", "action", kActions,
                              "variant index 0 <= i < 5"};

Result<Change> decode_variant(std::size_t index, Content& content) {
  switch (index) {
    case 0:
      return as_choice<Change>(decode_content<change::Save>(content, "struct variant Change::Save",
                                                            field<&change::Save::draft>("draft")));
    // Unlike Save, this variant accepts a missing or null draft. Omit::key covers just the object
    // form, so the array ["draft"] is still refused with length 0.
    case 1:
      return as_choice<Change>(
          decode_content<change::Draft>(content, "struct variant Change::Draft",
                                        field<&change::Draft::draft>("draft", Omit::key)));
    case 2:
      return as_choice<Change>(decode_content<change::Move>(
          content, "struct variant Change::Move", field<&change::Move::id>("id"),
          field<&change::Move::revision>("revision"),
          field<&change::Move::stage>("stage", Omit::key),
          field<&change::Move::before>("before", Omit::key)));
    case 3:
      return as_choice<Change>(decode_content<change::Flag>(
          content, "struct variant Change::Flag", field<&change::Flag::id>("id"),
          field<&change::Flag::revision>("revision"), field<&change::Flag::field>("field"),
          field<&change::Flag::value>("value")));
    // Stands for index 4; a further action without its own case would be decoded as Stages.
    default:
      return as_choice<Change>(decode_content<change::Stages>(
          content, "struct variant Change::Stages", field<&change::Stages::stages>("stages"),
          field<&change::Stages::revision>("revision"),
          field<&change::Stages::removed>("removed", Omit::key),
          field<&change::Stages::destination>("destination", Omit::key)));
  }
}

}  // namespace

// The mixed Omit rules decide which length a short array reports. With three elements, startDate
// takes none, then deadline, which has four fields before it, fails with "invalid length 4".
odl::Status read_value(json::Value& value, Draft& out) {
  ODL_ASSIGN_OR_RETURN(
      out, decode_record<Draft>(value, "struct Draft", field<&Draft::id>("id"),
                                field<&Draft::title>("title"), field<&Draft::document>("document"),
                                field<&Draft::start_date>("startDate", Omit::key_or_element),
                                field<&Draft::deadline>("deadline", Omit::key),
                                field<&Draft::assignee_id>("assigneeId", Omit::key_or_element),
                                field<&Draft::revision>("revision")));
  return {};
}

odl::Status read_value(json::Value& value, std::optional<Draft>& out) {
  return read_optional(value, out);
}

odl::Status read_value(json::Value& value, Stage& out) {
  ODL_ASSIGN_OR_RETURN(out, decode_record<Stage>(value, "struct Stage", field<&Stage::id>("id"),
                                                 field<&Stage::title>("title"),
                                                 field<&Stage::completed>("completed")));
  return {};
}

odl::Status read_value(json::Value& value, std::vector<Stage>& out) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  // The list is built aside and moved into `out` at the end, so a refused element leaves `out`
  // unchanged.
  std::vector<Stage> stages;
  stages.reserve(value.as_array().size());
  for (json::Value& element : value.as_array()) ODL_TRY(read_value(element, stages.emplace_back()));
  out = std::move(stages);
  return {};
}

// The tag comes off first because it decides which fields the rest may hold:
// ["move","t",3,null,null] becomes index 2 and four elements starting with the id.
odl::Status change::read_value(json::Value& value, Change& out) {
  ODL_ASSIGN_OR_RETURN(Tagged tagged, split_tagged(value, kChangeTag));
  ODL_ASSIGN_OR_RETURN(out, decode_variant(tagged.index, tagged.content));
  return {};
}

// With one rule for all fields, {} and [] both give a default Query. Absent is not the same as
// null, which view, search and includeUndated refuse.
odl::Status read_value(json::Value& value, Query& out) {
  constexpr Omit kAny = Omit::key_or_element;
  ODL_ASSIGN_OR_RETURN(
      out, decode_record<Query>(value, "struct Query", field<&Query::view>("view", kAny),
                                field<&Query::from>("from", kAny), field<&Query::to>("to", kAny),
                                field<&Query::include_undated>("includeUndated", kAny),
                                field<&Query::assignee_id>("assigneeId", kAny),
                                field<&Query::stage_id>("stageId", kAny),
                                field<&Query::search>("search", kAny),
                                field<&Query::after>("after", kAny)));
  return {};
}

Result<Draft> deserialize_draft(json::Value&& value) { return decode_as<Draft>(value); }
Result<Stage> deserialize_stage(json::Value&& value) { return decode_as<Stage>(value); }
Result<std::vector<Stage>> deserialize_stage_list(json::Value&& value) {
  return decode_as<std::vector<Stage>>(value);
}
Result<Change> deserialize_planner_change(json::Value&& value) { return decode_as<Change>(value); }
Result<Query> deserialize_planner_task_query(json::Value&& value) { return decode_as<Query>(value); }

}  // namespace odl::protocol::planner
