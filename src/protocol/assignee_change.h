// The assignee change (field `change` of assigneeChange).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/result.h"
#include "json/value.h"

namespace odl::protocol::assignees {

// Tagged by "action" ("create", "rename", "archive", or 0 to 2); every field
// is required and none takes null. Messages: "internally tagged enum
// Change", "struct variant Change::Create" (with 2 elements),
// "struct variant Change::Rename" and "struct variant Change::Archive"
// (with 3 elements).
namespace change {
struct Create {
  std::string id;
  std::string name;  // as typed, normalised by the handler
};
struct Rename {
  std::string id;
  std::int64_t revision = 0;
  std::string name;
};
struct Archive {
  std::string id;
  std::int64_t revision = 0;
  bool archived = false;  // false restores
};
}  // namespace change

using Change = std::variant<change::Create, change::Rename, change::Archive>;

// Moves the texts out of `value`.
Result<Change> deserialize_assignee_change(json::Value&& value);

// The field reader the request table uses; it lives in namespace `change`,
// where argument-dependent lookup finds it.
namespace change {
odl::Status read_value(json::Value& value, assignees::Change& out);
}  // namespace change

}  // namespace odl::protocol::assignees
