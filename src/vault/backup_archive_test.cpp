/*
 * Exercises the archive writer end to end: real vaults in a temporary folder are backed up, and
 * the result is read back both by the test helpers and by the command line tools unzip and
 * zipinfo. The fixture keeps the vault and the output folder side by side, so one look at both
 * folders shows whether a write left temporary files behind. Two further groups need no vault: one
 * changes a source file between its admission to an archive and the finishing of that archive, the
 * other walks the size and count limits through a table of boundary values.
 */
#include "vault/backup_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "crypto/manifest.h"
#include "db/open.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/temp.h"
#include "vault/archive_test_support.h"
#include "vault/database_snapshot.h"
#include "vault/test_support.h"
#include "vault/zip_input.h"

namespace odl::vault {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Held as a string because the case table below stores its expected texts as strings.
const std::string kIo(kIoText);

class BackupArchive : public ::testing::Test {
 protected:
  // The vault is created inside folder_, so folder_ must stay declared before created_: members
  // are constructed in declaration order, and destroyed in reverse, which lets the vault go before
  // its folder.
  BackupArchive() : created_(new_vault(vault_dir())) {}

  fs::path app_data() const { return folder_.path(); }
  fs::path vault_dir() const { return folder_.path() / "vault"; }
  fs::path out_dir() const { return folder_.path() / "out"; }
  db::OpenVault& vault() { return created_.vault; }

  void SetUp() override { fs::create_directory(out_dir()); }

  // Writes an attachment file of `size` bytes (sparse) named `name`.
  fs::path put_attachment(const std::string& name, std::uint64_t size, char fill = 0) {
    const fs::path path = files::attachment_file(vault_dir(), name);
    // At most 64 bytes carry the fill; the resize adds the rest as zeros. A size of 70,000 with
    // 'a' thus gives 64 letters and 69,936 zero bytes, and even the largest permitted attachment
    // costs almost no writing.
    std::ofstream(path, std::ios::binary) << std::string(std::min<std::uint64_t>(size, 64), fill);
    fs::resize_file(path, size);
    return path;
  }
  Status write(const fs::path& target, bool daily = false) { return write_backup_archive(vault(), target, daily); }

  // Nothing of a failed or finished write is left beside the vault or the target.
  void expect_no_leftovers() {
    // The comparison is exact, so a test that puts a file of its own into the application folder
    // must call this before creating it or after removing it.
    EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "vault"}));
    for (const std::string& name : names_in(out_dir())) {
      EXPECT_FALSE(name.starts_with(".tmp") || name.starts_with(files::kPartialBackupPrefix)) << name;
    }
  }

  TestFolder folder_;
  CreatedVault created_;
};

TEST_F(BackupArchive, AVaultWithoutAttachmentsGivesTheManifestAndASnapshotThatOpens) {
  // A row written through the open connection just before the backup: finding it again later
  // proves that the snapshot holds current data and not merely a valid empty schema.
  ASSERT_TRUE(vault().connection.exec("INSERT INTO settings(key,value) VALUES('marker','kept')").ok());
  const fs::path target = out_dir() / "copy.odlbackup";
  ASSERT_EQ(text_of(write(target)), "ok");
  expect_no_leftovers();

  const auto entries = entries_of(target);
  ASSERT_EQ(names_of(entries), (std::vector<std::string>{"vault.json", "journal.db"}));
  // The manifest entry must equal the encoding of the manifest in memory byte for byte.
  EXPECT_EQ(entries[0].data, crypto::encode_vault_file(vault().manifest));
  EXPECT_FALSE(is_daily_backup(target));
  // Only the owner may read or write the finished archive.
  EXPECT_EQ(files::testing::mode_of(target), 0600u);

  // The snapshot is encrypted with the vault's own key and holds its rows.
  const fs::path copy = folder_.path() / "copy.db";
  // The entry has to become a file again before the database can be opened. It goes into the
  // application folder, which is why the check for leftovers ran earlier.
  write_text(copy, entries[1].data);
  Result<db::Connection> snapshot = db::open_database(copy, vault().master_key, db::OpenMode::existing);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(*check_sqlite_integrity(*snapshot), "ok");
  Result<db::Statement> marker = snapshot->prepare("SELECT value FROM settings WHERE key='marker'");
  ASSERT_TRUE(marker.ok() && *marker->step());
  EXPECT_EQ(*marker->column_text(0), "kept");
  // An unencrypted SQLite database begins with this text, so its absence shows that the snapshot
  // was not exported in the clear.
  EXPECT_EQ(entries[1].data.find("SQLite format 3"), std::string::npos);
  fs::remove(copy);
}

TEST_F(BackupArchive, TheZipToolsAcceptTheArchiveAndSeeStoredEntriesOfTheFixedDate) {
  const std::string id = files::new_uuid();
  // 70,000 bytes do not fit the copy buffer of 8,192: eight full buffers make 65,536 and leave
  // 4,464, so the copy loop has to run at least nine times and end on a partial buffer.
  put_attachment(id, 70'000, 'a');
  for (const bool daily : {false, true}) {
    const fs::path target = out_dir() / (daily ? "daily.odlbackup" : "manual.odlbackup");
    ASSERT_EQ(text_of(write(target, daily)), "ok");
    EXPECT_EQ(is_daily_backup(target), daily);

    const ToolRun test = run_tool("unzip -t " + quoted_path(target));
    EXPECT_EQ(test.status, 0) << test.output;
    EXPECT_NE(test.output.find("No errors detected"), std::string::npos) << test.output;

    // zipinfo -v: every entry stored, dated 1980-01-01 00:00:00, no extra fields.
    const ToolRun info = run_tool("zipinfo -v " + quoted_path(target));
    ASSERT_EQ(info.status, 0) << info.output;
    // Counts the occurrences of a line in the report. The expected 3 stands for vault.json,
    // journal.db and the one attachment, so a single entry with a different method, date or extra
    // field lowers the count.
    auto count = [&](const std::string& needle) {
      std::size_t n = 0;
      for (std::size_t at = info.output.find(needle); at != std::string::npos; at = info.output.find(needle, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("compression method:                             none (stored)"), 3u) << info.output;
    EXPECT_EQ(count("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), 3u) << info.output;
    EXPECT_EQ(count("length of extra field:                          0 bytes"), 3u) << info.output;
    if (daily) {
      // The tag "odl/daily/v1" is 12 characters long, and zipinfo states the length separately
      // from the text.
      EXPECT_NE(info.output.find("The zipfile comment is 12 bytes long and contains the following text:"),
                std::string::npos) << info.output;
      EXPECT_NE(info.output.find("odl/daily/v1"), std::string::npos);
    } else {
      EXPECT_NE(info.output.find("There is no zipfile comment."), std::string::npos) << info.output;
    }
  }
}

TEST_F(BackupArchive, AttachmentsNamedByIdentifiersGoInAsStoredOthersStayOut) {
  const std::string first = files::new_uuid();
  const std::string braced = "{" + files::new_uuid() + "}";
  // Two sizes and two fills make the entries distinguishable, so swapped contents would be noticed
  // below.
  put_attachment(first, 5, 'x');
  put_attachment(braced, 3, 'y');
  put_attachment("notes.txt", 4);
  put_attachment(".tmpABCDEF", 4);
  const fs::path target = out_dir() / "a.odlbackup";
  ASSERT_EQ(text_of(write(target)), "ok");

  // The order in which a directory is listed is unspecified, so the expected names cannot be
  // written down. They are gathered by listing the same unchanged folder and applying the same
  // identifier check.
  std::vector<std::string> expected{"vault.json", "journal.db"};
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(files::attachments_dir(vault_dir()))) {
    const std::string name = entry.path().filename().string();
    if (files::validate_id(name).ok()) expected.push_back("files/" + name);
  }
  const auto entries = entries_of(target);
  EXPECT_EQ(names_of(entries), expected);  // in the folder listing's order
  for (const RawEntryData& entry : entries) {
    if (entry.name == "files/" + first) {
      EXPECT_EQ(entry.data, read_text(files::attachment_file(vault_dir(), first)));
    } else if (entry.name == "files/" + braced) {
      // Three bytes are below the 64 byte fill limit, so the whole file consists of the fill
      // character.
      EXPECT_EQ(entry.data, "yyy");
    }
  }
}

TEST_F(BackupArchive, AManualBackupReplacesAnExistingFileADailyOneNever) {
  const fs::path target = out_dir() / "there.odlbackup";
  write_text(target, "older file");
  ASSERT_EQ(text_of(write(target)), "ok");
  // Two entries mean that the old text was replaced by a real archive of a vault without
  // attachments.
  EXPECT_EQ(names_of(entries_of(target)).size(), 2u);

  // The daily move refuses a file that appeared after the existence test.
  const fs::path daily = out_dir() / "daily-2024-01-01.odlbackup";
  write_text(daily, "someone else's");
  // The write is called directly, without the existence test that run_daily_backup makes first, so
  // the refusal has to come from the final move itself.
  EXPECT_EQ(text_of(write(daily, true)), kFinishBackupText);
  EXPECT_EQ(read_text(daily), "someone else's");
  expect_no_leftovers();
}

TEST_F(BackupArchive, RefusedAttachmentsAndTargetsLeaveNothingBehind) {
  const fs::path target = out_dir() / "big.odlbackup";
  write_text(target, "before");

  // The attachment limit is inclusive.
  const fs::path limit = put_attachment(files::new_uuid(), kMaxAttachmentEntryBytes);
  // A file of exactly the limit is admitted. This success also replaces the target, so "before"
  // has to be written again ahead of the failing attempt.
  ASSERT_EQ(text_of(write(target)), "ok");
  fs::resize_file(limit, kMaxAttachmentEntryBytes + 1);
  write_text(target, "before");
  EXPECT_EQ(text_of(write(target)), kEntryTooLargeText);
  EXPECT_EQ(read_text(target), "before");
  expect_no_leftovers();
  // The oversized file has to go, otherwise the next write could fail because of it and not
  // because of the folder.
  fs::remove(limit);

  // A folder named by an identifier cannot be copied.
  fs::create_directory(files::attachment_file(vault_dir(), files::new_uuid()));
  // The name passes the identifier check, so the folder is not skipped like a foreign file; it
  // fails the whole backup.
  EXPECT_EQ(text_of(write(target)), kIo);
  EXPECT_EQ(read_text(target), "before");
  expect_no_leftovers();

  // The two targets fail differently: the first names a parent folder that does not exist, the
  // second is a bare file name with no parent at all.
  EXPECT_EQ(text_of(write(out_dir() / "missing" / "x.odlbackup")), kIo);
  EXPECT_EQ(text_of(write("x.odlbackup")), std::string(files::kInvalidPathText));
  expect_no_leftovers();
}

TEST_F(BackupArchive, IsDailyBackupIsFalseForAnythingButATaggedArchive) {
  const fs::path daily = out_dir() / "daily.odlbackup";
  ASSERT_EQ(text_of(write(daily, true)), "ok");
  EXPECT_TRUE(is_daily_backup(daily));

  write_text(out_dir() / "text", "no archive at all");
  // The comment differs from the tag in its last character only, and the next one merely adds a
  // space. Together they rule out a comparison by length or by prefix.
  write_text(out_dir() / "other-comment", raw_archive({raw_entry("vault.json", "{}")}, "odl/daily/v2"));
  write_text(out_dir() / "longer-comment", raw_archive({raw_entry("vault.json", "{}")}, "odl/daily/v1 "));
  // Only the comment decides: an archive without a manifest or database still counts as a daily
  // backup.
  write_text(out_dir() / "tagged-raw", raw_archive({raw_entry("a", "b")}, "odl/daily/v1"));
  // Nothing ever opens the other end of this FIFO, so an open that waits for a writer would hang
  // the test here.
  ASSERT_EQ(::mkfifo((out_dir() / "fifo").c_str(), 0600), 0);
  fs::create_directory(out_dir() / "folder");
  // Symbolic links are followed by is_daily_backup. Callers that must not act on a link have to
  // test for one themselves, as the retention code does.
  fs::create_symlink(daily, out_dir() / "link");
  for (const auto& [name, expected] : std::vector<std::pair<std::string, bool>>{
           {"text", false}, {"other-comment", false}, {"longer-comment", false}, {"tagged-raw", true},
           {"fifo", false}, {"folder", false}, {"missing", false}, {"link", true}}) {
    EXPECT_EQ(is_daily_backup(out_dir() / name), expected) << name;
  }
}

// Appending a file only registers it; its data is read when the archive is finished. That gap is
// where a file can change, and each case makes its change exactly there.
TEST(CopyFileIntoArchive, AFileThatChangedSinceItWasInspectedFailsTheArchive) {
  TestFolder folder;
  const fs::path source = folder.path() / "source";
  struct Case {
    std::string what;
    std::function<void()> change;
    std::string text;
  };
  const std::vector<Case> cases{
      {"unchanged", [] {}, "ok"},
      {"grown", [&] { std::ofstream(source, std::ios::app) << "+"; }, std::string(kSizeChangedText)},
      {"grown a lot", [&] { fs::resize_file(source, 1'000'000); }, std::string(kSizeChangedText)},
      {"shrunk", [&] { fs::resize_file(source, 9'999); }, std::string(kSizeChangedText)},
      {"replaced", [&] {
         // The replacement has the same size, so only device and inode can give it away. It is
         // created while the old file still exists, which guarantees a different inode; rewriting
         // the source in place would keep the old one.
         write_text(folder.path() / "new", std::string(10'000, 'r'));
         fs::rename(folder.path() / "new", source);
       }, kIo},
      {"removed", [&] { fs::remove(source); }, kIo},
  };
  for (const Case& c : cases) {
    // Every round starts from a fresh file of 10,000 bytes, because the previous case may have
    // resized, replaced or removed it. The cases "grown" and "shrunk" then miss this size by a
    // single byte in either direction.
    write_text(source, std::string(10'000, 's'));
    Result<ArchiveSourceFile> file = inspect_archive_source(source);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->size, 10'000u);
    Result<files::TempFile> temp = map_temp_file_error(files::TempFile::create_in(folder.path()));
    ASSERT_TRUE(temp.ok());
    Result<ZipOutput> archive = ZipOutput::start(temp->fd());
    ASSERT_TRUE(archive.ok());
    ArchiveBudget budget;
    // This succeeds in all cases, since the file is still as inspected and the budget is charged
    // with the inspected size.
    ASSERT_TRUE(copy_file_into_archive(budget, "x", std::move(file).value(), *archive, "files/x").ok());
    EXPECT_EQ(budget.count, 1u);
    c.change();
    // The change surfaces only here, so a caller must not treat an entry as archived before finish
    // has succeeded.
    EXPECT_EQ(text_of(archive->finish()), c.text) << c.what;
  }
  EXPECT_EQ(text_of(inspect_archive_source(folder.path() / "missing")), kIo);
  fs::create_symlink(source, folder.path() / "link");
  EXPECT_EQ(text_of(inspect_archive_source(folder.path() / "link")), kIo);
}

TEST(CheckArchiveBudget, AdmitsUpToEachLimitAndRefusesInOrder) {
  struct Case {
    ArchiveBudget budget;
    std::string name;
    std::uint64_t size;
    std::string text;
  };
  // Each row is a budget of count and total, an entry name, a size and the expected text. Limits
  // are inclusive, and the rows that break two of them at once fix the order: count, then entry
  // size, then total. For the total, 4,267,704,320 + 27,262,976 is exactly 4,294,967,296 and
  // passes; starting one byte higher fails.
  const std::vector<Case> cases{
      {{}, "vault.json", 8'192, "ok"},
      {{}, "vault.json", 8'193, std::string(kEntryTooLargeText)},
      {{}, "journal.db", 536'870'912, "ok"},
      {{}, "journal.db", 536'870'913, std::string(kEntryTooLargeText)},
      {{}, "journal.db ", 536'870'912, std::string(kEntryTooLargeText)},  // only the exact name
      {{}, "files/vault.json", 8'193, "ok"},
      {{}, "0d5c", 27'262'976, "ok"},
      {{}, "0d5c", 27'262'977, std::string(kEntryTooLargeText)},
      {{99'999, 0}, "x", 0, "ok"},
      {{100'000, 0}, "x", 0, std::string(kArchiveTooLargeText)},
      {{100'000, 0}, "x", 27'262'977, std::string(kArchiveTooLargeText)},  // the count comes first
      {{5, 4'294'967'296 - 27'262'976}, "x", 27'262'976, "ok"},           // exactly 4 GiB
      {{5, 4'294'967'296 - 27'262'975}, "x", 27'262'976, std::string(kArchiveOver4GbText)},
      {{5, 4'294'967'296}, "x", 1, std::string(kArchiveOver4GbText)},
      {{5, 4'294'967'296}, "x", 27'262'977, std::string(kEntryTooLargeText)},  // the entry before the total
  };
  for (const Case& c : cases) {
    // A copy is passed because admission changes the budget, and the original is needed for
    // comparison.
    ArchiveBudget budget = c.budget;
    EXPECT_EQ(text_of(check_archive_budget(budget, c.name, c.size)), c.text) << c.name << " " << c.size;
    const bool admitted = c.text == "ok";
    // A refused entry must leave count and total untouched; an admitted one adds one and its size.
    EXPECT_EQ(budget.count, c.budget.count + (admitted ? 1 : 0));
    EXPECT_EQ(budget.total, c.budget.total + (admitted ? c.size : 0));
  }
}

}  // namespace
}  // namespace odl::vault
