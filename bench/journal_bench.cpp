// The journal's two heaviest requests beside the bare SQLCipher work they
// wrap: saving an entry whose document is close to the 4 MiB limit (and, for
// scale, a short one), and one page of the entry list searched over 10,000
// entries. Each pair runs on the
// same open vault; the bare form prepares its statements once and binds the
// same texts, so the difference is what the journal adds (the document check,
// the text extraction, the revision check, the task links, reading the entry
// back).
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "files/id.h"
#include "journal/document.h"
#include "journal/entries.h"
#include "journal/search_query.h"
#include "json/json.h"
#include "vault/lifecycle.h"

namespace {

using namespace odl;

constexpr std::string_view kQuery = "ВСТР бюдж";
constexpr int kListedEntries = 10'000;

std::string paragraph(std::string_view text) {
  return R"({"type":"paragraph","content":[{"type":"text","text":)" + json::write(json::Value(text)) + "}]}";
}

// With `large`, a document of 2,000 paragraphs whose compact form is just
// under 4,194,304 bytes; otherwise one short paragraph.
json::Value bench_document(bool large) {
  if (!large) return *json::parse(R"({"type":"doc","content":[)" + paragraph("Короткая запись") + "]}");
  const std::string sentence = "Длинный день, много мыслей и планов на завтра. ";
  std::string text;
  while (text.size() + sentence.size() < 2'040) text += sentence;
  std::string doc = R"({"type":"doc","content":[)";
  for (int i = 0; i < 2'000; ++i) {
    if (i > 0) doc += ",";
    doc += paragraph(text);
  }
  doc += "]}";
  Result<json::Value> value = json::parse(doc);
  return value.ok() ? std::move(value).value() : json::Value();
}

// One statement prepared on the raw handle, its parameters bound by hand.
struct BareStatement {
  sqlite3_stmt* statement = nullptr;
  BareStatement(sqlite3* db, std::string_view sql) {
    sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  }
  ~BareStatement() { sqlite3_finalize(statement); }
  void text(int index, std::string_view value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  void integer(int index, std::int64_t value) { sqlite3_bind_int64(statement, index, value); }
  // Steps through the rows, reading every column as the journal does; the
  // number of rows, or -1 when a step fails.
  int run() {
    int rows = 0;
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
      }
      ++rows;
    }
    sqlite3_reset(statement);
    return code == SQLITE_DONE ? rows : -1;
  }
};

// A vault made once for the whole run, removed at the end, with 10,000
// entries of which every tenth matches the search. They are written straight
// into the tables: a save rewrites the entry's full-text row by its id, which
// that table does not index, so saving them one by one would take minutes.
class BenchVault {
 public:
  BenchVault() {
    std::string pattern = (std::filesystem::temp_directory_path() / "odl-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    Result<vault::CreatedVault> created = vault::create_vault(folder_ / "vault", "correct horse battery");
    if (!created.ok()) return;
    vault_ = std::make_unique<vault::CreatedVault>(std::move(created).value());
    sqlite3* db = open().handle();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    {
      BareStatement entry(db,
                          "INSERT INTO entries(id,date,title,document,text,created_at,updated_at) "
                          "VALUES(?1,?2,'Запись',?3,?4,?5,?5)");
      BareStatement search(db, "INSERT INTO entry_fts(id,title,text) VALUES(?1,'Запись',?2)");
      for (int i = 0; i < kListedEntries; ++i) {
        const std::string text = i % 10 == 0 ? "Встреча по поводу: бюджет-2025, запись " + std::to_string(i)
                                             : "Обычный день номер " + std::to_string(i) + ", прогулка и чтение";
        const std::string document = R"({"type":"doc","content":[)" + paragraph(text) + "]}";
        const std::string plain = text + " ";
        const std::string id = files::new_uuid();
        const std::string date = "2024-" + std::to_string(1 + i % 12) + "-" + std::to_string(1 + i % 28);
        const std::string stamp = "2024-01-01T00:00:" + std::to_string(10 + i % 50) + "+00:00";
        entry.text(1, id);
        entry.text(2, date);
        entry.text(3, document);
        entry.text(4, plain);
        entry.text(5, stamp);
        search.text(1, id);
        search.text(2, plain);
        if (entry.run() < 0 || search.run() < 0) return;
      }
    }
    ready_ = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~BenchVault() {
    vault_.reset();
    std::filesystem::remove_all(folder_);
  }

  bool ok() const { return ready_; }
  vault::OpenVault& vault() { return vault_->vault; }
  db::Connection& open() { return vault_->vault.connection; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<vault::CreatedVault> vault_;
  bool ready_ = false;
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

void BM_SaveEntry(benchmark::State& state) {
  BenchVault& bench = bench_vault();
  if (!bench.ok()) {
    state.SkipWithError("cannot prepare the vault");
    return;
  }
  protocol::SaveEntry entry{files::new_uuid(), "2030-01-01", "Запись", bench_document(state.range(0) != 0), 0};
  state.counters["document_bytes"] = static_cast<double>(json::write(entry.document).size());
  for (auto _ : state) {
    Result<journal::Entry> saved = journal::save_entry_transaction(bench.vault(), entry);
    if (!saved.ok()) {
      state.SkipWithError(saved.error().c_str());
      return;
    }
    entry.revision = saved->revision;
  }
}
BENCHMARK(BM_SaveEntry)->ArgName("large")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same rows written by the bare statements: the entry upsert and the
// full-text row, in one transaction.
void BM_SaveEntryBare(benchmark::State& state) {
  BenchVault& bench = bench_vault();
  if (!bench.ok()) {
    state.SkipWithError("cannot prepare the vault");
    return;
  }
  const json::Value document = bench_document(state.range(0) != 0);
  const std::string id = files::new_uuid();
  const std::string document_text = json::write(document);
  std::string plain_text;
  journal::extract_document_text(document, plain_text);
  sqlite3* db = bench.open().handle();
  BareStatement upsert(db,
                       "INSERT INTO entries(id,date,title,document,text,created_at,updated_at,revision) "
                       "VALUES(?1,?2,?3,?4,?5,?6,?6,1) ON CONFLICT(id) DO UPDATE SET date=excluded.date,"
                       "title=excluded.title,document=excluded.document,text=excluded.text,"
                       "updated_at=excluded.updated_at,revision=entries.revision+1");
  BareStatement remove(db, "DELETE FROM entry_fts WHERE id=?");
  BareStatement insert(db, "INSERT INTO entry_fts(id,title,text) VALUES(?,?,?)");
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    upsert.text(1, id);
    upsert.text(2, "2030-01-02");
    upsert.text(3, "Запись");
    upsert.text(4, document_text);
    upsert.text(5, plain_text);
    upsert.text(6, "2030-01-02T00:00:00+00:00");
    remove.text(1, id);
    insert.text(1, id);
    insert.text(2, "Запись");
    insert.text(3, plain_text);
    const bool written = upsert.run() >= 0 && remove.run() >= 0 && insert.run() >= 0;
    if (!written || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      state.SkipWithError("commit failed");
      return;
    }
  }
}
BENCHMARK(BM_SaveEntryBare)->ArgName("large")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ListSearch(benchmark::State& state) {
  BenchVault& bench = bench_vault();
  if (!bench.ok()) {
    state.SkipWithError("cannot prepare the vault");
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    Result<std::vector<journal::EntrySummary>> page = journal::list_entries(bench.vault(), kQuery, "all", "", 0);
    if (!page.ok()) {
      state.SkipWithError(page.error().c_str());
      return;
    }
    found = page->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_ListSearch)->Unit(benchmark::kMicrosecond);

void BM_ListSearchBare(benchmark::State& state) {
  BenchVault& bench = bench_vault();
  if (!bench.ok()) {
    state.SkipWithError("cannot prepare the vault");
    return;
  }
  const std::string match = *journal::build_search_query(kQuery);
  BareStatement list(bench.open().handle(),
                     "SELECT e.id,e.date,e.title,substr(e.text,1,160),e.favorite,e.deleted,e.updated_at "
                     "FROM entries e WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3) "
                     "AND e.id IN (SELECT id FROM entry_fts WHERE entry_fts MATCH ?5)"
                     " ORDER BY e.date DESC,e.created_at DESC LIMIT 60 OFFSET ?4");
  int found = 0;
  for (auto _ : state) {
    list.integer(1, 0);
    list.integer(2, 0);
    list.text(3, "");
    list.integer(4, 0);
    list.text(5, match);
    found = list.run();
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = found;
}
BENCHMARK(BM_ListSearchBare)->Unit(benchmark::kMicrosecond);

}  // namespace
