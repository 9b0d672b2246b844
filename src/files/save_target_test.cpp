/*
 * Runs check_save_target against a small vault and a folder outside it, both built on the real
 * file system. Allowed targets, places that resolve into the vault and entries that are not
 * regular files are tried in turn. The check only answers, so it writes to none of the targets.
 */
#include "files/save_target.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/errors.h"
#include "files/test_folder.h"

namespace odl::files {
namespace {
namespace fs = std::filesystem;
using testing::TestFolder;
using testing::write_text;

// Members are built in the order declared, so folder_ must stay above the two paths derived from
// it; it is also destroyed after them and removes the whole tree.
class SaveTarget : public ::testing::Test {
 protected:
  SaveTarget() : vault_(folder_.path() / "odl.journal" / "vault"), outside_(folder_.path() / "out") {
    fs::create_directories(vault_ / "files");
    fs::create_directories(outside_);
    write_text(vault_ / "vault.json", "{}");
    write_text(vault_ / "journal.db", "db");
  }

  bool allowed(const fs::path& target) { return check_save_target(vault_, target).ok(); }

  TestFolder folder_;
  fs::path vault_;
  fs::path outside_;
};

TEST_F(SaveTarget, AllowsNewAndRegularFilesOutsideTheVault) {
  EXPECT_TRUE(allowed(outside_ / "copy.pdf"));
  write_text(outside_ / "old.pdf", "x");
  EXPECT_TRUE(allowed(outside_ / "old.pdf"));
  // The vault's siblings (backups, exports beside it) are not inside it.
  EXPECT_TRUE(allowed(folder_.path() / "odl.journal" / "backup.odlbackup"));
  fs::create_symlink(outside_ / "old.pdf", outside_ / "link.pdf");
  EXPECT_TRUE(allowed(outside_ / "link.pdf"));
}

TEST_F(SaveTarget, RefusesEveryPlaceInsideTheVault) {
  fs::create_directory_symlink(vault_, outside_ / "vault-link");
  fs::create_directory_symlink(vault_ / "files", outside_ / "files-link");
  // This link lies in a permitted folder, so the folder check passes it; it is refused only once
  // the link itself is resolved to a file in the vault.
  fs::create_symlink(vault_ / "journal.db", outside_ / "db-link");
  for (const fs::path& target :
       {vault_ / "vault.json", vault_ / "journal.db", vault_ / "files" / "x", vault_ / "new.txt",
        outside_ / "vault-link" / "vault.json", outside_ / "files-link" / "x",
        outside_ / "db-link", vault_ / ".." / "vault" / "journal.db"}) {
    const Status status = check_save_target(vault_, target);
    ASSERT_FALSE(status.ok()) << target;
    EXPECT_EQ(status.error(), kIoText) << target;
  }
}

TEST_F(SaveTarget, RefusesTargetsThatAreNotRegularFiles) {
  const fs::path fifo = outside_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket_path = outside_ / "sock";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last path byte is not copied to, so the path stays
  // terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  fs::create_directory(outside_ / "dir");
  // lstat finds the link but stat fails on its missing target, so it is not taken for a new file.
  fs::create_symlink(outside_ / "missing", outside_ / "dangling");
  for (const fs::path& target : {fifo, socket_path, outside_ / "dir", outside_ / "dangling",
                                 fs::path("/dev/null"), outside_ / "nowhere" / "x.pdf",
                                 fs::path()}) {
    EXPECT_FALSE(allowed(target)) << target;
  }
  ::close(fd);
}

}  // namespace
}  // namespace odl::files
