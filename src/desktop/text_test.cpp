/*
 * Feeds hand-written UTF-8 byte sequences, sound and broken, to the trimming, validity and UTF-16
 * length helpers.
 */
#include "desktop/text.h"

#include <gtest/gtest.h>

namespace odl::desktop {
namespace {

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  a b  "), "a b");
  EXPECT_EQ(trim_white_space("\t\n\v\f\r x \xC2\x85\xC2\xA0"), "x");
  // In front stand U+1680 and both ends of the range U+2000 to U+200A; behind stand U+202F, U+205F
  // and U+3000.
  EXPECT_EQ(trim_white_space("\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A x"
                             "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"),
            "x");
  EXPECT_EQ(trim_white_space("\xE2\x80\xA8\xE2\x80\xA9y"), "y");
  // A zero width space is not White_Space.
  EXPECT_EQ(trim_white_space(" \xE2\x80\x8B "), "\xE2\x80\x8B");
  EXPECT_EQ(trim_white_space(" \xFF "), "\xFF");
  EXPECT_EQ(trim_white_space(" \t "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(Utf8, ValidityAndUtf16Length) {
  EXPECT_TRUE(is_valid_utf8("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xE2\x82"));          // cut short
  // One unit each for the one-, two- and three-byte characters and a surrogate pair for the
  // four-byte one: 1 + 1 + 1 + 2 = 5.
  EXPECT_EQ(utf16_length("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
  EXPECT_EQ(utf16_length("\xFF\xFE"), 2u);
}

}  // namespace
}  // namespace odl::desktop
