/*
 * Checks the exact text written for fixed instants, and the general shape of the text for the
 * current time.
 */
#include "core/utc_time.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace odl {
namespace {

using namespace std::chrono;

TEST(UtcTime, WritesTheFewestFractionDigitsThatAreExact) {
  // A whole second, so the added fraction alone decides how many digits appear.
  const UtcInstant base = sys_days{year{2024} / March / 5} + hours{14} + minutes{5} + seconds{9};
  struct Case {
    nanoseconds fraction;
    const char* text;
  };
  // Digits come in groups of three: 120 ms keeps its trailing zero, while 1 us needs six digits.
  for (const Case& c : {Case{0ns, "2024-03-05T14:05:09+00:00"},
                        Case{120ms, "2024-03-05T14:05:09.120+00:00"},
                        Case{1ms, "2024-03-05T14:05:09.001+00:00"},
                        Case{1us, "2024-03-05T14:05:09.000001+00:00"},
                        Case{123456us, "2024-03-05T14:05:09.123456+00:00"},
                        Case{1ns, "2024-03-05T14:05:09.000000001+00:00"},
                        Case{999999999ns, "2024-03-05T14:05:09.999999999+00:00"}}) {
    EXPECT_EQ(format_utc_time(base + c.fraction), c.text);
  }
  EXPECT_EQ(format_utc_time(UtcInstant{}), "1970-01-01T00:00:00+00:00");
}

TEST(UtcTime, NowHasTheStoredForm) {
  // The clock's value can't be predicted, so only the form is tested; regex_match requires the
  // whole text to fit the pattern.
  EXPECT_TRUE(std::regex_match(
      utc_now_text(),
      std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
}

}  // namespace
}  // namespace odl
