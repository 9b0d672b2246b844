// The upgrade of a version-8 database beside the migration backup it takes
// first.
//
// The database holds 10,000 diary entries and 5,000 legacy tasks (each with
// its "created" event, every tenth in the trash), made once before the
// clock starts; every measurement works on a fresh copy of that vault
// folder. The time is the whole unlock: the migration backup written and
// read back, every payload converted, the consistency checks and the commit.
// "backup_ms" is write_migration_backup alone on another fresh copy, and
// "ratio" the upgrade's time over it: what the steps and the checks cost
// beyond the copy the user gets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "consistency/consistency.h"
#include "consistency/legacy_fixture.h"
#include "db/open.h"
#include "files/layout.h"
#include "files/test_folder.h"
#include "vault/lifecycle.h"
#include "vault/migration_backup.h"

namespace {

using namespace odl;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 5'000;
constexpr int kEntries = 10'000;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The version-8 vault, made once; answers its recovery key.
struct LegacyVault {
  files::testing::TestFolder folder;
  fs::path source = folder.path() / "source" / "vault";
  std::string recovery_key;
  bool ready = false;

  LegacyVault() {
    Result<std::string> key = consistency::testing::write_legacy_vault(source, 8);
    if (!key.ok()) return;
    recovery_key = *key;
    Result<db::Connection> connection = consistency::testing::open_stored_database(source, recovery_key);
    if (!connection.ok()) return;
    const Status filled = consistency::testing::write_bulk_legacy_content(*connection, kTasks, kEntries);
    if (!filled.ok()) std::fprintf(stderr, "%s\n", filled.error().c_str());
    ready = filled.ok();
  }

  // A fresh copy of the vault folder under its own parent.
  fs::path copy(int index) const {
    const fs::path target = folder.path() / ("copy" + std::to_string(index)) / "vault";
    fs::create_directories(target.parent_path());
    fs::copy(source, target, fs::copy_options::recursive);
    return target;
  }
};

const LegacyVault& legacy_vault() {
  static const LegacyVault* vault = new LegacyVault();
  return *vault;
}

double upgrade_seconds(const LegacyVault& legacy, int index, std::string& error) {
  const fs::path copy = legacy.copy(index);
  const Clock::time_point start = Clock::now();
  Result<db::OpenVault> opened = vault::unlock_vault(copy, legacy.recovery_key, true,
                                                        consistency::database_checks(),
                                                        consistency::testing::kLegacyQuickCost);
  const double took = seconds_since(start);
  if (!opened.ok()) error = opened.error();
  return took;
}

double backup_seconds(const LegacyVault& legacy, int index, std::string& error) {
  const fs::path copy = legacy.copy(index);
  Result<db::Connection> connection = consistency::testing::open_stored_database(copy, legacy.recovery_key);
  Result<crypto::Manifest> manifest = crypto::read_vault_file(copy);
  Result<SecretBytes> key = crypto::unwrap_master_key(*manifest, legacy.recovery_key, true,
                                                       consistency::testing::kLegacyQuickCost);
  if (!connection.ok() || !manifest.ok() || !key.ok()) {
    error = "cannot open the copy";
    return 0;
  }
  db::OpenVault opened(copy, std::move(connection).value(), std::move(key).value(), std::move(manifest).value());
  const Clock::time_point start = Clock::now();
  Result<fs::path> written = vault::write_migration_backup(opened);
  const double took = seconds_since(start);
  if (!written.ok()) error = written.error();
  return took;
}

void BM_Upgrade(benchmark::State& state) {
  const LegacyVault& legacy = legacy_vault();
  if (!legacy.ready) return state.SkipWithError("cannot build the version-8 vault");
  double upgrades = 0;
  double backups = 0;
  int index = 0;
  for (auto _ : state) {
    std::string error;
    const double upgrade = upgrade_seconds(legacy, ++index, error);
    const double backup = backup_seconds(legacy, ++index, error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    upgrades += upgrade;
    backups += backup;
    state.SetIterationTime(upgrade);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["backup_ms"] = backups / iterations * 1000;
  state.counters["ratio"] = upgrades / backups;
}
BENCHMARK(BM_Upgrade)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
