/*
 * Formats instants as UTC text and reads the system clock as text, seconds or milliseconds. The
 * current time as text goes through format_utc_time, so it has the same form as any other
 * formatted instant.
 */
#include "core/utc_time.h"

#include <cstdio>
#include <ctime>

namespace odl {

std::string format_utc_time(UtcInstant instant) {
  using namespace std::chrono;
  // floor, unlike a truncating cast, keeps the fraction non-negative before 1970: -1 ns becomes
  // second -1 plus 999999999 ns, written as 23:59:59.999999999.
  const sys_seconds whole = floor<seconds>(instant);
  const auto nanos = static_cast<long>((instant - whole).count());
  const std::time_t seconds_since_epoch = whole.time_since_epoch().count();
  std::tm utc{};
  ::gmtime_r(&seconds_since_epoch, &utc);

  char text[48];
  int size = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                           utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // Tried from the coarsest unit to the finest: 120000000 ns gives ".120" and 123456000 ns gives
  // ".123456". Zero padding keeps 1000 ns as ".000001".
  if (nanos % 1'000'000'000 != 0) {
    if (nanos % 1'000'000 == 0) {
      size += std::snprintf(text + size, sizeof text - size, ".%03ld", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      size += std::snprintf(text + size, sizeof text - size, ".%06ld", nanos / 1'000);
    } else {
      size += std::snprintf(text + size, sizeof text - size, ".%09ld", nanos);
    }
  }
  return std::string(text, static_cast<std::size_t>(size)) + "+00:00";
}

std::string utc_now_text() {
  // The tick of system_clock differs between platforms, so it is converted to the nanoseconds that
  // UtcInstant counts.
  return format_utc_time(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

std::int64_t unix_now_seconds() {
  using namespace std::chrono;
  return floor<seconds>(system_clock::now()).time_since_epoch().count();
}

std::int64_t unix_now_ms() {
  using namespace std::chrono;
  return floor<milliseconds>(system_clock::now()).time_since_epoch().count();
}

}  // namespace odl
