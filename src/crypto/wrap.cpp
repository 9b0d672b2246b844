/*
 * Seals the master key with libsodium's secret box and opens it from a manifest with either the
 * password or the recovery key. The two ways differ only in how the unwrapping key is obtained and
 * which nonce and box are used; decoding, size checks and opening are shared.
 */
#include "crypto/wrap.h"

#include <sodium.h>

#include <cassert>
#include <vector>

#include "core/errors.h"
#include "crypto/encoding.h"
#include "crypto/recovery_key.h"

namespace odl::crypto {

// Draws a random nonce for each seal, because a nonce must not be used twice with the same key.
WrappedKey wrap_master_key(const SecretBytes& master_key, const SecretBytes& wrapping_key) {
  std::uint8_t nonce[kNonceSize];
  randombytes_buf(nonce, sizeof nonce);
  return wrap_master_key(master_key, wrapping_key, nonce);
}

WrappedKey wrap_master_key(const SecretBytes& master_key, const SecretBytes& wrapping_key,
                           std::span<const std::uint8_t> nonce) {
  assert(master_key.size() == kKeySize && wrapping_key.size() == kKeySize &&
         nonce.size() == kNonceSize);
  // 16 bytes of tag and 32 of key make the 48-byte box.
  std::vector<std::uint8_t> box(crypto_secretbox_MACBYTES + kKeySize);
  crypto_secretbox_easy(box.data(), master_key.data(), master_key.size(), nonce.data(),
                        wrapping_key.data());
  return WrappedKey{base64_encode(nonce), base64_encode(box)};
}

Result<SecretBytes> unwrap_master_key(const Manifest& manifest, std::string_view secret,
                                      bool recovery, const PasswordCost& cost) {
  // Comes first, so an unsupported version costs no Argon2id run.
  if (manifest.version != kManifestVersion) return fail(kVaultVersionText);

  SecretBytes unwrapping_key;
  const std::string* nonce_text = nullptr;
  const std::string* box_text = nullptr;
  if (recovery) {
    ODL_ASSIGN_OR_RETURN(unwrapping_key, parse_recovery_key(secret));
    nonce_text = &manifest.recovery_nonce;
    box_text = &manifest.recovery_wrapped;
  } else {
    Result<std::vector<std::uint8_t>> salt = base64_decode(manifest.salt);
    // The size is checked before the costly derivation, which expects exactly 16 bytes.
    if (!salt.ok() || salt->size() != kSaltSize) return wrong_key_result<SecretBytes>();
    ODL_ASSIGN_OR_RETURN(unwrapping_key, derive_password_key(secret, *salt, cost));
    nonce_text = &manifest.nonce;
    box_text = &manifest.wrapped;
  }
  // From here on `unwrapping_key` is wiped on every way out.

  Result<std::vector<std::uint8_t>> nonce = base64_decode(*nonce_text);
  if (!nonce.ok() || nonce->size() != kNonceSize) return wrong_key_result<SecretBytes>();
  // A box of any other size could not open to a 32-byte key.
  Result<std::vector<std::uint8_t>> box = base64_decode(*box_text);
  if (!box.ok() || box->size() != crypto_secretbox_MACBYTES + kKeySize) {
    return wrong_key_result<SecretBytes>();
  }

  SecretBytes master_key(kKeySize);
  // The tag is verified before anything is decrypted. A wrong secret and an altered nonce or box
  // fail alike here, so they share one text.
  if (crypto_secretbox_open_easy(master_key.data(), box->data(), box->size(), nonce->data(),
                                 unwrapping_key.data()) != 0) {
    return wrong_key_result<SecretBytes>();
  }
  return master_key;
}

}  // namespace odl::crypto
