// A backup archive of a journal of 50,000 entries (a database of about
// 290 MB) beside `zip -0 -r` of the same vault folder followed by an fsync of
// the zip file, both in the same iteration on the same files: the archive
// does more (the database snapshot and its integrity check, the ZIP
// records), and `ratio` says what that costs, the archive's time over the
// zip's. The share of the archive's time that the snapshot alone takes is
// shown too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlcipher/sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "backup/restore.h"
#include "bench_support.h"
#include "consistency/consistency.h"
#include "files/id.h"
#include "journal/attachment_store.h"
#include "journal/document.h"
#include "journal/entries.h"
#include "json/json.h"
#include "vault/backup_archive.h"
#include "vault/database_snapshot.h"
#include "vault/lifecycle.h"

namespace {

using namespace odl;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEntries = 50'000;
// Words of the entries' text, each entry a different draw of about 1.5 KB.
constexpr std::array<std::string_view, 24> kWords{
    "сегодня", "утром", "встреча", "проект", "бюджет", "прогулка", "вечером", "книга",
    "работа",  "дождь", "друзья",  "письмо", "план",   "неделя",   "поездка", "море",
    "дом",     "сад",   "чтение",  "музыка", "кино",   "ужин",     "звонок",  "отчёт"};

std::string entry_text(int entry) {
  std::string text;
  std::uint64_t draw = static_cast<std::uint64_t>(entry) * 2654435761u + 1;
  while (text.size() < 1'500) {
    draw = draw * 6364136223846793005u + 1442695040888963407u;
    text += kWords[(draw >> 33) % kWords.size()];
    text += (draw >> 40) % 9 == 0 ? ". " : " ";
  }
  return text + std::to_string(entry);
}

// The journal's rows written straight into its tables.
bool fill_journal(db::OpenVault& vault) {
  return bench::fill_entries(vault, kEntries, [](int i) {
    std::string text = entry_text(i);
    std::string date =
        "20" + std::to_string(10 + i % 15) + "-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 19);
    std::string stamp = date + "T08:00:00.000Z";
    std::string plain = text;
    return bench::FillerEntry{std::move(text), std::move(plain), std::move(date), std::move(stamp)};
  });
}

class BenchVault {
 public:
  BenchVault() {
    std::string pattern = (fs::temp_directory_path() / "odl-backup-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    Result<vault::CreatedVault> created =
        vault::create_vault(folder_ / "vault", bench::kBenchPassword, consistency::database_checks());
    if (!created.ok()) return;
    vault_.emplace(std::move(created->vault));
    ok_ = fill_journal(*vault_);
  }
  ~BenchVault() {
    vault_.reset();
    fs::remove_all(folder_);
  }

  bool ok() const { return ok_; }
  db::OpenVault& vault() { return *vault_; }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  std::optional<db::OpenVault> vault_;
  bool ok_ = false;
};

// `zip -0 -r` of the vault folder into `target`, then the zip file forced to
// the disk, as the archive is.
bool zip_and_sync(const fs::path& vault_dir, const fs::path& target) {
  const std::string command = "cd '" + vault_dir.parent_path().string() + "' && zip -0 -r -q '" +
                              target.string() + "' '" + vault_dir.filename().string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_BackupArchiveBesideZip(benchmark::State& state) {
  static BenchVault bench;
  if (!bench.ok()) {
    state.SkipWithError("cannot build the vault");
    return;
  }
  const fs::path archive = bench.folder() / "bench.odlbackup";
  const fs::path zip = bench.folder() / "bench.zip";
  const fs::path snapshot = bench.folder() / "snapshot.db";
  double archive_seconds = 0;
  double zip_seconds = 0;
  double snapshot_seconds = 0;
  for (auto _ : state) {
    fs::remove(archive);
    fs::remove(zip);
    fs::remove(snapshot);
    const Clock::time_point zip_start = Clock::now();
    if (!zip_and_sync(bench.vault().vault_dir, zip)) {
      state.SkipWithError("zip failed");
      break;
    }
    zip_seconds += seconds_since(zip_start);

    const Clock::time_point archive_start = Clock::now();
    if (const Status written = vault::write_backup_archive(bench.vault(), archive, false); !written.ok()) {
      state.SkipWithError(("the backup failed: " + written.error()).c_str());
      break;
    }
    const double took = seconds_since(archive_start);
    archive_seconds += took;
    state.SetIterationTime(took);

    const Clock::time_point snapshot_start = Clock::now();
    if (const Status taken = vault::write_database_snapshot(bench.vault(), snapshot); !taken.ok()) {
      state.SkipWithError(("the snapshot failed: " + taken.error()).c_str());
      break;
    }
    snapshot_seconds += seconds_since(snapshot_start);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["database_MB"] = static_cast<double>(fs::file_size(bench.vault().vault_dir / "journal.db")) / 1e6;
  state.counters["archive_ms"] = archive_seconds * 1e3 / runs;
  state.counters["zip_ms"] = zip_seconds * 1e3 / runs;
  state.counters["ratio"] = archive_seconds / zip_seconds;
  state.counters["snapshot_share"] = snapshot_seconds / archive_seconds;
  fs::remove(archive);
  fs::remove(zip);
  fs::remove(snapshot);
}
BENCHMARK(BM_BackupArchiveBesideZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A restore of a backup of 20,000 entries (rich documents of about 3 KB) and
// two attachments of 8 MiB, beside `unzip` of the same archive into a fresh
// folder with every file it wrote then forced to the disk, as the restore
// forces its own. The restore does more: two unlocks (the password hash
// twice), SQLite's integrity check, the schema and full-text checks, every
// attachment decrypted once, every document validated and the planner's
// checks; the ratio says what that costs.
namespace restore_case {

constexpr int kRestoreEntries = 20'000;
constexpr int kRestoreAttachments = 2;
constexpr std::size_t kRestoreAttachmentBytes = 8 * 1024 * 1024;
constexpr std::string_view kRestorePassword = "correct horse battery";

bool fill_entries(db::OpenVault& vault) {
  const json::Value document = odl::bench::rich_document(3'000);
  const std::string stored = json::write(document);
  std::string text;
  journal::extract_document_text(document, text);
  if (!vault.connection.exec("BEGIN").ok()) return false;
  {
    Result<db::Statement> entry = vault.connection.prepare(
        "INSERT INTO entries(id,date,title,document,text,created_at,updated_at) VALUES(?1,'2024-05-06','Запись',?2,?3,"
        "'2024-05-06T10:00:00.000Z','2024-05-06T10:00:00.000Z')");
    Result<db::Statement> search =
        vault.connection.prepare("INSERT INTO entry_fts(rowid,id,title,text) VALUES(last_insert_rowid(),?1,'Запись',?2)");
    if (!entry.ok() || !search.ok()) return false;
    for (int i = 0; i < kRestoreEntries; ++i) {
      const std::string id = files::new_uuid();
      entry->reset();
      search->reset();
      if (!entry->bind_text(1, id).ok() || !entry->bind_text(2, stored).ok() || !entry->bind_text(3, text).ok() ||
          !entry->execute().ok()) {
        return false;
      }
      if (!search->bind_text(1, id).ok() || !search->bind_text(2, text).ok() || !search->execute().ok()) return false;
    }
  }
  return vault.connection.exec("COMMIT").ok();
}

class RestoreBench {
 public:
  RestoreBench() {
    std::string pattern = (fs::temp_directory_path() / "odl-restore-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    ok_ = build();
  }
  ~RestoreBench() { fs::remove_all(folder_); }

  bool ok() const { return ok_; }
  const fs::path& folder() const { return folder_; }
  fs::path archive() const { return folder_ / "journal.odlbackup"; }

 private:
  bool build() {
    Result<vault::CreatedVault> created =
        vault::create_vault(folder_ / "vault", kRestorePassword, consistency::database_checks());
    if (!created.ok() || !fill_entries(created->vault)) return false;
    std::mt19937_64 random(11);
    std::string bytes(kRestoreAttachmentBytes, '\0');
    for (int i = 0; i < kRestoreAttachments; ++i) {
      for (char& c : bytes) c = static_cast<char>(random());
      const fs::path source = folder_ / "source.bin";
      std::ofstream(source, std::ios::binary) << bytes;
      if (!journal::add_attachment_from_path(created->vault, source).ok()) return false;
      fs::remove(source);
    }
    return vault::write_backup_archive(created->vault, archive(), false).ok();
  }

  fs::path folder_;
  bool ok_ = false;
};

// `unzip` of `archive` into the new folder `into`, then every file forced to the disk.
bool unzip_and_sync(const fs::path& archive, const fs::path& into) {
  const std::string command = "unzip -qq '" + archive.string() + "' -d '" + into.string() + "'";
  if (std::system(command.c_str()) != 0) return false;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(into)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) return false;
    ::close(fd);
  }
  return true;
}

void BM_RestoreBesideUnzip(benchmark::State& state) {
  static RestoreBench bench;
  if (!bench.ok()) {
    state.SkipWithError("cannot build the archive");
    return;
  }
  const fs::path unzipped = bench.folder() / "unzipped";
  const fs::path app_data = bench.folder() / "app";
  double restore_seconds = 0;
  double unzip_seconds = 0;
  for (auto _ : state) {
    fs::remove_all(unzipped);
    fs::remove_all(app_data);
    fs::create_directories(app_data);
    const Clock::time_point unzip_start = Clock::now();
    if (!unzip_and_sync(bench.archive(), unzipped)) state.SkipWithError("unzip failed");
    unzip_seconds += seconds_since(unzip_start);

    const Clock::time_point restore_start = Clock::now();
    {
      Result<db::OpenVault> restored =
          backup::restore_backup(bench.archive(), app_data / "restore-target", kRestorePassword, false);
      if (!restored.ok()) state.SkipWithError(("the restore failed: " + restored.error()).c_str());
    }
    const double took = seconds_since(restore_start);
    restore_seconds += took;
    state.SetIterationTime(took);
  }
  fs::remove_all(unzipped);
  fs::remove_all(app_data);
  const double runs = static_cast<double>(state.iterations());
  state.counters["archive_MB"] = static_cast<double>(fs::file_size(bench.archive())) / 1e6;
  state.counters["restore_ms"] = restore_seconds * 1e3 / runs;
  state.counters["unzip_ms"] = unzip_seconds * 1e3 / runs;
  state.counters["ratio"] = restore_seconds / unzip_seconds;
}
BENCHMARK(BM_RestoreBesideUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace restore_case
}  // namespace
