#include "files/id.h"

#include <sodium.h>

#include <array>
#include <cstdint>

namespace odl::files {
namespace {

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view text) {
  for (char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

// 8-4-4-4-12 hexadecimal digits.
bool is_hyphenated(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? text[i] != '-' : !is_hex_digit(text[i])) return false;
  }
  return true;
}

bool is_uuid_text(std::string_view text) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  switch (text.size()) {
    case 32:
      return all_hex(text);
    case 36:
      return is_hyphenated(text);
    case 38:
      return text.front() == '{' && text.back() == '}' && is_hyphenated(text.substr(1, 36));
    case 45:
      return text.starts_with(kUrnPrefix) && is_hyphenated(text.substr(kUrnPrefix.size()));
    default:
      return false;
  }
}

}  // namespace

Status validate_id(std::string_view text) {
  if (!is_uuid_text(text)) return fail(kInvalidIdText);
  return ok_status();
}

std::string new_uuid() {
  std::array<std::uint8_t, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace odl::files
