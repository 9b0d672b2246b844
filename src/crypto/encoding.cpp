/*
 * Turns bytes into hexadecimal or Base64 text, and Base64 back into bytes through libsodium. Hex
 * digits are built in a SecretBytes and so are wiped on release, whereas Base64 uses ordinary
 * strings and vectors.
 */
#include "crypto/encoding.h"

#include <sodium.h>

#include "core/errors.h"

namespace odl::crypto {

SecretString hex_encode(std::span<const std::uint8_t> bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  SecretBytes text(bytes.size() * 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high half comes first: 0xa5 gives 'a', then '5'.
    text.data()[2 * i] = static_cast<std::uint8_t>(kDigits[bytes[i] >> 4]);
    text.data()[2 * i + 1] = static_cast<std::uint8_t>(kDigits[bytes[i] & 0x0F]);
  }
  SecretString result(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  return result;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  // The length macro counts a terminating zero: one byte needs 5, four characters and the zero.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  // Every four characters give at most three bytes; the extra 3 covers the rounding down of the
  // division.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With no ignore list and no end pointer, white space or leftover text makes the call fail.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return wrong_key_result<std::vector<std::uint8_t>>();
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace odl::crypto
