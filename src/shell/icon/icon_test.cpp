/*
 * Tests the drawing by looking up pixels at known points of the 32-unit design, and the encoder by
 * decoding its output with libspng and comparing the bytes. The same points are checked at several
 * sizes, which holds the design to one shape whatever the resolution.
 */
#include "shell/icon/icon.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace odl::shell {
namespace {

using Pixel = std::array<int, 4>;

// Same colour as kBackground with zero alpha, because draw_icon keeps the square's colour outside
// its edge.
constexpr Pixel kTransparent{0x17, 0x17, 0x1D, 0};
constexpr Pixel kBackground{0x17, 0x17, 0x1D, 255};
constexpr Pixel kLight{0xEE, 0xEF, 0xF3, 255};
constexpr Pixel kViolet{0x8B, 0x5C, 0xF6, 255};

// The pixel under a point of the 32-unit drawing.
Pixel at(const std::vector<std::uint8_t>& rgba, int size, double x, double y) {
  // Truncation picks the pixel that contains the point: x = 24.5 at size 16 gives 12.25, so column
  // 12. Coordinates must stay below 32, or the index leaves the row.
  const int px = static_cast<int>(x * size / 32);
  const int py = static_cast<int>(y * size / 32);
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
  return {p[0], p[1], p[2], p[3]};
}

class IconSize : public testing::TestWithParam<int> {};

TEST_P(IconSize, DrawsTheInitialAndTheDotOnARoundedSquare) {
  const int size = GetParam();
  const std::vector<std::uint8_t> rgba = draw_icon(size);
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size) * size * 4);

  struct Point {
    double x, y;
    Pixel expected;
    const char* what;
  };
  // The comparison is exact, so each point needs a pixel lying wholly in one colour even at size
  // 16, where a pixel spans 2 units. The top-left one just qualifies: its inner corner (2, 2) is
  // 7.07 from the arc's centre at (7, 7), beyond the radius of 7.
  const Point points[] = {
      {0.5, 0.5, kTransparent, "top-left corner"},
      {31.5, 0.5, kTransparent, "top-right corner"},
      {0.5, 31.5, kTransparent, "bottom-left corner"},
      {31.5, 31.5, kTransparent, "bottom-right corner"},
      {16, 0.5, kBackground, "top edge"},
      {0.5, 16, kBackground, "left edge"},
      {28, 8, kBackground, "beside the initial"},
      {13, 17, kBackground, "inside the initial's ring"},
      {6.8, 17, kLight, "the ring's left side"},
      {13, 10.8, kLight, "the ring's top"},
      {19.2, 17, kLight, "the ring's right side"},
      {24.5, 23, kViolet, "the dot"},
  };
  for (const Point& p : points) EXPECT_EQ(at(rgba, size, p.x, p.y), p.expected) << p.what;

  // Fully transparent pixels keep the square's colour, so a desktop that
  // scales the icon blends no black into its edge.
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    if (rgba[i + 3] == 0) {
      ASSERT_EQ((Pixel{rgba[i], rgba[i + 1], rgba[i + 2], 0}), kTransparent) << "pixel " << i / 4;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DesktopSizes, IconSize, testing::Values(16, 24, 32, 48, 64, 256));

TEST(Icon, WindowIconIsFourKilobytesWithSmoothEdges) {
  const std::vector<std::uint8_t> rgba = draw_icon(32);
  EXPECT_EQ(rgba.size(), 4096u);
  // The rounded corner fades in over a few pixels rather than stepping.
  int partial = 0;
  // Walks the start of the top row, where a pixel is one unit wide. The arc crosses that row
  // between about x = 3.4 and x = 7, so pixels 3 to 6 are partly covered.
  for (int x = 0; x < 8; ++x) {
    const int alpha = rgba[x * 4 + 3];
    if (alpha > 0 && alpha < 255) ++partial;
  }
  EXPECT_GE(partial, 2);
}

struct Decoded {
  spng_ihdr ihdr{};
  std::vector<std::uint8_t> rgba;
};

// Uses EXPECT rather than ASSERT because googletest's fatal assertions need a function returning
// void. A context flag of 0 makes a decoder, and the buffer has to be set before the header can be
// read.
Decoded decode(const std::vector<std::uint8_t>& png) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  Decoded out;
  EXPECT_EQ(spng_set_png_buffer(ctx.get(), png.data(), png.size()), 0);
  EXPECT_EQ(spng_get_ihdr(ctx.get(), &out.ihdr), 0);
  std::size_t length = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length), 0);
  out.rgba.resize(length);
  EXPECT_EQ(spng_decode_image(ctx.get(), out.rgba.data(), length, SPNG_FMT_RGBA8, 0), 0);
  return out;
}

TEST(Icon, PngKeepsEveryPixelAtThirtyTwoBitsPerPixel) {
  for (int size : {16, 256}) {
    const std::vector<std::uint8_t> rgba = draw_icon(size);
    Result<std::vector<std::uint8_t>> png = encode_png(rgba, size);
    ASSERT_TRUE(png.ok()) << png.error();
    Decoded decoded = decode(*png);
    EXPECT_EQ(decoded.ihdr.width, static_cast<std::uint32_t>(size));
    EXPECT_EQ(decoded.ihdr.height, static_cast<std::uint32_t>(size));
    EXPECT_EQ(decoded.ihdr.bit_depth, 8);
    EXPECT_EQ(decoded.ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    // PNG is lossless, so the bytes must match exactly, including the colour under fully
    // transparent pixels.
    EXPECT_EQ(decoded.rgba, rgba);
  }
}

TEST(Icon, PngRefusesPixelsThatAreNotThatSquare) {
  const std::vector<std::uint8_t> rgba = draw_icon(16);
  // 15 × 15 × 4 is 900 bytes against the 1024 given; the next case is one pixel short at 1020.
  // With size 0 the empty buffer does have the matching length, so only the lower bound on size
  // refuses it.
  EXPECT_FALSE(encode_png(rgba, 15).ok());
  EXPECT_FALSE(encode_png(std::span(rgba).first(rgba.size() - 4), 16).ok());
  EXPECT_FALSE(encode_png({}, 0).ok());
}

}  // namespace
}  // namespace odl::shell
