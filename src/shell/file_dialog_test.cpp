/*
 * Checks the case-insensitive globs used by the file dialogs and the conversion of clipboard URIs
 * into local paths, calling both functions directly on literal input.
 */
#include "shell/file_dialog.h"

#include <gtest/gtest.h>

#include "shell/clipboard.h"

namespace odl::shell {
namespace {

TEST(FileFilter, MatchesTheExtensionInAnyCase) {
  EXPECT_EQ(extension_glob("odlbackup"), "*.[oO][dD][lL][bB][aA][cC][kK][uU][pP]");
  EXPECT_EQ(extension_glob("pdf"), "*.[pP][dD][fF]");
  EXPECT_EQ(extension_glob("tar.gz2"), "*.[tT][aA][rR].[gG][zZ]2");
  EXPECT_EQ(extension_glob("a*?[]"), "*.[aA]\\*\\?\\[\\]");
}

TEST(ClipboardFiles, TurnsFileUrisIntoPathsInOrder) {
  // %D1%84 is the two-byte UTF-8 form of ф and %20 a space, so this covers percent-decoding beyond
  // ASCII.
  ClipboardFiles files = paths_from_uris({"file:///home/me/a.png", "file:///tmp/%D1%84%20b.jpg"});
  ASSERT_TRUE(files.ok()) << files.error();
  ASSERT_TRUE(files->has_value());
  EXPECT_EQ(**files, (std::vector<std::filesystem::path>{"/home/me/a.png", "/tmp/ф b.jpg"}));

  // An empty list yields a present but empty value, not nullopt.
  ClipboardFiles none = paths_from_uris({});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->has_value() && (*none)->empty());
}

TEST(ClipboardFiles, AnEntryThatIsNotALocalFileMakesTheListUnreadable) {
  for (const char* uri : {"https://example.org/a.png", "sftp://host/a.png", "a.png"}) {
    // The valid first entry shows that one bad URI fails the whole list.
    ClipboardFiles files = paths_from_uris({"file:///tmp/a.png", uri});
    ASSERT_FALSE(files.ok()) << uri;
    EXPECT_EQ(files.error(), "Не удалось прочитать буфер обмена");
  }
}

}  // namespace
}  // namespace odl::shell
