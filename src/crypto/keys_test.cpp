/*
 * Checks that password keys are repeatable and change with the password, salt or cost, that
 * subkeys match fixed digests, and that random keys differ between calls. The tests that derive or
 * draw keys call `start_crypto` first, so each can run alone and in any order. Keys are compared
 * as hex text, which makes a mismatch readable in the test output.
 */
#include "crypto/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "crypto/encoding.h"
#include "crypto/start.h"

namespace odl::crypto {
namespace {

// One pass over 8 KiB, the least memory libsodium's Argon2id accepts, so cases that need no
// realistic cost stay fast.
constexpr PasswordCost kQuickCost{1, 8192};

std::string hex(const SecretBytes& key) { return std::string(hex_encode({key.data(), key.size()}).view()); }

// Bytes 0, 1, 2 … 31: a fixed master key, so the subkeys derived from it can be compared with
// constants.
SecretBytes counting_key() {
  SecretBytes key(kKeySize);
  for (std::size_t i = 0; i < kKeySize; ++i) key.data()[i] = static_cast<std::uint8_t>(i);
  return key;
}

TEST(StartCrypto, CanBeCalledAgain) {
  EXPECT_TRUE(start_crypto().ok());
  EXPECT_TRUE(start_crypto().ok());
}

TEST(PasswordCost, VaultsUseTwoPassesOver64MiB) {
  EXPECT_EQ(kPasswordCost.opslimit, 2u);
  EXPECT_EQ(kPasswordCost.memlimit, 67108864u);
}

TEST(DerivePasswordKey, DependsOnEveryByteOfPasswordSaltAndCost) {
  ASSERT_TRUE(start_crypto().ok());
  const std::uint8_t salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::uint8_t other_salt[kSaltSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};

  Result<SecretBytes> key = derive_password_key("correct horse", salt);
  ASSERT_TRUE(key.ok());
  ASSERT_EQ(key->size(), kKeySize);
  Result<SecretBytes> again = derive_password_key("correct horse", salt);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(hex(*key), hex(*again));

  const std::string reference = hex(*key);
  // From here each call changes one input against `reference`: the salt's last byte, the cost, a
  // leading space, a trailing space.
  EXPECT_NE(hex(*derive_password_key("correct horse", other_salt)), reference);
  EXPECT_NE(hex(*derive_password_key("correct horse", salt, kQuickCost)), reference);
  EXPECT_NE(hex(*derive_password_key(" correct horse", salt)), reference);
  EXPECT_NE(hex(*derive_password_key("correct horse ", salt)), reference);
  // The same word composed and decomposed: two different passwords.
  EXPECT_NE(hex(*derive_password_key("\xc3\xa9t\xc3\xa9", salt, kQuickCost)),
            hex(*derive_password_key("e\xcc\x81te\xcc\x81", salt, kQuickCost)));
}

TEST(DerivePasswordKey, ImpossibleCostGivesTheMemoryText) {
  ASSERT_TRUE(start_crypto().ok());
  const std::uint8_t salt[kSaltSize] = {};
  // No allocation of this size can succeed, so the memory failure is reached on any machine.
  Result<SecretBytes> key =
      derive_password_key("password", salt, {1, std::numeric_limits<std::size_t>::max()});
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error(), "Недостаточно памяти для разблокировки");
}

TEST(DeriveSubkey, Blake2bSubkeysOfTheOdlContext) {
  ASSERT_TRUE(start_crypto().ok());
  const SecretBytes master = counting_key();
  // BLAKE2b-256 keyed with the master key, salt = the id (little endian),
  // personalisation = "odl.key1".
  EXPECT_EQ(hex(derive_database_key(master)),
            "a277edeb5864db0f13cf1b821214ee6c8a560908a062813da057a8b98ecee044");
  EXPECT_EQ(hex(derive_file_key(master)),
            "a48cd55573fb732220e0f406c4d9aae50ada99fab5bb06968f5dee2f061bc7df");
}

TEST(RandomSecret, FreshBytesEachTime) {
  ASSERT_TRUE(start_crypto().ok());
  const SecretBytes a = random_secret(kKeySize);
  const SecretBytes b = random_secret(kKeySize);
  ASSERT_EQ(a.size(), kKeySize);
  // Two independent 32-byte draws coincide with a chance of 1 in 2^256, so equality would mean a
  // broken source.
  EXPECT_NE(hex(a), hex(b));
  EXPECT_TRUE(random_secret(0).empty());
}

}  // namespace
}  // namespace odl::crypto
