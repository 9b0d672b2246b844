/*
 * Exercises creating, unlocking and re-keying a vault on real folders, comparing result texts with
 * what is then on disk. Most tests make a vault with new_vault, copy out what they still need, and
 * close it by moving its OpenVault into a block that ends at once; the folder is then opened again
 * through the fixture's unlock. The planner's checks are left empty, so no upgrade can run here.
 * Refusals are paired with a look at the folder, because a refused call must also leave the files
 * as they were.
 */
#include "vault/lifecycle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "crypto/manifest.h"
#include "crypto/wrap.h"
#include "db/open.h"
#include "db/schema.h"
#include "files/id.h"
#include "files/layout.h"
#include "vault/recovery.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;
namespace fs = std::filesystem;

const std::string kWrongKey(kWrongKeyText);

// GoogleTest builds a new fixture for each test, so no test sees another's folder. The vault is a
// child of folder_ rather than folder_ itself, which lets a test list the parent and notice a
// staging folder left beside the vault.
class VaultFolder : public ::testing::Test {
 protected:
  fs::path vault_dir() const { return folder_.path() / "vault"; }

  // Passes an empty DatabaseChecks. That is enough for a vault at the current version, whose
  // schema step runs no check, while an older version is refused for lack of the planner's passes.
  Result<db::OpenVault> unlock(std::string_view credential, bool recovery = false) {
    return unlock_vault(vault_dir(), credential, recovery, {}, kQuickCost);
  }
  // Sets the stored schema version of the (locked) vault.
  void set_schema_version(const SecretBytes& master_key, int version) {
    // Goes to the database directly, past unlock_vault and its schema step, so that any number can
    // be stored. The connection is local and is gone when the helper returns, before the test
    // unlocks the vault. A failed ASSERT ends only this helper, not the calling test.
    Result<db::Connection> db =
        db::open_database(files::database_file(vault_dir()), master_key, db::OpenMode::existing);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("PRAGMA user_version=" + std::to_string(version) + ";").ok());
  }

  TestFolder folder_;
};

TEST_F(VaultFolder, CreateBuildsTheWholeVaultInPlaceAndOpensIt) {
  CreatedVault created = new_vault(vault_dir());
  EXPECT_TRUE(std::regex_match(std::string(created.recovery_key.view()), std::regex(std::string(kRecoveryKeyPattern))));

  // Only the vault is left in its parent: the staging folder became it.
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"vault"});
  // The list is compared as a whole, so one extra file in the new vault fails the test just as a
  // missing one does.
  EXPECT_EQ(names_in(vault_dir()), (std::vector<std::string>{"files", "journal.db", "vault.json"}));
  EXPECT_TRUE(names_in(files::attachments_dir(vault_dir())).empty());

  db::OpenVault& vault = created.vault;
  EXPECT_EQ(vault.vault_dir, vault_dir());
  EXPECT_EQ(vault.master_key.size(), 32u);
  EXPECT_EQ(read_text(files::vault_file(vault_dir())), crypto::encode_vault_file(vault.manifest));
  // The line above compares the file with the same encoder that create_vault's format rests on, so
  // a changed format could still pass there. The fixed length catches a change of size.
  EXPECT_EQ(read_text(files::vault_file(vault_dir())).size(), 305u);
  EXPECT_EQ(*db::read_schema_version(vault.connection), db::kSchemaVersion);

  Result<std::optional<SecretString>> pending = read_pending_recovery(vault);
  ASSERT_TRUE(pending.ok() && pending->has_value());
  // The stored text must equal the returned one exactly, since this row is what the user is shown
  // again until the key is confirmed.
  EXPECT_EQ((*pending)->view(), created.recovery_key.view());

  // Both seals open the same master key.
  for (bool recovery : {false, true}) {
    const std::string_view credential = recovery ? created.recovery_key.view() : kPassword;
    Result<SecretBytes> key = crypto::unwrap_master_key(vault.manifest, credential, recovery, kQuickCost);
    ASSERT_TRUE(key.ok());
    // Compared as byte strings with lengths: a derived key that is shorter or longer than 32 bytes
    // fails too, not only one with other bytes.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(key->data()), key->size()),
              std::string_view(reinterpret_cast<const char*>(vault.master_key.data()), 32));
  }
}

// The limit is 10 characters. Counting bytes would wrongly accept two of the refused rows: five
// Cyrillic letters make 10 bytes, and eight digits with one four-byte character make 12 bytes but
// only 9 characters.
TEST_F(VaultFolder, PasswordsCountCharactersNotBytes) {
  const struct {
    std::string password;
    bool accepted;
  } cases[] = {
      {"123456789", false},
      {"1234567890", true},
      {"         x", true},                // spaces count, nothing is trimmed
      {"          ", true},
      {"абвгдежзий", true},                // ten Cyrillic letters, 20 bytes
      {"абвгд", false},                    // five letters, ten bytes
      {"12345678\xF0\x9F\x94\x91", false}, // nine characters, one of four bytes
      {"", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets a numbered parent of its own, which does not exist yet. With one shared path,
    // the first accepted password would make the later rows fail with kVaultExistsText.
    const fs::path dir = folder_.path() / std::to_string(n++) / "vault";
    Result<CreatedVault> created = create_vault(dir, c.password, {}, kQuickCost);
    EXPECT_EQ(text_of(created), c.accepted ? "ok" : std::string(kShortPasswordText)) << c.password;
    EXPECT_EQ(fs::exists(dir), c.accepted) << c.password;
  }
}

TEST_F(VaultFolder, CreateRefusesAnyExistingNameAndTouchesIt) {
  write_text(vault_dir(), "not a vault");
  EXPECT_EQ(text_of(create_vault(vault_dir(), kPassword, {}, kQuickCost)), kVaultExistsText);
  EXPECT_EQ(read_text(vault_dir()), "not a vault");

  // An empty directory is the harder case: a POSIX rename may replace one without an error, so the
  // refusal cannot be left to the final move.
  fs::remove(vault_dir());
  fs::create_directory(vault_dir());
  EXPECT_EQ(text_of(create_vault(vault_dir(), kPassword, {}, kQuickCost)), kVaultExistsText);
  EXPECT_TRUE(fs::is_empty(vault_dir()));
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"vault"});
}

TEST_F(VaultFolder, CreateMakesMissingParentsButNeedsAParent) {
  const fs::path deep = folder_.path() / "a" / "b" / "vault";
  Result<CreatedVault> created = create_vault(deep, kPassword, {}, kQuickCost);
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_EQ(names_in(deep.parent_path()), std::vector<std::string>{"vault"});

  // The parent path of a bare name is empty, so there is no place for a staging folder. The UUID
  // keeps the name from matching something already in the working directory, which the check after
  // the call looks at.
  const fs::path bare = "vault-" + files::new_uuid();  // a bare name has no folder
  EXPECT_EQ(text_of(create_vault(bare, kPassword, {}, kQuickCost)), files::kInvalidPathText);
  EXPECT_FALSE(fs::exists(bare));

  // The parent here is a regular file, so no folder can be made below it and the answer is the
  // input/output text.
  write_text(folder_.path() / "file", "");
  EXPECT_EQ(text_of(create_vault(folder_.path() / "file" / "vault", kPassword, {}, kQuickCost)), kIoText);
}

TEST_F(VaultFolder, InterruptedCreateLeavesNoVaultAndNoStagingFolder) {
  // A dangling link of the vault's name: no vault exists, yet the staged
  // folder cannot be moved onto it.
  fs::create_symlink(folder_.path() / "nowhere", vault_dir());
  // kIoText instead of kVaultExistsText shows that the call got past the existence check and
  // failed later. The listing that follows then proves that the staging folder was removed, and
  // the link itself is still there.
  EXPECT_EQ(text_of(create_vault(vault_dir(), kPassword, {}, kQuickCost)), kIoText);
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"vault"});
  EXPECT_TRUE(fs::is_symlink(vault_dir()));
}

TEST_F(VaultFolder, UnlocksWithThePasswordOrAnyFormOfTheRecoveryKey) {
  CreatedVault created = new_vault(vault_dir());
  // Both are copies, taken before created.vault is moved away and closed.
  const crypto::Manifest manifest = created.vault.manifest;
  const std::string key(created.recovery_key.view());
  { db::OpenVault closed = std::move(created.vault); }

  std::string upper = key;
  // The cast to unsigned char is required: std::toupper has undefined behaviour for a negative
  // char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string lines = key;
  std::replace(lines.begin(), lines.end(), '-', '\n');
  std::string bare = key;
  // Without its 7 dashes the 71-character text is 64 digits. Dashes, line breaks, letter case and
  // outer blanks must therefore make no difference to the key that is read.
  std::erase(bare, '-');
  std::string spaced = "  " + key.substr(0, 35) + " \r\n\t" + key.substr(35) + "\n";

  Result<db::OpenVault> by_password = unlock(kPassword);
  ASSERT_TRUE(by_password.ok()) << by_password.error();
  EXPECT_EQ(by_password->manifest, manifest);
  EXPECT_EQ(by_password->vault_dir, vault_dir());
  // by_password stays open during the loop, so each of these unlocks opens the same vault beside a
  // live connection.
  for (const std::string& typed : {key, upper, lines, bare, spaced}) {
    Result<db::OpenVault> opened = unlock(typed, true);
    EXPECT_TRUE(opened.ok()) << typed;
  }
}

TEST_F(VaultFolder, WrongCredentialsChangeNoFile) {
  CreatedVault created = new_vault(vault_dir());
  std::string key(created.recovery_key.view());
  { db::OpenVault closed = std::move(created.vault); }
  const auto before = snapshot(folder_.path());

  std::string other_digit = key;
  // The replacement is sure to differ and is still a digit, so the key keeps its proper form and
  // only its value is wrong.
  other_digit[0] = other_digit[0] == '0' ? '1' : '0';
  const struct {
    std::string credential;
    bool recovery;
  } cases[] = {
      {"correct horsE", false},
      {std::string(kPassword) + " ", false},
      {key, false},  // the recovery key is no password
      {std::string(kPassword), true},
      {other_digit, true},
      {key.substr(0, 70), true},          // 63 digits
      {key + "0", true},                  // 65 digits
      {key.substr(0, 70) + "g", true},
      {key.substr(0, 70) + "а", true},    // a Cyrillic letter
  };
  // Malformed recovery keys must give the same text as well-formed wrong ones. The snapshot is
  // compared once after the loop, so it covers all the attempts together.
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(unlock(c.credential, c.recovery)), kWrongKey) << c.credential;
  }
  EXPECT_EQ(snapshot(folder_.path()), before);
}

TEST_F(VaultFolder, UnlockCreatesNothingWhereTheVaultIsIncomplete) {
  EXPECT_EQ(text_of(unlock(kPassword)), kIoText);  // no vault at all
  EXPECT_FALSE(fs::exists(vault_dir()));

  CreatedVault created = new_vault(vault_dir());
  { db::OpenVault closed = std::move(created.vault); }
  fs::remove(files::database_file(vault_dir()));
  // The vault file is still there and the password is right, so the failure comes from the
  // database. OpenMode must not create the missing file, which the next line checks.
  EXPECT_EQ(text_of(unlock(kPassword)), kStorageText);
  EXPECT_FALSE(fs::exists(files::database_file(vault_dir())));

  // An empty file opens as an empty database, of no version this system wrote.
  write_text(files::database_file(vault_dir()), "");
  // The user_version of an empty SQLite database is 0, outside the versions 1 to 9. The file must
  // still have no bytes afterwards, as nothing is written before the version is judged.
  EXPECT_EQ(text_of(unlock(kPassword)), kUnsupportedSchemaText);
  EXPECT_EQ(read_text(files::database_file(vault_dir())), "");
}

TEST_F(VaultFolder, VaultFileOfAnotherVersionIsRefusedBeforeTheKeyIsDerived) {
  CreatedVault created = new_vault(vault_dir());
  crypto::Manifest manifest = created.vault.manifest;
  { db::OpenVault closed = std::move(created.vault); }
  manifest.version = 2;
  write_text(files::vault_file(vault_dir()), crypto::encode_vault_file(manifest));
  // Argon2id could not even run at this cost.
  const crypto::PasswordCost impossible{1, std::numeric_limits<std::size_t>::max()};
  // The password is correct and the cost cannot be met, so getting the version text proves the
  // order: the version is checked before any hashing.
  EXPECT_EQ(text_of(unlock_vault(vault_dir(), kPassword, false, {}, impossible)), crypto::kVaultVersionText);
}

TEST_F(VaultFolder, OnlyTheCurrentSchemaVersionOpens) {
  CreatedVault created = new_vault(vault_dir());
  // Copies the key bytes, because the vault that owns them is closed before set_schema_version
  // needs them.
  SecretBytes key(created.vault.master_key.data(), created.vault.master_key.size());
  { db::OpenVault closed = std::move(created.vault); }

  const struct {
    int version;
    std::string text;
  } cases[] = {
      {0, std::string(kUnsupportedSchemaText)},
      {10, std::string(kUnsupportedSchemaText)},
      {-1, std::string(kUnsupportedSchemaText)},
      {1, std::string(kStorageText)},  // older versions, without the planner's passes: refused untouched
      {8, std::string(kStorageText)},
      {9, "ok"},
  };
  // The same database is stamped anew in each round, which works only because a refusal changes
  // nothing. The snapshot is taken after the stamp, so it measures the unlock alone. It covers the
  // vault's parent, where a migration backup would appear, so versions 1 and 8 are shown to be
  // refused before one is written.
  for (const auto& c : cases) {
    set_schema_version(key, c.version);
    const auto before = snapshot(folder_.path());
    EXPECT_EQ(text_of(unlock(kPassword)), c.text) << c.version;
    EXPECT_EQ(snapshot(folder_.path()), before) << c.version;
  }
}

TEST_F(VaultFolder, NewPasswordReplacesTheOldOneAndKeepsTheRecoveryKey) {
  CreatedVault created = new_vault(vault_dir());
  const std::string key(created.recovery_key.view());
  const crypto::Manifest old = created.vault.manifest;
  ASSERT_TRUE(change_password(created.vault, "a new password", kQuickCost).ok());

  // A reference into created.vault, so it may be used only until that vault is moved away below.
  const crypto::Manifest& now = created.vault.manifest;
  EXPECT_EQ(read_text(files::vault_file(vault_dir())), crypto::encode_vault_file(now));
  EXPECT_EQ(now.version, old.version);
  EXPECT_NE(now.salt, old.salt);
  EXPECT_NE(now.nonce, old.nonce);
  EXPECT_NE(now.wrapped, old.wrapped);
  // The recovery seal must stay byte for byte the same: change_password has no recovery key at
  // hand to seal the master key again.
  EXPECT_EQ(now.recovery_nonce, old.recovery_nonce);
  EXPECT_EQ(now.recovery_wrapped, old.recovery_wrapped);
  { db::OpenVault closed = std::move(created.vault); }

  EXPECT_EQ(text_of(unlock(kPassword)), kWrongKey);
  EXPECT_TRUE(unlock("a new password").ok());
  EXPECT_TRUE(unlock(key, true).ok());
}

TEST_F(VaultFolder, RefusedOrFailedPasswordChangeKeepsTheOldPassword) {
  CreatedVault created = new_vault(vault_dir());
  db::OpenVault& vault = created.vault;
  const crypto::Manifest old = vault.manifest;

  EXPECT_EQ(text_of(change_password(vault, "short", kQuickCost)), kShortPasswordText);
  EXPECT_EQ(vault.manifest, old);

  // The vault file cannot be written where the folder has gone.
  fs::rename(vault_dir(), folder_.path() / "moved");
  // This password is long enough, so the call gets as far as writing, and vault_dir no longer
  // names a folder. The manifest in memory must then still match the file that was moved.
  EXPECT_EQ(text_of(change_password(vault, "a new password", kQuickCost)), kIoText);
  EXPECT_EQ(vault.manifest, old);
  EXPECT_EQ(read_text(folder_.path() / "moved" / "vault.json"), crypto::encode_vault_file(old));
}

TEST_F(VaultFolder, PendingRecoveryKeyIsReadUntilCleared) {
  CreatedVault created = new_vault(vault_dir());
  db::OpenVault& vault = created.vault;
  ASSERT_TRUE(read_pending_recovery(vault)->has_value());
  ASSERT_TRUE(clear_pending_recovery(vault).ok());
  Result<std::optional<SecretString>> after = read_pending_recovery(vault);
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->has_value());
  EXPECT_TRUE(clear_pending_recovery(vault).ok());  // a missing row is fine

  // Tells a missing row from a missing table: the first is a normal empty answer, the second a
  // storage failure for both functions.
  ASSERT_TRUE(vault.connection.exec("DROP TABLE settings;").ok());
  EXPECT_EQ(text_of(read_pending_recovery(vault)), kStorageText);
  EXPECT_EQ(text_of(clear_pending_recovery(vault)), kStorageText);
}

}  // namespace
}  // namespace odl::vault
