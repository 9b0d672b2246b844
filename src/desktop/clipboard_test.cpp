/*
 * Runs the clipboard request against a fake desktop whose answers each test sets, with real files
 * in a temporary folder. The cases follow the request's own order: file list or image data, count
 * of files, length of paths, then opening, total size and type file by file. Several inputs break
 * two rules at once or put a bad file after a good one, to pin down which refusal comes first. The
 * last test covers the wiping that a caller does with the finished answer.
 */
#include "desktop/clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/fake_desktop.h"
#include "files/test_folder.h"

namespace odl::desktop {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Eight bytes of signature and three of content. The type check looks at leading bytes only, so
// none of these samples has to be a picture that decodes.
const std::string kPng("\x89PNG\r\n\x1a\nabc", 11);
const std::string kJpeg("\xFF\xD8\xFF\xE0", 4);
const std::string kGif87 = "GIF87a";
const std::string kGif89 = "GIF89ax";
// The length is given because the text holds NUL bytes, at which a plain literal would end: 4 of
// "RIFF", 4 of size, 4 of "WEBP" and 4 more make 16.
const std::string kWebp("RIFF\0\0\0\0WEBPVP8 ", 16);

class ClipboardImageFiles : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path path = folder_.path() / name;
    files::testing::write_text(path, bytes);
    return path;
  }
  // A file of `size` bytes that starts with `head` (sparse, so it is quick to make).
  fs::path big_file(const std::string& name, const std::string& head, std::size_t size) {
    // Growing the file leaves the head in place and fills the rest with zeros, so the type is
    // still recognised.
    const fs::path path = file(name, head);
    fs::resize_file(path, size);
    return path;
  }
  Result<json::Value> paste(Paths paths) {
    // The optional is set even for an empty list, which is a different case from no list at all:
    // with a list, image data is not consulted.
    desktop_.clipboard_answer = std::optional<Paths>(std::move(paths));
    return clipboard_image_files(desktop_);
  }
  void expect_failure(Paths paths, std::string_view text) {
    const auto answer = paste(std::move(paths));
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), text);
  }

  files::testing::TestFolder folder_;
  testing::FakeDesktop desktop_;
};

// The members are added in the order the request uses, "data" and then "mime", so that whole
// answers can be compared.
json::Value image(std::string data, std::string mime) {
  json::Value value;
  value.add("data", std::move(data));
  value.add("mime", std::move(mime));
  return value;
}

TEST_F(ClipboardImageFiles, NoFileListAnswersAnEmptyArray) {
  const auto answer = clipboard_image_files(desktop_);  // text only: no file list
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, json::Value(json::Array{}));
  EXPECT_EQ(desktop_.clipboard_reads, 1);

  // A list that is present but empty also answers an empty array, by way of the file loop that
  // runs zero times.
  const auto empty = paste({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, json::Value(json::Array{}));
}

TEST_F(ClipboardImageFiles, ImageDataIsTheAnswerOnlyWithoutAFileList) {
  struct Case {
    const char* what;
    Result<std::optional<std::string>> image;
    std::string expected;  // the answer's one mime type, or the refusal's text
  };
  // The oversized case is a valid PNG head followed by the full limit of filler, 11 bytes too
  // many, so only its size can refuse it. No file list is set in this loop, which is what leads
  // the request to the image data.
  const Case cases[] = {
      {"a PNG screenshot", std::optional<std::string>(kPng), "image/png"},
      {"a JPEG", std::optional<std::string>(kJpeg), "image/jpeg"},
      {"not a picture", std::optional<std::string>(std::string("BM\0\0\0\0", 6)), std::string(kNotAnImageText)},
      {"too large", std::optional<std::string>(kPng + std::string(kMaxPasteBytes, 'x')), std::string(kPasteTooLargeText)},
      {"unreadable", fail(kClipboardBusyText), std::string(kClipboardBusyText)},
  };
  for (const Case& c : cases) {
    desktop_.image_answer = c.image;
    const auto answer = clipboard_image_files(desktop_);
    if (!answer.ok()) {
      EXPECT_EQ(answer.error(), c.expected) << c.what;
      continue;
    }
    ASSERT_EQ(answer->as_array().size(), 1u) << c.what;
    EXPECT_EQ(answer->as_array()[0].find("mime")->as_string(), c.expected) << c.what;
  }

  // A file list wins, and the image data is not asked for.
  desktop_.image_answer = std::optional<std::string>(kPng);
  // The cases above have already read image data, so the count is compared with its value here and
  // not with zero.
  const int asked = desktop_.image_reads;
  const auto files = paste({file("a.gif", kGif89)});
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(files->as_array()[0].find("mime")->as_string(), "image/gif");
  EXPECT_EQ(desktop_.image_reads, asked);
}

TEST_F(ClipboardImageFiles, ClipboardFailuresAreTheAnswer) {
  for (const std::string_view text : {kClipboardBusyText, kClipboardReadText}) {
    desktop_.clipboard_answer = fail(text);
    const auto answer = clipboard_image_files(desktop_);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), text);
  }
}

TEST_F(ClipboardImageFiles, RecognisesEachImageTypeByItsContentInListOrder) {
  // The names disagree with the contents on purpose: a PNG in a .txt, a JPEG in a .png, a file
  // with no extension. An answer built from names would fail.
  const auto answer = paste({file("a.txt", kPng), file("b.png", kJpeg), file("c", kGif87),
                             file("d.gif", kGif89), file("e.jpg", kWebp)});
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Padding follows the length: 11 bytes of PNG give 16 characters ending in one "=", 4 bytes of
  // JPEG give 8 ending in two, and 6 bytes of GIF give 8 with none.
  const json::Value expected = json::Array{
      image("iVBORw0KGgphYmM=", "image/png"),         image("/9j/4A==", "image/jpeg"),
      image("R0lGODdh", "image/gif"),                 image("R0lGODlheA==", "image/gif"),
      image("UklGRgAAAABXRUJQVlA4IA==", "image/webp"),
  };
  EXPECT_EQ(*answer, expected);
  // Keys in ascending order, as every reply.
  const auto& first = answer->as_array()[0].as_object();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].first, "data");
  EXPECT_EQ(first[1].first, "mime");
}

TEST_F(ClipboardImageFiles, RefusesWhatIsNotAnImage) {
  // Near misses of each signature. The last RIFF text is 11 bytes, one short of the 12 that the
  // WebP check needs, and the empty file has no bytes to match at all.
  const std::string not_images[] = {
      "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n",
      std::string(kPng, 0, 7),        // PNG signature cut short
      std::string("\xFF\xD8", 2),     // JPEG marker cut short
      "GIF88a",
      std::string("RIFF\0\0\0\0WAVE", 12),
      std::string("RIFF\0\0\0\0WEB", 11),
      "",
  };
  for (const std::string& bytes : not_images) {
    expect_failure({file("x.png", bytes)}, kNotAnImageText);
  }
}

TEST_F(ClipboardImageFiles, AtMostEightFiles) {
  Paths eight;
  for (int i = 0; i < 8; ++i) eight.push_back(file("f" + std::to_string(i), kGif89));
  const auto answer = paste(eight);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->as_array().size(), 8u);

  // Nine are refused before any file is opened (the ninth does not exist).
  Paths nine = eight;
  nine.push_back(folder_.path() / "missing");
  expect_failure(nine, kTooManyImagesText);
}

TEST_F(ClipboardImageFiles, PathLengthCountsUtf16Units) {
  const fs::path image_file = file("ok.gif", kGif89);
  // One unit over the limit of 32,767. The lengths of all paths are checked before a file is
  // opened, so the good file in front does not matter.
  expect_failure({image_file, std::string(32768, 'a')}, kImagePathTooLongText);
  // In UTF-8 this path is 65,536 bytes for 16,384 characters, so the 32,768 that refuses it is
  // neither its bytes nor its characters.
  std::string emoji;
  for (int i = 0; i < 16384; ++i) emoji += "\xF0\x9F\x98\x80";  // 2 units each: 32,768
  expect_failure({emoji}, kImagePathTooLongText);
  // 32,767 units pass the length check; such a file cannot be opened here.
  expect_failure({"/" + std::string(32766, 'a')}, kCopiedFileOpenText);
}

TEST_F(ClipboardImageFiles, FilesThatCannotBeOpenedAsRegularFiles) {
  // The request opens without blocking and then looks at the file's kind, so this test ends
  // instead of hanging.
  const fs::path fifo = folder_.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO without a writer would block a plain open or read for ever.
  expect_failure({fifo}, kCopiedFileOpenText);
  expect_failure({folder_.path() / "missing.png"}, kCopiedFileOpenText);
  // A folder can be opened for reading; it is the check for a regular file that refuses it, and
  // likewise the device below.
  expect_failure({folder_.path()}, kCopiedFileOpenText);
  expect_failure({"/dev/zero"}, kCopiedFileOpenText);
  // The first failure ends the request, even after good files.
  expect_failure({file("a.gif", kGif89), fifo}, kCopiedFileOpenText);
}

TEST_F(ClipboardImageFiles, AllFilesTogetherAtMost25MiB) {
  // Each file fits alone, but two make 27,262,976 bytes against a limit of 26,214,400, so only a
  // running total catches them.
  constexpr std::size_t k13MiB = 13 * 1024 * 1024;
  expect_failure({big_file("a.png", kPng, k13MiB), big_file("b.png", kPng, k13MiB)},
                 kPasteTooLargeText);
  // The total is checked before the second file's type.
  expect_failure({big_file("c.png", kPng, k13MiB), big_file("d.pdf", "%PDF-", k13MiB)},
                 kPasteTooLargeText);
  // Reading stops at one byte past the limit, which is enough to show that a file is too large.
  // The next case is far larger and is refused after the same number of bytes.
  expect_failure({big_file("e.png", kPng, kMaxPasteBytes + 1)}, kPasteTooLargeText);
  expect_failure({big_file("f.png", kPng, kMaxPasteBytes + 5000000)}, kPasteTooLargeText);

  // The two sizes add up to exactly the limit, which is still accepted.
  const auto exact = paste({big_file("g.png", kPng, kMaxPasteBytes - 100),
                            big_file("h.gif", kGif89, 100)});
  ASSERT_TRUE(exact.ok()) << exact.error();
  ASSERT_EQ(exact->as_array().size(), 2u);
  // Base64 writes 4 characters for every 3 bytes, rounded up: 26,214,300 bytes give 34,952,400
  // characters.
  EXPECT_EQ(exact->as_array()[0].find("data")->as_string().size(),
            (kMaxPasteBytes - 100 + 2) / 3 * 4);
}

TEST(WipeStrings, EmptiesEveryStringInTheTree) {
  json::Value value = json::Array{image(std::string(100, 'x'), "image/png"), json::Value("y")};
  json::wipe_strings(value);
  const auto& items = value.as_array();
  EXPECT_EQ(items[0].find("data"), nullptr);  // keys are wiped too
  // With its key emptied the member can no longer be found by name, so its value is reached by
  // position.
  EXPECT_TRUE(items[0].as_object()[0].second.as_string().empty());
  EXPECT_TRUE(items[1].as_string().empty());
}

}  // namespace
}  // namespace odl::desktop
