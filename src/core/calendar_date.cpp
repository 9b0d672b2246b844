/*
 * Turns text into a checked calendar date and back. The parser eats its view from the front, each
 * helper removing what it matched, so the calls must follow the order of the text and anything
 * left over rejects it.
 */
#include "core/calendar_date.h"

#include <cstdio>

namespace odl {
namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must already be 1 to 12, as it indexes the table.
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Reads one to `max_digits` decimal digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t max_digits) {
  std::size_t n = 0;
  int value = 0;
  // With a limit of 4, "12024-01-01" gives 1202 and leaves "4-01-01", which then fails the hyphen
  // check.
  while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + (text[n] - '0');
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take_hyphen(std::string_view& text) {
  if (text.empty() || text.front() != '-') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<CalendarDate> parse_calendar_date(std::string_view text) {
  const std::optional<int> year = take_number(text, 4);
  if (!year || !take_hyphen(text)) return std::nullopt;
  const std::optional<int> month = take_number(text, 2);
  if (!month || !take_hyphen(text)) return std::nullopt;
  const std::optional<int> day = take_number(text, 2);
  if (!day || !text.empty()) return std::nullopt;
  // The month is tested first, so 13 never reaches the table lookup.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  return CalendarDate{*year, *month, *day};
}

std::string format_calendar_date(const CalendarDate& date) {
  // Roomy enough even for out-of-range 32-bit fields: 3 * 11 characters, two hyphens and the
  // terminator make 36.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

}  // namespace odl
