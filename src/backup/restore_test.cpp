/*
 * Exercises the restore from archive to swapped-in folder against real vaults on disk. The fixture
 * builds a vault with one entry and one attachment and backs it up; tests then either rewrite that
 * archive entry by entry or change a database through SQL before archiving it. Each refusal is
 * matched by its exact text, which shows which check stopped the restore, and the folder listing
 * shows that no staging folder or target is left. The later tests cover vaults of earlier schema
 * versions, the exchange with the current vault and the entry names an archive may hold.
 */
#include "backup/restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "consistency/consistency.h"
#include "consistency/legacy_fixture.h"
#include "core/errors.h"
#include "db/open.h"
#include "files/id.h"
#include "files/layout.h"
#include "journal/attachment_store.h"
#include "journal/entries.h"
#include "journal/test_support.h"
#include "vault/archive_test_support.h"
#include "vault/backup_archive.h"
#include "vault/test_support.h"
#include "vault/zip_output.h"

namespace odl::backup {
namespace {

namespace fs = std::filesystem;
using journal::testing::paragraph_doc;
using journal::testing::quoted;
using journal::testing::save_entry;
using vault::testing::entries_of;
using vault::testing::kPassword;
using vault::testing::kQuickCost;
using vault::testing::names_in;
using vault::testing::raw_archive;
using vault::testing::raw_entry;
using vault::testing::RawEntry;
using vault::testing::RawEntryData;
using vault::testing::read_text;
using vault::testing::TestFolder;
using vault::testing::text_of;
using vault::testing::write_text;

const std::string kIo(kIoText);
const std::string kStorage(kStorageText);
const std::string kWrongKey(kWrongKeyText);

// The attachment node is the document's only content, so the id given here is what the restore
// looks up in the attachments table. An id without a row there makes check_entry_documents fail.
std::string attachment_doc(std::string_view id) {
  return R"({"type":"doc","content":[{"type":"attachment","attrs":{"attachmentId":)" + quoted(id) + "}}]}";
}

// The genuine entries of an archive as raw entries, to be changed and written again.
std::vector<RawEntry> raw_entries(const fs::path& archive) {
  std::vector<RawEntry> entries;
  for (const RawEntryData& entry : entries_of(archive)) entries.push_back(raw_entry(entry.name, entry.data));
  return entries;
}

// The application-data folder with an open vault holding one entry that
// shows one attachment, and its backup archive in "out".
class Restore : public ::testing::Test {
 protected:
  // The vault's path comes from folder_, which therefore has to be declared before created_:
  // members are initialised in the order of their declaration, whatever the order written here.
  Restore() : created_(vault::testing::new_vault(app_data() / "vault")) {}

  // The order matters: the attachment is added first because the entry's document needs its id,
  // and the archive is written last so that it holds both. The result is three archive entries,
  // which the tests address by index: 0 is vault.json, 1 is journal.db and 2 is the attachment's
  // file.
  void SetUp() override {
    fs::create_directory(out());
    write_text(out() / "photo.bin", attachment_bytes_);
    Result<journal::Attachment> added = journal::add_attachment_from_path(vault(), out() / "photo.bin");
    ASSERT_TRUE(added.ok());
    attachment_id_ = added->id;
    entry_id_ = files::new_uuid();
    ASSERT_TRUE(journal::save_entry_transaction(vault(), save_entry(entry_id_, attachment_doc(attachment_id_))).ok());
    ASSERT_EQ(text_of(vault::write_backup_archive(vault(), genuine(), false)), "ok");
  }

  fs::path app_data() const { return folder_.path(); }
  fs::path out() const { return folder_.path() / "out"; }
  fs::path target() const { return folder_.path() / "restore-target"; }
  fs::path genuine() const { return out() / "genuine.odlbackup"; }
  db::OpenVault& vault() { return created_.vault; }

  // Each call restores to the same target, and restore_backup refuses a target that exists. A test
  // that restores more than once has to remove or move that folder in between.
  Result<db::OpenVault> restore(const fs::path& archive, std::string_view credential = kPassword) {
    return restore_backup(archive, target(), credential, false, kQuickCost);
  }
  // Writes `entries` as an archive; its path.
  fs::path hostile(const std::vector<RawEntry>& entries, const std::string& name = "hostile.odlbackup") {
    // Archives go into "out", whose content expect_untouched does not list, so a test may leave
    // them there without upsetting the check of the application-data folder.
    write_text(out() / name, raw_archive(entries));
    return out() / name;
  }
  // A failed restore leaves nothing beside the vault, and the vault works.
  void expect_untouched() {
    // The staging folder is created in the target's parent, which is this same folder, so a
    // staging folder left behind would show up here as an extra name just as a leftover target
    // would.
    EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "vault"}));
    EXPECT_TRUE(journal::get_entry(vault(), entry_id_).ok());
  }

  // The length 19 counts the byte 0x89 and the 18 characters after it; with the 100,000 letters
  // the attachment has 100,019 bytes. That leaves room to change a byte at offset 5,000 of the
  // stored file.
  const std::string attachment_bytes_ = std::string("\x89PNG but not really", 19) + std::string(100'000, 'z');
  std::string attachment_id_;
  std::string entry_id_;
  TestFolder folder_;
  vault::CreatedVault created_;
};

// Follows the whole successful path: the folder's names, the attachment's file mode, and then the
// entry and attachment read through the vault that the restore answered. Reading the bytes back
// shows that the returned vault holds the working key, not merely that files were copied.
TEST_F(Restore, AGenuineArchiveComesBackVerifiedAndUnlocked) {
  Result<db::OpenVault> restored = restore(genuine());
  ASSERT_TRUE(restored.ok()) << restored.error();
  EXPECT_EQ(restored->vault_dir, target());
  EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "restore-target", "vault"}));
  // Marked as restored until the swap puts it in place.
  EXPECT_EQ(names_in(target()), (std::vector<std::string>{".odl-restored", "files", "journal.db", "vault.json"}));
  EXPECT_EQ(names_in(files::attachments_dir(target())), std::vector<std::string>{attachment_id_});
  EXPECT_EQ(files::testing::mode_of(files::attachment_file(target(), attachment_id_)), 0600u);

  EXPECT_EQ(journal::get_entry(*restored, entry_id_)->title, "");
  Result<SecretBytes> plain = journal::read_attachment(*restored, attachment_id_);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain->data()), plain->size()), attachment_bytes_);
}

// The restore must not depend on how an archive was packed. The same content comes compressed,
// with another system's attributes, in another order and in the daily form, and each has to pass
// the full verification.
TEST_F(Restore, ArchivesOfAnotherShapeRestoreAlike) {
  const std::vector<RawEntry> entries = raw_entries(genuine());
  std::vector<RawEntry> deflated = entries;
  // Method 8 is deflate in the ZIP format.
  for (RawEntry& entry : deflated) entry.method = 8;
  std::vector<RawEntry> made_on_dos = entries;
  for (RawEntry& entry : made_on_dos) {
    // The high byte of this field names the system that made the entry, and 0 stands for MS-DOS.
    // The external value set below would mean a symbolic link on Unix, and the hostile case that
    // leaves made_by alone is refused for it; here it has to be ignored.
    entry.made_by = 0x0014;                  // MS-DOS: the mode bits say nothing
    entry.external = 0120777u << 16;
  }
  // The attachment now comes first and the manifest last, so unpacking cannot count on vault.json
  // leading the archive.
  std::vector<RawEntry> reordered{entries[2], entries[1], entries[0]};
  const fs::path daily = out() / "daily.odlbackup";
  ASSERT_EQ(text_of(vault::write_backup_archive(vault(), daily, true)), "ok");

  for (const auto& [name, archive] : std::vector<std::pair<std::string, fs::path>>{
           {"deflated", hostile(deflated, "deflated")},
           {"made on DOS", hostile(made_on_dos, "dos")},
           {"reordered", hostile(reordered, "reordered")},
           {"daily", daily}}) {
    Result<db::OpenVault> restored = restore(archive);
    EXPECT_EQ(text_of(restored), "ok") << name;
    if (restored.ok()) {
      EXPECT_TRUE(journal::read_attachment(*restored, attachment_id_).ok()) << name;
    }
    // The next shape restores to the same target, which has to be free again.
    fs::remove_all(target());
  }

  // Only the manifest and the database: a vault without attachments.
  ASSERT_TRUE(vault().connection.exec("DELETE FROM entries; DELETE FROM entry_fts; DELETE FROM attachments").ok());
  fs::remove(files::attachment_file(vault().vault_dir, attachment_id_));
  const fs::path bare = out() / "bare.odlbackup";
  ASSERT_EQ(text_of(vault::write_backup_archive(vault(), bare, false)), "ok");
  ASSERT_EQ(vault::testing::names_of(entries_of(bare)), (std::vector<std::string>{"vault.json", "journal.db"}));
  ASSERT_EQ(text_of(restore(bare)), "ok");
  // The folder for attachments exists although no archive entry names it, because the restore
  // creates it in staging before it unpacks anything.
  EXPECT_TRUE(names_in(files::attachments_dir(target())).empty());
}

// Each case changes one thing in a good archive, so the expected text belongs to that change
// alone. The cases run from entry names through sizes, checksums and offsets to content that
// unpacks well but fails at decryption or in the database.
TEST_F(Restore, HostileArchivesAreRefusedWithTheirTextAndLeaveNothingBehind) {
  const std::vector<RawEntry> good = raw_entries(genuine());
  // The cases below use indexes 0 to 2 without checking them, so a different number of entries has
  // to stop the test here.
  ASSERT_EQ(good.size(), 3u);
  const std::string id_entry = "files/" + attachment_id_;
  // Works on a copy of the good entries, so that no case inherits the change of an earlier one.
  auto with = [&](const std::function<void(std::vector<RawEntry>&)>& change) {
    std::vector<RawEntry> entries = good;
    change(entries);
    return entries;
  };
  auto renamed = [&](std::size_t index, std::string name) {
    return with([=](std::vector<RawEntry>& e) { e[index].name = name; });
  };
  // Flips the lowest bit of one byte and keeps the length. The flipped attachment is expected to
  // give the wrong-key text, not the input/output text of the wrong-checksum case, so the damage
  // has to get past unpacking and be found at decryption.
  auto flipped = [&](std::size_t index, std::size_t at) {
    return with([=](std::vector<RawEntry>& e) { e[index].data[at] ^= 0x01; });
  };
  // A database whose pages are sound but whose rows break a constraint.
  write_text(out() / "inconsistent.db", good[1].data);
  {
    // Opened under the fixture vault's own key, so the changed file still unlocks when it replaces
    // journal.db in the archive. The block closes the connection before the file is read back for
    // its case.
    Result<db::Connection> db = db::open_database(out() / "inconsistent.db", vault().master_key, db::OpenMode::existing);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->exec("PRAGMA ignore_check_constraints=ON; INSERT INTO planner_meta VALUES(2,0,NULL)").ok());
  }
  // A second vault's file: its password does not open this database.
  vault::CreatedVault other = vault::testing::new_vault(folder_.path() / "other");
  fs::copy_file(files::vault_file(folder_.path() / "other"), out() / "other-vault.json");
  other.vault.connection.close();
  // Only the copied vault file is needed. The folder has to go because expect_untouched accepts
  // nothing but "out" and "vault" beside each other.
  fs::remove_all(folder_.path() / "other");

  struct Case {
    std::string what;
    std::vector<RawEntry> entries;
    std::string text;
  };
  const std::string forbidden(kForbiddenEntryText);
  // The two size cases use 8,193 bytes, one more than 8 KiB, and 27,262,977, one more than 26 MiB.
  // The damaged page is hit 100 bytes before the end of journal.db, which lies in its last page,
  // so the start of the database is intact. The foreign vault file is a sound manifest in itself,
  // but the key it gives does not open this database.
  const std::vector<Case> cases{
      {"a parent step", renamed(2, "files/../vault.json"), forbidden},
      {"a climb out", renamed(2, "../" + attachment_id_), forbidden},
      {"an absolute name", renamed(2, "/tmp/" + attachment_id_), forbidden},
      {"a name that is no id", renamed(2, "files/photo.png"), forbidden},
      {"a deeper name", renamed(2, id_entry + "/x"), forbidden},
      {"a folder entry", with([](auto& e) { e.push_back(raw_entry("files/", "")); }), forbidden},
      {"another case", renamed(0, "Vault.json"), forbidden},
      {"a repeated name", with([](auto& e) { e.push_back(e[0]); }), forbidden},
      {"a symbolic link", with([](auto& e) { e[2].external = 0120777u << 16; }), forbidden},
      {"a bad name after good ones, nothing created",
       with([](auto& e) { e.push_back(raw_entry("files/../../escape", "x")); }), forbidden},
      {"a large manifest", with([](auto& e) { e[0].data.resize(8'193, ' '); }), std::string(vault::kEntryTooLargeText)},
      {"a declared size over the limit",
       with([](auto& e) { e[2].declared_size = 27'262'977; }), std::string(vault::kEntryTooLargeText)},
      {"an understated size", with([](auto& e) { e[2].declared_size = e[2].data.size() - 1; }),
       std::string(vault::kSizeChangedText)},
      {"an understated deflated size",
       with([](auto& e) {
         e[2].method = 8;
         // The entry inflates to far more than the 10 bytes it declares, so the size can only be
         // found wrong while it is being unpacked.
         e[2].declared_size = 10;
       }),
       std::string(vault::kSizeChangedText)},
      {"an overstated size", with([](auto& e) { e[2].declared_size = e[2].data.size() + 1; }),
       std::string(vault::kSizeChangedText)},
      {"a wrong checksum", with([](auto& e) { e[2].crc = 1234; }), kIo},
      {"a local header beyond the end", with([](auto& e) { e[1].local_header_offset = 0x7FFFFFFF; }),
       std::string(kDamagedArchiveText)},
      {"a flipped byte in an attachment", flipped(2, 5'000), kWrongKey},
      {"a damaged page of journal.db", flipped(1, good[1].data.size() - 100), kStorage},
      {"a row that breaks a constraint",
       with([&](auto& e) { e[1].data = read_text(out() / "inconsistent.db"); }), std::string(kDamagedDatabaseText)},
      {"no journal.db", with([](auto& e) { e.erase(e.begin() + 1); }), kStorage},
      {"no vault.json", with([](auto& e) { e.erase(e.begin()); }), kIo},
      {"an attachment listed without its file", with([](auto& e) { e.pop_back(); }), kIo},
      {"a foreign vault file", with([&](auto& e) { e[0].data = read_text(out() / "other-vault.json"); }), kWrongKey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(restore(hostile(c.entries))), c.text) << c.what;
    expect_untouched();
    // After a refusal there is nothing to remove. Should a case be restored against expectation,
    // this keeps the following ones from failing merely because the target is taken.
    fs::remove_all(target());
  }
}

// Covers what is refused before any content is verified, with one exception: the wrong password.
// That archive unpacks well and fails only at the unlock in staging, so it also shows that a
// filled staging folder is removed.
TEST_F(Restore, FilesThatAreNoArchiveAndTakenTargetsAreRefused) {
  write_text(out() / "text.odlbackup", "just text");
  EXPECT_EQ(text_of(restore(out() / "text.odlbackup")), std::string(kNotABackupText));
  write_text(out() / "empty.odlbackup", "");  // no end of central directory either
  EXPECT_EQ(text_of(restore(out() / "empty.odlbackup")), std::string(kNotABackupText));
  EXPECT_EQ(text_of(restore(out() / "missing.odlbackup")), kIo);
  EXPECT_EQ(text_of(restore(out())), kIo);  // a folder
  expect_untouched();

  EXPECT_EQ(text_of(restore(genuine(), "wrong password")), kWrongKey);
  expect_untouched();

  // An empty folder and an empty file are refused alike, since the restore asks only whether
  // anything bears the target's name.
  for (const bool as_file : {false, true}) {
    if (as_file) {
      write_text(target(), "");
    } else {
      fs::create_directory(target());
    }
    EXPECT_EQ(text_of(restore(genuine())), std::string(kRestoreFolderTakenText));
    fs::remove_all(target());
  }
  // The target is a bare relative name here. Nothing exists under it, so the first check passes,
  // and the refusal comes from asking for its parent folder.
  EXPECT_EQ(text_of(restore_backup(genuine(), "restore-x", kPassword, false, kQuickCost)),
            std::string(files::kInvalidPathText));
}

// The archive is just one entry over the limit of 100,000. Names such as "files/1" hold no valid
// id, so a check of names would answer with the forbidden-entry text; the expected text shows that
// the count is judged first.
TEST_F(Restore, TooManyEntriesAreRefusedBeforeAnyIsRead) {
  const fs::path archive = out() / "many.odlbackup";
  // The file has to exist already, because the open below does not create it.
  files::testing::write_text(archive, "");
  {
    // 100,001 empty entries: more than a 16-bit count, so libzip adds its ZIP64 end records.
    const int fd = ::open(archive.c_str(), O_RDWR | O_CLOEXEC);
    Result<vault::ZipOutput> output = vault::ZipOutput::start(fd);
    ASSERT_TRUE(output.ok());
    // Content of no bytes: a read that answers 0 means the end, so the archive stays small despite
    // its many entries.
    class Empty : public vault::EntryContent {
      std::uint64_t size() const override { return 0; }
      Status open() override { return ok_status(); }
      Result<std::size_t> read(void*, std::size_t) override { return std::size_t{0}; }
      void close() override {}
    };
    // The manifest and the 100,000 numbered entries of the loop make 100,001.
    ASSERT_TRUE(output->add("vault.json", std::make_unique<Empty>()).ok());
    for (int i = 1; i <= 100'000; ++i) {
      ASSERT_TRUE(output->add("files/" + std::to_string(i), std::make_unique<Empty>()).ok());
    }
    ASSERT_TRUE(output->finish().ok());
    ::close(fd);
  }
  // The count lives in the ZIP64 end record only.
  const vault::testing::ToolRun info = vault::testing::run_tool("zipinfo -h " + vault::testing::quoted_path(archive));
  // Makes sure that the archive really declares the intended count, so that the refusal below
  // cannot come from a badly built file.
  EXPECT_NE(info.output.find("number of entries: 100001"), std::string::npos) << info.output;
  EXPECT_EQ(text_of(restore(archive)), std::string(vault::kArchiveTooLargeText));
  expect_untouched();
}

// Here the archives are well formed and written by the real backup code; only the database inside
// is changed, through SQL. Each case therefore reaches the checks on the staged vault, and its
// text tells which of them refused it.
TEST_F(Restore, DatabaseContentIsVerifiedBeforeTheArchiveIsAccepted) {
  struct Case {
    std::string what;
    std::string sql;
    std::string text;
  };
  // A well-formed identifier that has no attachment row, so the case using it fails at the row
  // lookup and not because of the id's form.
  const std::string other_id = files::new_uuid();
  // Cases that break a foreign key or drop a referenced table switch enforcement off first, or
  // SQLite could refuse the statement itself. The full-text cases start from one entry with one
  // search row. Inserting the table into itself gives 2 rows for 1 entry, while renaming the id
  // keeps the count at 1, so comparing counts alone would not catch it.
  const std::vector<Case> cases{
      {"an entry document that is no JSON", "UPDATE entries SET document='{\"type\":'", std::string(kDamagedEntryText)},
      {"an entry document the validator refuses", R"(UPDATE entries SET document='{"type":"page"}')",
       "Неверный или слишком большой документ"},
      {"an attachment without its row",
       "UPDATE entries SET document='" + attachment_doc(other_id) + "'", kStorage},
      {"an attachment row whose id is no identifier",
       "INSERT INTO attachments VALUES('../vault.json','x','text/plain',1)", std::string(files::kInvalidIdText)},
      {"a broken foreign key",
       "PRAGMA foreign_keys=OFF; INSERT INTO task_links VALUES('" + files::new_uuid() + "','" + other_id + "','" +
           files::new_uuid() + "','" + files::new_uuid() + "',1,0); PRAGMA foreign_keys=ON;",
       "Нарушена целостность задач"},
      // A schema of the archive's own, which could harm the journal later.
      {"a trigger of its own",
       "CREATE TRIGGER harm AFTER UPDATE ON entries BEGIN DELETE FROM entries WHERE id <> NEW.id; END",
       std::string(kDamagedDatabaseText)},
      {"a view of its own", "CREATE VIEW seen AS SELECT id FROM entries", std::string(kDamagedDatabaseText)},
      {"a table of its own", "CREATE TABLE extra(x)", std::string(kDamagedDatabaseText)},
      {"an index of its own", "CREATE INDEX extra ON entries(title)", std::string(kDamagedDatabaseText)},
      {"an index missing", "DROP INDEX entry_dates", std::string(kDamagedDatabaseText)},
      {"an index of another form",
       "DROP INDEX entry_dates; CREATE INDEX entry_dates ON entries(deleted, date, created_at)",
       std::string(kDamagedDatabaseText)},
      {"a column of its own", "ALTER TABLE attachments ADD COLUMN extra TEXT", std::string(kDamagedDatabaseText)},
      {"a column missing", "ALTER TABLE planner_meta DROP COLUMN draft", std::string(kDamagedDatabaseText)},
      {"a foreign key that cascades",
       "PRAGMA foreign_keys=OFF; DROP TABLE task_links;"
       "CREATE TABLE task_links(fragment_id TEXT PRIMARY KEY,"
       " entry_id TEXT NOT NULL REFERENCES entries(id) ON DELETE CASCADE,"
       " task_id TEXT NOT NULL UNIQUE REFERENCES planner_tasks(id), operation_id TEXT NOT NULL UNIQUE,"
       " active INTEGER NOT NULL, cancelled INTEGER NOT NULL DEFAULT 0);"
       "CREATE INDEX task_links_entry ON task_links(entry_id); PRAGMA foreign_keys=ON;",
       std::string(kDamagedDatabaseText)},
      {"the same table written again as this version writes it",
       "PRAGMA foreign_keys=OFF; DROP TABLE task_links;"
       "CREATE TABLE task_links(fragment_id TEXT PRIMARY KEY,"
       " entry_id TEXT NOT NULL REFERENCES entries(id),"
       " task_id TEXT NOT NULL UNIQUE REFERENCES planner_tasks(id), operation_id TEXT NOT NULL UNIQUE,"
       " active INTEGER NOT NULL, cancelled INTEGER NOT NULL DEFAULT 0);"
       "CREATE INDEX task_links_entry ON task_links(entry_id); PRAGMA foreign_keys=ON;",
       "ok"},
      // The diary's full-text rows: exactly one per entry, with its id.
      {"the full-text rows emptied", "DELETE FROM entry_fts", std::string(kDamagedDatabaseText)},
      {"a full-text row of no entry", "INSERT INTO entry_fts(id, title, text) VALUES('gone', '', '')",
       std::string(kDamagedDatabaseText)},
      {"a full-text row twice", "INSERT INTO entry_fts(id, title, text) SELECT id, title, text FROM entry_fts",
       std::string(kDamagedDatabaseText)},
      {"a full-text row under another id", "UPDATE entry_fts SET id='other'", std::string(kDamagedDatabaseText)},
      // The planner's checks after the task store, in their order.
      {"a negative board revision", "UPDATE planner_meta SET revision=-1", "Повреждён порядок стадий"},
      {"an entry fragment without its link",
       "UPDATE entries SET document='{\"type\":\"doc\",\"content\":[{\"type\":\"paragraph\",\"content\":"
       "[{\"type\":\"text\",\"text\":\"x\",\"marks\":[{\"type\":\"taskLink\",\"attrs\":{\"fragmentId\":\"" +
           files::new_uuid() + "\"}}]}]}]}'",
       "Неизвестная связь в документе"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a vault of its own, because the SQL changes it for good and some statements
    // drop whole tables.
    TestFolder folder;
    vault::CreatedVault made = vault::testing::new_vault(folder.path() / "vault");
    ASSERT_TRUE(journal::add_attachment_from_path(made.vault, out() / "photo.bin").ok());
    // One entry has to exist, or the UPDATE statements on entries would touch no row and the
    // database would stay valid. It does not refer to the attachment added above, so that one is
    // checked by its row and file alone.
    ASSERT_TRUE(journal::save_entry_transaction(made.vault, save_entry(files::new_uuid(), paragraph_doc("x"))).ok());
    ASSERT_TRUE(made.vault.connection.exec(c.sql).ok());
    const fs::path archive = folder.path() / "damaged.odlbackup";
    // The backup itself succeeds even with the changed database. The refusal has to come from the
    // restore.
    ASSERT_EQ(text_of(vault::write_backup_archive(made.vault, archive, false)), "ok");
    EXPECT_EQ(text_of(restore_backup(archive, folder.path() / "restore-x", kPassword, false, kQuickCost)), c.text);
    if (c.text == "ok") fs::remove_all(folder.path() / "restore-x");  // a table's text is not compared
    // Neither the target nor a staging folder may remain beside the archive and the vault. This
    // holds for the accepted case too, once its target has been removed above.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"damaged.odlbackup", "vault"}));
  }
}

// An archive made with the user's own key whose database would harm the
// journal on a later save, or whose search finds nothing: refused, and the
// open vault is as it was.
TEST_F(Restore, AHarmfulSchemaOrAnEmptiedIndexIsRefusedAndTheOpenVaultStaysAsItWas) {
  for (const std::string sql : {"CREATE TRIGGER harm AFTER UPDATE ON entries BEGIN DELETE FROM entries; END",
                                "DELETE FROM entry_fts"}) {
    SCOPED_TRACE(sql);
    // The genuine archive's database, changed under the same key.
    const fs::path copy = out() / "changed.db";
    // Index 1 is journal.db, the second entry that the backup writes.
    write_text(copy, entries_of(genuine())[1].data);
    {
      Result<db::Connection> changed = db::open_database(copy, vault().master_key, db::OpenMode::existing);
      ASSERT_TRUE(changed.ok());
      ASSERT_TRUE(changed->exec(sql).ok());
    }
    std::vector<RawEntry> entries = raw_entries(genuine());
    entries[1] = raw_entry("journal.db", read_text(copy));
    fs::remove(copy);
    // Taken after the archive's database was changed and before the restore, so a difference
    // afterwards could only come from the restore touching the open vault.
    const auto before = vault::testing::snapshot(app_data() / "vault");

    EXPECT_EQ(text_of(restore(hostile(entries))), std::string(kDamagedDatabaseText));
    fs::remove(out() / "hostile.odlbackup");
    expect_untouched();
    EXPECT_EQ(vault::testing::snapshot(app_data() / "vault"), before);
    // An ordinary save keeps every entry.
    const std::string other = files::new_uuid();
    // Saving goes through the vault that stayed open, which shows that it is still usable and that
    // the refused trigger or emptied index did not reach it.
    ASSERT_TRUE(journal::save_entry_transaction(vault(), save_entry(other, paragraph_doc("later"))).ok());
    EXPECT_TRUE(journal::get_entry(vault(), entry_id_).ok());
    EXPECT_TRUE(journal::get_entry(vault(), other).ok());
  }
}

// The schema check takes a vault of every earlier version alike: one backed
// up as it was (upgraded by the restore) and one upgraded, then backed up.
TEST(RestoreOfOlderVaults, OldAndUpgradedSchemasAreTheOnesThisVersionMakes) {
  namespace legacy = consistency::testing;
  // Runs from version 1 up to the one just before the current version, so raising the schema
  // version adds the newest old one to the test without an edit here.
  for (std::int64_t version = 1; version < db::kSchemaVersion; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    TestFolder folder;
    const fs::path old_vault = folder.path() / "vault";
    ASSERT_TRUE(legacy::write_legacy_vault(old_vault, version).ok());
    const fs::path as_it_was = folder.path() / "old.odlbackup";
    // The old files are packed directly. Opening the vault to back it up would upgrade it first,
    // and the archive would no longer hold the old schema.
    write_text(as_it_was, raw_archive({raw_entry("vault.json", read_text(files::vault_file(old_vault))),
                                       raw_entry("journal.db", read_text(files::database_file(old_vault)))}));
    {
      Result<db::OpenVault> restored =
          restore_backup(as_it_was, folder.path() / "restore-old", "correct horse", false, legacy::kLegacyQuickCost);
      EXPECT_EQ(text_of(restored), "ok");
    }
    const fs::path upgraded = folder.path() / "upgraded.odlbackup";
    {
      // Unlocking upgrades the old vault in place, so the archive written next holds an upgraded
      // database. That one has to match the expected schema just as the database upgraded inside
      // the restore did.
      Result<db::OpenVault> opened = vault::unlock_vault(old_vault, "correct horse", false,
                                                         consistency::database_checks(), legacy::kLegacyQuickCost);
      ASSERT_EQ(text_of(opened), "ok");
      ASSERT_EQ(text_of(vault::write_backup_archive(*opened, upgraded, false)), "ok");
    }
    Result<db::OpenVault> restored =
        restore_backup(upgraded, folder.path() / "restore-upgraded", "correct horse", false, legacy::kLegacyQuickCost);
    EXPECT_EQ(text_of(restored), "ok");
  }
}

// One vault folder goes through four swaps: with a vault in place, without one, with the restored
// folder gone, and with the name for the former vault taken. Comparing snapshots of the content
// shows which folder ended up where, which names alone could not tell.
TEST_F(Restore, TheSwapMovesTheVaultAsideAndTheRestoredOneIntoPlace) {
  ASSERT_TRUE(restore(genuine()).ok());
  const fs::path vault_dir = app_data() / "vault";
  auto restored = vault::testing::snapshot(target());
  // The snapshot has to hold the mark exactly once. Erasing it turns the snapshot into what the
  // vault folder should contain after the swap.
  ASSERT_EQ(restored.erase(std::string(files::kRestoredMarkerName)), 1u);  // taken off by the swap
  const auto former = vault::testing::snapshot(vault_dir);
  // Closed before its folder is moved; the fixture's vault is not used through this connection
  // again.
  vault().connection.close();

  // The time becomes part of the name, so 1,700,000,000,123 sets the former vault aside as
  // "previous-1700000000123".
  ASSERT_EQ(text_of(swap_in_restored_vault(vault_dir, target(), 1'700'000'000'123)), "ok");
  EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "previous-1700000000123", "vault"}));
  EXPECT_EQ(vault::testing::snapshot(vault_dir), restored);
  EXPECT_EQ(vault::testing::snapshot(app_data() / "previous-1700000000123"), former);

  // Nothing to move aside: the restored folder goes straight into place.
  fs::remove_all(vault_dir);
  // The first swap moved the restored folder away, so the target's name is free for another
  // restore.
  ASSERT_TRUE(restore(genuine()).ok());
  ASSERT_EQ(text_of(swap_in_restored_vault(vault_dir, target(), 1'700'000'000'456)), "ok");
  // No folder for the second time, ending in 456, appears: without a vault in place there was
  // nothing to set aside.
  EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "previous-1700000000123", "vault"}));

  // A restored folder that is gone: nothing moves.
  EXPECT_EQ(text_of(swap_in_restored_vault(vault_dir, target(), 1'700'000'000'789)),
            std::string(kRestoreUnfinishedText));
  EXPECT_EQ(names_in(app_data()), (std::vector<std::string>{"out", "previous-1700000000123", "vault"}));
  EXPECT_EQ(vault::testing::snapshot(vault_dir), restored);

  // A vault that cannot be moved aside: a non-empty folder holds the name.
  ASSERT_TRUE(restore(genuine()).ok());
  // The time 1 passed below leads to the name "previous-1", which this folder already holds.
  fs::create_directories(app_data() / "previous-1" / "taken");
  EXPECT_EQ(text_of(swap_in_restored_vault(vault_dir, target(), 1)), std::string(kMoveAsideText));
  // The mark is still in the restore folder and the vault's content is unchanged, so a failed swap
  // leaves both folders under their own names, and the restored one can still be told apart.
  EXPECT_TRUE(fs::exists(target() / files::kRestoredMarkerName));
  EXPECT_EQ(vault::testing::snapshot(vault_dir), restored);
}

TEST(ArchiveEntryNames, OnlyTheThreeFormsAreAccepted) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  // The id may be written with braces, with the urn prefix or as 32 hexadecimal digits without
  // dashes, in either case. The parts around it are strict: "files/" in lower case with a single
  // forward slash, nothing after the id, and the two fixed names matched whole, so
  // "journal.db-journal" is refused.
  for (const auto& [name, accepted] : std::vector<std::pair<std::string, bool>>{
           {"vault.json", true}, {"journal.db", true}, {"files/" + id, true},
           {"files/{" + id + "}", true}, {"files/urn:uuid:" + id, true}, {"files/0F8FAD5BD9CB469FA16570867728950E", true},
           {"files/", false}, {"files", false}, {"files/" + id + "/", false}, {"files//" + id, false},
           {"./vault.json", false}, {"vault.json/", false}, {"journal.db-journal", false}, {id, false},
           {"Files/" + id, false}, {"files\\" + id, false}, {"", false}}) {
    EXPECT_EQ(is_archive_entry_name(name), accepted) << name;
  }
  // An absent name is answered with false. The bare id is accepted here but refused as an entry
  // name above, where it needs the "files/" prefix.
  EXPECT_FALSE(is_archive_file_id(std::nullopt));
  EXPECT_TRUE(is_archive_file_id(id));
}

}  // namespace
}  // namespace odl::backup
