// The vault file "vault.json": the master key, sealed once under the password
// key and once under the recovery key, with what is needed to open each seal.
//
// On disk it is one compact JSON object with the keys in this order:
//   {"version":1,"salt":"…","nonce":"…","wrapped":"…","recovery_nonce":"…","recovery_wrapped":"…"}
// A file written here is always 305 bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace odl::crypto {

inline constexpr std::uint32_t kManifestVersion = 1;
// A longer vault file is refused with the wrong-key text.
inline constexpr std::size_t kMaxVaultFileSize = 8192;

// The vault file as read or written: the version and the five Base64 texts
// exactly as they stand (not decoded).
struct Manifest {
  std::uint32_t version = kManifestVersion;
  std::string salt;              // the 16-byte Argon2id salt
  std::string nonce;             // the 24-byte nonce of `wrapped`
  std::string wrapped;           // the master key sealed under the password key
  std::string recovery_nonce;    // the 24-byte nonce of `recovery_wrapped`
  std::string recovery_wrapped;  // the master key sealed under the recovery key

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// The compact JSON bytes of the file, keys in the order above.
std::string encode_vault_file(const Manifest& manifest);

// Reads the JSON text of a vault file: an object with each of the six keys
// exactly once and of its type ("version" an unsigned 32-bit integer, the
// others strings), in any order; other keys are ignored. The version is not
// judged here. Anything else fails with the wrong-key text.
Result<Manifest> decode_vault_file(std::string_view text);

// "vault.json" in the vault folder `vault_dir`. Texts: the input/output text
// when it cannot be read; the wrong-key text when it is longer than 8,192
// bytes or not a vault file.
Result<Manifest> read_vault_file(const std::filesystem::path& vault_dir);

// Replaces "vault.json" in `vault_dir` atomically (the texts of
// write_file_atomically).
Status write_vault_file(const std::filesystem::path& vault_dir, const Manifest& manifest);

}  // namespace odl::crypto
