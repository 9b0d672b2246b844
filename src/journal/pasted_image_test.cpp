/*
 * Tests the pasted-image functions on PNGs encoded at run time, so that pixel counts and decoded
 * sizes can sit exactly at a limit or one step past it. encode_png makes the input, while checked
 * and decoded turn a result into a string, so one comparison covers both success and the exact
 * refusal text. The last test runs the whole path, storing an image in a temporary vault and
 * reading it back.
 */
#include "journal/pasted_image.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "crypto/keys.h"
#include "files/layout.h"
#include "files/test_folder.h"
#include "journal/attachment_file.h"

namespace odl::journal {
namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kTooLarge = "Максимальный размер изображения — 25 МБ";
constexpr const char* kNotPng = "Некорректное PNG-изображение";
constexpr const char* kTooManyPixels =
    "Изображение слишком большое: максимум 16 миллионов пикселей";
constexpr const char* kDamaged = "Изображение повреждено";

// Samples per pixel, from which encode_png works out its row size; grayscale takes the default.
int channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// A PNG made by the library's encoder; `noise` fills the pixels with bytes
// that do not compress.
Bytes encode_png(std::uint32_t width, std::uint32_t height,
                 std::uint8_t color_type = SPNG_COLOR_TYPE_GRAYSCALE, std::uint8_t bit_depth = 8,
                 bool noise = false) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  // Low compression and no filtering keep the largest images here, about 64 MiB of pixels, quick
  // to encode.
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
  spng_ihdr ihdr{width, height, bit_depth, color_type, 0, 0, 0};
  EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
  // Rows are rounded up to whole bytes: 16,000,001 one-bit pixels take 2,000,001 bytes.
  const std::size_t row = (std::size_t{width} * channels_of(color_type) * bit_depth + 7) / 8;
  Bytes pixels(row * height);
  if (noise) randombytes_buf(pixels.data(), pixels.size());
  EXPECT_EQ(
      spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
  std::size_t size = 0;
  int error = 0;
  auto* png = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  EXPECT_EQ(error, 0);
  Bytes out(png, png + size);
  // The encoder gives this buffer to the caller, so it is freed here, after the copy and apart
  // from the context.
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

// The refusal text, or an empty string when the image is accepted.
std::string checked(const Bytes& bytes) {
  Status status = check_pasted_png(bytes);
  return status.ok() ? "" : status.error();
}

class PastedImageTest : public ::testing::Test {
 protected:
  // sodium_init() answers 1 when the library is already set up, so running it before each test
  // passes.
  void SetUp() override { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(PastedImageTest, PixelLimit) {
  EXPECT_EQ(checked(encode_png(4000, 4000)), "");
  EXPECT_EQ(checked(encode_png(4000, 4001)), kTooManyPixels);
  EXPECT_EQ(checked(encode_png(4001, 4000)), kTooManyPixels);
  // At one bit per pixel these decode to about 2 MB, far below the size limit, so the pixel count
  // alone decides.
  EXPECT_EQ(checked(encode_png(16'000'000, 1, SPNG_COLOR_TYPE_GRAYSCALE, 1)), "");
  EXPECT_EQ(checked(encode_png(16'000'001, 1, SPNG_COLOR_TYPE_GRAYSCALE, 1)), kTooManyPixels);
}

TEST_F(PastedImageTest, DecodedSizeLimitCountsTheImagesOwnFormat) {
  // 1,024 pixels of 8 bytes make rows of 8,192 bytes: 8,192 rows are 64 MiB.
  EXPECT_EQ(checked(encode_png(1024, 8192, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16)), "");
  // One row more makes 67,117,056 bytes, over the limit of 67,108,864, while its 8,389,632 pixels
  // are well within theirs: the decoded size causes this refusal.
  EXPECT_EQ(checked(encode_png(1024, 8193, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16)), kTooManyPixels);
}

TEST_F(PastedImageTest, OnlyAWholePngPasses) {
  // Noise keeps the image data near its raw 32,400 bytes, so the middle of the file, where it is
  // cut and altered below, lies inside that data.
  const Bytes good = encode_png(120, 90, SPNG_COLOR_TYPE_TRUECOLOR, 8, /*noise=*/true);
  EXPECT_EQ(checked(good), "");
  EXPECT_EQ(checked(encode_png(3, 5, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16)), "");

  Bytes cut(good.begin(), good.begin() + good.size() / 2);
  EXPECT_EQ(checked(cut), kDamaged);
  Bytes flipped = good;
  flipped[good.size() / 2] ^= 0x40;  // inside the image data
  EXPECT_EQ(checked(flipped), kDamaged);

  EXPECT_EQ(checked(Bytes(good.begin(), good.begin() + 8)), kNotPng);   // the signature alone
  EXPECT_EQ(checked(Bytes(good.begin(), good.begin() + 20)), kNotPng);  // a cut header
  Bytes no_width = good;
  // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type. A bad
  // header is refused before pixels are counted, hence this text and not the one for too many
  // pixels.
  no_width[16] = no_width[17] = no_width[18] = no_width[19] = 0;
  EXPECT_EQ(checked(no_width), kNotPng);
  EXPECT_EQ(checked({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}), kNotPng);
  EXPECT_EQ(checked({'n', 'o', 't'}), kNotPng);

  EXPECT_EQ(checked({}), kTooLarge);
  Bytes huge = good;
  // One byte over the limit with an intact PNG in front, so the size check alone can refuse it.
  huge.resize(26'214'401);
  EXPECT_EQ(checked(huge), kTooLarge);
}

std::string decoded(std::string text) {
  Result<SecretBytes> bytes = decode_pasted_image(SecretString::take(text));
  if (!bytes.ok()) return "(refused: " + bytes.error() + ")";
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

TEST_F(PastedImageTest, OnlyCanonicalPaddedBase64IsDecoded) {
  EXPECT_EQ(decoded("QUJD"), "ABC");
  EXPECT_EQ(decoded("QUI="), "AB");
  EXPECT_EQ(decoded("QQ=="), "A");
  EXPECT_EQ(decoded("+/+/"), "\xfb\xff\xbf");
  EXPECT_EQ(decoded(""), "");
  // Some of these are whole groups of four and get past the length test. "QR==" and "QUJ=" set
  // bits that must be zero before padding: R is 17, or 010001, and its last four bits are left
  // over. "QQ==QQ==" ends decoding at the first padding, short of the end of the text, and "-_-_"
  // is the URL-safe alphabet.
  for (const char* bad : {"Q", "=", "QQ", "QQ=", "QUI", "Q===", "QR==", "QUJ=", "QQ==QQ==", " QQ==", "QQ==\n",
                          "QU JD", "-_-_", "QQ==="}) {
    EXPECT_EQ(decoded(bad), "(refused: Некорректное изображение)") << bad;
  }
  // This length is not a multiple of four either, so the text also shows that the size is tested
  // first.
  EXPECT_EQ(decoded(std::string(36'700'161, 'A')),
            "(refused: Максимальный размер изображения — 25 МБ)");
  // 9,175,040 groups of three bytes. That is more than an attachment may hold; check_pasted_png
  // applies that lower limit.
  EXPECT_EQ(decoded(std::string(36'700'160, 'A')).size(), 27'525'120u);
}

TEST_F(PastedImageTest, TheSentTextIsWiped) {
  std::string text = "QUJD";
  Result<SecretBytes> bytes = decode_pasted_image(SecretString::take(text));
  ASSERT_TRUE(bytes.ok());
  EXPECT_TRUE(text.empty());
}

TEST_F(PastedImageTest, NameCarriesTheLocalTime) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  // Months count from zero, so 2 is March.
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  EXPECT_EQ(pasted_image_name(local), "Вставленное изображение 2024-03-05 14-05-09.png");
}

TEST_F(PastedImageTest, StoresTheBytesUnchanged) {
  files::testing::TestFolder folder;
  const fs::path vault = folder.path() / "vault";
  fs::create_directories(files::attachments_dir(vault));
  const SecretBytes key = crypto::random_secret(crypto::kKeySize);
  const Bytes png = encode_png(64, 64, SPNG_COLOR_TYPE_TRUECOLOR, 8, /*noise=*/true);

  // Taken before the store, so the name made inside it cannot carry an earlier clock reading.
  const std::time_t before = std::time(nullptr);
  Result<Attachment> attachment = store_pasted_image(vault, key, png);
  ASSERT_TRUE(attachment.ok()) << attachment.error();
  EXPECT_EQ(attachment->mime, "image/png");
  EXPECT_EQ(attachment->size, png.size());
  std::tm local{};
  ::localtime_r(&before, &local);
  const std::string earliest = pasted_image_name(local);
  EXPECT_EQ(attachment->name.size(), earliest.size());
  // The stamp runs from year to second in zero-padded fields, so comparing text compares times,
  // and a store that crosses into the next second still passes.
  EXPECT_GE(attachment->name, earliest);
  EXPECT_TRUE(attachment->name.starts_with("Вставленное изображение 20"));

  Result<SecretBytes> back = read_attachment_file(vault, key, attachment->id, attachment->size);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(Bytes(back->data(), back->data() + back->size()), png);

  // Removes the 12-byte end chunk, the 4-byte CRC before it and the tail of the image data.
  Bytes cut(png.begin(), png.end() - 30);
  attachment = store_pasted_image(vault, key, cut);
  EXPECT_EQ(attachment.ok() ? "stored" : attachment.error(), kDamaged);
  // The one file is from the first store: the check comes before any writing, so the refused image
  // adds none.
  EXPECT_EQ(files::testing::names_in(files::attachments_dir(vault)).size(), 1u);
}

}  // namespace
}  // namespace odl::journal
