/*
 * Walks UTF-8 text one code point at a time. Trimming, validation and UTF-16 counting share
 * decode() as their step and advance by the length it reports, which is at least 1, so their loops
 * end even on broken text. What an invalid byte means is left to each caller.
 */
#include "desktop/text.h"

#include <cstdint>

namespace odl::desktop {
namespace {

// Lies above U+10FFFF, so no decoded code point can equal it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the code point at `text[at]`; `length` receives the bytes it takes
// (1 for an invalid byte, which decodes as kInvalid).
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t count;
  char32_t value;
  char32_t minimum;
  // 0xC0 and 0xC1 could start only overlong forms, and bytes from 0xF5 up only values above
  // U+10FFFF, so no branch takes them.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() - at < count) return kInvalid;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not rule out overlong forms: E0 80 AF decodes to 0x2F, below the
  // minimum 0x800. `length` is still 1 here, so the caller resumes at the next byte.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return kInvalid;
  length = count;
  return value;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // Starting values that cross over: if every code point is white space, `begin` stays behind
  // `end` and the result is empty.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const char32_t c = decode(text, at, length);
    if (c != kInvalid && is_white_space(c)) continue;
    if (begin == text.size()) begin = at;
    end = at + length;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    if (decode(text, at, length) == kInvalid) return false;
  }
  return true;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0, length = 0; at < text.size(); at += length) {
    const char32_t c = decode(text, at, length);
    units += (c != kInvalid && c > 0xFFFF) ? 2 : 1;
  }
  return units;
}

}  // namespace odl::desktop
