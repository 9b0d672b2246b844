/*
 * Produces key material with libsodium: random bytes, a key from a password and salt by Argon2id,
 * and subkeys of a master key. The derivations are repeatable, so equal inputs give equal keys.
 * Results are SecretBytes handed to the caller, who decides how long they live.
 */
#include "crypto/keys.h"

#include <sodium.h>

#include <cassert>
#include <string>

namespace odl::crypto {
namespace {

// Part of each subkey's derivation: changing a byte here changes every subkey.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES] = {'o', 'd', 'l', '.', 'k', 'e', 'y', '1'};

static_assert(crypto_kdf_KEYBYTES == kKeySize);
static_assert(crypto_pwhash_SALTBYTES == kSaltSize);
static_assert(crypto_secretbox_NONCEBYTES == kNonceSize);
static_assert(crypto_secretbox_KEYBYTES == kKeySize);

}  // namespace

SecretBytes random_secret(std::size_t size) {
  SecretBytes bytes(size);
  if (size > 0) randombytes_buf(bytes.data(), size);
  return bytes;
}

Result<SecretBytes> derive_password_key(std::string_view password,
                                        std::span<const std::uint8_t> salt,
                                        const PasswordCost& cost) {
  assert(salt.size() == kSaltSize);
  SecretBytes key(kKeySize);
  // The size is tested again because assert disappears under NDEBUG, and crypto_pwhash takes no
  // salt length: it reads a fixed number of bytes.
  if (salt.size() != kSaltSize ||
      crypto_pwhash(key.data(), key.size(), password.data(), password.size(), salt.data(),
                    cost.opslimit, cost.memlimit, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return fail(kKdfMemoryText);  // `key` is wiped on the way out
  }
  return key;
}

SecretBytes derive_subkey(const SecretBytes& master_key, std::uint64_t id) {
  assert(master_key.size() == kKeySize);
  SecretBytes subkey(kKeySize);
  crypto_kdf_derive_from_key(subkey.data(), subkey.size(), id, kKdfContext, master_key.data());
  return subkey;
}

}  // namespace odl::crypto
