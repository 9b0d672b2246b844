// The recovery key as the user sees it: 64 lower-case hexadecimal digits in
// 8 groups of 8 joined by "-" (71 characters).
#pragma once

#include <cstddef>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"

namespace odl::crypto {

inline constexpr std::size_t kRecoveryKeyTextSize = 71;

// The text of a 32-byte recovery key.
SecretString format_recovery_key(const SecretBytes& key);

// The 32 bytes of a typed recovery key. Every Unicode white-space character
// and every "-" is dropped first, so groups on separate lines, spaces and
// missing hyphens are fine, and digits may be of either case. What is left
// must be exactly 64 ASCII hexadecimal digits; anything else fails with the
// wrong-key text.
Result<SecretBytes> parse_recovery_key(std::string_view text);

}  // namespace odl::crypto
