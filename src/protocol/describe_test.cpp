/*
 * Pins the exact text that describe_value and debug_quote return, with one table of inputs and
 * expected strings for each. Whole strings are compared, so a changed delimiter, float form or
 * escape length fails here.
 */
#include "protocol/describe.h"

#include <gtest/gtest.h>

#include <string>

namespace odl::protocol {
namespace {

TEST(DescribeValue, EveryKind) {
  struct Case {
    json::Value value;
    std::string text;
  };
  // The smallest signed value is written as a subtraction because 9223372036854775808 does not fit
  // a long long. The largest unsigned value would come out as -1 if it were printed as signed.
  const Case cases[] = {
      {json::Value(), "null"},
      {json::Value(true), "boolean `true`"},
      {json::Value(false), "boolean `false`"},
      {json::Value(5), "integer `5`"},
      {json::Value(-9223372036854775807LL - 1), "integer `-9223372036854775808`"},
      {json::Value(18446744073709551615ULL), "integer `18446744073709551615`"},
      {json::Value::number(1.0), "floating point `1.0`"},
      {json::Value::number(-0.5), "floating point `-0.5`"},
      {json::Value::number(1e21), "floating point `1e21`"},
      {json::Value("a"), "string \"a\""},
      {json::Value(json::Array{}), "sequence"},
      {json::Value(json::Object{}), "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_value(c.value), c.text);
}

TEST(DebugQuote, EscapesLikeDebugOutput) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The NUL case passes its length, since a bare literal would arrive empty. A cut-off sequence
  // yields one U+FFFD, the surrogate's three bytes yield three.
  const Case cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0", 1), R"("\0")"},
      {"\x1b\x01\x7f", R"("\u{1b}\u{1}\u{7f}")"},
      {"\xc2\x85", R"("\u{85}")"},       // C1 control
      {"'Привет' ✓", "\"'Привет' ✓\""},  // printable text stays as is
      {"\xff"
       "a\xe2\x82",
       "\"\xef\xbf\xbd"
       "a\xef\xbf\xbd\""},                                           // not UTF-8
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace odl::protocol
