// Small UTF-8 text helpers: Unicode white space, trimming, counting.
//
// A byte that does not begin a well-formed UTF-8 sequence stands for itself:
// it is one character, kInvalidCodePoint, that is neither white space nor a
// letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace odl::text {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// The character that begins at `text[index]` and its length in bytes.
struct DecodedChar {
  char32_t code_point;
  std::size_t length;
};
DecodedChar decode_at(std::string_view text, std::size_t index);

// Calls `visit(code_point)` for each character of `text` in order. Stops as
// soon as `visit` answers false, and then answers false itself.
template <class Visit>
bool for_each_code_point(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_at(text, i);
    if (!visit(c.code_point)) return false;
    i += c.length;
  }
  return true;
}

// Whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The pieces of `text` between runs of White_Space characters (and, when
// `also_feff`, of U+FEFF), empty pieces dropped, in order.
std::vector<std::string_view> split_at_white_space(std::string_view text, bool also_feff = false);

// `text` without the White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode scalar values in `text`.
std::size_t count_scalar_values(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The number of UTF-16 code units that `text` takes: two for every code point
// above U+FFFF, one for any other code point and for each invalid byte.
std::size_t utf16_length(std::string_view text);

// `text` with every byte that does not begin a well-formed character
// replaced by U+FFFD: a file name shown as text, whatever its bytes.
std::string to_valid_utf8(std::string_view text);

}  // namespace odl::text
