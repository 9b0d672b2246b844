// The list's search answers side by side with the one statement that served
// every search before: the full-text MATCH as a condition on a walk of the
// entries in page order. Searches with few answers, with many and with every
// entry as an answer, with each filter and page, give the same rows in the
// same order, on a vault whose full-text rows follow the entries' rowids and
// on one whose rows are numbered apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/open_vault.h"
#include "journal/entries.h"
#include "journal/search_query.h"
#include "journal/test_support.h"

namespace odl::journal {
namespace {

using testing::TestVault;

constexpr std::string_view kSingleStatementSql =
    "SELECT e.id FROM entries e WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3) "
    "AND e.rowid IN (SELECT rowid FROM entry_fts WHERE entry_fts MATCH ?5)"
    " ORDER BY e.date DESC,e.created_at DESC LIMIT 60 OFFSET ?4";
constexpr std::string_view kSingleStatementByIdSql =
    "SELECT e.id FROM entries e WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3) "
    "AND e.id IN (SELECT id FROM entry_fts WHERE entry_fts MATCH ?5)"
    " ORDER BY e.date DESC,e.created_at DESC LIMIT 60 OFFSET ?4";

constexpr int kEntries = 900;

// Every entry holds "общий"; one in 40 "редкий", about two in three
// "частый", one in five "средний" (a few hundred). Dates repeat every 17
// entries and creation times every 5, so many entries share both and their
// order falls to the rows themselves; one in 7 is a favourite, one in 11 in
// the trash.
std::string fill_script() {
  std::string script = "BEGIN;";
  for (int i = 1; i <= kEntries; ++i) {
    std::string text = "общий запись" + std::to_string(i);
    if (i % 40 == 0) text += " редкий";
    if (i % 3 != 0) text += " частый";
    if (i % 5 == 0) text += " средний";
    const std::string n = std::to_string(i);
    const std::string date = "2024-01-" + std::to_string(10 + i % 17);
    const std::string created = "2024-01-01T00:00:0" + std::to_string(i % 5) + ".000Z";
    script += "INSERT INTO entries(rowid,id,date,title,document,text,favorite,deleted,created_at,updated_at) VALUES(" +
              n + ",'e" + n + "','" + date + "','',''," + "'" + text + "'," + (i % 7 == 0 ? "1" : "0") + "," +
              (i % 11 == 0 ? "1" : "0") + ",'" + created + "','" + created + "');";
    script += "INSERT INTO entry_fts(rowid,id,title,text) VALUES(" + n + ",'e" + n + "','','" + text + "');";
  }
  return script + "COMMIT;";
}

std::vector<std::string> single_statement(db::OpenVault& vault, std::string_view sql, std::string_view query,
                                          std::string_view filter, std::string_view date, std::uint32_t offset) {
  Result<db::Statement> rows = vault.connection.prepare(sql);
  EXPECT_TRUE(rows.ok());
  if (!rows.ok()) return {};
  const Result<std::string> match = build_search_query(query);
  EXPECT_TRUE(match.ok());
  EXPECT_TRUE(rows->bind_int64(1, filter == "trash" ? 1 : 0).ok());
  EXPECT_TRUE(rows->bind_int64(2, filter == "favorites" ? 1 : 0).ok());
  EXPECT_TRUE(rows->bind_text(3, date).ok());
  EXPECT_TRUE(rows->bind_int64(4, offset).ok());
  EXPECT_TRUE(rows->bind_text(5, *match).ok());
  std::vector<std::string> ids;
  for (;;) {
    Result<bool> found = rows->step();
    EXPECT_TRUE(found.ok());
    if (!found.ok() || !*found) return ids;
    ids.push_back(*rows->column_text(0));
  }
}

std::vector<std::string> listed(db::OpenVault& vault, std::string_view query, std::string_view filter,
                                std::string_view date, std::uint32_t offset) {
  Result<std::vector<EntrySummary>> page = list_entries(vault, query, filter, date, offset);
  EXPECT_TRUE(page.ok()) << page.error();
  std::vector<std::string> ids;
  if (page.ok()) {
    for (const EntrySummary& summary : *page) ids.push_back(summary.id);
  }
  return ids;
}

void expect_same_answers(db::OpenVault& vault, std::string_view reference_sql) {
  struct Search {
    std::string_view query;
    std::size_t answers;  // in "all" at offset 0, bounded by the page
  };
  const Search searches[] = {
      {"редкий", 20}, {"сред", 60}, {"средний частый", 60}, {"частый", 60}, {"общий", 60},
      {"запись1 редкий", 2}, {"нет", 0},
  };
  for (const Search& search : searches) {
    for (std::string_view filter : {"all", "favorites", "trash"}) {
      for (std::string_view date : {"", "2024-01-12"}) {
        for (std::uint32_t offset : {0u, 59u, 180u}) {
          SCOPED_TRACE(std::string(search.query) + " / " + std::string(filter) + " / " + std::string(date) +
                       " / " + std::to_string(offset));
          const std::vector<std::string> expected =
              single_statement(vault, reference_sql, search.query, filter, date, offset);
          EXPECT_EQ(listed(vault, search.query, filter, date, offset), expected);
          if (filter == "all" && date.empty() && offset == 0) {
            EXPECT_EQ(expected.size(), search.answers);
          }
        }
      }
    }
  }
}

TEST(EntrySearch, FewAndManyAnswersComeAsTheSingleStatementGaveThem) {
  TestVault vault;
  ASSERT_TRUE(vault->connection.exec(fill_script()).ok());
  expect_same_answers(*vault, kSingleStatementSql);
}

TEST(EntrySearch, RowsNumberedApartAnswerTheSame) {
  TestVault vault;
  ASSERT_TRUE(vault->connection.exec(fill_script()).ok());
  ASSERT_TRUE(vault->connection
                  .exec("CREATE TEMP TABLE moved AS SELECT rowid+5000 AS r,id,title,text FROM entry_fts;"
                        "DELETE FROM entry_fts;"
                        "INSERT INTO entry_fts(rowid,id,title,text) SELECT r,id,title,text FROM moved;"
                        "DROP TABLE moved;")
                  .ok());
  expect_same_answers(*vault, kSingleStatementByIdSql);
}

}  // namespace
}  // namespace odl::journal
