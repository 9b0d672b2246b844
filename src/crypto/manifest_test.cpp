/*
 * Pins down the vault file's exact bytes, what the decoder tolerates and refuses, and how reading
 * and writing behave on disk. One sample manifest and its expected text serve most tests, and the
 * malformed inputs are made by editing that text. Disk tests each work in their own `TestFolder`.
 */
#include "crypto/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/test_folder.h"

namespace odl::crypto {
namespace {

namespace fs = std::filesystem;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::TestFolder;
using files::testing::write_text;

// The texts have the lengths of real ones: 24 characters for 16 bytes, 32 for 24 bytes and 64 for
// 48 bytes. The version keeps its default of 1.
Manifest sample() {
  Manifest m;
  m.salt = "AAECAwQFBgcICQoLDA0ODw==";
  m.nonce = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX";
  m.wrapped = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v";
  m.recovery_nonce = "GBcWFRQTEhEQDw4NDAsKCQgHBgUEAwIB";
  m.recovery_wrapped = "Ly4tLCsqKSgnJiUkIyIhIB8eHRwbGhkYFxYVFBMSERAPDg0MCwoJCAcGBQQDAgEA";
  return m;
}

const std::string kSampleText =
    R"({"version":1,"salt":"AAECAwQFBgcICQoLDA0ODw==","nonce":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",)"
    R"("wrapped":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v",)"
    R"("recovery_nonce":"GBcWFRQTEhEQDw4NDAsKCQgHBgUEAwIB",)"
    R"("recovery_wrapped":"Ly4tLCsqKSgnJiUkIyIhIB8eHRwbGhkYFxYVFBMSERAPDg0MCwoJCAcGBQQDAgEA"})";

TEST(VaultFile, EncodesCompactWithTheKeysInOrder) {
  const std::string text = encode_vault_file(sample());
  EXPECT_EQ(text, kSampleText);
  // The five values take 24 + 32 + 64 + 32 + 64 = 216 characters; keys, punctuation and the
  // one-digit version take the other 89.
  EXPECT_EQ(text.size(), 305u);
}

TEST(VaultFile, DecodesWhatItEncodes) {
  Result<Manifest> decoded = decode_vault_file(encode_vault_file(sample()));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, sample());
}

// Also shows that the decoder checks neither Base64 nor lengths: one-letter and empty strings
// pass, and the unknown key may even appear twice.
TEST(VaultFile, AcceptsAnyOrderWhiteSpaceAndExtraKeys) {
  const std::string text =
      " \n{ \"recovery_wrapped\" : \"rw\", \"extra\": {\"nested\": [1, 2]}, \"salt\":\"s\",\n"
      "\"nonce\":\"n\",\"wrapped\":\"w\",\"extra\":null,\"recovery_nonce\":\"rn\",\"version\":7}\r\n\t";
  Result<Manifest> decoded = decode_vault_file(text);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->version, 7u);  // the version is judged when the key is opened
  EXPECT_EQ(decoded->salt, "s");
  EXPECT_EQ(decoded->nonce, "n");
  EXPECT_EQ(decoded->wrapped, "w");
  EXPECT_EQ(decoded->recovery_nonce, "rn");
  EXPECT_EQ(decoded->recovery_wrapped, "rw");

  // The largest value that fits 32 bits; the next one up is among the refused versions below.
  Result<Manifest> largest = decode_vault_file(
      R"({"version":4294967295,"salt":"","nonce":"","wrapped":"","recovery_nonce":"","recovery_wrapped":""})");
  ASSERT_TRUE(largest.ok());
  EXPECT_EQ(largest->version, 4294967295u);
}

TEST(VaultFile, RefusesAnythingThatIsNotExactlyAManifest) {
  const std::string keys[] = {"version", "salt", "nonce", "wrapped", "recovery_nonce",
                              "recovery_wrapped"};
  std::vector<std::string> bad;
  for (const std::string& key : keys) {
    // A well-typed member, so that putting it in twice breaks only the rule against repeats.
    const std::string member = "\"" + key + "\":" + (key == "version" ? "1" : "\"x\"");
    // Missing, repeated, of the wrong type.
    std::string missing = kSampleText;
    // The opening quote is part of the search, so "nonce" is not found inside "recovery_nonce".
    const std::size_t at = missing.find("\"" + key + "\":");
    // The value ends at the next comma or brace; this works because no value in the sample
    // contains either.
    const std::size_t end = missing.find_first_of(",}", missing.find(':', at) + 1);
    std::string without = missing.substr(0, at) + missing.substr(end + 1);
    // Removing the last member also takes the closing brace and leaves a comma at the end. The
    // brace is put back here and the comma dropped next, so the text stays valid JSON and fails
    // only for the missing key.
    if (without.back() != '}') without += "}";
    if (without[without.size() - 2] == ',') without.erase(without.size() - 2, 1);
    bad.push_back(without);
    // Puts the extra member in front, as in {"salt":"x","version":1,…, so the sample's own member
    // is the repeat.
    bad.push_back("{" + member + "," + kSampleText.substr(1));
    // Swaps the types: the version becomes a string, any other value a number.
    bad.push_back(missing.substr(0, at) + "\"" + key + "\":" + (key == "version" ? "\"1\"" : "1") +
                  missing.substr(end));
    bad.push_back(missing.substr(0, at) + "\"" + key + "\":null" + missing.substr(end));
  }
  // A fraction, a negative number, one past the 32-bit maximum, an exponent form and a boolean.
  for (std::string version : {"1.0", "-1", "4294967296", "1e0", "true"}) {
    std::string text = kSampleText;
    // The first "1," in the sample is the version's, so only that digit is replaced.
    text.replace(text.find("1,"), 1, version);
    bad.push_back(text);
  }
  // Next come faults of the whole text: trailing data, an array around the object, a lost closing
  // brace, no text, and a value that is not an object.
  bad.push_back(kSampleText + "x");
  bad.push_back(kSampleText + "{}");
  bad.push_back("[" + kSampleText + "]");
  bad.push_back(kSampleText.substr(0, kSampleText.size() - 1));
  bad.push_back("");
  bad.push_back("null");
  for (const std::string& text : bad) {
    Result<Manifest> decoded = decode_vault_file(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), kWrongKeyText) << text;
  }
}

TEST(VaultFile, WritesAtomicallyAndReadsBack) {
  TestFolder folder;
  ASSERT_TRUE(write_vault_file(folder.path(), sample()).ok());
  EXPECT_EQ(read_text(folder.path() / "vault.json"), kSampleText);
  Result<Manifest> read = read_vault_file(folder.path());
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, sample());

  // A second write over an existing file must replace it completely.
  Manifest changed = sample();
  changed.salt = "ZZECAwQFBgcICQoLDA0ODw==";
  ASSERT_TRUE(write_vault_file(folder.path(), changed).ok());
  EXPECT_EQ(read_vault_file(folder.path())->salt, changed.salt);
  // Nothing but the file itself is left behind.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"vault.json"});
}

TEST(VaultFile, ReadFailures) {
  TestFolder folder;
  Result<Manifest> missing = read_vault_file(folder.path());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), kIoText);

  // On Linux a directory opens for reading but fails at the first read, so this covers the read
  // error, while the absent file above covers the open error.
  fs::create_directory(folder.path() / "vault.json");
  Result<Manifest> folder_in_place = read_vault_file(folder.path());
  ASSERT_FALSE(folder_in_place.ok());
  EXPECT_EQ(folder_in_place.error(), kIoText);
  fs::remove(folder.path() / "vault.json");

  // 8,192 bytes pass; one more fails even though the content is valid.
  std::string padded = kSampleText + std::string(8192 - kSampleText.size(), ' ');
  // Trailing spaces are valid JSON, so the length alone decides between these two cases.
  write_text(folder.path() / "vault.json", padded);
  EXPECT_TRUE(read_vault_file(folder.path()).ok());
  write_text(folder.path() / "vault.json", padded + " ");
  Result<Manifest> too_long = read_vault_file(folder.path());
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(), kWrongKeyText);
}

// The writer must not create the vault folder itself.
TEST(VaultFile, WriteIntoMissingFolderCreatesNothing) {
  TestFolder folder;
  const Status written = write_vault_file(folder.path() / "absent", sample());
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), kIoText);
  EXPECT_FALSE(fs::exists(folder.path() / "absent"));
}

}  // namespace
}  // namespace odl::crypto
