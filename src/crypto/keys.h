// Key material: random keys, the password key and the subkeys of the master key.
//
// Every key lives in a SecretBytes, so it is wiped when released, on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"

namespace odl::crypto {

inline constexpr std::size_t kKeySize = 32;    // master, recovery, password and subkeys
inline constexpr std::size_t kSaltSize = 16;   // Argon2id salt
inline constexpr std::size_t kNonceSize = 24;  // secret-box nonce

inline constexpr std::string_view kKdfMemoryText = "Недостаточно памяти для разблокировки";

// The work Argon2id does for one password.
struct PasswordCost {
  unsigned long long opslimit;
  std::size_t memlimit;  // bytes
};
// The cost every vault uses: two passes over 64 MiB. Only tests pass another.
inline constexpr PasswordCost kPasswordCost{2, 67108864};

// `size` bytes from the system's random source.
SecretBytes random_secret(std::size_t size);

// The 32-byte password key: Argon2id version 1.3 over the password's bytes
// exactly as given (no trimming, no normalisation) and the 16-byte salt.
// Failure: "Недостаточно памяти для разблокировки".
Result<SecretBytes> derive_password_key(std::string_view password,
                                        std::span<const std::uint8_t> salt,
                                        const PasswordCost& cost = kPasswordCost);

// The numbered 32-byte subkeys of the master key (BLAKE2b key derivation,
// context "odl.key1").
inline constexpr std::uint64_t kDatabaseSubkeyId = 1;
inline constexpr std::uint64_t kFileSubkeyId = 2;
SecretBytes derive_subkey(const SecretBytes& master_key, std::uint64_t id);
// Keys the database.
inline SecretBytes derive_database_key(const SecretBytes& master_key) {
  return derive_subkey(master_key, kDatabaseSubkeyId);
}
// Keys the attachment files.
inline SecretBytes derive_file_key(const SecretBytes& master_key) {
  return derive_subkey(master_key, kFileSubkeyId);
}

}  // namespace odl::crypto
