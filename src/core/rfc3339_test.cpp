/*
 * Checks parse_rfc3339 with two tables: texts it must accept, with their instant and offset, and
 * texts it must refuse. Each assertion prints its text, so a failure names the row.
 */
#include "core/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

namespace odl {
namespace {

TEST(Rfc3339, ReadsTheInstantInMilliseconds) {
  struct Case {
    const char* text;
    std::int64_t epoch_ms;
    std::int32_t offset;
  };
  // The instant is local time minus offset: midnight at -00:30 is 00:30 UTC, 1800 seconds. The
  // offset +23:59, the largest accepted, is 86340 seconds.
  for (const Case& c : {
           Case{"1970-01-01T00:00:00Z", 0, 0},
           Case{"1970-01-01T00:00:00.999999999+00:00", 999, 0},  // digits past the millisecond dropped
           Case{"1970-01-01T00:00:00.5z", 500, 0},
           Case{"1970-01-01 01:00:00+01:00", 0, 3600},
           Case{"1970-01-01t00:00:00-00:30", 1'800'000, -1800},
           Case{"1969-12-31T23:59:59.001Z", -999, 0},
           Case{"2024-02-29T23:30:00.123+23:59", (1'709'249'400LL - 86'340) * 1000 + 123, 86'340},
           Case{"2016-12-31T23:59:60Z", 1'483'228'800'000, 0},  // a leap second
       }) {
    const std::optional<Rfc3339Time> time = parse_rfc3339(c.text);
    // This has to stop the test, because the next lines dereference `time`.
    ASSERT_TRUE(time.has_value()) << c.text;
    EXPECT_EQ(time->epoch_ms, c.epoch_ms) << c.text;
    EXPECT_EQ(time->offset_seconds, c.offset) << c.text;
  }
}

TEST(Rfc3339, RefusesEverythingElse) {
  // Several rows are one change away from a valid text, such as a trailing space or an offset
  // without its colon. "t" is too short for the parser's fixed indexes.
  for (const char* bad :
       {"", "2024-03-01", "2024-03-01T10:00:00", "2024-03-01T10:00Z", "2024-3-01T10:00:00Z",
        "2024-02-30T10:00:00Z", "2024-03-01X10:00:00Z", "2024-03-01T24:00:00Z", "2024-03-01T10:60:00Z",
        "2024-03-01T10:00:61Z", "2024-03-01T10:00:00.Z", "2024-03-01T10:00:00+24:00",
        "2024-03-01T10:00:00+01:60", "2024-03-01T10:00:00+0100", "2024-03-01T10:00:00Z ",
        " 2024-03-01T10:00:00Z", "2024-03-01T10:00:00UTC", "+2024-03-01T10:00:00Z", "t"}) {
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace odl
