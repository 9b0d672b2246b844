// Helpers for the decoder tests: JSON text in, decoded record or message out.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "json/json.h"
#include "json/value.h"

namespace odl::protocol::testing {

inline json::Value parse_json(std::string_view text) {
  Result<json::Value> parsed = json::parse(text);
  if (!parsed.ok()) {
    ADD_FAILURE() << "bad JSON in test: " << text << ": " << parsed.error();
    return {};
  }
  return std::move(parsed).value();
}

// The decoder's message, or a marker when the input decoded.
template <class T>
std::string message_of(const Result<T>& result) {
  return result.ok() ? std::string("<decoded>") : result.error();
}

// Decodes the JSON text with `decode` (which takes json::Value&&).
template <class Decode>
auto decode_text(Decode decode, std::string_view text) {
  return decode(parse_json(text));
}

}  // namespace odl::protocol::testing
