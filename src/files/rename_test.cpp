/*
 * Checks the retry rule with scripted moves and the renames themselves on real folders. A
 * ScriptedMove supplies both hooks, so attempts and pauses are counted without moving anything or
 * waiting. The tests without it run the system primitives inside a TestFolder and look at the
 * status and at the names and contents left behind.
 */
#include "files/rename.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/test_folder.h"

namespace odl::files {
namespace {
namespace fs = std::filesystem;
using testing::names_in;
using testing::read_text;
using testing::TestFolder;
using testing::write_text;

using Names = std::vector<std::string>;

// A rename that fails with `error` for the first `failures` attempts, then
// succeeds; it counts the attempts and the sleeps.
struct ScriptedMove {
  ScriptedMove(std::errc kind, int failure_count)
      : error(std::make_error_code(kind)), failures(failure_count) {}

  std::error_code error;
  int failures;
  int attempts = 0;
  std::vector<std::chrono::milliseconds> sleeps;

  // Both hooks hold a pointer to this object, so it must outlive them and stay where it is.
  MoveHooks hooks() {
    return MoveHooks{[this](const fs::path&, const fs::path&) {
                       // The count goes up before the comparison: with failures = 2, attempts 1
                       // and 2 fail and attempt 3 succeeds.
                       return ++attempts <= failures ? error : std::error_code();
                     },
                     [this](std::chrono::milliseconds delay) { sleeps.push_back(delay); }};
  }
};

TEST(ReplaceFileWithRetry, RetriesABusyTargetUntilItSucceeds) {
  for (std::errc busy : {std::errc::device_or_resource_busy, std::errc::text_file_busy}) {
    // 1 needs no pause, and 20 is the last attempt allowed: 19 failures, then success. A success
    // also syncs the parent folders, but that outcome is dropped, so the made-up /a paths need not
    // exist.
    for (int succeeds_on : {1, 2, 3, 20}) {
      ScriptedMove move(busy, succeeds_on - 1);
      EXPECT_TRUE(replace_file_with_retry("/a/from", "/a/to", move.hooks()).ok()) << succeeds_on;
      EXPECT_EQ(move.attempts, succeeds_on);
      EXPECT_EQ(move.sleeps, std::vector<std::chrono::milliseconds>(
                                 succeeds_on - 1, std::chrono::milliseconds(100)));
    }
  }
}

TEST(ReplaceFileWithRetry, GivesUpAfterTwentyAttempts) {
  // 1000 failures are far beyond the limit, so the loop's own count ends it, not the script.
  ScriptedMove move(std::errc::device_or_resource_busy, 1000);
  Status status = replace_file_with_retry("/a/from", "/a/to", move.hooks());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kIoText);
  EXPECT_EQ(move.attempts, 20);
  EXPECT_EQ(move.sleeps.size(), 19u);
}

TEST(ReplaceFileWithRetry, DoesNotRetryOtherFailures) {
  for (std::errc other : {std::errc::no_such_file_or_directory, std::errc::permission_denied,
                          std::errc::cross_device_link, std::errc::directory_not_empty,
                          std::errc::read_only_file_system, std::errc::no_space_on_device}) {
    ScriptedMove move(other, 1000);
    Status status = replace_file_with_retry("/a/from", "/a/to", move.hooks());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), kIoText);
    EXPECT_EQ(move.attempts, 1);
    EXPECT_TRUE(move.sleeps.empty());
  }
}

TEST(ReplaceFileWithRetry, ReplacesFilesAndMovesFolders) {
  TestFolder folder;
  write_text(folder.path() / "staged", "new");
  write_text(folder.path() / "target", "old");
  ASSERT_TRUE(replace_file_with_retry(folder.path() / "staged", folder.path() / "target").ok());
  EXPECT_EQ(read_text(folder.path() / "target"), "new");

  // The folder is moved whole, with its child, to a name that does not exist yet; the target file
  // from the first half stays beside it.
  fs::create_directories(folder.path() / ".tmpstage" / "files");
  ASSERT_TRUE(replace_file_with_retry(folder.path() / ".tmpstage", folder.path() / "vault").ok());
  EXPECT_EQ(names_in(folder.path()), (Names{"target", "vault"}));
  EXPECT_TRUE(fs::is_directory(folder.path() / "vault" / "files"));
}

TEST(ReplaceFileWithRetry, AMissingSourceFailsAtOnce) {
  TestFolder folder;
  const auto started = std::chrono::steady_clock::now();
  Status status = replace_file_with_retry(folder.path() / "missing", folder.path() / "to");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kIoText);
  // One pause alone lasts 100 ms, so finishing sooner shows that no retry took place.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(names_in(folder.path()), Names{});
}

TEST(MoveNoReplaceWithRetry, RefusesAnExistingTargetOfAnyKind) {
  TestFolder folder;
  fs::create_directories(folder.path() / "restore" / "files");
  write_text(folder.path() / "taken-file", "kept");
  // An empty folder is the telling case: a plain rename would put the source folder in its place,
  // while the no-replace rename must refuse.
  fs::create_directory(folder.path() / "taken-folder");

  for (const char* taken : {"taken-file", "taken-folder"}) {
    Status status = move_no_replace_with_retry(folder.path() / "restore", folder.path() / taken);
    ASSERT_FALSE(status.ok()) << taken;
    EXPECT_EQ(status.error(), kIoText);
  }
  EXPECT_EQ(read_text(folder.path() / "taken-file"), "kept");
  EXPECT_TRUE(fs::is_empty(folder.path() / "taken-folder"));
  EXPECT_TRUE(fs::is_directory(folder.path() / "restore" / "files"));

  ASSERT_TRUE(move_no_replace_with_retry(folder.path() / "restore", folder.path() / "vault").ok());
  EXPECT_EQ(names_in(folder.path()), (Names{"taken-file", "taken-folder", "vault"}));
  EXPECT_TRUE(fs::is_directory(folder.path() / "vault" / "files"));
}

}  // namespace
}  // namespace odl::files
