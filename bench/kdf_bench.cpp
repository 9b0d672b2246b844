// The cost of opening a vault: the password hash every unlock by password
// pays, and keying and checking the database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "crypto/keys.h"
#include "crypto/start.h"
#include "db/open.h"

namespace {

using namespace odl;

void BM_DerivePasswordKey(benchmark::State& state) {
  if (!crypto::start_crypto().ok()) state.SkipWithError("no libsodium");
  // One salt serves the whole run, so every pass hashes the same input and drawing random bytes
  // stays outside the timing.
  const SecretBytes salt = crypto::random_secret(crypto::kSaltSize);
  for (auto _ : state) {
    Result<SecretBytes> key = crypto::derive_password_key("correct horse battery", {salt.data(), salt.size()});
    benchmark::DoNotOptimize(key.ok());
  }
}
BENCHMARK(BM_DerivePasswordKey)->Unit(benchmark::kMillisecond);

void BM_OpenDatabase(benchmark::State& state) {
  if (!crypto::start_crypto().ok()) state.SkipWithError("no libsodium");
  // mkdtemp overwrites the six trailing X characters in place, so the pattern must be a writable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "odl-bench-XXXXXX").string();
  const std::filesystem::path folder = ::mkdtemp(pattern.data());
  const std::filesystem::path path = folder / "journal.db";
  // The key is random bytes rather than a derived one, which keeps the password hash out of this
  // figure.
  const SecretBytes key = crypto::random_secret(crypto::kKeySize);
  {
    // The block destroys the creating connection before the timed opens start.
    Result<db::Connection> created = db::open_database(path, key, db::OpenMode::create);
    if (!created.ok() || !created->exec("CREATE TABLE t(x);").ok()) state.SkipWithError("cannot create");
  }
  for (auto _ : state) {
    // The connection is destroyed at the end of each pass, so its teardown is timed too.
    Result<db::Connection> opened = db::open_database(path, key, db::OpenMode::existing);
    benchmark::DoNotOptimize(opened.ok());
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
