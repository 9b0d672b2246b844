// What a core dump of the host holds once the vault is locked: none of the
// secrets it handled (the password, the recovery key, the master key) and
// none of the plaintext of an entry that was saved, read and listed.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/manifest.h"
#include "crypto/wrap.h"
#include "files/test_folder.h"
#include "headless/test_host.h"
#include "json/json.h"

namespace odl::headless {
namespace {
namespace fs = std::filesystem;

using testing::HostProcess;

// The first program of that name on PATH, or empty.
fs::path find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path == nullptr ? "" : path;
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = rest.find(':', start);
    if (end == std::string::npos) end = rest.size();
    const fs::path candidate = fs::path(rest.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// Writes a core dump of process `pid` with gcore; its path, or empty.
fs::path dump_core(const fs::path& gcore, pid_t pid, const fs::path& folder) {
  const std::string prefix = (folder / "core").string();
  const std::string target = std::to_string(pid);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::execl(gcore.c_str(), gcore.c_str(), "-o", prefix.c_str(), target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const fs::path core = prefix + "." + target;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::exists(core)) return {};
  return core;
}

bool holds(const std::string& memory, std::string_view needle) {
  return std::search(memory.begin(), memory.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) !=
         memory.end();
}

// The first piece of `secret`, 16 bytes long at every fourth byte, that
// `memory` holds; empty when none is there. A piece shows a copy cut short
// or partly overwritten as well as a whole one.
std::string_view piece_held(const std::string& memory, std::string_view secret) {
  constexpr std::size_t kPiece = 16;
  for (std::size_t at = 0; at + kPiece <= secret.size(); at += 4) {
    if (holds(memory, secret.substr(at, kPiece))) return secret.substr(at, kPiece);
  }
  return {};
}

std::string json_text(std::string_view text) { return json::write(json::Value(text)); }

TEST(HostMemory, NothingSecretIsLeftAfterALock) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory makes the dump huge and its heap is not ours";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory makes the dump huge and its heap is not ours";
#endif
#endif
  const fs::path gcore = find_program("gcore");
  if (gcore.empty()) GTEST_SKIP() << "gcore (from gdb) is not installed";

  HostProcess host;
  // Longer than any string kept inside its own object, so every copy is on the heap.
  const std::string password = "пароль-который-не-должен-остаться-7Q";
  const std::string created = host.call(R"({"type":"create","password":)" + json_text(password) + "}");
  Result<json::Value> reply = json::parse(created);
  ASSERT_TRUE(reply.ok() && reply->find("recoveryKey") != nullptr) << created;
  const std::string recovery_key = reply->find("recoveryKey")->as_string();

  const std::string title = "Заголовок, которого нет в памяти";
  const std::string text = "Секретный текст записи, который исчезает при блокировке";
  const std::string id = "0f8c2d7e-4b1a-4c3d-9e5f-6a7b8c9d0e1f";
  const std::string saved = host.call(
      R"({"type":"save","entry":{"id":")" + id + R"(","date":"2024-03-05","title":)" + json_text(title) +
      R"(,"document":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
      json_text(text) + R"(}]}]},"revision":0}})");
  ASSERT_NE(saved.find("revision"), std::string::npos) << saved;
  ASSERT_NE(host.call(R"({"type":"get","id":")" + id + "\"}").find(text), std::string::npos);
  ASSERT_NE(host.call(R"({"type":"list","query":"Секретный","filter":"all","date":"","offset":0})").find(title),
            std::string::npos);
  ASSERT_EQ(host.call(R"({"type":"lock"})"), "true");

  files::testing::TestFolder folder;
  const fs::path core = dump_core(gcore, host.pid(), folder.path());
  ASSERT_FALSE(core.empty()) << "gcore could not dump the host";
  const std::string memory = files::testing::read_text(core);
  fs::remove(core);

  Result<crypto::Manifest> manifest = crypto::read_vault_file(host.vault_dir());
  ASSERT_TRUE(manifest.ok());
  Result<SecretBytes> master_key = crypto::unwrap_master_key(*manifest, recovery_key, true);
  ASSERT_TRUE(master_key.ok());
  const std::string key_bytes(reinterpret_cast<const char*>(master_key->data()), master_key->size());

  const struct {
    const char* what;
    std::string needle;
  } secrets[] = {
      {"the password", password},
      {"the recovery key", recovery_key},
      {"the master key", key_bytes},
      {"the entry's title", title},
      {"the entry's text", text},
  };
  for (const auto& secret : secrets) {
    EXPECT_EQ(piece_held(memory, secret.needle), "") << secret.what;
  }
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace odl::headless
