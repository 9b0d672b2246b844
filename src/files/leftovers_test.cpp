#include "files/leftovers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/layout.h"
#include "files/test_folder.h"

namespace odl::files {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_text;
using testing::TestFolder;
using testing::write_text;

// Both are in the 36-character hyphenated form, which is_restore_name requires; any other form
// would be passed over.
constexpr std::string_view kUuid = "0b6a3a52-9d43-4f53-9e3f-0c1f5a2b7d10";
constexpr std::string_view kOtherUuid = "1c7b4b63-ae54-4064-8f4a-1d206b3c8e21";
// A fixed time makes the "previous-" names predictable.
constexpr std::int64_t kNow = 1'800'000'000'000;

// A folder standing for a vault, told apart by the text of its file "who".
void folder_of(const fs::path& path, const std::string& who, bool marked = false) {
  fs::create_directories(path);
  write_text(path / "who", who);
  // An empty file is enough, since only the marker's presence is looked at.
  if (marked) write_text(path / kRestoredMarkerName, "");
}

struct Case {
  const char* name;
  // The order matters: later entries get later change times, which decides between several
  // "restore-" folders.
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> before;  // name, (who, marked)
  // Listed in name order, because the names are compared with the whole listing from names_in.
  std::vector<std::pair<std::string, std::string>> after;                    // name, who (all of them)
};

TEST(SettleInterruptedRestore, EndsEverySwapWithOneWholeVault) {
  const std::string restore = restore_dir_name(kUuid);
  const std::string other = restore_dir_name(kOtherUuid);
  const std::string aside = previous_dir_name(kNow);
  // The numbers of the former vaults are chosen so that comparing them as text would fail: 17 is
  // newer than 5, though "17" sorts before "5". Where a "restore-" folder and "previous-5" compete
  // with no vault present, the first wins whatever the change times say.
  const std::vector<Case> cases = {
      {"a restored copy that never took the vault's place is removed",
       {{"vault", {"former", false}}, {restore, {"restored", true}}},
       {{"vault", "former"}}},
      {"the former vault set aside by an exchange moves on to previous-",
       {{"vault", {"restored", true}}, {restore, {"former", false}}},
       {{aside, "former"}, {"vault", "restored"}}},
      {"a name already taken moves the former vault one millisecond on",
       {{"vault", {"restored", true}}, {restore, {"former", false}}, {aside, {"older", false}}},
       {{aside, "older"}, {previous_dir_name(kNow + 1), "former"}, {"vault", "restored"}}},
      {"with no vault, a marked restored folder is moved into place",
       {{restore, {"restored", true}}},
       {{"vault", "restored"}}},
      {"with no vault, the newest marked folder wins and the other copy goes",
       {{restore, {"first", true}}, {other, {"second", true}}},
       {{"vault", "second"}}},
      {"with no vault, an older version's restored folder is moved into place",
       {{restore, {"restored", false}}, {"previous-5", {"former", false}}},
       {{"previous-5", "former"}, {"vault", "restored"}}},
      {"with no vault and nothing restored, the newest former vault comes back",
       {{"previous-5", {"older", false}}, {"previous-17", {"newer", false}}},
       {{"previous-5", "older"}, {"vault", "newer"}}},
      {"a finished restore stays as it is",
       {{"vault", {"restored", false}}, {"previous-5", {"former", false}}},
       {{"previous-5", "former"}, {"vault", "restored"}}},
      {"names of another form are no restore's",
       {{"vault", {"mine", false}},
        {"restore-notes", {"user", true}},
        {"restore-{" + std::string(kUuid) + "}", {"user", true}},
        {"previous-x1", {"user", false}}},
       {{"previous-x1", "user"}, {"restore-notes", "user"}, {"restore-{" + std::string(kUuid) + "}", "user"},
        {"vault", "mine"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    // Listed from the oldest change to the newest.
    fs::file_time_type changed = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& [name, content] : c.before) {
      // Filled before its time is set, because writing files into a folder updates the folder's
      // own change time.
      folder_of(folder.path() / name, content.first, content.second);
      // The steps of one second keep the order clear: in the case with two marked copies, "second"
      // is one second newer than "first" and becomes the vault.
      fs::last_write_time(folder.path() / name, changed += std::chrono::seconds(1));
    }
    settle_interrupted_restore(folder.path(), kNow);
    std::vector<std::string> expected_names;
    for (const auto& [name, who] : c.after) {
      expected_names.push_back(name);
      EXPECT_EQ(read_text(folder.path() / name / "who"), who) << name;
    }
    // The exact list also proves that the losing copies are gone and no stray folder was made.
    EXPECT_EQ(names_in(folder.path()), expected_names);
    EXPECT_FALSE(fs::exists(folder.path() / "vault" / kRestoredMarkerName));
  }
}

TEST(SettleInterruptedRestore, NeverFollowsALink) {
  TestFolder folder;
  // Marked on purpose: with a vault present, a marked "restore-" folder is deleted, so following
  // the link would put the user's folder at risk.
  folder_of(folder.path() / "elsewhere", "user", true);
  fs::create_directory_symlink(folder.path() / "elsewhere", folder.path() / restore_dir_name(kUuid));
  folder_of(folder.path() / "vault", "mine");
  settle_interrupted_restore(folder.path(), kNow);
  // The link itself stays too, as is_real_folder leaves it out of the listing.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"elsewhere", restore_dir_name(kUuid), "vault"}));
  EXPECT_EQ(read_text(folder.path() / "elsewhere" / "who"), "user");
}

TEST(RemoveLeftovers, RemovesOnlyTheApplicationsOwnOlderStagingNames) {
  TestFolder folder;
  const fs::path app = folder.path();
  const fs::path backups = app / kBackupsFolderName;
  const fs::path migration = app / kMigrationBackupsFolderName;
  fs::create_directories(backups);
  fs::create_directories(migration);
  // A staging folder with contents shows that removal goes through the whole tree.
  fs::create_directories(app / ".tmpAb12Cd" / "files");
  write_text(app / ".tmpAb12Cd" / "journal.db", "snapshot");
  write_text(app / ".tmpEf34Gh", "half an appearance file");
  write_text(backups / ".odl-backup-Xy12Zz", "partial");
  write_text(backups / ".tmpQw12Er", "partial, older version");
  write_text(migration / ".odl-backup-Mn34Op", "partial");
  // Kept: the user's names, names of another form, links, folders where only files are made.
  const std::vector<fs::path> kept = {app / ".tmp-user",         app / "notes.txt",
                                      backups / "daily-2026-01-01.odlbackup", backups / ".odl-backup-",
                                      backups / ".odl-backup-Ab1", migration / "before-planner-x.odlbackup"};
  for (const fs::path& path : kept) write_text(path, "keep");
  // The name has the right form, a prefix and six letters or digits, so it is kept only because
  // folders are not removed inside "backups".
  fs::create_directory(backups / ".tmpFoldr1");
  // The link is made before its target exists. It is kept for its type, although its name would
  // match.
  fs::create_directory_symlink(app / "elsewhere", app / ".tmpLink12");
  fs::create_directories(app / "elsewhere");
  // Five seconds ahead, so that everything just written counts as older than the start without
  // changing each file's time.
  const fs::file_time_type started = fs::file_time_type::clock::now() + std::chrono::seconds(5);
  // Made after the start: work of this run.
  const fs::path fresh = app / ".tmpNew123";
  fs::create_directory(fresh);
  // Ten seconds ahead of the clock and five after `started`, so this matching name must survive.
  fs::last_write_time(fresh, started + std::chrono::seconds(5));

  remove_leftovers(app, started);
  EXPECT_EQ(names_in(app), (std::vector<std::string>{".tmp-user", ".tmpLink12", ".tmpNew123", "backups", "elsewhere",
                                                     "migration-backups", "notes.txt"}));
  EXPECT_EQ(names_in(backups), (std::vector<std::string>{".odl-backup-", ".odl-backup-Ab1", ".tmpFoldr1",
                                                         "daily-2026-01-01.odlbackup"}));
  EXPECT_EQ(names_in(migration), std::vector<std::string>{"before-planner-x.odlbackup"});
}

TEST(RemoveLeftovers, AMissingFolderIsNoFailure) {
  TestFolder folder;
  // Opening the missing folder only sets an error code, so each removal loop ends before its first
  // step.
  remove_leftovers(folder.path() / "absent", fs::file_time_type::clock::now());
  // No vault and no candidates are found here, so the function returns without moving anything.
  settle_interrupted_restore(folder.path() / "absent", kNow);
  // Neither call may create "absent" as a side effect.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace odl::files

namespace odl::files {
namespace {

TEST(ProcessStartedAt, IsTheStartOfThisProcessNotNow) {
  const auto now = std::filesystem::file_time_type::clock::now();
  const auto started = process_started_at();
  EXPECT_LE(started, now);
  // A wide bound that still catches a wrong unit or a wrong field, either of which could put the
  // start far in the past.
  EXPECT_GT(started, now - std::chrono::minutes(10));  // this test's process began moments ago
  // Taken from /proc, not from the clock: the same answer later on (the two
  // clocks it reads are read a moment apart).
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const auto again = process_started_at();
  // Had the function fallen back to the present time, the two answers would differ by at least the
  // 30 ms slept, well over the 5 ms allowed. The difference is taken in either direction because
  // the second answer may be slightly earlier or later.
  EXPECT_LT(again > started ? again - started : started - again, std::chrono::milliseconds(5));
}

}  // namespace
}  // namespace odl::files
