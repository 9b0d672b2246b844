// Reading RFC 3339 date-times, the form of every stored time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace odl {

// A date-time as RFC 3339 writes it: "YYYY-MM-DD" of a real day, "T", "t"
// or one space, "hh:mm:ss" (hours to 23, minutes to 59, seconds to 60 for a
// leap second) with an optional fraction of one or more digits, then "Z",
// "z" or an offset "+hh:mm" / "-hh:mm" below one day. Nothing else.
struct Rfc3339Time {
  // The instant in whole milliseconds since 1970-01-01T00:00:00Z; fraction
  // digits past the millisecond are dropped, not rounded.
  std::int64_t epoch_ms = 0;
  std::int32_t offset_seconds = 0;  // the written offset, east positive
};

std::optional<Rfc3339Time> parse_rfc3339(std::string_view text);

inline bool is_rfc3339(std::string_view text) { return parse_rfc3339(text).has_value(); }

}  // namespace odl
