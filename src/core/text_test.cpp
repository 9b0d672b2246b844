#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace odl::text {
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
  // The final U+FEFF acts as a separator here and leaves no empty piece behind it.
  EXPECT_EQ(split_at_white_space("a\ufeffb\ufeff", /*also_feff=*/true), (Pieces{"a", "b"}));
}

TEST(TrimWhiteSpace, Ends) {
  EXPECT_EQ(trim_white_space("\u3000 a b\u00a0\n"), "a b");
  EXPECT_EQ(trim_white_space(" \u2029 "), "");
  EXPECT_EQ(trim_white_space("x"), "x");
}

TEST(CountScalarValues, CountsCharactersNotBytes) {
  EXPECT_EQ(count_scalar_values(""), 0u);
  // Three letters of two bytes each: the count is 3, not 6.
  EXPECT_EQ(count_scalar_values("жук"), 3u);
  EXPECT_EQ(count_scalar_values("a\U0001F600"), 2u);
  EXPECT_EQ(count_scalar_values("\xff\xfe"), 2u);
}

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space("  a b  "), "a b");
  // C2 85 and C2 A0 are the UTF-8 forms of U+0085 and U+00A0.
  EXPECT_EQ(trim_white_space("\t\n\v\f\r x \xC2\x85\xC2\xA0"), "x");
  EXPECT_EQ(trim_white_space("\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x8A x"
                             "\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"),
            "x");
  EXPECT_EQ(trim_white_space("\xE2\x80\xA8\xE2\x80\xA9y"), "y");
  // A zero width space is not White_Space.
  EXPECT_EQ(trim_white_space(" \xE2\x80\x8B "), "\xE2\x80\x8B");
  // An ill-formed byte is not white space, so it ends the trimming like a letter.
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
  // One unit each for the characters of one, two and three bytes, and two for the four-byte one
  // above U+FFFF: 1 + 1 + 1 + 2 = 5.
  EXPECT_EQ(utf16_length("a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
  EXPECT_EQ(utf16_length("\xFF\xFE"), 2u);
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  // FF gives one replacement and the cut-short E2 82 gives two, one per byte, while the valid pair
  // D0 94 is copied unchanged.
  EXPECT_EQ(to_valid_utf8("/tmp/\xD0\x94\xFFx\xE2\x82"), "/tmp/\xD0\x94\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8("a\xF0\x9F\x98\x80"), "a\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace odl::text
