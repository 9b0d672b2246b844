// Reading and writing JSON text.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "json/value.h"

namespace odl::json {

// Nesting deeper than this (arrays and objects) is refused.
inline constexpr int kMaxDepth = 128;

// Parses one JSON text (RFC 8259; surrounding white space allowed, nothing
// else after the value). Strings must be valid UTF-8 with paired surrogate
// escapes. The failure text describes the first problem and its position
// ("... at line L column C"); it is meant for the decoder's messages and the
// headless host, never for the user.
Result<Value> parse(std::string_view text);

// Compact JSON: no white space, members in stored order, only '"', '\\' and
// characters below U+0020 escaped (the short forms \b \f \n \r \t, otherwise
// \u00XX), floats in the shortest form that reads back to the same double,
// with ".0" on integral values (50.0, 1e21 -> 1e21, 5e-324). Non-finite
// floats are written as null.
std::string write(const Value& value);

}  // namespace odl::json
