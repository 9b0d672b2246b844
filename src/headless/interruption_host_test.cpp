// Runs ended by force in the middle of a restore or a backup, through the
// headless host with the real cost of the password hash: the host is killed
// right after a chosen file move, and the next start must find one whole
// vault that its own password opens, and nothing of the staging.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "consistency/legacy_fixture.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/test_folder.h"
#include "headless/test_host.h"
#include "json/json.h"

namespace odl::headless {
namespace {

namespace fs = std::filesystem;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::TestFolder;
using files::testing::write_text;
using testing::HostProcess;

constexpr std::string_view kRestoredPassword = "password of the backup";
constexpr std::string_view kFormerPassword = "password of the vault";
const std::string kWrongKey = "error: Неверный пароль или ключ. Возможно, хранилище повреждено.";

std::string json_text(std::string_view text) { return json::write(json::Value(text)); }

std::string create(HostProcess& host, std::string_view password) {
  return host.call(R"({"type":"create","password":)" + json_text(password) + "}");
}
std::string unlock(HostProcess& host, std::string_view password) {
  return host.call(R"({"type":"unlock","credential":)" + json_text(password) + R"(,"recovery":false})");
}
// Saves an entry holding `text`; its id.
std::string add_entry(HostProcess& host, std::string_view text) {
  const std::string id = files::new_uuid();
  const std::string reply = host.call(
      R"({"type":"save","entry":{"id":)" + json_text(id) +
      R"(,"date":"2024-05-06","title":"","document":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
      json_text(text) + R"(}]}]},"revision":0}})");
  EXPECT_NE(reply.find(R"("revision":1)"), std::string::npos) << reply;
  return id;
}
bool has_entry(HostProcess& host, const std::string& id) {
  return host.call(R"({"type":"get","id":)" + json_text(id) + "}").find(json_text(id)) != std::string::npos;
}
std::vector<fs::path> every_path_under(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) found.push_back(entry.path());
  return found;
}
// No staging name, no restore folder, no partial archive anywhere in `app_data`.
void expect_no_staging(const fs::path& app_data) {
  for (const fs::path& path : every_path_under(app_data)) {
    const std::string name = path.filename().string();
    EXPECT_FALSE(name.starts_with(".tmp") || name.starts_with("restore-") || name.starts_with(".odl-")) << path;
  }
}

class Interruption : public ::testing::Test {
 protected:
  // A trial's data folder: a copy of `from`.
  fs::path copy_of(const fs::path& from, int trial) {
    const fs::path home = scratch_.path() / ("trial-" + std::to_string(trial));
    fs::copy(from, home, fs::copy_options::recursive);
    return home;
  }
  TestFolder scratch_;
};

TEST_F(Interruption, ARestoreKilledAfterAnyMoveLeavesOneWholeVault) {
  // The backup: a vault of its own password and entry.
  const fs::path archive = scratch_.path() / "backup.odlbackup";
  std::string restored_entry;
  {
    HostProcess source;
    ASSERT_NE(create(source, kRestoredPassword).find("recoveryKey"), std::string::npos);
    restored_entry = add_entry(source, "from the backup");
    ASSERT_TRUE(source.answer_dialog(archive));
    ASSERT_EQ(source.call(R"({"type":"backup"})"), "true");
  }
  // The vault it is restored over, left locked.
  const fs::path former_home = scratch_.path() / "former";
  std::string former_entry;
  {
    HostProcess former(former_home);
    ASSERT_NE(create(former, kFormerPassword).find("recoveryKey"), std::string::npos);
    former_entry = add_entry(former, "in the vault");
    ASSERT_EQ(former.finish(), 0);
  }
  const std::string former_manifest = read_text(former_home / "odl.journal" / "vault" / "vault.json");

  int killed = 0;
  for (int move = 1; move < 20; ++move) {
    SCOPED_TRACE("killed after move " + std::to_string(move));
    const fs::path home = copy_of(former_home, move);
    bool finished = false;
    {
      HostProcess host(home, {{"ODL_HEADLESS_KILL_AFTER_MOVE", std::to_string(move)}});
      ASSERT_TRUE(host.answer_dialog(archive));
      const std::string reply =
          host.call(R"({"type":"restore","credential":)" + json_text(kRestoredPassword) + R"(,"recovery":false})");
      if (reply == "true") {
        finished = true;
      } else {
        EXPECT_EQ(reply, "<no reply>");
        EXPECT_EQ(host.wait_exit(), 128 + SIGKILL);
        ++killed;
      }
    }
    HostProcess next(home);
    EXPECT_EQ(next.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
    const fs::path app_data = next.app_data();
    std::vector<std::string> aside;
    for (const std::string& name : names_in(app_data)) {
      if (name.starts_with("previous-")) aside.push_back(name);
    }
    const std::string restored_reply = unlock(next, kRestoredPassword);
    if (restored_reply == "true") {
      EXPECT_TRUE(has_entry(next, restored_entry));
      // The former vault is kept whole beside it.
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_TRUE(std::regex_match(aside[0], std::regex("previous-[0-9]{13}"))) << aside[0];
      EXPECT_EQ(read_text(app_data / aside[0] / "vault.json"), former_manifest);
    } else {
      EXPECT_FALSE(finished);
      EXPECT_EQ(restored_reply, kWrongKey);
      EXPECT_EQ(unlock(next, kFormerPassword), "true");
      EXPECT_TRUE(has_entry(next, former_entry));
      EXPECT_TRUE(aside.empty());
    }
    expect_no_staging(app_data);
    EXPECT_FALSE(fs::exists(app_data / "vault" / files::kRestoredMarkerName));
    EXPECT_EQ(next.finish(), 0);
    EXPECT_EQ(next.standard_error(), "");
    if (finished) break;
  }
  // The staging folder's move, the exchange and the former vault's move at least.
  EXPECT_GE(killed, 3);
}

TEST_F(Interruption, LeftoversOfKilledBackupsAreGoneAfterTheNextStart) {
  const fs::path home = scratch_.path() / "home";
  {
    HostProcess host(home);
    ASSERT_NE(create(host, kFormerPassword).find("recoveryKey"), std::string::npos);
    add_entry(host, "kept");
  }
  // A manual backup into the user's folder and a daily one, each killed
  // right after its archive moved into place, before its snapshot went.
  const fs::path mine = scratch_.path() / "mine";
  fs::create_directories(mine);
  for (const std::string request : {R"({"type":"backup"})", R"({"type":"dailyBackup"})"}) {
    SCOPED_TRACE(request);
    HostProcess host(home, {{"ODL_HEADLESS_KILL_AFTER_MOVE", "1"}});
    ASSERT_EQ(unlock(host, kFormerPassword), "true");
    ASSERT_TRUE(host.answer_dialog(mine / "copy.odlbackup"));
    EXPECT_EQ(host.call(request), "<no reply>");
    EXPECT_EQ(host.wait_exit(), 128 + SIGKILL);
  }
  const fs::path app_data = home / "odl.journal";
  bool staged = false;
  for (const std::string& name : names_in(app_data)) staged = staged || name.starts_with(".tmp");
  EXPECT_TRUE(staged) << "the kills left no snapshot folder to tidy";
  // What a kill in the middle of writing leaves: partial archives and an
  // unfinished restore's staging; and names that are none of the application's.
  write_text(app_data / "backups" / ".odl-backup-Ab12Cd", "partial");
  fs::create_directories(app_data / "migration-backups");
  write_text(app_data / "migration-backups" / ".odl-backup-Ef34Gh", "partial");
  fs::create_directories(app_data / ".tmpRs56Tu" / "files");
  write_text(app_data / ".tmpRs56Tu" / "journal.db", "half unpacked");
  write_text(app_data / "notes.txt", "the user's");
  write_text(mine / ".odl-backup-Xy78Zw", "partial in the user's folder");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const fs::path& path : every_path_under(app_data)) fs::last_write_time(path, old);

  HostProcess next(home);
  EXPECT_EQ(next.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
  expect_no_staging(app_data);
  EXPECT_EQ(names_in(app_data), (std::vector<std::string>{"backups", "migration-backups", "notes.txt", "vault"}));
  EXPECT_EQ(names_in(app_data / "backups").size(), 1u);  // the daily backup itself
  EXPECT_EQ(names_in(app_data / "migration-backups"), std::vector<std::string>{});
  // The user's own folder is never tidied.
  EXPECT_EQ(names_in(mine), (std::vector<std::string>{".odl-backup-Xy78Zw", "copy.odlbackup"}));

  // One that appears later, older than this run (as an ending instance's
  // could), goes at the unlock.
  write_text(app_data / "backups" / ".odl-backup-Late12", "partial");
  fs::last_write_time(app_data / "backups" / ".odl-backup-Late12", old);
  EXPECT_EQ(unlock(next, kFormerPassword), "true");
  EXPECT_EQ(names_in(app_data / "backups").size(), 1u);
}

TEST_F(Interruption, AnUpgradeKilledAfterItsBackupMovedLeavesNothingStaged) {
  const fs::path home = scratch_.path() / "home";
  const fs::path app_data = home / "odl.journal";
  const Result<std::string> recovery_key = consistency::testing::write_legacy_vault(app_data / "vault", 8);
  ASSERT_TRUE(recovery_key.ok());
  const std::string unlock_request =
      R"({"type":"unlock","credential":)" + json_text(*recovery_key) + R"(,"recovery":true})";
  {
    HostProcess host(home, {{"ODL_HEADLESS_KILL_AFTER_MOVE", "1"}});
    EXPECT_EQ(host.call(unlock_request), "<no reply>");  // killed once the migration backup is in place
    EXPECT_EQ(host.wait_exit(), 128 + SIGKILL);
  }
  bool staged = false;
  for (const std::string& name : names_in(app_data)) staged = staged || name.starts_with(".tmp");
  EXPECT_TRUE(staged) << "the kill left no snapshot folder to tidy";

  // The next start a clock tick later at least, as the start time of a
  // process is known to one tick.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  HostProcess next(home);
  EXPECT_EQ(next.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
  expect_no_staging(app_data);
  EXPECT_EQ(names_in(app_data), (std::vector<std::string>{"migration-backups", "vault"}));
  EXPECT_EQ(next.call(unlock_request), "true");  // and the upgrade runs again, whole
}

}  // namespace
}  // namespace odl::headless
