// The cost of unlocking a vault: by password (Argon2id included) and by
// recovery key (no key stretching). The password unlock also reports the
// part of its time spent outside Argon2id (reading the vault file, opening
// the seal, keying and checking the database, reading the schema version),
// estimated as its time less that of the same key derivation run alone; the
// unlock by recovery key measures that part directly.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "consistency/consistency.h"
#include "crypto/encoding.h"
#include "crypto/keys.h"
#include "crypto/manifest.h"
#include "crypto/start.h"
#include "vault/lifecycle.h"

namespace {

using namespace odl;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kPassword = "correct horse battery";

// A vault made once for the whole run, removed at the end.
class BenchVault {
 public:
  BenchVault() {
    std::string pattern = (std::filesystem::temp_directory_path() / "odl-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    Result<vault::CreatedVault> created = vault::create_vault(folder_ / "vault", kPassword, consistency::database_checks());
    if (created.ok()) recovery_key_ = std::string(created->recovery_key.view());
  }
  ~BenchVault() { std::filesystem::remove_all(folder_); }

  bool ok() const { return !recovery_key_.empty(); }
  std::filesystem::path dir() const { return folder_ / "vault"; }
  const std::string& recovery_key() const { return recovery_key_; }

 private:
  std::filesystem::path folder_;
  std::string recovery_key_;
};

BenchVault& bench_vault() {
  static BenchVault vault;
  return vault;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_UnlockByPassword(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  if (!vault.ok()) state.SkipWithError("cannot create a vault");
  Result<crypto::Manifest> manifest = crypto::read_vault_file(vault.dir());
  if (!manifest.ok()) state.SkipWithError("cannot read the vault file");
  Result<std::vector<std::uint8_t>> salt = crypto::base64_decode(manifest->salt);
  double total = 0;
  double argon2id = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Result<db::OpenVault> opened = vault::unlock_vault(vault.dir(), kPassword, false, consistency::database_checks());
    const double took = seconds_since(start);
    if (!opened.ok()) state.SkipWithError("unlock failed");
    state.SetIterationTime(took);
    total += took;

    // The same key derivation alone, outside the measured time.
    const Clock::time_point derive = Clock::now();
    Result<SecretBytes> key = crypto::derive_password_key(kPassword, *salt);
    argon2id += seconds_since(derive);
    benchmark::DoNotOptimize(key.ok());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["argon2id_ms"] = benchmark::Counter(argon2id / n * 1e3);
  state.counters["outside_argon2id_ms"] = benchmark::Counter((total - argon2id) / n * 1e3);
}
BENCHMARK(BM_UnlockByPassword)->UseManualTime()->Unit(benchmark::kMillisecond);

// Everything an unlock does besides Argon2id, measured directly.
void BM_UnlockByRecoveryKey(benchmark::State& state) {
  BenchVault& vault = bench_vault();
  if (!vault.ok()) state.SkipWithError("cannot create a vault");
  for (auto _ : state) {
    Result<db::OpenVault> opened = vault::unlock_vault(vault.dir(), vault.recovery_key(), true, consistency::database_checks());
    if (!opened.ok()) state.SkipWithError("unlock failed");
  }
}
BENCHMARK(BM_UnlockByRecoveryKey)->Unit(benchmark::kMillisecond);

}  // namespace
