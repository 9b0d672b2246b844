// How the decoder's messages describe a value it refused.
#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace odl::protocol {

// "null", "boolean `true`", "integer `-5`", "floating point `1.0`" (the JSON
// writer's float form, always with a decimal point or an exponent),
// "string \"...\"" (quoted as by debug_quote), "sequence" or "map".
std::string describe_value(const json::Value& found);

// The text between double quotes, escaped as a programmer's debug output:
// \" \\ \n \r \t \0, other control characters as \u{hex} (lower case, no
// leading zeros); bytes that are not UTF-8 read as U+FFFD.
std::string debug_quote(std::string_view text);

}  // namespace odl::protocol
