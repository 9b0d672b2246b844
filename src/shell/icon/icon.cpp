/*
 * Draws the icon by sampling a fixed 32-unit design and encodes RGBA pixels as PNG in memory.
 * draw_icon maps each pixel to a grid of sample points, asks in_square whether a point belongs to
 * the icon and colour_at which colour it has, and averages the answers. encode_png is independent
 * of the drawing and takes any square RGBA buffer whose length matches its size.
 */
#include "shell/icon/icon.h"

#include <spng.h>

#include <cassert>
#include <cstdlib>
#include <memory>
#include <string>

namespace odl::shell {
namespace {

// The drawing, on a square of 32 units whatever the size in pixels.
constexpr double kUnits = 32;
constexpr double kCornerRadius = 7;
struct Disc {
  double x, y, radius;
};
// The ring reaches x = 13 + 8.2 = 21.2 and the dot starts at 24.5 - 2.6 = 21.9, so they never
// overlap and the order of the tests in colour_at does not matter.
constexpr Disc kInitialOuter{13, 17, 8.2};  // the "o": a ring
constexpr double kInitialInner = 4.2;
constexpr Disc kDot{24.5, 23, 2.6};

struct Colour {
  int red, green, blue;
};
constexpr Colour kBackground{0x17, 0x17, 0x1D};
constexpr Colour kLight{0xEE, 0xEF, 0xF3};
constexpr Colour kViolet{0x8B, 0x5C, 0xF6};

// Each pixel is the average of a grid of samples, so edges are smooth at
// every size.
constexpr int kSamples = 16;

double squared_distance(double x, double y, double cx, double cy) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

// Clamps the point to the inner square from 7 to 25 and compares its distance from there with the
// radius. (1, 1) clamps to (7, 7), and 72 > 49 puts it outside; (16, 0.5) clamps to (16, 7), and
// 42.25 puts it inside.
bool in_square(double x, double y) {
  // Inside the rounded square unless in a corner beyond its arc.
  const double cx = x < kCornerRadius ? kCornerRadius : x > kUnits - kCornerRadius ? kUnits - kCornerRadius : x;
  const double cy = y < kCornerRadius ? kCornerRadius : y > kUnits - kCornerRadius ? kUnits - kCornerRadius : y;
  return squared_distance(x, y, cx, cy) <= kCornerRadius * kCornerRadius;
}

const Colour& colour_at(double x, double y) {
  if (squared_distance(x, y, kDot.x, kDot.y) <= kDot.radius * kDot.radius) return kViolet;
  const double d = squared_distance(x, y, kInitialOuter.x, kInitialOuter.y);
  if (d <= kInitialOuter.radius * kInitialOuter.radius && d >= kInitialInner * kInitialInner) return kLight;
  return kBackground;
}

// Adding a half before truncation rounds to nearest. Inputs stay within 0 to 255, and 255.5 still
// truncates to 255, so nothing overflows.
std::uint8_t rounded(double value) { return static_cast<std::uint8_t>(value + 0.5); }

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
// libspng hands the finished PNG buffer to the caller, who must release it with free.
struct BufferFree {
  void operator()(void* buffer) const { std::free(buffer); }
};

}  // namespace

std::vector<std::uint8_t> draw_icon(int size) {
  assert(size >= 1 && size <= kMaxIconSize);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
  // The distance between samples in drawing units: at 32 pixels it is 32 / 32 / 16 = 0.0625. The
  // 0.5 added below puts each sample in the middle of its cell.
  const double step = kUnits / size / kSamples;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int inside = 0;
      long red = 0, green = 0, blue = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        const double y = (py * kSamples + sy + 0.5) * step;
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px * kSamples + sx + 0.5) * step;
          if (!in_square(x, y)) continue;
          const Colour& c = colour_at(x, y);
          ++inside;
          red += c.red;
          green += c.green;
          blue += c.blue;
        }
      }
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
      // Straight alpha: the colour of what the pixel covers, and how much of
      // it. A pixel outside the square keeps the square's colour, so scaling
      // the icon never darkens its edge.
      if (inside == 0) {
        out[0] = kBackground.red, out[1] = kBackground.green, out[2] = kBackground.blue, out[3] = 0;
        continue;
      }
      // Divides by the samples inside the square, not by all 256, so a partly covered edge keeps
      // its full colour and only alpha carries the coverage: 64 samples inside give 63.75, stored
      // as 64.
      out[0] = rounded(static_cast<double>(red) / inside);
      out[1] = rounded(static_cast<double>(green) / inside);
      out[2] = rounded(static_cast<double>(blue) / inside);
      out[3] = rounded(255.0 * inside / (kSamples * kSamples));
    }
  }
  return rgba;
}

Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, int size) {
  // The size test comes first because a negative size would turn into a huge value in the cast.
  if (size < 1 || rgba.size() != static_cast<std::size_t>(size) * size * 4) {
    return fail("the pixels do not make a square RGBA image of that size");
  }
  std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) return fail("cannot start the PNG encoder");
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(size);
  ihdr.height = static_cast<std::uint32_t>(size);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // Output to memory and the header must both be set before encoding. Each step runs only if the
  // previous one succeeded, so error keeps the first failure.
  int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (error == 0) error = spng_set_ihdr(ctx.get(), &ihdr);
  if (error == 0) {
    // SPNG_FMT_PNG says the pixels already have the layout given in the header; the finalize flag
    // completes the file with its end chunk.
    error = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  }
  if (error != 0) return fail(std::string("cannot encode the PNG: ") + spng_strerror(error));
  std::size_t length = 0;
  std::unique_ptr<void, BufferFree> png(spng_get_png_buffer(ctx.get(), &length, &error));
  if (!png) return fail(std::string("cannot encode the PNG: ") + spng_strerror(error));
  const auto* bytes = static_cast<const std::uint8_t*>(png.get());
  return std::vector<std::uint8_t>(bytes, bytes + length);
}

}  // namespace odl::shell
