// Small UTF-8 text helpers of the desktop services.
#pragma once

#include <cstddef>
#include <string_view>

namespace odl::desktop {

// Whether `code_point` has the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without the White_Space code points at either end. A byte that is
// not part of a valid UTF-8 sequence counts as a non-space character.
std::string_view trim_white_space(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The number of UTF-16 code units that `text` takes: two for every code point
// above U+FFFF, one for any other code point and for each invalid byte.
std::size_t utf16_length(std::string_view text);

}  // namespace odl::desktop
