// Sealing the master key in the vault file and opening it again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "crypto/keys.h"
#include "crypto/manifest.h"

namespace odl::crypto {

inline constexpr std::string_view kVaultVersionText = "Версия хранилища не поддерживается";

// A sealed master key as the vault file holds it: Base64 of the 24-byte
// nonce and of the 48-byte secret box (XSalsa20-Poly1305: tag, then the key).
struct WrappedKey {
  std::string nonce;
  std::string box;
};

// Seals the 32-byte master key under the 32-byte `wrapping_key` with a fresh
// nonce, or with the given one. The wrapping key stays the caller's to wipe.
WrappedKey wrap_master_key(const SecretBytes& master_key, const SecretBytes& wrapping_key);
WrappedKey wrap_master_key(const SecretBytes& master_key, const SecretBytes& wrapping_key,
                           std::span<const std::uint8_t> nonce);

// Opens the master key of `manifest` with the password (`recovery` false) or
// a typed recovery key (`recovery` true). Texts: "Версия хранилища не
// поддерживается" for a version other than 1 (before any key derivation);
// "Недостаточно памяти для разблокировки" when Argon2id cannot run; the
// wrong-key text for a wrong password or key and for a damaged manifest.
// `cost` is the password hashing cost; only tests pass another.
Result<SecretBytes> unwrap_master_key(const Manifest& manifest, std::string_view secret,
                                      bool recovery, const PasswordCost& cost = kPasswordCost);

}  // namespace odl::crypto
