// Upgrades of databases written by earlier versions, through a real unlock
// in the headless host: every version from 1 to 8 reaches version 9 and
// passes every consistency check; refusals roll everything back and keep
// the migration backup; the backup is read back whole before any change.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "consistency/consistency.h"
#include "consistency/legacy_fixture.h"
#include "core/errors.h"
#include "files/test_folder.h"
#include "headless/test_host.h"
#include "vault/backup_archive.h"
#include "vault/migration_backup.h"
#include "vault/zip_input.h"

namespace odl::consistency {
namespace {
namespace fs = std::filesystem;
using namespace testing;

// The key is pasted between the JSON quotes without escaping, so it must hold no quote or
// backslash.
std::string unlock_request(const std::string& recovery_key) {
  return R"({"type":"unlock","credential":")" + recovery_key + R"(","recovery":true})";
}

// The first column of the first row of `sql` as text ("NULL" for null).
std::string scalar(db::Connection& connection, const std::string& sql) {
  // Failures come back as text in angle brackets instead of ending the test, so a comparison fails
  // and shows the reason. Only the first row is read. Text is tried before a 64-bit integer, so
  // callers compare numbers as decimal strings, "9" for a user_version of 9.
  Result<db::Statement> select = connection.prepare(sql);
  if (!select.ok()) return "<" + select.error() + ">";
  Result<bool> row = select->step();
  if (!row.ok() || !*row) return "<no row>";
  if (select->column_is_null(0)) return "NULL";
  if (Result<std::string> text = select->column_text(0); text.ok()) return *text;
  Result<std::int64_t> number = select->column_int64(0);
  return number.ok() ? std::to_string(*number) : "<unreadable>";
}

// Each test gets its own host on a fresh data folder. The host is already running when the test
// writes an old vault beneath it, and first meets that vault at the unlock request.
class LegacyUpgrade : public ::testing::Test {
 protected:
  fs::path vault_dir() const { return host_.vault_dir(); }
  fs::path backups_dir() const { return host_.app_data() / "migration-backups"; }

  // A missing folder counts as no backups. The directory order is unspecified, so front() names a
  // definite backup only when there is exactly one.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    if (!fs::is_directory(backups_dir())) return found;
    for (const fs::directory_entry& entry : fs::directory_iterator(backups_dir())) found.push_back(entry.path());
    return found;
  }

  // Returns the recovery key that later opens the vault, both through the host and directly. A
  // failed write is recorded and gives an empty key, but the test goes on.
  std::string write_vault(std::int64_t version, LegacyContent content = {}) {
    Result<std::string> key = write_legacy_vault(vault_dir(), version, std::move(content));
    EXPECT_TRUE(key.ok()) << (key.ok() ? "" : key.error());
    return key.ok() ? *key : "";
  }

  headless::testing::HostProcess host_;
};

struct VersionCase {
  std::int64_t version;
  std::int64_t migration_events;  // baseline events of the version-4 and version-5 steps
};
// Named by the test's suffix; without this gtest prints the raw bytes.
void PrintTo(const VersionCase& c, std::ostream* out) { *out << "version " << c.version; }

class EveryLegacyVersion : public LegacyUpgrade, public ::testing::WithParamInterface<VersionCase> {};

// The host upgrades the vault during a real unlock. The test then opens the same folder in its own
// process and looks at the tables, so the checks do not rest on the host's own answers.
TEST_P(EveryLegacyVersion, UpgradesThroughAnUnlockBehindOneVerifiedBackup) {
  const auto [version, migration_events] = GetParam();
  const std::string key = write_vault(version);
  ASSERT_EQ(host_.call(unlock_request(key)), "true");
  // Locked before the test opens the database itself, so that the host does not hold the vault
  // open at the same time.
  ASSERT_EQ(host_.call(R"({"type":"lock"})"), "true");

  // One backup covers the whole upgrade, however many versions it crosses: from 1 to 9 there is
  // still one, not one for each step.
  ASSERT_EQ(backups().size(), 1u);
  const fs::path backup = backups().front();
  EXPECT_TRUE(backup.filename().string().starts_with("before-planner-")) << backup;
  EXPECT_EQ(backup.extension(), ".odlbackup");
  EXPECT_TRUE(vault::verify_backup_archive(backup).ok());

  // Uses the key from before the upgrade, which shows that the migration left the recovery key
  // working.
  Result<db::OpenVault> opened = vault::unlock_vault(vault_dir(), key, true, {}, kLegacyQuickCost);
  ASSERT_TRUE(opened.ok()) << opened.error();
  db::Connection& connection = opened->connection;
  EXPECT_EQ(scalar(connection, "PRAGMA user_version"), "9");
  const Status consistent = check_database_consistency(*opened);
  EXPECT_TRUE(consistent.ok()) << consistent.error();

  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_stages"), "3");
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM entries"), "1");
  // A count of 0 means the column is gone. It would also be 0 for a missing table, but the row
  // counts of planner_tasks below fail in that case.
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM pragma_table_info('planner_tasks') WHERE name='payload'"), "0");
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_task_events WHERE reason='migration'"),
            std::to_string(migration_events));
  // A version-1 vault has no tasks to carry over, so the upgrade must leave the three default
  // stages and an empty task table. The checks after the return need the fixture's tasks.
  if (version < 2) {
    EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_tasks"), "0");
    EXPECT_EQ(scalar(connection, "SELECT group_concat(json_extract(payload,'$.title'),'|') FROM "
                                 "(SELECT payload FROM planner_stages ORDER BY position)"),
              "К выполнению|В работе|Готово");
    return;
  }
  // The shared end of the queries on one task.
  const std::string task = "FROM planner_tasks WHERE id='" + std::string(kLegacyTask) + "'";
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_tasks"), "3");
  EXPECT_EQ(scalar(connection, "SELECT excerpt " + task), "Купить хлеб");
  // In SQL, || gives NULL as soon as one operand is NULL, so this single comparison also proves
  // that all five columns are filled.
  EXPECT_EQ(scalar(connection, "SELECT title||'/'||position||'/'||deadline||'/'||revision||'/'||updated_at " + task),
            "Задача/0/2024-06-01/2/2024-05-02T08:00:00+00:00");
  EXPECT_EQ(scalar(connection, "SELECT start_date " + task), "NULL");
  // A creation time is expected only from version 4 on, where the history holds a "created" event.
  // For older vaults the column stays NULL.
  EXPECT_EQ(scalar(connection, "SELECT created_at " + task), version >= 4 ? kLegacyCreatedAt : "NULL");
  // group_concat would join several ids with commas, so equality means that the trash holds this
  // one task and no other.
  EXPECT_EQ(scalar(connection, "SELECT group_concat(task_id) FROM planner_trash"), kLegacyDeleted);
  EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_task_documents"), "3");
  if (version >= 4) {
    EXPECT_EQ(scalar(connection, "SELECT epoch_ms FROM planner_task_events WHERE kind='created'"),
              std::to_string(kLegacyCreatedEpochMs));
  }
  if (version == 4) {
    // The version-4 baseline events' times and the old event's assignee are backfilled.
    EXPECT_EQ(scalar(connection, "SELECT count(*) FROM planner_task_events WHERE epoch_ms IS NULL"), "0");
    EXPECT_EQ(scalar(connection, "SELECT assignee_id FROM planner_task_events WHERE kind='created'"), kLegacyAnna);
  }
  // The operation_id condition selects the version-5 baseline. group_concat skips NULLs and gives
  // NULL when nothing else is left, hence "NULL" for versions 2 and 3, while version 4 must give
  // the assignee exactly once.
  if (version < 5) {
    // The version-5 baseline of the assigned task names its assignee.
    EXPECT_EQ(scalar(connection, "SELECT group_concat(json_extract(payload,'$.assignee')) FROM planner_task_events "
                                 "WHERE operation_id IS NOT NULL AND task_id='" + std::string(kLegacyTask) + "'"),
              version >= 4 ? std::string(kLegacyAnna) : "NULL");
  }
}

// The second number follows from the three tasks: versions 2 and 3 pass both baseline steps, 3 + 3
// = 6; version 4 passes only the later one, 3; from 5 on neither runs. Version 1 has no tasks, so
// 0.
INSTANTIATE_TEST_SUITE_P(Versions, EveryLegacyVersion,
                         ::testing::Values(VersionCase{1, 0}, VersionCase{2, 6}, VersionCase{3, 6},
                                           VersionCase{4, 3}, VersionCase{5, 0}, VersionCase{6, 0},
                                           VersionCase{7, 0}, VersionCase{8, 0}),
                         [](const auto& case_info) { return "Version" + std::to_string(case_info.param.version); });

TEST_F(LegacyUpgrade, CurrentVersionOpensWithoutABackup) {
  const std::string created = host_.call(R"({"type":"create","password":"0123456789"})");
  // A successful create answers a JSON object, whereas a failure would start with "error: ".
  ASSERT_TRUE(created.starts_with("{")) << created;
  ASSERT_EQ(host_.call(R"({"type":"lock"})"), "true");
  ASSERT_EQ(host_.call(R"({"type":"unlock","credential":"0123456789","recovery":false})"), "true");
  // Asks for the folder itself, since backups() would be empty for an existing empty folder too.
  EXPECT_FALSE(fs::exists(backups_dir()));
}

// One damaged vault and the exact error text that its unlock must give, without the "error: "
// prefix that call() adds.
struct RefusalCase {
  const char* name;
  std::int64_t version;
  std::string payload;                       // of kLegacyTask, or empty for the plain one
  std::optional<std::string> event_payload;  // of the "created" event
  std::string text;
};
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusal : public LegacyUpgrade, public ::testing::WithParamInterface<RefusalCase> {};

// Takes the stored state before the unlock and compares it after each of two refused attempts. The
// second attempt shows that the first left nothing behind that changes the outcome.
TEST_P(Refusal, RollsBackKeepsTheBackupAndARetryTakesAnother) {
  const RefusalCase& refusal = GetParam();
  LegacyContent content;
  content.event_payload = refusal.event_payload;
  // A case with its own payload replaces the whole task list by one row, whose id stays
  // kLegacyTask whatever id the payload names.
  if (!refusal.payload.empty()) content.tasks = {{std::string(kLegacyTask), refusal.payload}};
  const std::string key = write_vault(refusal.version, content);

  // Opens the database anew for each query and closes it on return, so nothing is held open while
  // the host tries to upgrade. If opening failed, the before and after texts could match, but the
  // user_version check would then fail.
  auto stored = [&](const std::string& sql) {
    Result<db::Connection> connection = open_stored_database(vault_dir(), key);
    return connection.ok() ? scalar(*connection, sql) : "<" + connection.error() + ">";
  };
  const std::string tasks_before = stored("SELECT group_concat(id||payload) FROM planner_tasks");
  const std::string events_before = stored("SELECT count(*) FROM planner_task_events");

  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(host_.call(unlock_request(key)), "error: " + refusal.text);
    EXPECT_EQ(host_.call(R"({"type":"status"})"), R"({"exists":true,"unlocked":false})");
    EXPECT_EQ(stored("PRAGMA user_version"), std::to_string(refusal.version));
    EXPECT_EQ(stored("SELECT group_concat(id||payload) FROM planner_tasks"), tasks_before);
    EXPECT_EQ(stored("SELECT count(*) FROM planner_task_events"), events_before);
    // This table belongs to the upgraded schema, so its absence shows that created tables are
    // rolled back along with changed rows.
    EXPECT_EQ(stored("SELECT count(*) FROM sqlite_master WHERE name='planner_task_documents'"), "0");
    // The refusal undoes the database changes but not the backup: one archive after the first
    // attempt, two after the second.
    EXPECT_EQ(backups().size(), attempt);
  }
}

// The plain payload of kLegacyTask with `from` replaced by `to`.
std::string changed_payload(std::string_view from, std::string_view to) {
  // `from` must occur in the payload: otherwise find() gives npos and replace() throws while the
  // cases are still being set up. Only its first occurrence changes.
  std::string payload = legacy_payload(kLegacyTask, "null", 0, false);
  return payload.replace(payload.find(from), from.size(), to);
}

// The version decides which steps meet the damage: the repeated key is planted at version 3 and
// the broken event at version 4, so that the steps after those versions read them. OtherRowId
// stores a payload naming kLegacyInbox in the row of kLegacyTask. An empty `{}` leaves the event
// payload unset.
INSTANTIATE_TEST_SUITE_P(
    Payloads, Refusal,
    ::testing::Values(
        RefusalCase{"StartDate", 8, legacy_payload(kLegacyTask, "null", 0, false, R"("2024-05-01")"), {},
                    "Повреждены данные задачи"},
        RefusalCase{"OtherRowId", 8, legacy_payload(kLegacyInbox, "null", 0, false), {}, "Повреждены данные задачи"},
        RefusalCase{"UnknownKey", 8, legacy_payload(kLegacyTask, "null", 0, false, "null", R"(,"color":"red")"), {},
                    "Повреждена задача Планера"},
        RefusalCase{"WrongType", 7,
                    changed_payload(R"("position":0)", R"("position":"0")"),
                    {}, "Повреждена задача Планера"},
        RefusalCase{"BadDeadline", 6,
                    changed_payload("2024-06-01", "2024-13-01"),
                    {}, "Неверная дата задачи"},
        RefusalCase{"NoDocument", 8,
                    changed_payload(R"({"type":"doc")", R"({"type":"page")"),
                    {}, "Неверный или слишком большой документ"},
        RefusalCase{"RepeatedKeyAtTheHistoryStep", 3,
                    legacy_payload(kLegacyTask, "null", 0, false, "null", R"(,"title":"again")"), {},
                    "Повреждены данные Планера"},
        RefusalCase{"EventPayloadNotJson", 4, "", "not json", "Повреждена история"},
        RefusalCase{"NegativePosition", 8, legacy_payload(kLegacyTask, "null", -1, false), {},
                    "Ошибка хранилища задач"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(LegacyUpgrade, ABackupThatCannotBeWrittenStopsTheUpgradeBeforeAnyChange) {
  // The vault comes first because std::ofstream creates no parent folders. The plain file then
  // occupies the path where the backup folder belongs.
  const std::string key = write_vault(8);
  { std::ofstream(backups_dir()) << "in the way"; }
  EXPECT_EQ(host_.call(unlock_request(key)), "error: " + std::string(kIoText));
  Result<db::Connection> stored = open_stored_database(vault_dir(), key);
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(scalar(*stored, "PRAGMA user_version"), "8");
}

// A backup archive of a small vault, written at `archive`.
void write_archive(const fs::path& vault_dir, const fs::path& archive) {
  // The ASSERTs here leave only this helper, not the calling test, so the caller checks the
  // archive again before using it.
  Result<vault::CreatedVault> created = vault::create_vault(vault_dir, "correct horse", {}, kLegacyQuickCost);
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE(vault::write_backup_archive(created->vault, archive, false).ok());
}

TEST(MigrationBackup, EveryEntryIsReadBackAndADamagedOneFails) {
  files::testing::TestFolder folder;
  const fs::path archive = folder.path() / "copy.odlbackup";
  write_archive(folder.path() / "vault", archive);
  ASSERT_TRUE(vault::verify_backup_archive(archive).ok());

  // Sizes read back match the entries' declared sizes.
  {
    // std::get throws if open() returned its other alternative, which fails the test here.
    auto opened = vault::ZipInput::open(archive);
    auto& input = std::get<vault::ZipInput>(opened);
    // Keeps the loop below from passing without having read anything.
    ASSERT_GE(input.entry_count(), 2u);
    for (std::uint64_t index = 0; index < input.entry_count(); ++index) {
      std::optional<vault::ZipEntryReader> entry = input.open_entry(index);
      ASSERT_TRUE(entry.has_value());
      RawResult<std::uint64_t> read = vault::verify_backup_entry(*entry);
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(read.value(), input.declared_size(index).value());
    }
  }

  // One byte of the first entry's data changed: its checksum no longer matches.
  std::string bytes;
  {
    std::ifstream in(archive, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string damaged = bytes;
  // Finds the key as plain text in the archive. The + 1 below skips its opening quote, and
  // flipping the lowest bit turns "v" (0x76) into "w" (0x77), so the length stays the same.
  const std::size_t manifest_data = bytes.find("\"version\"");
  ASSERT_NE(manifest_data, std::string::npos);
  damaged[manifest_data + 1] ^= 0x01;
  const fs::path broken = folder.path() / "broken.odlbackup";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // verified.
  std::ofstream(broken, std::ios::binary) << damaged;
  Status checked = vault::verify_backup_archive(broken);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), kIoText);

  // A ZIP keeps its central directory at the end, so half the file has lost it. This gives a
  // different error from a damaged entry.
  const fs::path cut = folder.path() / "cut.odlbackup";
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  checked = vault::verify_backup_archive(cut);
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), vault::kVerifyBackupText);

  // A missing file reports the same text as the damaged entry, not the one for the cut archive.
  checked = vault::verify_backup_archive(folder.path() / "missing.odlbackup");
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error(), kIoText);
}

}  // namespace
}  // namespace odl::consistency
