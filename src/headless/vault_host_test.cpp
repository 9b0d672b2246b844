// The vault's requests end to end, through the headless host and from an
// empty data folder, with the real cost of the password hash.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/id.h"
#include "headless/test_host.h"
#include "json/json.h"
#include "vault/lifecycle.h"
#include "vault/settings.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;

// Replies are compared whole, so the prefix and the text must match byte for byte. It also answers
// requests made before a vault exists.
const std::string kLocked = "error: Дневник заблокирован";
// One text for a wrong password, a wrong recovery key and a failed confirmation, so the reply does
// not tell which check failed.
const std::string kWrongKey = "error: " + std::string(kWrongKeyText);
// Ten characters, the shortest length these tests see accepted; the nine of "123456789" are
// refused in the first test.
constexpr std::string_view kGoodPassword = "0123456789";

// Uses the JSON writer rather than pasted strings, so a credential with line breaks, such as the
// retyped recovery key below, arrives properly escaped.
std::string unlock_request(std::string_view credential, bool recovery) {
  json::Value request;
  request.add("type", "unlock");
  request.add("credential", credential);
  request.add("recovery", recovery);
  return json::write(request);
}

std::string text_field(std::string_view reply, std::string_view key) {
  Result<json::Value> value = json::parse(reply);
  if (!value.ok() || value->find(key) == nullptr || !value->find(key)->is_string()) return "<none>";
  return value->find(key)->as_string();
}

using headless::testing::HostProcess;

// gtest builds a new fixture object for each test, so each has a host_ of its own and the tests
// share no vault.
class VaultHost : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test body early, so each test on this fixture also demands
  // exit status 0 and an empty standard error.
  void TearDown() override {
    EXPECT_EQ(host_.finish(), 0);
    EXPECT_EQ(host_.standard_error(), "");
  }

  // Creates the vault; its recovery key.
  std::string create(std::string_view password = kGoodPassword) {
    // The password is pasted in unescaped, so it must hold no quote, backslash or control
    // character; unlock has no such limit.
    const std::string reply = host_.call(R"({"type":"create","password":")" + std::string(password) + "\"}");
    const std::string key = text_field(reply, "recoveryKey");
    // ASSERT cannot be used in a function that returns a value, so a bad reply is recorded here
    // and the caller goes on with whatever text_field gave.
    EXPECT_TRUE(std::regex_match(key, std::regex(std::string(kRecoveryKeyPattern)))) << reply;
    return key;
  }
  // The flag picks the seal that the credential is tried against: the same text can be right under
  // one and wrong under the other.
  std::string unlock(std::string_view credential, bool recovery = false) {
    return host_.call(unlock_request(credential, recovery));
  }
  std::string lock() { return host_.call(R"({"type":"lock"})"); }

  HostProcess host_;
};

// Walks one vault through absent, open, locked and open again. Each step relies on the state left
// by the one before.
TEST_F(VaultHost, CreateLockAndUnlockFromAnEmptyDataFolder) {
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":false,"unlocked":false})");
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), kLocked);
  EXPECT_EQ(host_.call(R"({"type":"create","password":"123456789"})"),
            "error: " + std::string(kShortPasswordText));
  // A refused password must leave nothing half made, not even the vault's folder.
  EXPECT_FALSE(std::filesystem::exists(host_.vault_dir()));

  const std::string key = create();
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":true})");
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "\"" + key + "\"");
  // The password is valid here, so the refusal comes from the existing vault alone. The later
  // unlocks with the first key show that it was not overwritten.
  EXPECT_EQ(host_.call(R"({"type":"create","password":"0123456789"})"), "error: " + std::string(kVaultExistsText));

  // Drops the events gathered so far, so the comparison below sees just those raised by the lock.
  host_.take_events();
  EXPECT_EQ(lock(), "true");
  EXPECT_EQ(host_.take_events(), std::vector<std::string>{R"({"event":"vault-locked","payload":null})"});
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
  EXPECT_EQ(host_.call(R"({"type":"settings"})"), kLocked);

  // A wrong password: the one text, and not a byte changed.
  const auto before = snapshot(host_.app_data());
  // Nine characters, too short for a new password, yet the answer is the wrong-key text: unlocking
  // does not report on length.
  EXPECT_EQ(unlock("012345678"), kWrongKey);
  // A recovery key sent as a password fails like any wrong password; its form does not switch the
  // kind of unlock.
  EXPECT_EQ(unlock(key, false), kWrongKey);
  EXPECT_EQ(snapshot(host_.app_data()), before);
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");

  EXPECT_EQ(unlock(kGoodPassword), "true");
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":true})");
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "\"" + key + "\"");

  // The recovery key as the user may type it.
  std::string upper_lines = key;
  // Hyphens become line breaks and letters upper case, so "ab-3f" turns into "AB", a line break
  // and "3F". The cast to unsigned char is needed because toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper_lines) c = c == '-' ? '\n' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string no_hyphens = key;
  std::erase(no_hyphens, '-');
  // Locks before each form, so each unlock has to open a shut vault.
  for (const std::string& typed : {key, upper_lines, no_hyphens}) {
    EXPECT_EQ(lock(), "true");
    EXPECT_EQ(unlock(typed, true), "true") << typed;
  }
  EXPECT_EQ(unlock(std::string(kGoodPassword), true), kWrongKey);  // a password is no recovery key
  EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":true})");  // still the old one
}

// Reads the stored files with libsodium and SQLCipher instead of the vault's own code. A change of
// format that the application could still read back itself would fail here, though it would shut
// out existing vaults.
TEST_F(VaultHost, VaultFileAndDatabaseHaveTheirExactForms) {
  const std::string key = create();
  EXPECT_EQ(lock(), "true");

  const std::string b64 = "[A-Za-z0-9+/]";
  const std::string manifest = read_text(host_.vault_dir() / "vault.json");
  // The five base64 values take 24 + 32 + 64 + 32 + 64 = 216 characters and the JSON around them
  // 89, which makes 305.
  EXPECT_EQ(manifest.size(), 305u);
  // Base64 turns 3 bytes into 4 characters: a 16-byte salt gives 22 and "==", a 24-byte nonce 32,
  // and a 48-byte box, which is a 32-byte key with its 16-byte tag, 64.
  EXPECT_TRUE(std::regex_match(
      manifest, std::regex(R"(\{"version":1,"salt":")" + b64 + R"({22}==","nonce":")" + b64 +
                           R"({32}","wrapped":")" + b64 + R"({64}","recovery_nonce":")" + b64 +
                           R"({32}","recovery_wrapped":")" + b64 + R"({64}"\})")))
      << manifest;
  // With the vault locked, journal.db stands alone: no -wal, -shm or -journal file of SQLite's
  // remains beside it.
  EXPECT_EQ(names_in(host_.vault_dir()), (std::vector<std::string>{"files", "journal.db", "vault.json"}));
  EXPECT_EQ(names_in(host_.app_data()), std::vector<std::string>{"vault"});

  const std::string database = read_text(host_.vault_dir() / "journal.db");
  ASSERT_GE(database.size(), 16u);
  // A plain SQLite file starts with these 16 bytes. The explicit length keeps the closing NUL,
  // which a string built from the literal alone would lose.
  EXPECT_NE(database.substr(0, 16), std::string("SQLite format 3\0", 16));

  // The master key, opened with libsodium alone from the recovery seal...
  ASSERT_GE(sodium_init(), 0);
  Result<json::Value> file = json::parse(manifest);
  ASSERT_TRUE(file.ok());
  // Decoding shrinks the text, so a buffer as long as the text is large enough; it is then cut to
  // the real size, for example from 64 to 48 bytes.
  auto decode = [&](std::string_view name) {
    const std::string& text = file->find(name)->as_string();
    std::vector<unsigned char> bytes(text.size());
    std::size_t size = 0;
    EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(size);
    return bytes;
  };
  // The recovery key goes through no password hash: its hex digits, without the hyphens, are the
  // bytes of the key that opens the box.
  std::string hex = key;
  std::erase(hex, '-');
  unsigned char recovery_key[32];
  ASSERT_EQ(sodium_hex2bin(recovery_key, 32, hex.data(), hex.size(), nullptr, nullptr, nullptr), 0);
  const std::vector<unsigned char> nonce = decode("recovery_nonce");
  const std::vector<unsigned char> box = decode("recovery_wrapped");
  // crypto_secretbox_open_easy reads 24 nonce bytes and writes 48 - 16 = 32 bytes, just the size
  // of master, so both lengths are asserted first.
  ASSERT_EQ(nonce.size(), 24u);
  ASSERT_EQ(box.size(), 48u);
  unsigned char master[32];
  // The box is authenticated, so a result of 0 also proves that this recovery key sealed it.
  ASSERT_EQ(crypto_secretbox_open_easy(master, box.data(), box.size(), nonce.data(), recovery_key), 0);

  // ...keys the database raw with its subkey 1 in the context "odl.key1".
  unsigned char database_key[32];
  // The context is exactly 8 bytes, as libsodium requires. Another number or context derives
  // another key, with which existing databases would not open.
  ASSERT_EQ(crypto_kdf_derive_from_key(database_key, 32, 1, "odl.key1", master), 0);
  char database_hex[65];
  sodium_bin2hex(database_hex, sizeof database_hex, database_key, 32);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((host_.vault_dir() / "journal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // The x'...' form hands SQLCipher the key bytes directly and skips its passphrase derivation.
  // The length is 14 characters before the digits, 64 digits and 3 after them, 81 in all.
  const std::string key_statement = "PRAGMA key=\"x'" + std::string(database_hex) + "'\";";
  EXPECT_EQ(key_statement.size(), 81u);
  ASSERT_EQ(sqlite3_exec(db, key_statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Collects the first column of each row, with "NULL" for a null. After a failed prepare the
  // statement stays null, so the loop is skipped, sqlite3_finalize does nothing and the list is
  // empty.
  auto rows = [&](const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(statement);
    return out;
  };
  EXPECT_EQ(rows("PRAGMA user_version"), std::vector<std::string>{"9"});
  // An underscore is a wildcard in LIKE, hence the escape. The filter drops the shadow tables that
  // FTS5 makes, such as entry_fts_data, but keeps entry_fts itself, which has no underscore after
  // "fts".
  EXPECT_EQ(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%fts\\_%' ESCAPE '\\' "
                 "ORDER BY name"),
            (std::vector<std::string>{"attachments", "entries", "entry_fts", "planner_assignees", "planner_meta",
                                      "planner_stages", "planner_task_assignees", "planner_task_documents",
                                      "planner_task_events", "planner_task_fts", "planner_tasks", "planner_trash",
                                      "settings", "task_links"}));
  // The full-text tables: FTS5 with the unicode61 tokenizer; the entry id is not indexed.
  EXPECT_EQ(rows("SELECT name || ': ' || sql FROM sqlite_master WHERE name IN ('entry_fts', 'planner_task_fts') "
                 "ORDER BY name"),
            (std::vector<std::string>{
                "entry_fts: CREATE VIRTUAL TABLE entry_fts USING fts5(id UNINDEXED, title, text, "
                "tokenize = 'unicode61')",
                "planner_task_fts: CREATE VIRTUAL TABLE planner_task_fts USING fts5(title, text, "
                "tokenize = 'unicode61')"}));
  // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY have a null sql, so just those
  // created by a statement are counted.
  EXPECT_EQ(rows("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
            std::vector<std::string>{"16"});
  EXPECT_EQ(rows("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
                 "ORDER BY name)"),
            std::vector<std::string>{"planner_trash_delete planner_trash_insert planner_trash_restore"});
  // The pending recovery key is the one stored row; the default settings that a fresh vault
  // reports are not written as rows.
  EXPECT_EQ(rows("SELECT key || '=' || value FROM settings"), std::vector<std::string>{"pending_recovery=" + key});
  EXPECT_EQ(rows("SELECT count(*) FROM planner_stages"), std::vector<std::string>{"3"});
  sqlite3_close(db);

  // Another key does not open it.
  database_key[0] ^= 1;
  // A single flipped bit is the smallest possible change of key, and it must be enough to keep the
  // database shut.
  sodium_bin2hex(database_hex, sizeof database_hex, database_key, 32);
  ASSERT_EQ(sqlite3_open_v2((host_.vault_dir() / "journal.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  // Silences SQLCipher's own log, since the failure that follows is expected.
  const std::string other_key = "PRAGMA cipher_log_level=NONE; PRAGMA key=\"x'" + std::string(database_hex) + "'\";";
  ASSERT_EQ(sqlite3_exec(db, other_key.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_NE(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  sodium_memzero(master, sizeof master);
  sodium_memzero(database_key, sizeof database_key);
}

// The master key is sealed twice, under the password and under the recovery key. A new password
// replaces the first seal alone, so the database keeps its key and the recovery key goes on
// working.
TEST_F(VaultHost, NewPasswordReplacesTheOldOneAndTheRecoveryKeyStays) {
  const std::string key = create();
  Result<json::Value> before = json::parse(read_text(host_.vault_dir() / "vault.json"));
  ASSERT_TRUE(before.ok());

  // Five Cyrillic letters take 10 bytes in UTF-8, which would pass a minimum counted in bytes. The
  // refusal shows that characters are counted.
  EXPECT_EQ(host_.call(R"({"type":"changePassword","password":"абвгд"})"),
            "error: " + std::string(kShortPasswordText));
  EXPECT_EQ(host_.call(R"({"type":"changePassword","password":"новый пароль"})"), "true");
  Result<json::Value> after = json::parse(read_text(host_.vault_dir() / "vault.json"));
  ASSERT_TRUE(after.ok());
  // The salt and nonce must be new as well, not just the box, so nothing of the old password's
  // seal is reused.
  for (std::string_view changed : {"salt", "nonce", "wrapped"}) {
    EXPECT_NE(*after->find(changed), *before->find(changed)) << changed;
  }
  for (std::string_view same : {"version", "recovery_nonce", "recovery_wrapped"}) {
    EXPECT_EQ(*after->find(same), *before->find(same)) << same;
  }

  EXPECT_EQ(lock(), "true");
  EXPECT_EQ(unlock(kGoodPassword), kWrongKey);
  EXPECT_EQ(unlock("новый пароль"), "true");
  EXPECT_EQ(lock(), "true");
  EXPECT_EQ(unlock(key, true), "true");
  // Changing the password does not count as confirming the recovery key, so it is still pending.
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "\"" + key + "\"");
}

// The confirmation is a one-way flag: confirmRecovery sets it, and the value that setSettings
// receives for it is accepted but ignored, whether true or false.
TEST_F(VaultHost, RecoveryKeyIsConfirmedOnceAndOnlyByTheConfirmation) {
  const std::string key = create();
  EXPECT_EQ(host_.call(R"({"type":"settings"})"), R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":false})");
  EXPECT_EQ(host_.call(R"({"type":"setSettings","value":{"opaque":true,"recoveryConfirmed":true}})"), "true");
  // lastEntry is gone from the reply: setSettings replaces the whole set instead of merging, so a
  // key left out is no longer reported.
  EXPECT_EQ(host_.call(R"({"type":"settings"})"), R"({"opaque":true,"recoveryConfirmed":false})");

  std::string wrong = key;
  // Swaps the last digit for one that surely differs, so the key stays well formed and is wrong by
  // its value alone. The malformed key below gets the same answer.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  EXPECT_EQ(host_.call(R"({"type":"confirmRecovery","key":")" + wrong + "\"}"), kWrongKey);
  EXPECT_EQ(host_.call(R"({"type":"confirmRecovery","key":"not a key"})"), kWrongKey);
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "\"" + key + "\"");

  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(host_.call(R"({"type":"confirmRecovery","key":")" + upper + "\"}"), "true");
  // Once confirmed, the key is no longer handed out, and it stays that way after the lock and
  // unlock below.
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "null");
  EXPECT_EQ(host_.call(R"({"type":"settings"})"), R"({"opaque":true,"recoveryConfirmed":true})");

  // The page cannot take the confirmation back; the key still unlocks.
  EXPECT_EQ(host_.call(R"({"type":"setSettings","value":{"opaque":false,"recoveryConfirmed":false}})"), "true");
  EXPECT_EQ(host_.call(R"({"type":"settings"})"), R"({"opaque":false,"recoveryConfirmed":true})");
  EXPECT_EQ(lock(), "true");
  EXPECT_EQ(unlock(key, true), "true");
  EXPECT_EQ(host_.call(R"({"type":"pendingRecovery"})"), "null");
  EXPECT_EQ(host_.call(R"({"type":"confirmRecovery","key":")" + key + "\"}"), "true");  // again: harmless
}

// The cases run in order against one vault, so each starts from the settings left by the last
// accepted one.
TEST_F(VaultHost, SettingsAreValidatedKeyByKey) {
  create();
  const std::string invalid = "error: " + std::string(kInvalidSettingsText);
  // A lastEntry that is a string but no id gets this text; a lastEntry of another type gets the
  // general one.
  const std::string bad_id = "error: Неверный идентификатор";
  const std::string id = "3f2a6c1e-9b4d-4e8a-a1b2-c3d4e5f60718";
  // Both ends of each range are tried, and one step outside: idleLockMinutes 0 to 240,
  // keyboardHeight 170 to 340, keyboardWidth 300 to 1200. 240.0 is refused because the value must
  // be an integer. opaque is required, null is accepted for lastEntry alone, and an unknown key
  // fails the whole value, even if just its letter case differs.
  const struct {
    std::string value;
    std::string reply;
    std::string stored;  // what settings answers afterwards, when accepted
  } cases[] = {
      {R"({"opaque":false,"idleLockMinutes":0})", "true", R"({"idleLockMinutes":0,"opaque":false,"recoveryConfirmed":false})"},
      {R"({"opaque":false,"idleLockMinutes":240})", "true", R"({"idleLockMinutes":240,"opaque":false,"recoveryConfirmed":false})"},
      {R"({"opaque":false,"idleLockMinutes":241})", invalid, ""},
      {R"({"opaque":false,"idleLockMinutes":-1})", invalid, ""},
      {R"({"opaque":false,"idleLockMinutes":240.0})", invalid, ""},
      {R"({"opaque":false,"idleLockMinutes":null})", invalid, ""},
      {R"({"opaque":true,"keyboardHeight":170,"keyboardWidth":1200})", "true",
       R"({"keyboardHeight":170,"keyboardWidth":1200,"opaque":true,"recoveryConfirmed":false})"},
      {R"({"opaque":true,"keyboardHeight":340,"keyboardWidth":300,"keyboardVisible":true})", "true",
       R"({"keyboardHeight":340,"keyboardVisible":true,"keyboardWidth":300,"opaque":true,"recoveryConfirmed":false})"},
      {R"({"opaque":true,"keyboardHeight":169})", invalid, ""},
      {R"({"opaque":true,"keyboardHeight":341})", invalid, ""},
      {R"({"opaque":true,"keyboardWidth":299})", invalid, ""},
      {R"({"opaque":true,"keyboardWidth":1201})", invalid, ""},
      {R"({"opaque":true,"keyboardVisible":"yes"})", invalid, ""},
      {R"({"opaque":true,"keyboardVisible":null})", invalid, ""},
      {R"({"lastEntry":")" + id + R"(","opaque":false})", "true",
       R"({"lastEntry":")" + id + R"(","opaque":false,"recoveryConfirmed":false})"},
      {R"({"lastEntry":null,"opaque":false})", "true", R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":false})"},
      {R"({"lastEntry":"","opaque":false})", bad_id, ""},
      {R"({"lastEntry":"3f2a6c1e-9b4d-4e8a-a1b2-c3d4e5f6071","opaque":false})", bad_id, ""},
      {R"({"lastEntry":5,"opaque":false})", invalid, ""},
      {R"({"lastEntry":"","opaque":null})", invalid, ""},  // the checks run in order
      {R"({"idleLockMinutes":5})", invalid, ""},
      {R"({"opaque":null})", invalid, ""},
      {R"({"opaque":"true"})", invalid, ""},
      {R"({"opaque":true,"theme":"dark"})", invalid, ""},
      {R"({"opaque":true,"lastentry":null})", invalid, ""},
      {R"([])", invalid, ""},
      {R"(null)", invalid, ""},
      {R"("opaque")", invalid, ""},
      {R"({"opaque":true})", "true", R"({"opaque":true,"recoveryConfirmed":false})"},
  };
  std::string stored = R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":false})";
  for (const auto& c : cases) {
    // The value is pasted in as raw JSON, which lets the table also send an array, a null or a
    // bare string.
    EXPECT_EQ(host_.call(R"({"type":"setSettings","value":)" + c.value + "}"), c.reply) << c.value;
    // A refusal must change nothing, so the last accepted answer is expected again: after 240 is
    // stored and 241 refused, the settings still report 240.
    if (c.reply == "true") stored = c.stored;
    EXPECT_EQ(host_.call(R"({"type":"settings"})"), stored) << c.value;
  }
}

// Whether `folder` holds a file with a temporary name.
bool has_temp_file(const std::filesystem::path& folder) {
  // The host adds and removes files here during the scan. With the error_code forms a folder error
  // ends the scan without an exception and counts as no temporary file.
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), last; !error && it != last; it.increment(error)) {
    if (it->path().filename().string().starts_with(".tmp")) return true;
  }
  return false;
}

// A host killed with SIGKILL while it stores an attachment leaves its staging
// file in files/; one killed while it writes a new vault file leaves a sealed
// key under a password that never took effect (planted here, as that window
// is too short to hit). The next unlock removes those and the attachment
// files that no row names from before it, nothing else, and makes both
// folders private again.
TEST(VaultHostAfterAKill, UnlockRemovesOnlyTheApplicationsLeftovers) {
  namespace fs = std::filesystem;
  // Not built on the fixture, whose TearDown would demand a clean exit from a host that is killed
  // here.
  HostProcess first;
  ASSERT_NE(first.call(R"({"type":"create","password":"0123456789"})").find("recoveryKey"), std::string::npos);
  // Lies above the data folder, so the source files and the saved copy stay out of the vault
  // listings compared below.
  const fs::path scratch = first.data_home().parent_path();
  files::testing::write_text(scratch / "small.txt", "kept");
  // The dialog's answer has to be in place before the request that opens the dialog.
  ASSERT_TRUE(first.answer_dialog(scratch / "small.txt"));
  const std::string kept_id = text_field(first.call(R"({"type":"addAttachment"})"), "id");
  ASSERT_TRUE(files::validate_id(kept_id).ok()) << kept_id;

  const fs::path vault = first.vault_dir();
  const fs::path attachments = vault / "files";
  // Large, so that encrypting it takes long enough for the staging file to be seen.
  files::testing::write_text(scratch / "big.bin", std::string(25 * 1024 * 1024, 'b'));
  bool killed = false;
  // The counter doubles as the number under which a reply is looked up, so each of the up to ten
  // tries has its own.
  for (int attempt = 100; attempt < 110 && !killed; ++attempt) {
    ASSERT_TRUE(first.answer_dialog(scratch / "big.bin"));
    ASSERT_TRUE(first.dispatch(attempt, R"({"type":"addAttachment"})"));
    // Killed the moment its staging file shows; past the add, try again.
    while (!killed) {
      // The folder is looked at first and the reply is polled without waiting, so the kill follows
      // closely once the file shows.
      if (has_temp_file(attachments)) {
        first.kill();
        killed = true;
      } else if (first.reply(attempt, std::chrono::milliseconds(0)).starts_with("{")) {
        break;  // the add answered first
      }
    }
  }
  // Without a staging file left behind, the cleanup checked below would have nothing real to
  // remove.
  ASSERT_TRUE(killed) << "no add was caught in the middle";
  ASSERT_TRUE(has_temp_file(attachments));

  const std::string sealed = files::testing::read_text(vault / "vault.json");
  // An hour either way keeps the planted times clear of the moment of the unlock, however coarse
  // the file system's clock.
  const fs::file_time_type before = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const fs::file_time_type after = fs::file_time_type::clock::now() + std::chrono::hours(1);
  const std::string orphan = files::new_uuid();
  const std::string newer = files::new_uuid();
  // Three of these must go: .tmpQ7w2Zx, the old orphan, and .tmpa1B2c3 in spite of its later time.
  // The others stay: .tmp-user and notes.txt do not have the names the cleanup looks for, readme
  // is no attachment id, and newer is dated after the unlock.
  const std::vector<std::pair<fs::path, fs::file_time_type>> planted = {
      {vault / ".tmpQ7w2Zx", before},     {vault / ".tmp-user", before}, {vault / "notes.txt", before},
      {attachments / orphan, before},     {attachments / newer, after},  {attachments / "readme", before},
      {attachments / ".tmpa1B2c3", after},
  };
  for (const auto& [path, time] : planted) {
    files::testing::write_text(path, sealed);
    // Set after the writing, which would otherwise put the time back to now.
    fs::last_write_time(path, time);
  }
  // This folder's name begins like a temporary file's, and it must survive.
  fs::create_directory(vault / ".tmpFoldr");
  fs::permissions(vault, fs::perms(0755));
  fs::permissions(attachments, fs::perms(0755));
  fs::permissions(first.app_data(), fs::perms(0755));

  HostProcess second(first.data_home());
  EXPECT_EQ(second.call(unlock_request(kGoodPassword, false)), "true");
  EXPECT_EQ(files::testing::names_in(vault),
            (std::vector<std::string>{".tmp-user", ".tmpFoldr", "files", "journal.db", "notes.txt", "vault.json"}));
  // Two of the names are random UUIDs, so their order is unknown until they are sorted.
  std::vector<std::string> expected = {kept_id, newer, "readme"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files::testing::names_in(attachments), expected);
  for (const fs::path& folder : {first.app_data(), vault, attachments}) {
    EXPECT_EQ(files::testing::mode_of(folder), 0700u) << folder;
  }
  EXPECT_EQ(files::testing::mode_of(vault / "journal.db"), 0600u);
  ASSERT_TRUE(second.answer_dialog(scratch / "copy.txt"));
  // Shows that the cleanup left the named attachment whole: its row is found and its content still
  // decrypts.
  EXPECT_EQ(second.call(R"({"type":"saveAttachment","id":")" + kept_id + "\"}"), "true");
  EXPECT_EQ(files::testing::read_text(scratch / "copy.txt"), "kept");
  EXPECT_EQ(second.finish(), 0);
  EXPECT_EQ(second.standard_error(), "");
}

}  // namespace
}  // namespace odl::vault
