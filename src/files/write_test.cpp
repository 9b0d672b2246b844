/*
 * Checks the atomic file writer against a real temporary folder: successful replacement, refused
 * paths, and failures forced at creation, writing and the final move. The failure cases compare
 * the status text and, where there is a target, its old content and the folder listing, which
 * would show a leftover temporary file.
 */
#include "files/write.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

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

TEST(WriteFileAtomically, CreatesAndReplacesTheWholeFile) {
  TestFolder folder;
  const fs::path target = folder.path() / "appearance.json";

  ASSERT_TRUE(write_file_atomically(target, R"({"theme":"light"})").ok());
  EXPECT_EQ(read_text(target), R"({"theme":"light"})");

  // 3 << 20 is 3,145,728 bytes, so the file grows from 17 bytes to that size and then shrinks to
  // none; the exact comparisons show that no tail of longer content remains.
  const std::string large(3 << 20, 'x');
  ASSERT_TRUE(write_file_atomically(target, large).ok());
  EXPECT_EQ(read_text(target), large);

  ASSERT_TRUE(write_file_atomically(target, "").ok());
  EXPECT_EQ(read_text(target), "");
  EXPECT_EQ(names_in(folder.path()), Names{"appearance.json"}) << "no temporary file is left";
  EXPECT_EQ(testing::mode_of(target), 0600u);
}

TEST(WriteFileAtomically, RefusesAPathWithoutAFolder) {
  // An empty text, the root and a bare name: none names a file inside a stated folder, and a bare
  // name is not taken as relative to the working directory.
  for (const char* path : {"", "/", "appearance.json"}) {
    Status status = write_file_atomically(path, "x");
    ASSERT_FALSE(status.ok()) << path;
    EXPECT_EQ(status.error(), "Неверный путь") << path;
  }
}

TEST(WriteFileAtomically, AMissingFolderGivesTheIoTextAndCreatesNothing) {
  TestFolder folder;
  Status status = write_file_atomically(folder.path() / "missing" / "vault.json", "x");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kIoText);
  EXPECT_EQ(names_in(folder.path()), Names{});
}

TEST(WriteFileAtomically, AFolderWithoutWriteAccessGivesTheIoText) {
  if (::geteuid() == 0) GTEST_SKIP() << "access rules do not bind root";
  TestFolder folder;
  const fs::path target = folder.path() / "vault.json";
  write_text(target, "old");
  // 0500 lets the owner list and enter the folder but not create a file in it.
  fs::permissions(folder.path(), fs::perms(0500));
  Status status = write_file_atomically(target, "new");
  // Restored before the assertions: ASSERT_FALSE leaves the test at once, and the folder would
  // stay read-only.
  fs::permissions(folder.path(), fs::perms(0700));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kIoText);
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(names_in(folder.path()), Names{"vault.json"});
}

// Makes every write past `bytes` into a regular file fail (EFBIG), as a full
// disk would, for as long as it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // SIGXFSZ ends the process by default; once ignored, the oversized write returns an error that
    // can be reported.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit limit = old_;
    // The hard limit stays as it was, so the destructor can raise the soft one again without
    // privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_ {};
  sighandler_t old_handler_;
};

TEST(WriteFileAtomically, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  TestFolder folder;
  const fs::path target = folder.path() / "vault.json";
  write_text(target, "old content");
  // The lambda confines the limit to the write: 65,536 bytes against 4,096 must fail, and the
  // checks below run with the old limit back.
  Status status = [&] {
    FileSizeLimit limit(4096);
    return write_file_atomically(target, std::string(64 * 1024, 'n'));
  }();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), kIoText);
  EXPECT_EQ(read_text(target), "old content");
  EXPECT_EQ(names_in(folder.path()), Names{"vault.json"});
}

TEST(WriteFileAtomically, AFailedFinalMoveHasItsOwnTextAndLeavesTheTarget) {
  TestFolder folder;
  const fs::path target = folder.path() / "vault.json";
  fs::create_directory(target);  // a file cannot be renamed over a folder
  write_text(target / "inside", "kept");
  // The parent folder is writable, so the earlier steps succeed and the move is the one that
  // fails.
  Status status = write_file_atomically(target, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Не удалось завершить запись файла");
  EXPECT_EQ(names_in(folder.path()), Names{"vault.json"});
  EXPECT_EQ(read_text(target / "inside"), "kept");
}

}  // namespace
}  // namespace odl::files
