/*
 * Checks the hexadecimal and Base64 forms against known texts, and that decoding refuses near
 * misses of the canonical form with the wrong-key text.
 */
#include "crypto/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"

namespace odl::crypto {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(HexEncode, LowerCaseTwoDigitsPerByte) {
  // 0x00 and 0x0f show that leading zeros are kept.
  const std::vector<std::uint8_t> bytes{0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hex_encode(bytes).view(), "000fa5ff");
  EXPECT_EQ(hex_encode({}).view(), "");
}

TEST(Base64, EncodesWithPaddingAndReadsBack) {
  struct Case { std::string_view plain, encoded; };
  // The lengths cover each padding case: none, one and two signs. The bytes fb ff produce '+' and
  // '/', the two characters in which the URL-safe alphabet differs.
  for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                        Case{"foob", "Zm9vYg=="}, Case{"\xfb\xff", "+/8="}}) {
    EXPECT_EQ(base64_encode(bytes_of(c.plain)), c.encoded);
    Result<std::vector<std::uint8_t>> decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded.ok()) << c.encoded;
    EXPECT_EQ(*decoded, bytes_of(c.plain));
  }
}

TEST(Base64, RefusesAnythingButTheCanonicalPaddedForm) {
  // "Zh==" and "Zm9=" have the right length but set bits that no output byte uses; the canonical
  // forms are "Zg==" and "Zm8=". "-_8=" is "+/8=" in the URL-safe alphabet.
  for (std::string_view text : {"Zg", "Zg=", "Zm8", "Zh==", "Zm9=", "Zm 9v", "Zm9v\n", "-_8=",
                                "Zm9v====", "=Zm9", "Zg==Zg=="}) {
    Result<std::vector<std::uint8_t>> decoded = base64_decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), kWrongKeyText);
  }
}

}  // namespace
}  // namespace odl::crypto
