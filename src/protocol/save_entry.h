// The diary entry as the page sends it for saving.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "json/value.h"

namespace odl::protocol {

// Exactly five keys, all required; also accepted as a five-element array.
// Messages name it "struct SaveEntry" ("struct SaveEntry with 5 elements").
struct SaveEntry {
  std::string id;
  std::string date;
  std::string title;
  json::Value document;  // any JSON value; validated by the journal
  std::int64_t revision = 0;
};

// Decodes a SaveEntry, moving the texts and the document out of `value`.
Result<SaveEntry> decode_save_entry(json::Value&& value);

// The field reader the request table uses.
odl::Status read_value(json::Value& value, SaveEntry& out);

}  // namespace odl::protocol
