#include "crypto/recovery_key.h"

#include <cassert>
#include <cstdint>
#include <optional>

#include "core/errors.h"
#include "crypto/encoding.h"
#include "crypto/keys.h"

namespace odl::crypto {
namespace {

constexpr std::size_t kGroupSize = 8;

// The characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at `text[at]` and moves `at` past it; none for a
// malformed sequence.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += length;
  return c;
}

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
    const std::optional<char32_t> c = next_code_point(text, at);
    if (!c) return wrong_key_result<SecretBytes>();
    if (is_white_space(*c) || *c == U'-') continue;
    if (*c >= 0x80 || digits.size() == 2 * kKeySize) return wrong_key_result<SecretBytes>();
    const auto ascii = static_cast<std::uint8_t>(*c);
    digits.append(&ascii, 1);
  }
  if (digits.size() != 2 * kKeySize) return wrong_key_result<SecretBytes>();

  SecretBytes key(kKeySize);
  for (std::size_t i = 0; i < kKeySize; ++i) {
    const int high = hex_value(digits.data()[2 * i]);
    const int low = hex_value(digits.data()[2 * i + 1]);
    if (high < 0 || low < 0) return wrong_key_result<SecretBytes>();
    key.data()[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

}  // namespace odl::crypto
