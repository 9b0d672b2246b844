// Starting the cryptographic library.
#pragma once

#include <string_view>

#include "core/result.h"

namespace odl::crypto {

inline constexpr std::string_view kCryptoStartText = "Не удалось запустить криптографию";

// Once per process, raises the limit of memory the process may lock (so key
// material can be kept out of swap); the outcome of that is ignored. Then, on
// every call, initialises libsodium (repeating it is harmless).
// Failure: "Не удалось запустить криптографию".
Status start_crypto();

}  // namespace odl::crypto
