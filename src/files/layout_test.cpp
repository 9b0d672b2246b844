/*
 * Checks path resolution, folder creation and the fixed names of the data folder. The tests that
 * resolve the data directory point XDG_DATA_HOME or HOME into a TestFolder through ScopedEnv, so
 * they work on that folder instead of the user's own. The Layout and ParentFolder tests compare
 * paths as text and need nothing on disk. ScopedEnv changes the environment of the whole process,
 * so tests using it must not run side by side in threads.
 */
#include "files/layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/errors.h"
#include "files/test_folder.h"

namespace odl::files {
namespace {
namespace fs = std::filesystem;
using testing::mode_of;
using testing::TestFolder;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null `value` unsets the variable, while "" sets it to an empty string; the tests need both.
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* name_;
  // Empty when the variable was not set, so that the destructor unsets it again rather than
  // leaving an empty value.
  std::optional<std::string> old_;
};

TEST(AppDataDir, CreatesTheFolderAndMissingParentsPrivately) {
  TestFolder root;
  const fs::path data_home = root.path() / "deep" / "share";
  ScopedEnv xdg("XDG_DATA_HOME", data_home.c_str());

  Result<fs::path> resolved = app_data_dir();
  ASSERT_TRUE(resolved.ok());
  EXPECT_EQ(*resolved, data_home / "odl.journal");
  EXPECT_FALSE(fs::exists(root.path() / "deep")) << "resolving creates nothing";

  Result<fs::path> created = create_app_data_dir();
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(*created, data_home / "odl.journal");
  // Every level that create_folders had to make gets 0700, not just the last one.
  EXPECT_EQ(mode_of(root.path() / "deep"), 0700u);
  EXPECT_EQ(mode_of(data_home), 0700u);
  EXPECT_EQ(mode_of(*created), 0700u);
  EXPECT_FALSE(fs::exists(vault_dir(*created))) << "the vault folder is not made here";

  EXPECT_TRUE(create_app_data_dir().ok()) << "an existing folder is fine";
}

TEST(AppDataDir, FallsBackToHomeWhenTheDataHomeIsUnsetOrRelative) {
  TestFolder root;
  ScopedEnv home("HOME", root.path().c_str());
  // The cast gives the list one element type, const char*. Null unsets the variable, and the other
  // two values are not absolute paths, so all three lead to HOME.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/share"}) {
    ScopedEnv data("XDG_DATA_HOME", xdg);
    Result<fs::path> dir = app_data_dir();
    ASSERT_TRUE(dir.ok());
    EXPECT_EQ(*dir, root.path() / ".local" / "share" / "odl.journal");
  }
}

TEST(AppDataDir, FailsWithTheIoTextWhenAFileIsInTheWay) {
  TestFolder root;
  // The file sits where a parent folder is needed: mkdir fails on "share" and is_folder then
  // refuses it.
  testing::write_text(root.path() / "share", "not a folder");
  ScopedEnv xdg("XDG_DATA_HOME", (root.path() / "share").c_str());
  Result<fs::path> created = create_app_data_dir();
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), kIoText);
}

TEST(CreateFolders, KeepsExistingParentsAndTightensTheFolderItself) {
  TestFolder root;
  fs::create_directory(root.path() / "open");
  // Set explicitly, because the mode from create_directory depends on the umask.
  fs::permissions(root.path() / "open", fs::perms(0755));
  const fs::path own = root.path() / "open" / "a" / "b";
  ASSERT_TRUE(create_folders(own).ok());
  EXPECT_EQ(mode_of(root.path() / "open"), 0755u);
  EXPECT_EQ(mode_of(own), 0700u);
  // Each mode loses its group and other bits but keeps the rest: 0707 ends as 0700, and 01777 as
  // 01700 with its sticky bit.
  for (const unsigned loose : {0755u, 0770u, 0707u, 01777u}) {
    fs::permissions(own, fs::perms(loose));
    // The trailing separator adds an empty last part to the walk, which must neither fail nor stop
    // the tightening.
    EXPECT_TRUE(create_folders(root.path() / "open" / "a" / "b/").ok());
    EXPECT_EQ(mode_of(own), loose & 07700u) << std::oct << loose;
    EXPECT_EQ(mode_of(root.path() / "open"), 0755u);
  }
  // 0500 has no group or other bits, so make_private returns without restoring the owner's write
  // bit.
  fs::permissions(own, fs::perms(0500));  // owner's own narrowing is kept
  make_private(own);
  EXPECT_EQ(mode_of(own), 0500u);
}

TEST(Layout, NamesEverythingInTheApplicationDataFolder) {
  const fs::path app = "/data/odl.journal";
  const fs::path vault = vault_dir(app);
  EXPECT_EQ(vault, "/data/odl.journal/vault");
  EXPECT_EQ(appearance_file(app), "/data/odl.journal/appearance.json");
  EXPECT_EQ(vault_file(vault), "/data/odl.journal/vault/vault.json");
  EXPECT_EQ(database_file(vault), "/data/odl.journal/vault/journal.db");
  EXPECT_EQ(attachments_dir(vault), "/data/odl.journal/vault/files");
  EXPECT_EQ(attachment_file(vault, "67e55044-10b1-426f-9247-bb680e5fe0c8"),
            "/data/odl.journal/vault/files/67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(*backups_dir(vault), "/data/odl.journal/backups");
  EXPECT_EQ(*migration_backups_dir(vault), "/data/odl.journal/migration-backups");

  EXPECT_EQ(daily_backup_name("2024-03-05"), "daily-2024-03-05.odlbackup");
  EXPECT_EQ(migration_backup_name("67e55044-10b1-426f-9247-bb680e5fe0c8"),
            "before-planner-67e55044-10b1-426f-9247-bb680e5fe0c8.odlbackup");
  EXPECT_EQ(restore_dir_name("67e55044-10b1-426f-9247-bb680e5fe0c8"),
            "restore-67e55044-10b1-426f-9247-bb680e5fe0c8");
  EXPECT_EQ(previous_dir_name(1709640000123), "previous-1709640000123");
}

TEST(Layout, SiblingsFollowTheVaultFolderWhateverItsName) {
  // A vault still under its "restore-" name must find the same backup folders as "vault" does,
  // since just the parent counts.
  const fs::path staged = "/data/odl.journal/restore-67e55044-10b1-426f-9247-bb680e5fe0c8";
  EXPECT_EQ(*backups_dir(staged), "/data/odl.journal/backups");
  EXPECT_EQ(*migration_backups_dir(staged), "/data/odl.journal/migration-backups");
  EXPECT_EQ(*backups_dir("/data/odl.journal/vault/"), "/data/odl.journal/backups");
  EXPECT_EQ(backups_dir("/").error(), "Неверный путь");
}

TEST(ParentFolder, RefusesPathsWithoutAFolder) {
  EXPECT_EQ(*parent_folder("/a/b"), "/a");
  EXPECT_EQ(*parent_folder("/a/b/"), "/a");
  EXPECT_EQ(*parent_folder("/a"), "/");
  EXPECT_EQ(*parent_folder("a/b"), "a");
  // "name/" is the subtle one: dropping the separator leaves "name", which has no parent folder.
  for (const char* path : {"", "/", "//", "name", "name/"}) {
    Result<fs::path> parent = parent_folder(path);
    ASSERT_FALSE(parent.ok()) << path;
    EXPECT_EQ(parent.error(), "Неверный путь") << path;
  }
}

}  // namespace
}  // namespace odl::files
