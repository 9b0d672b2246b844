// Full-text rows numbered by another tool: a database whose entry_fts rows
// carry rowids other than their entries' (rewritten here with the sqlcipher
// command line, as any tool that follows the layout may leave it) answers
// searches and takes saves exactly as one written by the journal.
#include <stdio.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/keys.h"
#include "db/open_vault.h"
#include "db/test_util.h"
#include "files/id.h"
#include "journal/entries.h"
#include "journal/test_support.h"
#include "vault/lifecycle.h"

namespace odl::journal {
namespace {

using db::testing::query_int;
using testing::paragraph_doc;
using testing::save_entry;
using testing::TestFolder;

// Runs `script` on the vault's database with the sqlcipher command line,
// keyed as the journal keys it; the key goes through standard input.
bool run_sqlcipher(const db::OpenVault& vault, const std::string& script) {
  const SecretBytes key = crypto::derive_database_key(vault.master_key);
  const SecretString hex = crypto::hex_encode({key.data(), key.size()});
  const std::string command = "sqlcipher -bail '" + (vault.vault_dir / "journal.db").string() + "' >/dev/null";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) return false;
  std::string input = "PRAGMA key=\"x'" + std::string(hex.view()) + "'\";\n" + script + "\n";
  const bool written = std::fwrite(input.data(), 1, input.size(), pipe) == input.size();
  wipe(input);
  return ::pclose(pipe) == 0 && written;
}

std::vector<std::string> found(db::OpenVault& vault, std::string_view query) {
  Result<std::vector<EntrySummary>> page = list_entries(vault, query, "all", "", 0);
  EXPECT_TRUE(page.ok()) << page.error();
  std::vector<std::string> ids;
  if (page.ok()) {
    for (const EntrySummary& summary : *page) ids.push_back(summary.title);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::int64_t save(db::OpenVault& vault, const std::string& id, std::string_view text, std::int64_t revision,
                  const std::string& title) {
  Result<Entry> saved = save_entry_transaction(vault, save_entry(id, paragraph_doc(text), revision, title));
  EXPECT_TRUE(saved.ok()) << saved.error();
  return saved.ok() ? saved->revision : -1;
}

using Ids = std::vector<std::string>;

TEST(EntryTextRows, TheJournalNumbersEachRowAsItsEntry) {
  testing::TestVault vault;
  const std::string first = files::new_uuid();
  save(*vault, first, "один", 0, "A");
  save(*vault, files::new_uuid(), "два", 0, "B");
  save(*vault, first, "один снова", 1, "A");
  EXPECT_EQ(query_int(vault->connection, "SELECT count(*) FROM entry_fts"), 2);
  EXPECT_EQ(query_int(vault->connection,
                      "SELECT count(*) FROM entry_fts f JOIN entries e ON e.rowid=f.rowid AND e.id=f.id"),
            2);
}

// Each script leaves every full-text row with its entry's id, title and
// text, under some other rowid.
struct Renumbering {
  const char* name;
  const char* script;
};

const Renumbering kRenumberings[] = {
    // What a save by the layout's own statements does: the rewritten row of
    // the first entry gets the next free rowid.
    {"a save by id",
     "BEGIN; CREATE TEMP TABLE kept AS SELECT id,title,text FROM entry_fts WHERE rowid=1;"
     "DELETE FROM entry_fts WHERE id=(SELECT id FROM kept);"
     "INSERT INTO entry_fts(id,title,text) SELECT id,title,text FROM kept; COMMIT;"},
    // The same rowids, dealt out to other entries.
    {"rowids reversed",
     "BEGIN; CREATE TEMP TABLE kept AS SELECT rowid AS r,id,title,text FROM entry_fts;"
     "DELETE FROM entry_fts;"
     "INSERT INTO entry_fts(rowid,id,title,text) SELECT 4-r,id,title,text FROM kept; COMMIT;"},
    // Far from the entries' rowids.
    {"rowids far away",
     "BEGIN; CREATE TEMP TABLE kept AS SELECT rowid AS r,id,title,text FROM entry_fts;"
     "DELETE FROM entry_fts;"
     "INSERT INTO entry_fts(rowid,id,title,text) SELECT 1000+r,id,title,text FROM kept; COMMIT;"},
};

TEST(EntryTextRows, RowsNumberedApartAnswerAndSaveAsTheLayoutSays) {
  for (const Renumbering& renumbering : kRenumberings) {
    SCOPED_TRACE(renumbering.name);
    TestFolder folder;
    std::vector<std::string> ids;
    {
      vault::CreatedVault created = vault::testing::new_vault(folder.path() / "vault");
      for (const char* title : {"A", "B", "C"}) {
        ids.push_back(files::new_uuid());
        save(created.vault, ids.back(), std::string("общее слово ") + title + "first", 0, title);
      }
      ASSERT_TRUE(run_sqlcipher(created.vault, renumbering.script));
    }
    Result<db::OpenVault> opened =
        vault::unlock_vault(folder.path() / "vault", vault::testing::kPassword, false, {}, vault::testing::kQuickCost);
    ASSERT_TRUE(opened.ok()) << opened.error();
    db::OpenVault& vault = *opened;

    EXPECT_EQ(found(vault, "общее"), (Ids{"A", "B", "C"}));
    EXPECT_EQ(found(vault, "Afirst"), (Ids{"A"}));
    // A new entry takes the next entry rowid, which a renumbered row may hold.
    const std::string added = files::new_uuid();
    save(vault, added, "общее слово Dfirst", 0, "D");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const std::string title(1, static_cast<char>('A' + i));
      save(vault, ids[i], "общее слово " + title + "second", 1, title);
    }
    EXPECT_EQ(found(vault, "общее"), (Ids{"A", "B", "C", "D"}));
    EXPECT_EQ(found(vault, "Dfirst"), (Ids{"D"}));
    EXPECT_EQ(found(vault, "Bfirst"), Ids{});
    EXPECT_EQ(found(vault, "Bsecond"), (Ids{"B"}));
    EXPECT_EQ(found(vault, "first"), Ids{}) << "a word prefix, not a part of a word";
    EXPECT_EQ(query_int(vault.connection, "SELECT count(*) FROM entry_fts"), 4);
    EXPECT_EQ(query_int(vault.connection, "SELECT count(DISTINCT id) FROM entry_fts"), 4);
    EXPECT_TRUE(vault.connection.exec("INSERT INTO entry_fts(entry_fts) VALUES('integrity-check')").ok());
  }
}

}  // namespace
}  // namespace odl::journal
