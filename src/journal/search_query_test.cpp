#include "journal/search_query.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace odl::journal {
namespace {

std::string built(std::string_view query) {
  Result<std::string> text = build_search_query(query);
  return text.ok() ? *text : "(refused: " + text.error() + ")";
}

TEST(BuildSearchQuery, EachTermIsAQuotedPrefixPhrase) {
  EXPECT_EQ(built("ВСТР бюдж"), R"("ВСТР"* AND "бюдж"*)");
  EXPECT_EQ(built("plan"), R"("plan"*)");
  // Unicode white space of any kind separates terms; runs of it count once.
  EXPECT_EQ(built(" a\u00a0\u3000b\t\n c\u2029"), R"("a"* AND "b"* AND "c"*)");
  // A term keeps everything else as typed, quotes doubled.
  EXPECT_EQ(built(R"(say "hi" x"y)"), R"("say"* AND """hi"""* AND "x""y"*)");
  EXPECT_EQ(built("foo-bar* OR NEAR(x)"), R"q("foo-bar*"* AND "OR"* AND "NEAR(x)"*)q");
}

TEST(BuildSearchQuery, EmptyAndBlankQueriesSearchNothing) {
  EXPECT_EQ(built(""), "");
  EXPECT_EQ(built(" \t\u00a0\u2003 "), "");
}

TEST(BuildSearchQuery, TermsWithoutAWordAreLeftOut) {
  EXPECT_EQ(built("—"), "");
  EXPECT_EQ(built("встреча — бюджет"), R"("встреча"* AND "бюджет"*)");
  EXPECT_EQ(built("\" \"\" * - ... \u0301 \u00ab\u00bb \U0001F600"), "");
  // A term with a word in it stays whole, punctuation included.
  EXPECT_EQ(built("—да—"), R"("—да—"*)");
  EXPECT_EQ(built("№5"), R"("№5"*)");
}

TEST(BuildSearchQuery, KeepsTheFirstSixteenTerms) {
  std::string query;
  std::string expected;
  for (int i = 1; i <= 20; ++i) {
    query += "w" + std::to_string(i) + " — ";
    if (i <= 16) {
      expected += (i > 1 ? " AND " : "") + std::string("\"w") + std::to_string(i) + "\"*";
    }
  }
  EXPECT_EQ(built(query), expected);
}

TEST(BuildSearchQuery, RefusesAQueryOverFiveHundredBytes) {
  EXPECT_EQ(built(std::string(501, 'a')), "(refused: Неверные параметры поиска)");
  EXPECT_EQ(built(std::string(500, 'a')), "\"" + std::string(500, 'a') + "\"*");
  // Bytes, not characters: 250 Cyrillic letters are 500 bytes.
  std::string cyrillic;
  for (int i = 0; i < 250; ++i) cyrillic += "ж";
  EXPECT_TRUE(build_search_query(cyrillic).ok());
  EXPECT_FALSE(build_search_query(cyrillic + "ж").ok());
}

// The entries' full-text table, in memory, to hold the builder to what the
// tokenizer really does.
class FullText {
 public:
  FullText() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    db_.reset(db);
    execute(
        "CREATE VIRTUAL TABLE entry_fts USING fts5(id UNINDEXED,title,text,tokenize='unicode61')");
    execute("CREATE VIRTUAL TABLE words USING fts5vocab(entry_fts,'row')");
  }

  void execute(const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }

  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    return statement;
  }

  // The number of rows of `sql`, with `text` for its parameter if it has one.
  int count(const char* sql, std::string_view text = {}) {
    sqlite3_stmt* raw = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr), SQLITE_OK) << sql;
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, sqlite3_finalize);
    if (sqlite3_bind_parameter_count(raw) > 0) {
      sqlite3_bind_text(raw, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    int rc = 0;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) ++rows;
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db_.get());
    return rows;
  }

  // The number of words the tokenizer finds in `text`.
  int words_in(std::string_view text) {
    execute("DELETE FROM entry_fts");
    sqlite3_stmt* raw = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.get(), "INSERT INTO entry_fts(id,title,text) VALUES('x','',?)",
                                 -1, &raw, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(raw, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(raw), SQLITE_DONE);
    sqlite3_finalize(raw);
    return count("SELECT term FROM words WHERE length(term)>0");
  }

 private:
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, sqlite3_close};
};

TEST(TermHasToken, AgreesWithTheTokenizer) {
  FullText fts;
  const std::vector<std::string> terms = {
      "a", "Z", "7", "_", "—", "-", "\"", "*", "ж", "Ё", "é", "e\u0301", "\u0301", "\u0301x",
      "\u093c", "\u0903", "\u200d", "½", "Ⅻ", "٣", "\ue000", "🙂", "中", "ー", "ʰ", "+", "$", "€",
      "°", "§", "…", "«»", "\u00ad", "\u2060", "\ufeff", "x\u00ady", "ǅ", "ª", "〇", "\U0001d400",
      // Symbols of Unicode 6.1, then code points it had not assigned yet.
      "\U0001F600", "\U0001F680", "\u2600", "\U0001F642", "\U0001F900", "\u20c0", "\u0378",
      "\U00030000", "\U0010FFFF", "\ufdd0", "\ufffe", "\uffff", "\ufffd"};
  for (const std::string& term : terms) {
    EXPECT_EQ(term_has_token(term), fts.words_in(term) > 0) << term;
  }
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The unicode61 tokenizer with its default options, as the entries' table
// uses it, called directly: one table row per code point would take minutes
// once the vault's connections have put SQLCipher's allocations under its
// memory locking, which stays on for the whole process.
class Unicode61 {
 public:
  explicit Unicode61(FullText& fts) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = fts.prepare("SELECT fts5(?1)");
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
    sqlite3_finalize(statement);
    if (api == nullptr) return;
    void* user_data = nullptr;
    if (api->xFindTokenizer(api, "unicode61", &user_data, &methods_) != SQLITE_OK ||
        methods_.xCreate(user_data, nullptr, 0, &tokenizer_) != SQLITE_OK) {
      tokenizer_ = nullptr;
    }
  }
  ~Unicode61() {
    if (tokenizer_ != nullptr) methods_.xDelete(tokenizer_);
  }
  bool ready() const { return tokenizer_ != nullptr; }

  // Whether it finds a word of at least one byte in `text` as a document.
  bool finds_word(std::string_view text) {
    bool found = false;
    const int rc = methods_.xTokenize(
        tokenizer_, &found, FTS5_TOKENIZE_DOCUMENT, text.data(), static_cast<int>(text.size()),
        [](void* context, int, const char*, int size, int, int) {
          if (size > 0) *static_cast<bool*>(context) = true;
          return SQLITE_OK;
        });
    EXPECT_EQ(rc, SQLITE_OK);
    return found;
  }

 private:
  fts5_tokenizer methods_{};
  Fts5Tokenizer* tokenizer_ = nullptr;
};

// For each of `code_points`, whether the entries' table, given its text alone
// as a row, indexes a word of at least one byte.
std::vector<bool> indexed_words(FullText& fts, const std::vector<char32_t>& code_points) {
  fts.execute("CREATE VIRTUAL TABLE places USING fts5vocab(entry_fts,'instance')");
  fts.execute("BEGIN");
  sqlite3_stmt* insert = fts.prepare("INSERT INTO entry_fts(rowid,id,title,text) VALUES(?,'','',?)");
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const std::string text = utf8(code_points[i]);
    sqlite3_bind_int64(insert, 1, static_cast<std::int64_t>(i));
    sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  fts.execute("COMMIT");
  std::vector<bool> indexed(code_points.size(), false);
  sqlite3_stmt* words = fts.prepare("SELECT DISTINCT doc FROM places WHERE length(term)>0");
  while (sqlite3_step(words) == SQLITE_ROW) indexed[sqlite3_column_int64(words, 0)] = true;
  sqlite3_finalize(words);
  return indexed;
}

TEST(TermHasToken, AgreesWithTheTokenizerOnEveryCodePoint) {
  FullText fts;
  Unicode61 tokenizer(fts);
  ASSERT_TRUE(tokenizer.ready());

  // Called directly, the tokenizer answers as the table does: checked on a
  // spread of code points through every plane.
  std::vector<char32_t> sample;
  for (char32_t c = 1; c < 0x110000; c += 97) {
    if (c < 0xD800 || c > 0xDFFF) sample.push_back(c);
  }
  const std::vector<bool> indexed = indexed_words(fts, sample);
  for (std::size_t i = 0; i < sample.size(); ++i) {
    ASSERT_EQ(tokenizer.finds_word(utf8(sample[i])), indexed[i])
        << "U+" << std::hex << static_cast<std::uint32_t>(sample[i]);
  }

  int differences = 0;
  for (char32_t c = 1; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = utf8(c);
    if (term_has_token(text) != tokenizer.finds_word(text) && ++differences <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(BuildSearchQuery, FindsWhatWasTypedAsPrefixes) {
  FullText fts;
  fts.execute(
      "INSERT INTO entry_fts(id,title,text) VALUES"
      "('1','Встреча','обсудили бюджет — и \"план\" на год'),"
      "('2','','бюд жет '),"
      "('3','Café','crème brûlée')");
  const char* search = "SELECT id FROM entry_fts WHERE entry_fts MATCH ?";
  EXPECT_EQ(fts.count(search, built("ВСТР бюдж")), 1);
  EXPECT_EQ(fts.count(search, built("бюд")), 2);
  EXPECT_EQ(fts.count(search, built("бюджет —")), 1);  // the dash would have emptied the result
  EXPECT_EQ(fts.count(search, built("\"план\"")), 1);
  EXPECT_EQ(fts.count(search, built("cafe BRULEE")), 1);  // diacritics removed on both sides
  // Only the entry whose word was stored in two pieces has a word starting "жет".
  EXPECT_EQ(fts.count(search, built("бюд жет")), 1);
  EXPECT_EQ(fts.count(search, built("AND OR NOT NEAR")), 0);  // operators are plain words
}

}  // namespace
}  // namespace odl::journal
