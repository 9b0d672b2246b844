/*
 * Reads a date-time by consuming a string_view from the front: the ten-byte date is checked and
 * cut off first, then the helpers take the clock, fraction and offset in written order. Each
 * helper removes what it matched, so the remaining text begins at the next field. A mismatch ends
 * the parse with nullopt, and the instant is computed only once nothing is left over.
 */
#include "core/rfc3339.h"

#include <chrono>

#include "core/calendar_date.h"

namespace odl {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` digits from the front of `text`, at most `max`.
std::optional<int> take_digits(std::string_view& text, std::size_t count, int max) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  // The range is checked before the prefix is removed, so a refused field leaves `text` as it was.
  if (value > max) return std::nullopt;
  text.remove_prefix(count);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<Rfc3339Time> parse_rfc3339(std::string_view text) {
  // Eleven bytes cover the date and its separator, which keeps the fixed indexes below in range.
  if (text.size() < 11 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // The date part is exactly ten characters of digits and hyphens.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (!is_digit(text[i])) return std::nullopt;
  }
  const std::optional<CalendarDate> date = parse_calendar_date(text.substr(0, 10));
  if (!date) return std::nullopt;
  text.remove_prefix(10);
  if (!take(text, 'T') && !take(text, 't') && !take(text, ' ')) return std::nullopt;

  const std::optional<int> hours = take_digits(text, 2, 23);
  if (!hours || !take(text, ':')) return std::nullopt;
  const std::optional<int> minutes = take_digits(text, 2, 59);
  if (!minutes || !take(text, ':')) return std::nullopt;
  const std::optional<int> seconds = take_digits(text, 2, 60);
  if (!seconds) return std::nullopt;

  int millis = 0;
  if (take(text, '.')) {
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) {
      // Later digits are still counted, so they get removed, but not used: ".1239" gives 123. The
      // loop below scales short fractions up: ".5" gives 5, then 50, then 500.
      if (digits < 3) millis = millis * 10 + (text[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < 3; ++i) millis *= 10;
    text.remove_prefix(digits);
  }

  int offset = 0;
  if (!take(text, 'Z') && !take(text, 'z')) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return std::nullopt;
    const int sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
    const std::optional<int> offset_hours = take_digits(text, 2, 23);
    if (!offset_hours || !take(text, ':')) return std::nullopt;
    const std::optional<int> offset_minutes = take_digits(text, 2, 59);
    if (!offset_minutes) return std::nullopt;
    offset = sign * (*offset_hours * 3600 + *offset_minutes * 60);
  }
  if (!text.empty()) return std::nullopt;

  using namespace std::chrono;
  const sys_days day{year_month_day{year{date->year}, month{static_cast<unsigned>(date->month)},
                                    std::chrono::day{static_cast<unsigned>(date->day)}}};
  // Second 60 simply runs into the next minute, so 23:59:60 equals 00:00:00 of the next day.
  const std::int64_t local_seconds =
      static_cast<std::int64_t>(day.time_since_epoch().count()) * 86'400 + *hours * 3600 + *minutes * 60 +
      *seconds;
  // The fraction is added after scaling, which also holds before 1970: 1969-12-31T23:59:59.001Z is
  // -1 * 1000 + 1 = -999.
  return Rfc3339Time{(local_seconds - offset) * 1000 + millis, offset};
}

}  // namespace odl
