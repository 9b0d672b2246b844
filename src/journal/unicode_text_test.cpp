/*
 * Checks the splitting, trimming and counting of UTF-8 text, and the reading and writing of
 * calendar dates, on literal inputs. The text functions take bytes that may be ill-formed; such
 * bytes are kept in the pieces and counted, not dropped. The date test chains parsing and
 * formatting, so an accepted date is compared by its padded form and a refusal by a marker text.
 */
#include "journal/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/calendar_date.h"

namespace odl::journal {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(SplitAtWhiteSpace, EveryWhiteSpaceCharacterSeparates) {
  EXPECT_EQ(split_at_white_space("a b"), (Pieces{"a", "b"}));
  EXPECT_EQ(split_at_white_space("\t\n\v\f\r a\u0085b\u00a0c\u1680d\u2000e\u200af\u2028g\u2029h"
                                 "\u202fi\u205fj\u3000k "),
            (Pieces{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}));
  EXPECT_EQ(split_at_white_space(""), Pieces{});
  EXPECT_EQ(split_at_white_space("   "), Pieces{});
  // Not white space: zero-width space, byte order mark (unless asked), ill-formed bytes.
  EXPECT_EQ(split_at_white_space("a\u200bb\ufeffc\xff"), Pieces{"a\u200bb\ufeffc\xff"});
  EXPECT_EQ(split_at_white_space("a\ufeffb\ufeff", /*also_feff=*/true), (Pieces{"a", "b"}));
}

TEST(TrimWhiteSpace, Ends) {
  EXPECT_EQ(trim_white_space("\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(trim_white_space(" \u2029 "), "");
  EXPECT_EQ(trim_white_space("x"), "x");
}

TEST(CountScalarValues, CountsCharactersNotBytes) {
  EXPECT_EQ(count_scalar_values(""), 0u);
  EXPECT_EQ(count_scalar_values("жук"), 3u);
  EXPECT_EQ(count_scalar_values("a\U0001F600"), 2u);
  EXPECT_EQ(count_scalar_values("\xff\xfe"), 2u);
}

TEST(CalendarDate, ParsesYearMonthDay) {
  auto canonical = [](std::string_view text) {
    std::optional<CalendarDate> date = parse_calendar_date(text);
    return date ? format_calendar_date(*date) : "(none)";
  };
  EXPECT_EQ(canonical("2024-03-05"), "2024-03-05");
  EXPECT_EQ(canonical("2024-3-5"), "2024-03-05");
  // The year is taken literally, as year 24, and padded to four digits; no century is added.
  EXPECT_EQ(canonical("24-03-05"), "0024-03-05");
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
}  // namespace odl::journal
