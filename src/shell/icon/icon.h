// The application's icon: the wordmark's initial with its dot, light on a
// dark rounded square, the dot violet.
//
// One drawing serves every size: the window icon the executable carries and
// the icons installed for the desktop are all made from it when odl is built.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace odl::shell {

// The largest icon drawn (and the largest a desktop asks for).
inline constexpr int kMaxIconSize = 1024;

// The icon at size × size pixels (1 to kMaxIconSize): RGBA bytes, row by row
// from the top, with straight (not premultiplied) alpha.
std::vector<std::uint8_t> draw_icon(int size);

// A PNG image (8 bits per channel, RGBA) of size × size pixels.
Result<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, int size);

}  // namespace odl::shell
