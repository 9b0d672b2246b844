/*
 * Exercises staging files, staging folders, folder syncing and the recognition of temporary names
 * on real folders. Inner blocks end an object's life at a chosen point, so that names_in can then
 * show what its destructor removed or left.
 */
#include "files/temp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/test_folder.h"

namespace odl::files {
namespace {
namespace fs = std::filesystem;
using testing::names_in;
using testing::read_text;
using testing::TestFolder;

using Names = std::vector<std::string>;

TEST(TempFile, IsRemovedUnlessPersisted) {
  TestFolder folder;
  {
    RawResult<TempFile> dropped = TempFile::create_in(folder.path());
    ASSERT_TRUE(dropped.ok());
    EXPECT_TRUE(dropped.value().path().filename().string().starts_with(".tmp"));
    EXPECT_EQ(testing::mode_of(dropped.value().path()), 0600u);
    ASSERT_TRUE(dropped.value().write_all("abandoned").ok());
  }
  EXPECT_EQ(names_in(folder.path()), Names{});

  RawResult<TempFile> kept = TempFile::create_in(folder.path());
  ASSERT_TRUE(kept.ok());
  TempFile file = std::move(kept).value();
  ASSERT_TRUE(file.write_all("kept").ok());
  ASSERT_TRUE(file.sync().ok());
  ASSERT_TRUE(file.persist(folder.path() / "target").ok());
  // file is still alive here; its staging name is gone because the rename took it, not because it
  // was dropped.
  EXPECT_EQ(names_in(folder.path()), Names{"target"});
  EXPECT_EQ(read_text(folder.path() / "target"), "kept");
}

TEST(TempFile, AFailedPersistKeepsItUntilDropped) {
  TestFolder folder;
  {
    TempFile file = TempFile::create_in(folder.path()).value();
    // The target's folder does not exist, so the rename fails and the file keeps its staging name
    // until the block ends.
    EXPECT_FALSE(file.persist(folder.path() / "missing" / "target").ok());
    EXPECT_TRUE(fs::exists(file.path()));
  }
  EXPECT_EQ(names_in(folder.path()), Names{});
}

TEST(TempFile, CannotBeCreatedInAMissingFolder) {
  TestFolder folder;
  EXPECT_FALSE(TempFile::create_in(folder.path() / "missing").ok());
}

TEST(TempDir, IsRemovedWithItsContentsUnlessReleased) {
  TestFolder folder;
  {
    TempDir staging = TempDir::create_in(folder.path()).value();
    EXPECT_TRUE(staging.path().filename().string().starts_with(".tmp"));
    EXPECT_EQ(testing::mode_of(staging.path()), 0700u);
    fs::create_directories(staging.path() / "files" / "deep");
    testing::write_text(staging.path() / "files" / "a", "x");
  }
  EXPECT_EQ(names_in(folder.path()), Names{});

  TempDir moved = TempDir::create_in(folder.path()).value();
  fs::rename(moved.path(), folder.path() / "vault");
  // The folder now lives under another name; release clears the path, so neither moved nor gone
  // has anything to remove.
  moved.release();
  { TempDir gone = std::move(moved); }
  EXPECT_EQ(names_in(folder.path()), Names{"vault"});
}

TEST(SyncFolder, SyncsFoldersAndReportsMissingOnes) {
  TestFolder folder;
  EXPECT_TRUE(sync_folder(folder.path()).ok());
  EXPECT_FALSE(sync_folder(folder.path() / "missing").ok());
}

TEST(TempNames, OnlyTheNamesMadeHereCount) {
  TestFolder folder;
  // The temporary file and the name string last to the end of the statement, so the string_view
  // stays valid during the check.
  EXPECT_TRUE(is_temp_name(TempFile::create_in(folder.path()).value().path().filename().string()));
  EXPECT_TRUE(is_temp_name(TempDir::create_in(folder.path()).value().path().filename().string()));
  for (const char* name : {".tmpAb3xY9", ".tmp000000"}) EXPECT_TRUE(is_temp_name(name)) << name;
  // The last name is the subtle one: three Cyrillic letters take six bytes in UTF-8, so it has the
  // right length and prefix and fails only on the letter test.
  for (const char* name : {".tmp", ".tmpAb3xY", ".tmpAb3xY90", ".tmpAb-xY9", ".tmpAb xY9", "tmpAb3xY9a",
                           ".TMPAb3xY9", ".tmpАбв"}) {
    EXPECT_FALSE(is_temp_name(name)) << name;
  }
}

TEST(TempNames, LeftoversAreRemovedAndNothingElse) {
  TestFolder folder;
  const fs::path dir = folder.path();
  testing::write_text(dir / ".tmpAb3xY9", "staged");
  testing::write_text(dir / ".tmp123456", "staged");
  testing::write_text(dir / ".tmpkeep", "not ours");
  testing::write_text(dir / "vault.json", "kept");
  // Folder and Linked are six letters each, so these two names match the pattern and are spared
  // only for not being regular files; .tmpkeep is spared for its length.
  fs::create_directory(dir / ".tmpFolder");
  testing::write_text(dir / "elsewhere", "pointed at");
  fs::create_symlink(dir / "elsewhere", dir / ".tmpLinked");
  remove_leftover_temp_files(dir);
  EXPECT_EQ(names_in(dir), (Names{".tmpFolder", ".tmpLinked", ".tmpkeep", "elsewhere", "vault.json"}));
  remove_leftover_temp_files(dir / "missing");  // nothing to do, no failure
}

}  // namespace
}  // namespace odl::files
