// Calendar dates written year-month-day ("%Y-%m-%d").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace odl {

struct CalendarDate {
  int year;   // 0 to 9999, proleptic Gregorian
  int month;  // 1 to 12
  int day;    // 1 to the length of the month
};

// Reads `text` with the pattern "%Y-%m-%d": a year of one to four digits, a
// month of one or two, a day of one or two, separated by "-", nothing else
// (no signs, no white space), and a day that exists in that month.
std::optional<CalendarDate> parse_calendar_date(std::string_view text);

// The date as "YYYY-MM-DD" (ten characters).
std::string format_calendar_date(const CalendarDate& date);

}  // namespace odl
