/*
 * Turns one JSON value into a Change. split_tagged takes the tag off and yields a variant index
 * with the remaining members or elements, decode_variant decodes those as the record at that
 * index, and read_value joins the two steps so that decode_as can call it.
 */
#include "protocol/assignee_change.h"

#include <array>
#include <string_view>

#include "protocol/decoder.h"

namespace odl::protocol::assignees {
namespace {

// Positions matter: decode_variant switches on the index into this list, and a numeric tag names
// it directly.
constexpr std::array<std::string_view, 3> kActions = {"create", "rename", "archive"};
constexpr TagRules kActionTag{"internally tagged enum Change", "action", kActions,
                              "variant index 0 <= i < 3"};

Result<Change> decode_variant(std::size_t index, Content& content) {
  using namespace change;
  switch (index) {
    case 0:
      return as_choice<Change>(decode_content<Create>(content, "struct variant Change::Create",
                                                      field<&Create::id>("id"),
                                                      field<&Create::name>("name")));
    case 1:
      return as_choice<Change>(decode_content<Rename>(
          content, "struct variant Change::Rename", field<&Rename::id>("id"),
          field<&Rename::revision>("revision"), field<&Rename::name>("name")));
    // Index 2, archive; read_tag refuses tags that name no entry of kActions, so no larger index
    // arrives here.
    default:
      return as_choice<Change>(decode_content<Archive>(
          content, "struct variant Change::Archive", field<&Archive::id>("id"),
          field<&Archive::revision>("revision"), field<&Archive::archived>("archived")));
  }
}

}  // namespace

odl::Status change::read_value(json::Value& value, Change& out) {
  ODL_ASSIGN_OR_RETURN(Tagged tagged, split_tagged(value, kActionTag));
  ODL_ASSIGN_OR_RETURN(out, decode_variant(tagged.index, tagged.content));
  return {};
}

Result<Change> deserialize_assignee_change(json::Value&& value) { return decode_as<Change>(value); }

}  // namespace odl::protocol::assignees
