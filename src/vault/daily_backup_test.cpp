/*
 * Runs the daily backup against a fixed date, so neither the clock nor the time zone matters, and
 * compares the backups folder before and after. Older backups are produced by copying one model
 * archive under many names, since retention judges a file by name, type and tag and not by its age
 * on disk. The tests cover the once-a-day rule, the choice of what is deleted, and a foreign file
 * at today's path.
 */
#include "vault/daily_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/layout.h"
#include "vault/archive_test_support.h"
#include "vault/backup_archive.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr CalendarDate kToday{2024, 3, 15};
const std::string kTodayName = "daily-2024-03-15.odlbackup";

class DailyBackup : public ::testing::Test {
 protected:
  // Relies on folder_ being declared before created_, as the vault is made inside it.
  DailyBackup() : created_(new_vault(folder_.path() / "vault")) {}

  db::OpenVault& vault() { return created_.vault; }
  fs::path backups() const { return folder_.path() / "backups"; }
  Status run() { return run_daily_backup(vault(), kToday); }

  // Copies of one tagged and one untagged archive under the given names.
  void put_daily(const std::vector<std::string>& names) { put_copies(names, true); }
  void put_manual(const std::vector<std::string>& names) { put_copies(names, false); }
  // The model is written on first use and stays in the test folder, so later calls of the same
  // kind only copy it. It lies outside the backups folder and therefore never takes part in
  // retention.
  void put_copies(const std::vector<std::string>& names, bool daily) {
    fs::create_directories(backups());
    const fs::path model = folder_.path() / (daily ? "model-daily" : "model-manual");
    if (!fs::exists(model)) {
      ASSERT_EQ(text_of(write_backup_archive(vault(), model, daily)), "ok");
    }
    // Copying onto an existing name throws, so each name can be put only once per folder.
    for (const std::string& name : names) fs::copy_file(model, backups() / name);
  }

  TestFolder folder_;
  CreatedVault created_;
};

TEST_F(DailyBackup, WritesTodaysTaggedArchiveOnceAndEndsAtOnceAfterwards) {
  ASSERT_EQ(text_of(run()), "ok");  // the folder is made as well
  EXPECT_EQ(names_in(backups()), std::vector<std::string>{kTodayName});
  EXPECT_TRUE(is_daily_backup(backups() / kTodayName));
  EXPECT_EQ(run_tool("unzip -t " + quoted_path(backups() / kTodayName)).status, 0);

  // The second call of the day runs no retention pass.
  put_daily({"daily-2024-03-01.odlbackup", "daily-2024-03-02.odlbackup", "daily-2024-03-03.odlbackup",
             "daily-2024-03-04.odlbackup", "daily-2024-03-05.odlbackup", "daily-2024-03-06.odlbackup",
             "daily-2024-03-07.odlbackup"});
  const std::string before = read_text(backups() / kTodayName);
  ASSERT_EQ(text_of(run()), "ok");
  // Seven older backups plus today's make eight. A retention pass would have removed 2024-03-01
  // and left seven.
  EXPECT_EQ(names_in(backups()).size(), 8u);
  EXPECT_EQ(read_text(backups() / kTodayName), before);
  // The model archive is the test's own file; apart from it, nothing may remain beside the two
  // folders.
  EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"backups", "model-daily", "vault"}));
}

TEST_F(DailyBackup, RetentionDeletesOnlyTaggedExactlyNamedOlderDailiesBeyondSix) {
  // Eight valid older backups are two more than the six kept. 2023-12-31 stands in the middle of
  // the list, so the deletion has to follow the sorted dates and not the order of creation.
  const std::vector<std::string> older{"daily-2024-03-01.odlbackup", "daily-2024-03-02.odlbackup",
                                       "daily-2024-03-03.odlbackup", "daily-2023-12-31.odlbackup",
                                       "daily-2024-03-05.odlbackup", "daily-2024-03-06.odlbackup",
                                       "daily-2024-03-07.odlbackup", "daily-2024-03-14.odlbackup"};
  put_daily(older);
  // These all carry the tag, so the name alone must keep them from being deleted.
  const std::vector<std::string> kept_tagged{
      "daily-2024-03-16.odlbackup",       // a future date
      "daily-2024-3-4.odlbackup",         // no leading zeros
      "daily-2024-02-30.odlbackup",       // no such day
      "daily-2024-03-0x.odlbackup",       // not a date
      "Daily-2023-01-01.odlbackup",       // another prefix
      "daily-2023-01-01.odlbackup.bak",   // another extension
      "daily-2023-01-01.ODLBACKUP",
      "daily-.odlbackup",
      "daily-2023-01-01 .odlbackup",
  };
  put_daily(kept_tagged);
  put_manual({"daily-2020-01-01.odlbackup"});  // the oldest name, but a manual backup
  // This and the next two entries have well-formed names older than all real candidates, so they
  // would be the first to go if their content or type were ignored.
  write_text(backups() / "daily-2020-01-02.odlbackup", "not an archive");
  fs::create_directory(backups() / "daily-2020-01-03.odlbackup");
  // The link leads to a properly tagged backup, so the tag test would accept it; only the check
  // for links excludes it.
  fs::create_symlink(backups() / "daily-2024-03-14.odlbackup", backups() / "daily-2020-01-04.odlbackup");
  write_text(backups() / "notes.txt", "mine");

  ASSERT_EQ(text_of(run()), "ok");
  std::vector<std::string> expected{kTodayName,
                                    "daily-2024-03-03.odlbackup", "daily-2024-03-05.odlbackup",
                                    "daily-2024-03-06.odlbackup", "daily-2024-03-07.odlbackup",
                                    "daily-2024-03-14.odlbackup", "daily-2024-03-02.odlbackup",
                                    "daily-2020-01-01.odlbackup", "daily-2020-01-02.odlbackup",
                                    "daily-2020-01-03.odlbackup", "daily-2020-01-04.odlbackup",
                                    "notes.txt"};
  expected.insert(expected.end(), kept_tagged.begin(), kept_tagged.end());
  // The names above are grouped by reason and need sorting before the comparison.
  std::sort(expected.begin(), expected.end());
  // The two oldest by name went: 2023-12-31 and 2024-03-01.
  EXPECT_EQ(names_in(backups()), expected);

  // A pass with six older ones deletes nothing more.
  EXPECT_EQ(older_daily_backups(backups(), CalendarDate{2024, 3, 16})->size(), 7u);  // today's is older then
  // With exactly six candidates the surplus is zero, so repeating the pass changes nothing.
  ASSERT_EQ(text_of(prune_daily_backups(backups(), kToday)), "ok");
  EXPECT_EQ(names_in(backups()), expected);
}

TEST_F(DailyBackup, AnythingButADailyBackupAtTodaysNameIsLeftAloneAndAnswersItsText) {
  for (const std::string kind : {"text", "manual", "folder"}) {
    SCOPED_TRACE(kind);
    // The kinds share one fixture, so each round starts with an empty folder.
    fs::remove_all(backups());
    fs::create_directories(backups());
    const fs::path today = backups() / kTodayName;
    if (kind == "text") write_text(today, "mine");
    if (kind == "manual") put_manual({kTodayName});
    if (kind == "folder") fs::create_directory(today);
    // Seven older backups are one too many. If the refused run still pruned, 2024-01-01 would
    // vanish and the snapshots would differ.
    put_daily({"daily-2024-01-01.odlbackup", "daily-2024-01-02.odlbackup", "daily-2024-01-03.odlbackup",
               "daily-2024-01-04.odlbackup", "daily-2024-01-05.odlbackup", "daily-2024-01-06.odlbackup",
               "daily-2024-01-07.odlbackup"});
    const auto before = snapshot(backups());
    // The second call must give the same answer, which shows that the first neither removed nor
    // replaced the obstacle.
    for (int call = 0; call < 2; ++call) EXPECT_EQ(text_of(run()), kDailyPathTakenText);
    EXPECT_EQ(snapshot(backups()), before);
  }
}

}  // namespace
}  // namespace odl::vault
