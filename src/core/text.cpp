/*
 * Walks UTF-8 text one character at a time, with decode_at as the single place where bytes are
 * decoded. Functions that need byte positions advance an index by the decoded length; those that
 * need only the characters use for_each_code_point. Split pieces and trimmed texts are views into
 * the caller's bytes, so they must not outlive them.
 */
#include "core/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace odl::text {

DecodedChar decode_at(std::string_view text, std::size_t index) {
  std::size_t next = index;
  UChar32 c = 0;
  // U8_NEXT reads the first byte unchecked, so `index` must be below text.size(); the loops that
  // call this ensure it.
  U8_NEXT(text.data(), next, text.size(), c);
  // U8_NEXT may step over several bytes of a broken sequence. Answering length 1 makes the caller
  // look at each of them separately, so a cut-short E2 82 counts as two invalid characters.
  if (c < 0) return {kInvalidCodePoint, 1};
  return {static_cast<char32_t>(c), next - index};
}

bool is_white_space(char32_t code_point) {
  return code_point != kInvalidCodePoint && u_isUWhiteSpace(static_cast<UChar32>(code_point));
}

namespace {

bool is_separator(char32_t code_point, bool also_feff) {
  return is_white_space(code_point) || (also_feff && code_point == 0xFEFF);
}

}  // namespace

std::vector<std::string_view> split_at_white_space(std::string_view text, bool also_feff) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_at(text, i);
    if (is_separator(c.code_point, also_feff)) {
      // False between adjacent separators, so runs give no empty piece: in "a  b" the second space
      // is at 2, where `start` already stands.
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + c.length;
    }
    i += c.length;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view trim_white_space(std::string_view text) {
  // text.size() also means "none seen yet", since no character can begin there.
  std::size_t first = text.size();  // first byte of the first non-space character
  std::size_t end = 0;              // end of the last non-space character
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_at(text, i);
    if (!is_white_space(c.code_point)) {
      if (first == text.size()) first = i;
      end = i + c.length;
    }
    i += c.length;
  }
  // Without this, `end - first` would wrap around for a text that is all white space.
  if (first == text.size()) return text.substr(0, 0);
  return text.substr(first, end - first);
}

std::size_t count_scalar_values(std::string_view text) {
  std::size_t count = 0;
  for_each_code_point(text, [&](char32_t) {
    ++count;
    return true;
  });
  return count;
}

bool is_valid_utf8(std::string_view text) {
  return for_each_code_point(text, [](char32_t c) { return c != kInvalidCodePoint; });
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for_each_code_point(text, [&](char32_t c) {
    // The invalid marker is numerically above 0xFFFF, so it has to be excluded by name to count as
    // one unit.
    units += (c != kInvalidCodePoint && c > 0xFFFF) ? 2 : 1;
    return true;
  });
  return units;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const DecodedChar c = decode_at(text, i);
    if (c.code_point == kInvalidCodePoint) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text, i, c.length);
    }
    i += c.length;
  }
  return out;
}

}  // namespace odl::text
