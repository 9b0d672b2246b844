/*
 * Converts a recovery key between its 32 bytes and the grouped hexadecimal text shown to the user.
 * Parsing first collects the digits with separators dropped, then decodes them in pairs.
 * Intermediate copies stay in secret buffers, so they are wiped on the early returns too.
 */
#include "crypto/recovery_key.h"

#include <cassert>
#include <cstdint>

#include "core/errors.h"
#include "core/text.h"
#include "crypto/encoding.h"
#include "crypto/keys.h"

namespace odl::crypto {
namespace {

constexpr std::size_t kGroupSize = 8;

// Returns -1 for any other byte, which the parser uses to refuse letters such as "g".
int hex_value(std::uint8_t digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

SecretString format_recovery_key(const SecretBytes& key) {
  assert(key.size() == kKeySize);
  const SecretString digits = hex_encode({key.data(), key.size()});
  SecretBytes text;
  // 64 digits make 8 groups; a hyphen before each but the first adds 7, giving 71 characters.
  for (std::size_t at = 0; at < digits.size(); at += kGroupSize) {
    if (at > 0) text.append("-", 1);
    text.append(digits.data() + at, kGroupSize);
  }
  return SecretString(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

Result<SecretBytes> parse_recovery_key(std::string_view text) {
  // The digits that are left once white space and hyphens are gone.
  SecretBytes digits;
  for (std::size_t at = 0; at < text.size();) {
    const text::DecodedChar c = text::decode_at(text, at);
    at += c.length;
    if (text::is_white_space(c.code_point) || c.code_point == U'-') continue;
    // Anything else must be an ASCII digit; a malformed byte is not one.
    if (c.code_point >= 0x80 || digits.size() == 2 * kKeySize) return wrong_key_result<SecretBytes>();
    const auto ascii = static_cast<std::uint8_t>(c.code_point);
    digits.append(&ascii, 1);
  }
  // Too many digits were refused in the loop, so this catches too few, including empty input.
  if (digits.size() != 2 * kKeySize) return wrong_key_result<SecretBytes>();

  SecretBytes key(kKeySize);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    const int high = hex_value(digits.data()[2 * i]);
    const int low = hex_value(digits.data()[2 * i + 1]);
    if (high < 0 || low < 0) return wrong_key_result<SecretBytes>();
    // The first digit is the high half: "aB" gives 10 << 4 | 11 = 171.
    key.data()[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

}  // namespace odl::crypto
