// Helpers shared by the tests of this folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "crypto/keys.h"
#include "files/test_folder.h"
#include "vault/lifecycle.h"

namespace odl::vault::testing {

using files::testing::names_in;
using files::testing::read_text;
using files::testing::TestFolder;
using files::testing::write_text;

// Argon2id at its cheapest: the tests that need the real cost go through the host.
inline constexpr crypto::PasswordCost kQuickCost{1, 8192};

inline constexpr std::string_view kPassword = "correct horse";

// A recovery-key text: 8 groups of 8 lower-case hexadecimal digits.
inline constexpr std::string_view kRecoveryKeyPattern = "([0-9a-f]{8}-){7}[0-9a-f]{8}";

// Every file and folder under `root` (relative path → content; folders as "<dir>").
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    found[name] = entry.is_directory() ? "<dir>" : read_text(entry.path());
  }
  return found;
}

// A new vault at `vault_dir`, made with the quick cost.
inline CreatedVault new_vault(const std::filesystem::path& vault_dir, std::string_view password = kPassword) {
  Result<CreatedVault> created = create_vault(vault_dir, password, {}, kQuickCost);
  EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
  if (!created.ok()) std::abort();
  return std::move(created).value();
}

inline std::string text_of(const Status& status) { return status.ok() ? "ok" : status.error(); }
template <class T>
std::string text_of(const Result<T>& result) {
  return result.ok() ? "ok" : result.error();
}

}  // namespace odl::vault::testing
