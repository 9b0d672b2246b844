/*
 * Checks the parser and formatter together by comparing each input with its reformatted date, or
 * with "(none)" when parsing refuses it.
 */
#include "core/calendar_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace odl {
namespace {

TEST(CalendarDate, ParsesYearMonthDay) {
  auto canonical = [](std::string_view text) {
    std::optional<CalendarDate> date = parse_calendar_date(text);
    return date ? format_calendar_date(*date) : "(none)";
  };
  EXPECT_EQ(canonical("2024-03-05"), "2024-03-05");
  EXPECT_EQ(canonical("2024-3-5"), "2024-03-05");
  // A short year is taken literally: 24 stays the year 24, with no century added.
  EXPECT_EQ(canonical("24-03-05"), "0024-03-05");
  // Year 0 is divisible by 400, so it has a February 29.
  EXPECT_EQ(canonical("0000-02-29"), "0000-02-29");
  EXPECT_EQ(canonical("2000-02-29"), "2000-02-29");
  for (const char* bad :
       {"1900-02-29", "2023-02-29", "2024-02-30", "2024-04-31", "2024-00-10", "2024-13-01",
        "2024-01-00", "12024-01-01", "2024-001-01", "2024-01-001", "+2024-01-01", "-2024-01-01",
        " 2024-01-01", "2024-01-01 ", "2024/01/01", "05.03.2024", "2024-01", "", "--"}) {
    EXPECT_EQ(canonical(bad), "(none)") << bad;
  }
}

}  // namespace
}  // namespace odl
