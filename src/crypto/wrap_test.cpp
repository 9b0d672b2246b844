/*
 * Builds complete vault key material in memory and checks that each secret opens its own seal, and
 * that wrong secrets, altered fields and other versions are refused with the right text. Most
 * tests use a cheap password cost to stay fast. An impossible cost serves as a probe: any result
 * other than the memory text proves that Argon2id was not run.
 */
#include "crypto/wrap.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "crypto/encoding.h"
#include "crypto/recovery_key.h"
#include "crypto/start.h"

namespace odl::crypto {
namespace {

// The password seal opens only with the cost it was made with, so tests using this cost must pass
// it to both `make_vault` and `unwrap_master_key`.
constexpr PasswordCost kQuickCost{1, 8192};
// Argon2id cannot run with this much memory: a test that gets the wrong-key or
// version text with it shows that no key derivation was attempted.
constexpr PasswordCost kImpossibleCost{1, std::numeric_limits<std::size_t>::max()};

// Copies the bytes into a string so that keys can be compared and printed; embedded zero bytes are
// kept because the size is given.
std::string bytes_text(const SecretBytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A vault's key material as creation makes it.
struct Vault {
  SecretBytes master_key;
  // What the user would have noted down; the raw recovery key itself is not kept.
  SecretString recovery_text;
  Manifest manifest;
};

// Seals one random master key twice, under the password key and under a random recovery key, and
// fills the manifest from the results. The version stays at its default, the supported one.
Vault make_vault(std::string_view password, const PasswordCost& cost = kQuickCost) {
  EXPECT_TRUE(start_crypto().ok());
  Vault v;
  v.master_key = random_secret(kKeySize);
  const SecretBytes recovery_key = random_secret(kKeySize);
  const SecretBytes salt = random_secret(kSaltSize);
  // The cost is not stored in the manifest, so whoever opens this vault must supply the same one.
  Result<SecretBytes> password_key = derive_password_key(password, {salt.data(), salt.size()}, cost);
  EXPECT_TRUE(password_key.ok());
  const WrappedKey by_password = wrap_master_key(v.master_key, *password_key);
  const WrappedKey by_recovery = wrap_master_key(v.master_key, recovery_key);
  v.manifest.salt = base64_encode({salt.data(), salt.size()});
  v.manifest.nonce = by_password.nonce;
  v.manifest.wrapped = by_password.box;
  v.manifest.recovery_nonce = by_recovery.nonce;
  v.manifest.recovery_wrapped = by_recovery.box;
  v.recovery_text = format_recovery_key(recovery_key);
  return v;
}

// A failed ASSERT leaves only this helper, so the calling test goes on with its next case; `what`
// tells the cases apart.
void expect_failure(const Result<SecretBytes>& r, std::string_view text, const std::string& what) {
  ASSERT_FALSE(r.ok()) << what;
  EXPECT_EQ(r.error(), text) << what;
}

TEST(WrapMasterKey, SizesOfTheSealedForm) {
  const Vault v = make_vault("a long enough password");
  // Base64 turns every 3 bytes into 4 characters, rounded up: 16 bytes give 24, 24 give 32 and 48
  // give 64.
  EXPECT_EQ(v.manifest.salt.size(), 24u);
  EXPECT_EQ(v.manifest.nonce.size(), 32u);
  EXPECT_EQ(v.manifest.wrapped.size(), 64u);
  EXPECT_EQ(v.manifest.recovery_nonce.size(), 32u);
  EXPECT_EQ(v.manifest.recovery_wrapped.size(), 64u);
  EXPECT_EQ(encode_vault_file(v.manifest).size(), 305u);
  // Each seal must draw its own nonce.
  EXPECT_NE(v.manifest.nonce, v.manifest.recovery_nonce);
}

TEST(WrapMasterKey, GivenNonceIsUsed) {
  ASSERT_TRUE(start_crypto().ok());
  const SecretBytes master = random_secret(kKeySize);
  const SecretBytes wrapping = random_secret(kKeySize);
  const std::vector<std::uint8_t> nonce(kNonceSize, 7);
  const WrappedKey a = wrap_master_key(master, wrapping, nonce);
  const WrappedKey b = wrap_master_key(master, wrapping, nonce);
  EXPECT_EQ(a.nonce, base64_encode(nonce));
  // With key, nonce and content equal, the secret box gives equal bytes, which makes a given nonce
  // useful for repeatable output.
  EXPECT_EQ(a.box, b.box);
  EXPECT_NE(wrap_master_key(master, wrapping).nonce, a.nonce);
}

// The one round trip at the real cost. It passes no cost when opening, so it also checks that the
// default matches the one used for sealing.
TEST(UnwrapMasterKey, RoundTripWithTheVaultCost) {
  const Vault v = make_vault("пароль из десяти", kPasswordCost);
  Result<SecretBytes> by_password = unwrap_master_key(v.manifest, "пароль из десяти", false);
  ASSERT_TRUE(by_password.ok());
  EXPECT_EQ(bytes_text(*by_password), bytes_text(v.master_key));
  expect_failure(unwrap_master_key(v.manifest, "пароль из десяти ", false), kWrongKeyText,
                 "trailing space");
}

TEST(UnwrapMasterKey, PasswordAndRecoveryKeyBothOpenIt) {
  const Vault v = make_vault("correct horse battery");
  Result<SecretBytes> by_password = unwrap_master_key(v.manifest, "correct horse battery", false, kQuickCost);
  ASSERT_TRUE(by_password.ok());
  EXPECT_EQ(bytes_text(*by_password), bytes_text(v.master_key));

  std::string typed(v.recovery_text.view());
  // Upper-case digits with line breaks for hyphens: the recovery key is accepted as a person might
  // type it.
  for (char& c : typed) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Hyphens stand after each group of 8, at 8, 17, 26 and so on up to 62.
  for (std::size_t at = 8; at < typed.size(); at += 9) typed[at] = '\n';
  Result<SecretBytes> by_recovery = unwrap_master_key(v.manifest, typed, true, kImpossibleCost);
  ASSERT_TRUE(by_recovery.ok());  // no key stretching for the recovery key
  EXPECT_EQ(bytes_text(*by_recovery), bytes_text(v.master_key));
}

TEST(UnwrapMasterKey, WrongSecretsGiveTheWrongKeyText) {
  const Vault v = make_vault("correct horse battery");
  // Differs only in the case of the last letter.
  expect_failure(unwrap_master_key(v.manifest, "correct horse batterY", false, kQuickCost),
                 kWrongKeyText, "wrong password");
  expect_failure(unwrap_master_key(v.manifest, "", false, kQuickCost), kWrongKeyText, "empty");
  // The recovery key is not a password, nor the password a recovery key.
  expect_failure(unwrap_master_key(v.manifest, v.recovery_text.view(), false, kQuickCost),
                 kWrongKeyText, "recovery key as password");
  // The default cost does not matter here, since the recovery path never derives a password key.
  expect_failure(unwrap_master_key(v.manifest, "correct horse battery", true), kWrongKeyText,
                 "password as recovery key");

  std::string other(v.recovery_text.view());
  // Still 64 valid digits, so parsing succeeds and the refusal comes from the seal.
  other[0] = other[0] == '0' ? '1' : '0';
  expect_failure(unwrap_master_key(v.manifest, other, true), kWrongKeyText, "other recovery key");
}

TEST(UnwrapMasterKey, TamperedManifestIsRefused) {
  const Vault v = make_vault("correct horse battery");
  const std::string password = "correct horse battery";
  const std::string recovery(v.recovery_text.view());

  // Flips one character of a Base64 text to another valid digit.
  auto flipped = [](std::string text) {
    // The fourth character carries six full bits of the third byte, so the text stays valid Base64
    // of the same length and only the decoded bytes change.
    text[3] = text[3] == 'A' ? 'B' : 'A';
    return text;
  };
  // `field` is a pointer to member, so one loop can overwrite any text of the manifest; `recovery`
  // names the seal that the change must break.
  struct Case {
    std::string what;
    std::string Manifest::*field;
    std::string value;
    bool recovery;
  };
  // The cases reach different checks. Flipped texts decode to the right size and fail at the seal,
  // while the others mostly fail at decoding or at the size check. For the 23-byte nonce, 28
  // characters give 21 bytes and "AAA=" adds 2. The swapped box has the right size but was sealed
  // under another key and nonce.
  const std::vector<Case> cases = {
      {"salt changed", &Manifest::salt, flipped(v.manifest.salt), false},
      {"salt of 15 bytes", &Manifest::salt, "AAECAwQFBgcICQoLDA0O", false},
      {"salt not Base64", &Manifest::salt, "!!" + v.manifest.salt.substr(2), false},
      {"nonce changed", &Manifest::nonce, flipped(v.manifest.nonce), false},
      {"nonce of 23 bytes", &Manifest::nonce, v.manifest.nonce.substr(0, 28) + "AAA=", false},
      {"nonce not Base64", &Manifest::nonce, v.manifest.nonce.substr(1), false},
      {"wrapped changed", &Manifest::wrapped, flipped(v.manifest.wrapped), false},
      {"wrapped shortened", &Manifest::wrapped, v.manifest.wrapped.substr(0, 60), false},
      {"wrapped empty", &Manifest::wrapped, "", false},
      {"wrapped swapped", &Manifest::wrapped, v.manifest.recovery_wrapped, false},
      {"recovery nonce changed", &Manifest::recovery_nonce, flipped(v.manifest.recovery_nonce), true},
      {"recovery nonce empty", &Manifest::recovery_nonce, "", true},
      {"recovery wrapped changed", &Manifest::recovery_wrapped,
       flipped(v.manifest.recovery_wrapped), true},
      {"recovery wrapped longer", &Manifest::recovery_wrapped,
       v.manifest.recovery_wrapped + "AAAA", true},
  };
  for (const Case& c : cases) {
    // Starts from the intact manifest each time, so changes do not pile up.
    Manifest tampered = v.manifest;
    tampered.*c.field = c.value;
    expect_failure(unwrap_master_key(tampered, c.recovery ? recovery : password, c.recovery, kQuickCost),
                   kWrongKeyText, c.what);
    // Tampering with one seal leaves the other usable.
    EXPECT_TRUE(unwrap_master_key(tampered, c.recovery ? password : recovery, !c.recovery, kQuickCost).ok())
        << c.what;
  }

  // A salt that is not 16 bytes fails before any key derivation.
  Manifest short_salt = v.manifest;
  short_salt.salt = "AAECAwQFBgcICQoLDA0O";
  expect_failure(unwrap_master_key(short_salt, password, false, kImpossibleCost), kWrongKeyText,
                 "short salt, impossible cost");
  // The counterpart of the check above: with a valid salt the derivation is reached and gives the
  // memory text.
  expect_failure(unwrap_master_key(v.manifest, password, false, kImpossibleCost),
                 "Недостаточно памяти для разблокировки", "impossible cost");
}

TEST(UnwrapMasterKey, OtherVersionsAreRefusedBeforeAnyWork) {
  Vault v = make_vault("correct horse battery");
  // Both neighbours of the supported version 1, and the largest value the field can hold.
  for (std::uint32_t version : {0u, 2u, 4294967295u}) {
    v.manifest.version = version;
    // The secret is correct and the cost impossible, so the version text shows that the version is
    // checked before the derivation.
    expect_failure(unwrap_master_key(v.manifest, "correct horse battery", false, kImpossibleCost),
                   "Версия хранилища не поддерживается", "password");
    expect_failure(unwrap_master_key(v.manifest, v.recovery_text.view(), true),
                   "Версия хранилища не поддерживается", "recovery");
  }
}

}  // namespace
}  // namespace odl::crypto
