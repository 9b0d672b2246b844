// A backup archive of a vault of about 200 MB (2,000 entries and eight
// attachments of 24 MiB each) beside a plain copy of the same files: every
// file read once and written once into one new file, which is then forced to
// the disk, as the archive is. The archive does more (the online snapshot of
// the database and its integrity check, the ZIP records and checksums), and
// the ratio says what that costs: archive throughput over plain-copy
// throughput, both counted in the bytes of the vault's files; the share of
// the archive's time that the database snapshot alone takes is shown too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

constexpr int kEntries = 2'000;
constexpr int kAttachments = 8;
constexpr std::size_t kAttachmentBytes = 24 * 1024 * 1024;

class BenchVault {
 public:
  BenchVault() {
    std::string pattern = (fs::temp_directory_path() / "odl-backup-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    Result<vault::CreatedVault> created = vault::create_vault(folder_ / "vault", "correct horse battery", consistency::database_checks());
    if (!created.ok()) return;
    vault_.emplace(std::move(created->vault));
    ok_ = fill();
  }
  ~BenchVault() {
    vault_.reset();
    fs::remove_all(folder_);
  }

  bool ok() const { return ok_; }
  db::OpenVault& vault() { return *vault_; }
  const fs::path& folder() const { return folder_; }

 private:
  bool fill() {
    const std::string sentence = "Сегодня было много дел, и вечером я записал всё, что запомнилось. ";
    std::string text;
    while (text.size() < 4'000) text += sentence;
    const std::string document = R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
                                 json::write(json::Value(text)) + "}]}]}";
    for (int i = 0; i < kEntries; ++i) {
      Result<json::Value> parsed = json::parse(document);
      protocol::SaveEntry entry{files::new_uuid(), "2024-01-01", "", std::move(parsed).value(), 0};
      if (!journal::save_entry_transaction(*vault_, entry).ok()) return false;
    }
    std::mt19937_64 random(7);
    std::string bytes(kAttachmentBytes, '\0');
    for (int i = 0; i < kAttachments; ++i) {
      for (char& c : bytes) c = static_cast<char>(random());
      const fs::path source = folder_ / "source.bin";
      std::ofstream(source, std::ios::binary) << bytes;
      if (!journal::add_attachment_from_path(*vault_, source).ok()) return false;
      fs::remove(source);
    }
    return true;
  }

  fs::path folder_;
  std::optional<db::OpenVault> vault_;
  bool ok_ = false;
};

// Every file of the vault, read once, written once into `target`, then synced.
bool plain_copy(const fs::path& vault_dir, const fs::path& target, std::uint64_t& bytes) {
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return false;
  std::vector<char> buffer(8'192);
  bool ok = true;
  bytes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(vault_dir)) {
    if (!entry.is_regular_file()) continue;
    const int in = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    ssize_t count;
    while ((count = ::read(in, buffer.data(), buffer.size())) > 0) {
      ok = ok && ::write(out, buffer.data(), static_cast<std::size_t>(count)) == count;
      bytes += static_cast<std::uint64_t>(count);
    }
    ::close(in);
  }
  ok = ok && ::fsync(out) == 0;
  ::close(out);
  return ok;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void BM_BackupArchiveBesidePlainCopy(benchmark::State& state) {
  static BenchVault bench;
  if (!bench.ok()) {
    state.SkipWithError("cannot build the vault");
    return;
  }
  const fs::path archive = bench.folder() / "bench.odlbackup";
  const fs::path copy = bench.folder() / "bench.copy";
  double archive_seconds = 0;
  double copy_seconds = 0;
  double snapshot_seconds = 0;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    fs::remove(archive);
    fs::remove(copy);
    const Clock::time_point copy_start = Clock::now();
    if (!plain_copy(bench.vault().vault_dir, copy, bytes)) state.SkipWithError("the plain copy failed");
    copy_seconds += seconds_since(copy_start);

    const Clock::time_point archive_start = Clock::now();
    if (!vault::write_backup_archive(bench.vault(), archive, false).ok()) state.SkipWithError("the backup failed");
    const double took = seconds_since(archive_start);
    archive_seconds += took;
    state.SetIterationTime(took);

    // The snapshot alone, for the share of the archive's time it takes.
    const fs::path snapshot = bench.folder() / "snapshot.db";
    const Clock::time_point snapshot_start = Clock::now();
    if (!vault::write_database_snapshot(bench.vault(), snapshot).ok()) state.SkipWithError("the snapshot failed");
    snapshot_seconds += seconds_since(snapshot_start);
    fs::remove(snapshot);
  }
  fs::remove(archive);
  fs::remove(copy);
  const double runs = static_cast<double>(state.iterations());
  const double megabytes = static_cast<double>(bytes) / 1e6;
  state.counters["vault_MB"] = megabytes;
  state.counters["archive_MB_per_s"] = megabytes * runs / archive_seconds;
  state.counters["copy_MB_per_s"] = megabytes * runs / copy_seconds;
  state.counters["archive_over_copy"] = copy_seconds / archive_seconds;
  state.counters["snapshot_share"] = snapshot_seconds / archive_seconds;
}
BENCHMARK(BM_BackupArchiveBesidePlainCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);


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
