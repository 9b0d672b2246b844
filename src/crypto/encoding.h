// Text forms of bytes: lower-case hexadecimal and Base64 (RFC 4648, standard
// alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "core/secret.h"

namespace odl::crypto {

// Two lower-case hexadecimal digits per byte; no bytes give an empty text.
// The text is kept in a wiped buffer: it is used for key material.
SecretString hex_encode(std::span<const std::uint8_t> bytes);

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Accepts only the canonical padded form (no white space, no stray bits).
// The failure text is the wrong-key text: every Base64 text read here comes
// from the vault file.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace odl::crypto
