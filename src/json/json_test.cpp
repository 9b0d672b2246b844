/*
 * Pins down the JSON reader and writer: which kind of number a text becomes, the exact wording and
 * position of each refusal, the nesting limit, and the exact bytes written. Small helpers turn a
 * parse result into a plain value or a plain string, so that most cases are one comparison. The
 * reader is tested first, then the writer, then both together in round trips, where text must come
 * back as the same text and values as equal values. The error texts are compared whole, so a
 * change of wording or column in the reader has to be made here too.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace odl::json {
namespace {

// A refusal is recorded as a test failure with its text and yields a null value, so the calling
// test goes on running after it.
Value parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : Value();
}

// A text that was accepted by mistake comes back as "(parsed: ...)", which matches none of the
// expected errors and shows in the failure output what was read.
std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r.ok() ? "(parsed: " + write(*r) + ")" : r.error();
}

// `depth` counts repetitions of `open`, not containers: nested(2, "[", "]", "0") is [[0]], but an
// `open` that holds two brackets nests two levels each time.
std::string nested(int depth, std::string_view open = "[", std::string_view close = "]",
                   std::string_view inner = "") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// ---- numbers --------------------------------------------------------------

TEST(Parse, IntegersKeepTheirNormalKind) {
  // The reader gives non-negative integers the unsigned kind and negative ones the signed kind.
  // The long numbers are the limits of the two: 2^64 - 1 and -2^63.
  Value v = parsed("[0, 7, 18446744073709551615, -1, -9223372036854775808]");
  const Array& a = v.as_array();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_TRUE(a[0].is_unsigned());
  EXPECT_EQ(a[0].as_unsigned(), 0u);
  EXPECT_EQ(a[1].as_unsigned(), 7u);
  EXPECT_EQ(a[2].as_unsigned(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(a[3].is_signed());
  EXPECT_EQ(a[3].as_signed(), -1);
  EXPECT_EQ(a[4].as_signed(), std::numeric_limits<std::int64_t>::min());
}

TEST(Parse, FractionsExponentsAndHugeIntegersAreFloats) {
  struct Case {
    const char* text;
    double value;
  };
  // The two integers next to the 64-bit limits, 2^64 and -2^63 - 1, fit neither integer kind and
  // become floats; the second rounds to -2^63. Underflow to zero is accepted, while overflow such
  // as 1e400 is refused.
  const Case cases[] = {
      {"1.0", 1.0},
      {"1e2", 100.0},
      {"1E+2", 100.0},
      {"25e-1", 2.5},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1e-400", 0.0},  // underflows to zero
  };
  for (const auto& c : cases) {
    Value v = parsed(c.text);
    ASSERT_TRUE(v.is_float()) << c.text;
    EXPECT_EQ(v.as_float(), c.value) << c.text;
  }
}

TEST(Parse, MinusZeroIsTheNegativeFloatZero) {
  // "-0" reaches the builder as a signed integer zero, which it turns into -0.0, since an integer
  // would lose the sign. The other two arrive as floats already.
  for (const char* text : {"-0", "-0.0", "-0e5"}) {
    Value v = parsed(text);
    ASSERT_TRUE(v.is_float()) << text;
    EXPECT_EQ(v.as_float(), 0.0) << text;
    // -0.0 == 0.0 holds, so the comparison above cannot see the sign; only the sign bit tells them
    // apart.
    EXPECT_TRUE(std::signbit(v.as_float())) << text;
  }
  EXPECT_TRUE(parsed("0").is_unsigned());
  EXPECT_EQ(write(parsed("-0")), "-0.0");
}

// ---- strings and structure ------------------------------------------------

TEST(Parse, StringsDecodeEscapesAndKeepUtf8) {
  EXPECT_EQ(parsed(R"("\"\\\/\b\f\n\r\t")").as_string(), "\"\\/\b\f\n\r\t");
  // The last two escapes are one character: 0x10000 + 0x3D * 0x400 + 0x200 = U+1F600, four bytes
  // in UTF-8.
  EXPECT_EQ(parsed(R"("\u0041\u00e9\u20AC\ud83d\ude00")").as_string(),
            "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(parsed("\"Привет, мир ✓ 😀\"").as_string(), "Привет, мир ✓ 😀");
  // The length is given because a plain literal would end at the NUL. An escaped NUL is allowed in
  // a string; a raw one is refused.
  EXPECT_EQ(parsed(R"("a\u0000b")").as_string(), std::string("a\0b", 3));
  EXPECT_EQ(parsed("\"\x7F\"").as_string(), "\x7F");
}

// The builder appends each member without looking for an earlier one of the same name, so nothing
// is merged or overwritten.
TEST(Parse, ObjectsKeepDocumentOrderAndDuplicates) {
  Value v = parsed(R"({"b":1,"a":2,"b":[true,false,null],"":{}})");
  const Object& o = v.as_object();
  ASSERT_EQ(o.size(), 4u);
  EXPECT_EQ(o[0].first, "b");
  EXPECT_EQ(o[0].second, Value(1));
  EXPECT_EQ(o[1].first, "a");
  EXPECT_EQ(o[2].first, "b");
  EXPECT_EQ(o[2].second, Value(Array{true, false, nullptr}));
  EXPECT_EQ(o[3].first, "");
  EXPECT_TRUE(o[3].second.is_object());
  EXPECT_EQ(v.find("b")->as_unsigned(), 1u);  // the first of the duplicates
}

TEST(Parse, WhiteSpaceAroundTokensIsAllowed) {
  EXPECT_EQ(parsed(" \t\r\n{ \"a\" :\n[ 1 , 2 ]\t} \r\n"), parsed(R"({"a":[1,2]})"));
  EXPECT_TRUE(parsed("  null  ").is_null());
}

// ---- refusals -------------------------------------------------------------

TEST(Parse, RefusesWithProblemAndPosition) {
  struct Case {
    // A std::string, not a pointer, because some cases contain NUL bytes and need their length
    // spelled out.
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\n", "EOF while parsing a value at line 2 column 0"},
      {"[", "EOF while parsing a value at line 1 column 1"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1234x", "trailing characters at line 1 column 5"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"1 23", "trailing characters at line 1 column 3"},
      {"truefalse", "trailing characters at line 1 column 5"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {R"("a""b")", "trailing characters at line 1 column 4"},
      {"01", "trailing characters at line 1 column 2"},
      {std::string("[1]\0", 4), "trailing characters at line 1 column 4"},
      {std::string("[1]\0[2]", 7), "trailing characters at line 1 column 4"},
      {std::string("[1\0]", 4), "expected `,` or `]` at line 1 column 3"},
      {std::string("\0", 1), "expected value at line 1 column 1"},
      {std::string("\"a\0\"", 4), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[true false]", "expected `,` or `]` at line 1 column 7"},
      {"[1}", "expected `,` or `]` at line 1 column 3"},
      {"[1x]", "expected `,` or `]` at line 1 column 3"},
      {"[1,\n 2 3]", "expected `,` or `]` at line 2 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1, \n]", "trailing comma at line 2 column 1"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{]", "key must be a string at line 1 column 2"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a" "b"})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"]", "expected value at line 1 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,}", "expected value at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"nul1", "expected value at line 1 column 4"},
      {"'a'", "expected value at line 1 column 1"},
      {"NaN", "expected value at line 1 column 1"},
      {"/* note */ 1", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF" "1", "expected value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 1"},
      {"[0, -1e400]", "number out of range at line 1 column 5"},
      {R"("a\x")", "invalid escape at line 1 column 4"},
      {R"("\u12G4")", "invalid unicode escape at line 1 column 6"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << '"' << c.text << '"';
}

TEST(Parse, RefusesMalformedUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"overlong two-byte NUL", "\xC0\x80"},
      {"overlong two-byte slash", "\xC1\xAF"},
      {"overlong three-byte", "\xE0\x80\xAF"},
      {"overlong four-byte", "\xF0\x80\x80\xAF"},
      {"lone continuation", "\x80"},
      {"continuation after ASCII", "a\xBF"},
      {"high surrogate encoded", "\xED\xA0\x80"},
      {"low surrogate encoded", "\xED\xBF\xBF"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
      {"F5 lead byte", "\xF5\x80\x80\x80"},
      {"FF byte", "\xFF"},
      {"truncated two-byte", "\xC3"},
      {"truncated three-byte", "\xE2\x82"},
      {"truncated four-byte", "\xF0\x9F\x98"},
      {"lead byte then ASCII", "\xE2" "ab"},
  };
  for (const auto& c : cases) {
    // The closing quote follows the bytes directly, so a truncated sequence is broken by that
    // quote and reported as bad UTF-8, not as the end of the text. The same bytes are then tried
    // as a member name, which must be checked as strictly.
    const std::string in_value = "\"" + c.bytes + "\"";
    EXPECT_TRUE(parse_error(in_value).starts_with("invalid UTF-8 in string at line 1 column "))
        << c.name << ": " << parse_error(in_value);
    const std::string in_key = "{\"" + c.bytes + "\":1}";
    EXPECT_TRUE(parse_error(in_key).starts_with("invalid UTF-8 in string at line 1 column "))
        << c.name << ": " << parse_error(in_key);
  }
  // The position is the byte that breaks the sequence.
  EXPECT_EQ(parse_error("[\"ab\xC0\x80\"]"), "invalid UTF-8 in string at line 1 column 5");
  // The literal is split because a hex escape swallows all hex digits after it, and "a" is one.
  // Column 4 is that "a", found where a continuation byte was due, not the lead byte at column 2.
  EXPECT_EQ(parse_error("\"\xE2\x82" "a\""), "invalid UTF-8 in string at line 1 column 4");
  // The largest code points of each length are accepted.
  EXPECT_EQ(parsed("\"\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"").as_string(),
            "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
  // U+D7FF and U+E000, the neighbours of the surrogate range on either side, are ordinary
  // characters.
  EXPECT_EQ(parsed("\"\xED\x9F\xBF\xEE\x80\x80\"").as_string(), "\xED\x9F\xBF\xEE\x80\x80");
}

TEST(Parse, SurrogateEscapesMustPair) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"("\ud800")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\uDBFFx")", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\ud800\ud800")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone trailing surrogate in hex escape at line 1 column 7"},
      {R"("\udc00\ud800")", "lone trailing surrogate in hex escape at line 1 column 7"},
      {R"("a\uDFFF")", "lone trailing surrogate in hex escape at line 1 column 8"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
  // The lowest and the highest pair: U+10000 and U+10FFFF.
  EXPECT_EQ(parsed(R"("\uD800\uDC00\uDBFF\uDFFF")").as_string(), "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
}

TEST(Parse, NestingIsLimited) {
  EXPECT_TRUE(parse(nested(kMaxDepth)).ok());
  EXPECT_TRUE(parse(nested(kMaxDepth, R"({"a":)", "}", "0")).ok());
  EXPECT_EQ(parse_error(nested(kMaxDepth + 1)), "recursion limit exceeded at line 1 column 129");
  // Each opening is 5 bytes long, so the 129th brace stands at column 128 * 5 + 1 = 641.
  EXPECT_EQ(parse_error(nested(kMaxDepth + 1, R"({"a":)", "}", "0")),
            "recursion limit exceeded at line 1 column 641");
  // Brackets inside strings do not count towards the position.
  EXPECT_EQ(parse_error(R"(["[{\"[", )" + nested(kMaxDepth) + "]"),
            "recursion limit exceeded at line 1 column 138");
  // Mixed containers count together.
  std::string mixed;
  // Each round opens an array and an object in 6 bytes. 64 rounds use up all 128 levels in 384
  // bytes, so the next bracket, at column 385, is one too many.
  for (int i = 0; i < kMaxDepth / 2; ++i) mixed += R"([{"k":)";
  EXPECT_EQ(parse_error(mixed + "[]"), "recursion limit exceeded at line 1 column 385");
}

TEST(Parse, VeryDeepInputFailsCleanly) {
  // These brackets are not closed, yet the answer is the same as for the balanced text below:
  // reading stops at the 129th bracket, before the end of the text matters.
  const std::string open(200'000, '[');
  EXPECT_EQ(parse_error(open), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(parse_error(nested(200'000)), "recursion limit exceeded at line 1 column 129");
  EXPECT_EQ(parse_error(nested(200'000, "{\"\":", "}", "0")),
            "recursion limit exceeded at line 1 column 513");
}

// ---- writing --------------------------------------------------------------

TEST(Write, Integers) {
  EXPECT_EQ(write(Value(0)), "0");
  EXPECT_EQ(write(Value(42u)), "42");
  EXPECT_EQ(write(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(write(Value(-1)), "-1");
  // This value has no positive counterpart in 64 signed bits, so its digits cannot be had by
  // negating it in that type.
  EXPECT_EQ(write(Value(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
}

TEST(Write, FloatsInShortestForm) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation reaches down to 0.00001 and still covers 1e15; 1e-6 and 1e16 take an exponent,
  // which marks a float by itself and needs no ".0". The digits are the fewest that read back to
  // the same double, not those of the literal: 2^53 + 1 has no double and becomes
  // 9007199254740992, and 1234567890123456.7 is stored as ...456.75, for which ...456.8 is enough.
  const Case cases[] = {
      {50.0, "50.0"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1234567890123456.7, "1234567890123456.8"},
      {1e16, "1e16"},
      {1.2345678901234567e19, "1.2345678901234567e19"},
      {1e21, "1e21"},
      {1.5e300, "1.5e300"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.001, "0.001"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {1e-6, "1e-6"},
      {1.2e-7, "1.2e-7"},
      {-1.2e-7, "-1.2e-7"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(write(Value::number(c.value)), c.text) << c.text;
}

TEST(Write, FloatsReadBackBitForBit) {
  // The fixed seed makes each run test the same numbers, so a failure can be repeated.
  std::mt19937_64 random(20240601);
  int checked = 0;
  while (checked < 20000) {
    // Random bit patterns spread over all exponents, tiny and huge alike, which random numbers
    // from a range would not. Patterns that are infinite or not a number are skipped and not
    // counted, as they are written as null.
    const double d = std::bit_cast<double>(random());
    if (!std::isfinite(d)) continue;
    ++checked;
    const std::string text = write(Value::number(d));
    Value back = parsed(text);
    ASSERT_TRUE(back.is_float()) << text;
    // Comparing bits also tells -0.0 from 0.0. The fatal assertion ends the test at the first
    // mismatch.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(back.as_float()), std::bit_cast<std::uint64_t>(d)) << text;
  }
}

TEST(Write, EscapesOnlyQuoteBackslashAndControls) {
  EXPECT_EQ(write(Value("\"\\/\b\f\n\r\t")), R"("\"\\/\b\f\n\r\t")");
  // U+007F is not escaped, and the expected text is in two literals because a raw one cannot
  // express it by an escape.
  EXPECT_EQ(write(Value(std::string("\x00\x01\x1F\x7F", 4))), R"("\u0000\u0001\u001f)" "\x7F\"");
  EXPECT_EQ(write(Value("\x0B\x1b")), R"("\u000b\u001b")");
  EXPECT_EQ(write(Value("Дневник ✓ 😀 </script>")), "\"Дневник ✓ 😀 </script>\"");
  EXPECT_EQ(write(Value("")), R"("")");
}

TEST(Write, CompactInStoredOrder) {
  // Starts out null; the first add makes it an object. A second "z" is appended as a member of its
  // own and does not replace the first.
  Value v;
  v.add("z", Value(Array{1, -2, Value::number(3.0), "s", nullptr, true, false}));
  v.add("a", Value(Object{}));
  v.add("z", Value(Array{}));
  v.add("m\n", Value(Object{{"k", Value(Array{Value(Object{})})}}));
  EXPECT_EQ(write(v), R"({"z":[1,-2,3.0,"s",null,true,false],"a":{},"z":[],"m\n":{"k":[{}]}})");
  EXPECT_EQ(write(Value()), "null");
  EXPECT_EQ(write(Value(Array{})), "[]");
}

TEST(Write, LongTextsComeOutWholeAcrossEveryGrowth) {
  // Pieces of every length up to a few kilobytes, with escapes, so the text
  // grows many times, by small and by large steps.
  Array items;
  std::string expected = "[";
  // Sizes 0, 7, 14 up to 2996 give 429 pieces and over 640,000 characters in one text.
  for (std::size_t size = 0; size < 3000; size += 7) {
    std::string piece(size, 'x');
    // One character in the middle becomes a line break, which takes two characters in the output.
    // For size 7 that is index 3: three x, the escape, three x.
    if (size > 0) piece[size / 2] = '\n';
    if (size > 0) expected += ',';
    // Built from `piece` before it is moved into the array below; the order matters.
    expected += '"' + (size > 0 ? piece.substr(0, size / 2) + "\\n" + piece.substr(size / 2 + 1) : "") + '"';
    items.push_back(Value(std::move(piece)));
  }
  expected += ']';
  EXPECT_EQ(write(Value(std::move(items))), expected);
  // One string of 1,048,576 bytes, to make the output grow by a single large step.
  const std::string big(1 << 20, 'b');
  EXPECT_EQ(write(Value(big)), '"' + big + '"');
}

TEST(RoundTrip, CompactTextsComeBackUnchanged) {
  // These texts are already in the writer's own form, as the comparison needs: 1.0e1, for example,
  // would be read correctly but come back as 10.0.
  const char* texts[] = {
      R"([0,1,-1,18446744073709551615,-9223372036854775808])",
      R"([50.0,1e21,5e-324,0.1,-0.0,1e16,123456.789,1.8446744073709552e19,1000000000000000.0])",
      R"({"b":1,"a":{"b":2,"b":3},"":[[],{}]})",
      R"(["\"\\\b\f\n\r\t\u0000\u001f","é😀/"])",
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Привет"}]}]})",
  };
  for (const char* text : texts) EXPECT_EQ(write(parsed(text)), text);
}

TEST(RoundTrip, ValuesComeBackEqual) {
  // Covers both integer kinds, floats, characters that need escapes, and a repeated member name
  // whose two values must both survive in order.
  Value v(Object{{"n", Value(Array{0, 1u, -7, Value::number(-0.5), Value::number(1e300)})},
                 {"s", "line\nbreak \"quoted\" \x01"},
                 {"o", Value(Object{{"x", nullptr}, {"x", true}})}});
  EXPECT_EQ(parsed(write(v)), v);
  // Integers stay integers and floats stay floats.
  EXPECT_TRUE(parsed(write(Value::number(2.0))).is_float());
  // Made from a signed literal, but it reads back as unsigned because the reader gives that kind
  // to integers without a minus sign.
  EXPECT_TRUE(parsed(write(Value(2))).is_unsigned());
  EXPECT_TRUE(parsed(write(Value(-2))).is_signed());
}

TEST(RoundTrip, DeepestAllowedDocument) {
  // Each repetition opens an object and an array, so 128 of them would be 256 levels. The limit is
  // passed after 64 repetitions of 6 bytes, at column 385.
  const std::string text = nested(kMaxDepth, R"({"a":[)", "]}");
  ASSERT_EQ(parse_error(text), "recursion limit exceeded at line 1 column 385");
  // 64 repetitions are exactly 128 levels, the deepest text that is accepted, and it has to pass
  // through both reader and writer unchanged.
  const std::string half = nested(kMaxDepth / 2, R"({"a":[)", "]}");
  EXPECT_EQ(write(parsed(half)), half);
}

}  // namespace
}  // namespace odl::json
