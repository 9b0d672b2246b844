// Backups and restore end to end, through the headless host, from an empty
// data folder with the real cost of the password hash.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "files/id.h"
#include "files/test_folder.h"
#include "headless/test_host.h"
#include "json/json.h"
#include "vault/archive_test_support.h"

namespace odl::backup {
namespace {

namespace fs = std::filesystem;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::write_text;
using headless::testing::HostProcess;

const std::string kIo = "error: Не удалось прочитать или записать файл. Проверьте свободное место и доступ.";
const std::string kWrongKey = "error: Неверный пароль или ключ. Возможно, хранилище повреждено.";
const std::string kLocked = "error: Дневник заблокирован";
constexpr std::string_view kFirst = "first password";
constexpr std::string_view kSecond = "second password";

// Quotes and escapes `text`, so it can be spliced into a request as a JSON string.
std::string json_text(std::string_view text) { return json::write(json::Value(text)); }

// Strings come back bare and other values as JSON, so a revision of 1 reads "1". An error reply is
// not JSON and gives the placeholder, as does a missing key, so a comparison fails with a readable
// value.
std::string field(const std::string& reply, std::string_view key) {
  Result<json::Value> value = json::parse(reply);
  if (!value.ok() || value->find(key) == nullptr) return "<none>";
  const json::Value& found = *value->find(key);
  return found.is_string() ? found.as_string() : json::write(found);
}

// Each test talks to its own host process. The helpers build the request text and return the reply
// text, which starts with "error: " when the request failed.
class BackupHost : public ::testing::Test {
 protected:
  // Runs after each test, so a bad exit code or a stray message on standard error fails it even
  // when the replies were right.
  void TearDown() override {
    EXPECT_EQ(host_.finish(), 0);
    EXPECT_EQ(host_.standard_error(), "");
  }

  std::string call(const std::string& request) { return host_.call(request); }
  // The answer is queued before the request, because the host cancels a dialog that finds nothing
  // queued. An answer the request does not use stays for the next dialog.
  std::string with_dialog(const std::optional<fs::path>& answer, const std::string& request) {
    EXPECT_TRUE(host_.answer_dialog(answer));
    return call(request);
  }
  std::string unlock(std::string_view password) {
    return call(R"({"type":"unlock","credential":)" + json_text(password) + R"(,"recovery":false})");
  }
  // The credential is checked against the archive, so the password at the time of the backup
  // counts, not the open vault's current one.
  std::string restore(const fs::path& archive, std::string_view password) {
    return with_dialog(archive, R"({"type":"restore","credential":)" + json_text(password) + R"(,"recovery":false})");
  }
  // Saves a new entry holding `text` and the attachment `attachment_id` (if any); its id.
  std::string add_entry(std::string_view text, std::string_view attachment_id = "") {
    const std::string id = files::new_uuid();
    std::string content = R"([{"type":"paragraph","content":[{"type":"text","text":)" + json_text(text) + "}]}]";
    if (!attachment_id.empty()) {
      // `content` ends with the bracket that closes the outer array, so inserting at size() - 1
      // puts the attachment inside it: [paragraph] becomes [paragraph,attachment].
      content.insert(content.size() - 1, R"(,{"type":"attachment","attrs":{"attachmentId":)" + json_text(attachment_id) + "}}");
    }
    const std::string reply = call(R"({"type":"save","entry":{"id":)" + json_text(id) +
                                   R"(,"date":"2024-05-06","title":"","document":{"type":"doc","content":)" +
                                   content + R"(},"revision":0}})");
    // A new entry is sent with revision 0 and comes back as 1; the whole reply is printed if it
    // does not.
    EXPECT_EQ(field(reply, "revision"), "1") << reply;
    return id;
  }
  // Lies outside the application's data folder, so files put here do not show up in
  // app_data_names().
  fs::path scratch() const { return host_.data_home().parent_path(); }
  std::vector<std::string> app_data_names() { return names_in(host_.app_data()); }

  HostProcess host_;
};

TEST_F(BackupHost, ARestoredBackupReplacesTheVaultWhichIsKeptAside) {
  ASSERT_NE(call(R"({"type":"create","password":)" + json_text(kFirst) + "}").find("recoveryKey"), std::string::npos);
  const std::string photo(200'000, 'p');
  write_text(scratch() / "photo.bin", photo);
  // The host chooses the attachment's id, so it has to be read from the reply before an entry can
  // refer to it.
  const std::string attachment = with_dialog(scratch() / "photo.bin", R"({"type":"addAttachment"})");
  const std::string attachment_id = field(attachment, "id");
  const std::string kept = add_entry("before the backup", attachment_id);

  const fs::path archive = scratch() / "copy.odlbackup";
  EXPECT_EQ(with_dialog(archive, R"({"type":"backup"})"), "true");
  // An outside tool reads the archive and checks the checksum of its members.
  EXPECT_EQ(vault::testing::run_tool("unzip -t " + vault::testing::quoted_path(archive)).status, 0);

  // The password change and the later entry both follow the backup, so they tell the vaults apart:
  // the archive has the first password and one entry, the replaced vault the second password and
  // two.
  EXPECT_EQ(call(R"({"type":"changePassword","password":)" + json_text(kSecond) + "}"), "true");
  const std::string later = add_entry("after the backup");
  const std::string former_manifest = read_text(host_.vault_dir() / "vault.json");
  // Drops earlier events, so the list below holds what the restore emitted.
  host_.take_events();

  EXPECT_EQ(restore(archive, kFirst), "true");
  EXPECT_EQ(host_.take_events(std::chrono::milliseconds(200)),
            std::vector<std::string>{R"({"event":"vault-locked","payload":null})"});
  // The vault was open before the restore, but the restored one starts locked and needs its own
  // password.
  EXPECT_EQ(call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
  std::vector<std::string> names = app_data_names();
  // The indexes below rely on the "previous-" folder being listed ahead of "vault".
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("previous-[0-9]{13}"))) << names[0];
  EXPECT_EQ(names[1], "vault");
  // The manifest was read after the password change, so equality shows that the replaced vault was
  // kept with its latest password.
  EXPECT_EQ(read_text(host_.app_data() / names[0] / "vault.json"), former_manifest);

  EXPECT_EQ(unlock(kSecond), kWrongKey);
  EXPECT_EQ(unlock(kFirst), "true");
  EXPECT_EQ(field(call(R"({"type":"get","id":)" + json_text(kept) + "}"), "id"), kept);
  // Saved after the backup, so the restored vault does not hold it.
  EXPECT_TRUE(call(R"({"type":"get","id":)" + json_text(later) + "}").starts_with("error: "));
  const fs::path copy = scratch() / "photo-again.bin";
  EXPECT_EQ(with_dialog(copy, R"({"type":"saveAttachment","id":)" + json_text(attachment_id) + "}"), "true");
  EXPECT_EQ(read_text(copy), photo);

  // Restoring again, while locked this time, keeps a second former vault.
  EXPECT_EQ(call(R"({"type":"lock"})"), "true");
  EXPECT_EQ(restore(archive, kFirst), "true");
  // One former vault from each of the two restores, plus the current one.
  EXPECT_EQ(app_data_names().size(), 3u);
}

TEST_F(BackupHost, ARefusedArchiveLeavesTheOpenVaultOpenAndNothingOnDisk) {
  ASSERT_NE(call(R"({"type":"create","password":)" + json_text(kFirst) + "}").find("recoveryKey"), std::string::npos);
  const std::string kept = add_entry("still here");
  const fs::path archive = scratch() / "copy.odlbackup";
  ASSERT_EQ(with_dialog(archive, R"({"type":"backup"})"), "true");
  std::vector<vault::testing::RawEntry> entries;
  // Copies the entries of a good archive and then adds one whose name leads out of files/ to the
  // manifest, so the added name is what gets refused.
  for (const auto& entry : vault::testing::entries_of(archive)) {
    entries.push_back(vault::testing::raw_entry(entry.name, entry.data));
  }
  entries.push_back(vault::testing::raw_entry("files/../vault.json", "{}"));
  const fs::path hostile = scratch() / "hostile.odlbackup";
  write_text(hostile, vault::testing::raw_archive(entries));
  host_.take_events();

  EXPECT_EQ(restore(hostile, kFirst), "error: Недопустимый файл в архиве");
  // A good archive with a password it was not made with: this must fail without closing the open
  // vault.
  EXPECT_EQ(restore(archive, kSecond), kWrongKey);
  write_text(scratch() / "notes.txt", "no archive");
  EXPECT_EQ(restore(scratch() / "notes.txt", kFirst), "error: Неверная резервная копия");
  EXPECT_EQ(with_dialog(std::nullopt, R"({"type":"restore","credential":"x","recovery":false})"), "null");
  // A lock event here would mean that one of the four attempts had closed the vault before giving
  // up.
  EXPECT_TRUE(host_.take_events(std::chrono::milliseconds(100)).empty());
  EXPECT_EQ(call(R"({"type":"status"})"), R"({"exists":true,"unlocked":true})");
  EXPECT_EQ(field(call(R"({"type":"get","id":)" + json_text(kept) + "}"), "id"), kept);
  EXPECT_EQ(app_data_names(), std::vector<std::string>{"vault"});
}

TEST_F(BackupHost, BackupTargetsAndDailyBackupsThroughTheRouter) {
  // Backup asks for its target before it checks the lock, so this uses up the queued path and
  // leaves the queue empty for the loop below.
  EXPECT_EQ(with_dialog(scratch() / "x.odlbackup", R"({"type":"backup"})"), kLocked);
  EXPECT_EQ(call(R"({"type":"dailyBackup"})"), kLocked);
  ASSERT_NE(call(R"({"type":"create","password":)" + json_text(kFirst) + "}").find("recoveryKey"), std::string::npos);

  // Never inside the vault, where the final rename would replace its files.
  for (const fs::path& inside : {host_.vault_dir() / "journal.db", host_.vault_dir() / "vault.json",
                                 host_.vault_dir() / "files" / "x.odlbackup", host_.vault_dir()}) {
    EXPECT_EQ(with_dialog(inside, R"({"type":"backup"})"), kIo) << inside;
  }
  // The refused backups left no temporary or partial file behind.
  EXPECT_EQ(names_in(host_.vault_dir()), (std::vector<std::string>{"files", "journal.db", "vault.json"}));
  EXPECT_EQ(unlock(kFirst), "true");  // the vault still opens
  EXPECT_EQ(with_dialog(std::nullopt, R"({"type":"backup"})"), "null");

  EXPECT_EQ(call(R"({"type":"dailyBackup"})"), "true");
  // A second call on the same day still answers true but adds no second file.
  EXPECT_EQ(call(R"({"type":"dailyBackup"})"), "true");
  const std::vector<std::string> daily = names_in(host_.app_data() / "backups");
  ASSERT_EQ(daily.size(), 1u);
  EXPECT_TRUE(std::regex_match(daily[0], std::regex(R"(daily-\d{4}-\d\d-\d\d\.odlbackup)"))) << daily[0];
  // zipinfo -z prints the archive comment along with the listing; the daily marker is looked for
  // in that output.
  EXPECT_NE(vault::testing::run_tool("zipinfo -z " + vault::testing::quoted_path(host_.app_data() / "backups" / daily[0]))
                .output.find("odl/daily/v1"),
            std::string::npos);
}

}  // namespace
}  // namespace odl::backup
