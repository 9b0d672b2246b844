/*
 * Checks the recovery key's text form in both directions: the exact layout on output, the freedom
 * allowed on input and the inputs that must be refused. A fixed key with a known text serves the
 * format and parsing cases, and random keys cover the general layout and the round trip.
 */
#include "crypto/recovery_key.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/errors.h"
#include "crypto/keys.h"
#include "crypto/start.h"

namespace odl::crypto {
namespace {

// The text of `pattern_key`; its 16-byte pattern fills four groups, so the groups repeat once.
constexpr std::string_view kText =
    "00112233-44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-ccddeeff";

SecretBytes pattern_key() {
  SecretBytes key(kKeySize);
  // Gives byte i two equal digits: 1 becomes 0x11, 15 becomes 0xff, and 16 starts again at 0x00.
  for (std::size_t i = 0; i < kKeySize; ++i) key.data()[i] = static_cast<std::uint8_t>((i % 16) * 0x11);
  return key;
}

TEST(RecoveryKey, FormatsEightGroupsOfEightDigits) {
  EXPECT_EQ(format_recovery_key(pattern_key()).view(), kText);
  ASSERT_TRUE(start_crypto().ok());
  const SecretString text = format_recovery_key(random_secret(kKeySize));
  EXPECT_EQ(text.size(), kRecoveryKeyTextSize);
  // Eight digits, then seven times a hyphen and eight more; capital letters would not match.
  EXPECT_TRUE(std::regex_match(std::string(text.view()),
                               std::regex("[0-9a-f]{8}(-[0-9a-f]{8}){7}")));
}

TEST(RecoveryKey, ReadsBackWhatItWrote) {
  ASSERT_TRUE(start_crypto().ok());
  const SecretBytes key = random_secret(kKeySize);
  Result<SecretBytes> parsed = parse_recovery_key(format_recovery_key(key).view());
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(parsed->data()), parsed->size()),
            std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

TEST(RecoveryKey, AcceptsTheWaysPeopleTypeIt) {
  const std::string groups_on_lines =
      "00112233\n44556677\r\n8899aabb\tccddeeff\n00112233\n44556677\n8899aabb\nccddeeff\n";
  // Covers the plain form, mixed case, no separators, line breaks and tabs, spaces around hyphens,
  // Unicode white space, and surplus hyphens at the ends and in between.
  for (const std::string& typed : {
           std::string(kText),
           std::string("00112233-44556677-8899AABB-CCDDEEFF-00112233-44556677-8899AaBb-CcDdEeFf"),
           std::string("0011223344556677") + "8899aabbccddeeff" + "0011223344556677" +
               "8899aabbccddeeff",
           groups_on_lines,
           std::string("  00112233 - 44556677 - 8899aabb - ccddeeff - 00112233 - 44556677 - "
                       "8899aabb - ccddeeff  "),
           // no-break space, ideographic space, line separator
           std::string("00112233\u00a044556677\u30008899aabb\u2028ccddeeff-00112233-44556677-"
                       "8899aabb-ccddeeff"),
           std::string("--00112233--44556677-8899aabb-ccddeeff-00112233-44556677-8899aabb-"
                       "ccddeeff--"),
       }) {
    Result<SecretBytes> parsed = parse_recovery_key(typed);
    ASSERT_TRUE(parsed.ok()) << typed;
    // Formatting the parsed bytes again gives one canonical text, so this compares all 32 bytes at
    // once.
    EXPECT_EQ(format_recovery_key(*parsed).view(), kText) << typed;
  }
}

TEST(RecoveryKey, RefusesEverythingElseWithTheWrongKeyText) {
  // This still holds the hyphens: 71 characters, of which the first 70 contain 63 digits.
  const std::string digits(kText);
  // Several cases keep 64 characters after separators are dropped, so the count alone would not
  // refuse them: "g", "0x", and a foreign last character. The underscore replaces a hyphen but is
  // not dropped like one.
  for (const std::string& typed : {
           digits.substr(1),                         // 63 digits
           digits + "0",                             // 65 digits
           "g" + digits.substr(1),                   // a letter beyond f
           "\xd0\xb0" + digits.substr(1),            // Cyrillic "а" in place of a digit
           digits.substr(0, 70) + "\xd0\xb0",        // Cyrillic "а" in the last place
           digits.substr(0, 70) + "\xef\xbc\x90",    // a full-width zero
           digits.substr(0, 70) + "\xff",            // not UTF-8
           digits.substr(0, 8) + "_" + digits.substr(9),
           std::string(),
           std::string("0x") + digits.substr(2),
       }) {
    Result<SecretBytes> parsed = parse_recovery_key(typed);
    ASSERT_FALSE(parsed.ok()) << typed;
    EXPECT_EQ(parsed.error(), kWrongKeyText);
  }
}

}  // namespace
}  // namespace odl::crypto
