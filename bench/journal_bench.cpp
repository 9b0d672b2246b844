// The journal's save and search beside the bare SQLCipher work they wrap,
// at several journal sizes, in process and through the headless host.
//
// Every case runs in a fresh vault of its own, filled before the clock
// starts, and a measured case and its baseline run the same number of
// iterations on the same data: the save writes the same rich-text document
// (about 20 KB, or 4 MiB) into one entry again and again; the bare save runs
// the statements that store the same rows (the entry upsert and its
// full-text row) in one keyed transaction; the bare search runs the full-text
// MATCH joined to the entries by rowid with the same filters, order and page.
// Compare the figures as ratios (bench/README.md).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_support.h"
#include "files/id.h"
#include "headless/test_host.h"
#include "journal/document.h"
#include "journal/entries.h"
#include "journal/search_query.h"
#include "json/json.h"

namespace {

using namespace odl;
using bench::BareStatement;
using bench::FilledVault;

constexpr int kSaveIterations = 200;
constexpr int kLargeSaveIterations = 10;
constexpr int kSearchIterations = 300;
constexpr int kSearchEntries = 10'000;
constexpr std::size_t kSmallDocument = 20'000;
constexpr std::size_t kLargeDocument = 4'100'000;

// A journal learns once per open vault, on its first save or search, whether
// the full-text rows carry their entries' rowids (BM_TextRowsCheck measures
// that check: 80 ms at 50,000 entries). A search before the clock starts
// pays it outside the figures, in every measured case and its baseline
// alike, so that each leaves the vault in the same state.
bool settle(FilledVault& bench) { return journal::list_entries(bench.vault(), bench::kQuery, "all", "", 0).ok(); }

std::size_t document_bytes(const benchmark::State& state) {
  return state.range(1) != 0 ? kLargeDocument : kSmallDocument;
}

void BM_Save(benchmark::State& state) {
  FilledVault bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  const std::string id = files::new_uuid();
  json::Value document = bench::rich_document(document_bytes(state));
  std::int64_t revision = 0;
  for (auto _ : state) {
    // The document is moved in and back out, as the save handler moves the
    // decoded request's; copying it would add a tree copy the real path
    // never makes.
    Result<journal::Entry> saved = journal::save_entry_transaction(
        bench.vault(), protocol::SaveEntry{id, "2030-01-01", "Запись", std::move(document), revision});
    if (!saved.ok()) return state.SkipWithError(saved.error().c_str());
    revision = saved->revision;
    document = std::move(saved->document);
  }
}

// The same rows written by the bare statements in one transaction: the entry
// upsert, then its full-text row by the entry's rowid.
void BM_SaveBare(benchmark::State& state) {
  FilledVault bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  const json::Value document = bench::rich_document(document_bytes(state));
  const std::string id = files::new_uuid();
  const std::string document_text = json::write(document);
  std::string plain_text;
  journal::extract_document_text(document, plain_text);
  sqlite3* db = bench.handle();
  BareStatement upsert(db,
                       "INSERT INTO entries(id,date,title,document,text,created_at,updated_at,revision) "
                       "VALUES(?1,?2,?3,?4,?5,?6,?6,1) ON CONFLICT(id) DO UPDATE SET date=excluded.date,"
                       "title=excluded.title,document=excluded.document,text=excluded.text,"
                       "updated_at=excluded.updated_at,revision=entries.revision+1 RETURNING rowid");
  BareStatement remove(db, "DELETE FROM entry_fts WHERE rowid=?");
  BareStatement insert(db, "INSERT INTO entry_fts(rowid,id,title,text) VALUES(?,?,?,?)");
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    upsert.text(1, id);
    upsert.text(2, "2030-01-01");
    upsert.text(3, "Запись");
    upsert.text(4, document_text);
    upsert.text(5, plain_text);
    upsert.text(6, "2030-01-01T00:00:00.000Z");
    bool written = upsert.run() == 1;
    remove.integer(1, upsert.first_integer());
    insert.integer(1, upsert.first_integer());
    insert.text(2, id);
    insert.text(3, "Запись");
    insert.text(4, plain_text);
    written = written && remove.run() >= 0 && insert.run() >= 0;
    if (!written || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      return state.SkipWithError("the bare save failed");
    }
  }
}

void small_saves(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "large"});
  for (int entries : {100, 10'000, 50'000}) b->Args({entries, 0});
  b->Iterations(kSaveIterations)->Unit(benchmark::kMillisecond);
}
void large_saves(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "large"})->Args({100, 1})->Iterations(kLargeSaveIterations)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_Save)->Apply(small_saves);
BENCHMARK(BM_SaveBare)->Apply(small_saves);
BENCHMARK(BM_Save)->Apply(large_saves);
BENCHMARK(BM_SaveBare)->Apply(large_saves);

void BM_Search(benchmark::State& state) {
  FilledVault bench(kSearchEntries);
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  std::size_t found = 0;
  for (auto _ : state) {
    Result<std::vector<journal::EntrySummary>> page =
        journal::list_entries(bench.vault(), bench::kQuery, "all", "", 0);
    if (!page.ok()) return state.SkipWithError(page.error().c_str());
    found = page->size();
  }
  state.counters["rows"] = static_cast<double>(found);
}
BENCHMARK(BM_Search)->Iterations(kSearchIterations)->Unit(benchmark::kMicrosecond);

void BM_SearchBare(benchmark::State& state) {
  FilledVault bench(kSearchEntries);
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  const std::string match = *journal::build_search_query(bench::kQuery);
  BareStatement list(bench.handle(),
                     "SELECT e.id,e.date,e.title,substr(e.text,1,160),e.favorite,e.deleted,e.updated_at "
                     "FROM entries e WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3) "
                     "AND e.rowid IN (SELECT rowid FROM entry_fts WHERE entry_fts MATCH ?5)"
                     " ORDER BY e.date DESC,e.created_at DESC LIMIT 60 OFFSET ?4");
  int found = 0;
  for (auto _ : state) {
    list.integer(1, 0);
    list.integer(2, 0);
    list.text(3, "");
    list.integer(4, 0);
    list.text(5, match);
    found = list.run_typed();  // integers as integers, as the journal reads them
  }
  state.counters["rows"] = found;
}
BENCHMARK(BM_SearchBare)->Iterations(kSearchIterations)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The check a journal makes once per open vault, on its first save or
// search, that every full-text row carries its entry's rowid; it reads the
// rowids and ids of the rows, never their texts.
void BM_TextRowsCheck(benchmark::State& state) {
  FilledVault bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  BareStatement check(bench.handle(),
                      "SELECT 1 FROM entry_fts_content c WHERE NOT EXISTS "
                      "(SELECT 1 FROM entries e WHERE e.id=c.c0 AND e.rowid=c.id) LIMIT 1");
  for (auto _ : state) {
    if (check.run() != 0) return state.SkipWithError("rows numbered apart");
  }
}
BENCHMARK(BM_TextRowsCheck)->ArgName("entries")->Arg(10'000)->Arg(50'000)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
