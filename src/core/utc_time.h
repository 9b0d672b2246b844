// Stored times: UTC instants written as RFC 3339 with the offset "+00:00".
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace odl {

using UtcInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// "YYYY-MM-DDTHH:MM:SS" with a fraction of 0, 3, 6 or 9 digits (the fewest
// that show `instant` exactly), then "+00:00".
std::string format_utc_time(UtcInstant instant);

// The current time in that form.
std::string utc_now_text();

// The current time in whole seconds since 1970-01-01 UTC (rounded down).
std::int64_t unix_now_seconds();

// The same in whole milliseconds.
std::int64_t unix_now_ms();

}  // namespace odl
