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
// The measured cases also run their baseline beside them, each iteration
// timed alone, and print the ratio (`ratio`); the baselines' own cases stay
// for the absolute figures. Compare the figures as ratios (bench/README.md).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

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
using Clock = std::chrono::steady_clock;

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

// The bare save: the same rows as the journal's save of `document` into
// entry `id`, written by the bare statements in one transaction (the entry
// upsert, then its full-text row by the entry's rowid).
class BareSave {
 public:
  BareSave(sqlite3* db, std::string id, const json::Value& document)
      : db_(db),
        id_(std::move(id)),
        document_text_(json::write(document)),
        upsert_(db,
                "INSERT INTO entries(id,date,title,document,text,created_at,updated_at,revision) "
                "VALUES(?1,?2,?3,?4,?5,?6,?6,1) ON CONFLICT(id) DO UPDATE SET date=excluded.date,"
                "title=excluded.title,document=excluded.document,text=excluded.text,"
                "updated_at=excluded.updated_at,revision=entries.revision+1 RETURNING rowid"),
        remove_(db, "DELETE FROM entry_fts WHERE rowid=?"),
        insert_(db, "INSERT INTO entry_fts(rowid,id,title,text) VALUES(?,?,?,?)") {
    journal::extract_document_text(document, plain_text_);
  }

  bool run() {
    sqlite3_exec(db_, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    upsert_.text(1, id_);
    upsert_.text(2, "2030-01-01");
    upsert_.text(3, "Запись");
    upsert_.text(4, document_text_);
    upsert_.text(5, plain_text_);
    upsert_.text(6, "2030-01-01T00:00:00.000Z");
    bool written = upsert_.run() == 1;
    remove_.integer(1, upsert_.first_integer());
    insert_.integer(1, upsert_.first_integer());
    insert_.text(2, id_);
    insert_.text(3, "Запись");
    insert_.text(4, plain_text_);
    written = written && remove_.run() >= 0 && insert_.run() >= 0;
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && written;
  }

 private:
  sqlite3* db_;
  std::string id_;
  std::string document_text_;
  std::string plain_text_;
  BareStatement upsert_;
  BareStatement remove_;
  BareStatement insert_;
};

// The bare search: the full-text MATCH joined to the entries by rowid, with
// the journal's filters, order and page, every column read as stored.
class BareSearch {
 public:
  explicit BareSearch(sqlite3* db)
      : match_(*journal::build_search_query(bench::kQuery)),
        list_(db,
              "SELECT e.id,e.date,e.title,substr(e.text,1,160),e.favorite,e.deleted,e.updated_at "
              "FROM entries e WHERE e.deleted=?1 AND (?2=0 OR e.favorite=1) AND (?3='' OR e.date=?3) "
              "AND e.rowid IN (SELECT rowid FROM entry_fts WHERE entry_fts MATCH ?5)"
              " ORDER BY e.date DESC,e.created_at DESC LIMIT 60 OFFSET ?4") {}

  // The number of rows, or -1.
  int run() {
    list_.integer(1, 0);
    list_.integer(2, 0);
    list_.text(3, "");
    list_.integer(4, 0);
    list_.text(5, match_);
    return list_.run_typed();
  }

 private:
  std::string match_;
  BareStatement list_;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sets the counters of a measured case whose iterations also ran the bare
// work, each timed alone: the bare work's mean (`bare_ms` or `bare_us`, in
// the case's unit) and `ratio`, the case over the bare work. Timed side by
// side, both meet the same load of the machine, which moves the figures of
// separate cases by a third from one run to the next.
void set_ratio(benchmark::State& state, double measured, double bare) {
  const double mean = bare / static_cast<double>(state.iterations());
  if (mean >= 1e-3) {
    state.counters["bare_ms"] = mean * 1e3;
  } else {
    state.counters["bare_us"] = mean * 1e6;
  }
  state.counters["ratio"] = measured / bare;
}

// The journal's save of one entry again and again; each iteration also runs
// the bare save of the same document, in a second fresh vault of the same
// size (so neither save finds the other's rows).
void BM_Save(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  FilledVault bench(entries);
  FilledVault bare_vault(entries);
  if (!bench.ok() || !bare_vault.ok()) return state.SkipWithError("cannot prepare the vaults");
  if (!settle(bench) || !settle(bare_vault)) return state.SkipWithError("the first search failed");
  const std::string id = files::new_uuid();
  json::Value document = bench::rich_document(document_bytes(state));
  BareSave bare(bare_vault.handle(), id, document);
  std::int64_t revision = 0;
  double measured = 0, bare_time = 0;
  for (auto _ : state) {
    // The document is moved in and back out, as the save handler moves the
    // decoded request's; copying it would add a tree copy the real path
    // never makes.
    const Clock::time_point start = Clock::now();
    Result<journal::Entry> saved = journal::save_entry_transaction(
        bench.vault(), protocol::SaveEntry{id, "2030-01-01", "Запись", std::move(document), revision});
    const double took = seconds_since(start);
    if (!saved.ok()) return state.SkipWithError(saved.error().c_str());
    revision = saved->revision;
    document = std::move(saved->document);
    state.SetIterationTime(took);
    measured += took;

    const Clock::time_point bare_start = Clock::now();
    if (!bare.run()) return state.SkipWithError("the bare save failed");
    bare_time += seconds_since(bare_start);
  }
  set_ratio(state, measured, bare_time);
}

// The bare save alone, in a fresh vault of its own.
void BM_SaveBare(benchmark::State& state) {
  FilledVault bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  BareSave bare(bench.handle(), files::new_uuid(), bench::rich_document(document_bytes(state)));
  for (auto _ : state) {
    if (!bare.run()) return state.SkipWithError("the bare save failed");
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
BENCHMARK(BM_Save)->Apply(small_saves)->UseManualTime();
BENCHMARK(BM_SaveBare)->Apply(small_saves);
BENCHMARK(BM_Save)->Apply(large_saves)->UseManualTime();
BENCHMARK(BM_SaveBare)->Apply(large_saves);

// One page of `list` with the two-term search; each iteration also runs the
// bare search on the same vault.
void BM_Search(benchmark::State& state) {
  FilledVault bench(kSearchEntries);
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  BareSearch bare(bench.handle());
  std::size_t found = 0;
  int bare_found = 0;
  double measured = 0, bare_time = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<std::vector<journal::EntrySummary>> page =
        journal::list_entries(bench.vault(), bench::kQuery, "all", "", 0);
    const double took = seconds_since(start);
    if (!page.ok()) return state.SkipWithError(page.error().c_str());
    found = page->size();
    state.SetIterationTime(took);
    measured += took;

    const Clock::time_point bare_start = Clock::now();
    bare_found = bare.run();
    bare_time += seconds_since(bare_start);
  }
  if (bare_found != static_cast<int>(found)) return state.SkipWithError("the bare search read other rows");
  state.counters["rows"] = static_cast<double>(found);
  set_ratio(state, measured, bare_time);
}
BENCHMARK(BM_Search)->Iterations(kSearchIterations)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The bare search alone, in a fresh vault of its own.
void BM_SearchBare(benchmark::State& state) {
  FilledVault bench(kSearchEntries);
  if (!bench.ok()) return state.SkipWithError("cannot prepare the vault");
  if (!settle(bench)) return state.SkipWithError("the first search failed");
  BareSearch bare(bench.handle());
  int found = 0;
  for (auto _ : state) found = bare.run();
  state.counters["rows"] = found;
}
BENCHMARK(BM_SearchBare)->Iterations(kSearchIterations)->Unit(benchmark::kMicrosecond);

// Fills an empty vault with `entries` entries, written straight into the
// tables as bench::fill_vault writes them, of which `answers`, spread evenly
// over the dates, match kQuery.
bool fill_with_answers(db::OpenVault& vault, int entries, int answers) {
  const std::string script =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(entries - 1) + ") "
      "INSERT INTO entries(id,date,title,document,text,created_at,updated_at) "
      "SELECT lower(hex(randomblob(16))),'2024-'||(10+i%3)||'-'||(10+i%19),'Запись','{}',"
      "CASE WHEN i%" + std::to_string(entries / answers) + "=0 AND i/" + std::to_string(entries / answers) + "<" +
      std::to_string(answers) +
      " THEN 'Встреча по поводу: бюджет-2025, запись '||i ELSE 'Обычный день номер '||i||', прогулка и чтение' END"
      "||' ','2024-01-01T00:00:'||(10+i%50)||'.000Z','2024-01-01T00:00:'||(10+i%50)||'.000Z' FROM n;"
      "INSERT INTO entry_fts(rowid,id,title,text) SELECT rowid,id,title,text FROM entries;"
      "COMMIT;";
  return vault.connection.exec(script).ok();
}

struct AnsweredVault {
  AnsweredVault(int entries, int answers) : vault(0) {
    ready = vault.ok() && fill_with_answers(vault.vault(), entries, answers) && settle(vault);
  }
  FilledVault vault;
  bool ready = false;
};

// The time of one page of `list` with the two-term search.
Result<double> timed_search(FilledVault& bench, std::size_t& found) {
  const Clock::time_point start = Clock::now();
  Result<std::vector<journal::EntrySummary>> page = journal::list_entries(bench.vault(), bench::kQuery, "all", "", 0);
  const double took = seconds_since(start);
  if (!page.ok()) return page.failure();
  found = page->size();
  return took;
}

// FTS5's own MATCH of the two-term search, its rows read and nothing else.
class BareMatch {
 public:
  explicit BareMatch(sqlite3* db)
      : match_(*journal::build_search_query(bench::kQuery)),
        statement_(db, "SELECT rowid FROM entry_fts WHERE entry_fts MATCH ?") {}
  // The time of one run, or a negative time when it fails.
  double run() {
    const Clock::time_point start = Clock::now();
    statement_.text(1, match_);
    const bool ran = statement_.run() >= 0;
    return ran ? seconds_since(start) : -1;
  }

 private:
  std::string match_;
  BareStatement statement_;
};

// A search with 30 answers among 30,000 entries beside the same search with
// the same 30 answers among 130, each iteration running both (`ratio`: the
// large over the small, `small_ms` the small); `match_ms` and
// `small_match_ms` are FTS5's own MATCH in each vault, run in the same
// iterations: what of the search grows with the journal.
void BM_SearchFewAnswers(benchmark::State& state) {
  AnsweredVault large(30'000, 30);
  AnsweredVault small(130, 30);
  if (!large.ready || !small.ready) return state.SkipWithError("cannot prepare the vaults");
  BareMatch large_match(large.vault.handle());
  BareMatch small_match(small.vault.handle());
  double measured = 0, baseline = 0, matching = 0, small_matching = 0;
  std::size_t found = 0, small_found = 0;
  for (auto _ : state) {
    Result<double> took = timed_search(large.vault, found);
    Result<double> small_took = timed_search(small.vault, small_found);
    const double match_took = large_match.run();
    const double small_match_took = small_match.run();
    if (!took.ok() || !small_took.ok() || match_took < 0 || small_match_took < 0) {
      return state.SkipWithError("a search failed");
    }
    state.SetIterationTime(*took);
    measured += *took;
    baseline += *small_took;
    matching += match_took;
    small_matching += small_match_took;
  }
  if (found != 30 || small_found != 30) return state.SkipWithError("not 30 answers");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["rows"] = static_cast<double>(found);
  state.counters["small_ms"] = baseline / iterations * 1e3;
  state.counters["match_ms"] = matching / iterations * 1e3;
  state.counters["small_match_ms"] = small_matching / iterations * 1e3;
  state.counters["ratio"] = measured / baseline;
}
BENCHMARK(BM_SearchFewAnswers)->Iterations(kSearchIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

// The one statement that served every search before (the MATCH as a
// condition on the walk in page order, as BM_SearchBare runs it) on the
// vault of 30 answers among 30,000 entries, alone.
void BM_SearchFewAnswersSingleStatement(benchmark::State& state) {
  AnsweredVault large(30'000, 30);
  if (!large.ready) return state.SkipWithError("cannot prepare the vault");
  BareSearch single(large.vault.handle());
  int found = 0;
  for (auto _ : state) found = single.run();
  state.counters["rows"] = found;
}
BENCHMARK(BM_SearchFewAnswersSingleStatement)->Iterations(kSearchIterations)->Unit(benchmark::kMillisecond);

// A search that every one of 30,000 entries answers, beside the one
// statement that served every search before, run on the same vault in the
// same iteration (`ratio`: the search over that statement).
void BM_SearchEveryEntry(benchmark::State& state) {
  AnsweredVault every(30'000, 30'000);
  if (!every.ready) return state.SkipWithError("cannot prepare the vault");
  BareSearch single(every.vault.handle());
  double measured = 0, single_time = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    Result<double> took = timed_search(every.vault, found);
    if (!took.ok()) return state.SkipWithError("a search failed");
    state.SetIterationTime(*took);
    measured += *took;
    const Clock::time_point start = Clock::now();
    if (single.run() != static_cast<int>(found)) return state.SkipWithError("the single statement read other rows");
    single_time += seconds_since(start);
  }
  state.counters["rows"] = static_cast<double>(found);
  set_ratio(state, measured, single_time);
}
BENCHMARK(BM_SearchEveryEntry)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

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
