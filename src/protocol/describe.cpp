/*
 * Renders a JSON value as the "found" part of a refusal message, such as integer `3` or string
 * "create". describe_value picks the wording by kind; texts go through debug_quote, which decodes
 * UTF-8 one scalar at a time, escapes quotes, backslashes and control characters, and encodes the
 * rest again. Malformed bytes become U+FFFD, so quoted text is valid UTF-8 whatever came in.
 */
#include "protocol/describe.h"

#include <cstdint>
#include <string>

#include "json/json.h"

namespace odl::protocol {
namespace {

// Decodes one UTF-8 sequence at text[i] and advances i. A malformed
// sequence gives U+FFFD and consumes its longest valid beginning (at least
// one byte), as lossy UTF-8 conversions do.
char32_t next_scalar(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  std::size_t length = 0;
  char32_t scalar = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, scalar = lead & 0x0F;
    // The narrowed second byte refuses overlong forms (after 0xE0 and 0xF0), surrogates (after
    // 0xED) and scalars above U+10FFFF (after 0xF4).
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, scalar = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const bool in_range = i + k < text.size() && byte(i + k) >= (k == 1 ? low : 0x80) &&
                          byte(i + k) <= (k == 1 ? high : 0xBF);
    if (!in_range) {
      // Skips the k good bytes but not the offending one, which is read afresh next: E2 82 41
      // gives U+FFFD, then "A".
      i += k;
      return 0xFFFD;
    }
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    scalar = (scalar << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return scalar;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string debug_quote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = next_scalar(text, i);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (is_control(c)) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_value(const json::Value& found) {
  switch (found.kind()) {
    case json::Kind::null:
      return "null";
    case json::Kind::boolean:
      return found.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::unsigned_integer:
      return "integer `" + std::to_string(found.as_unsigned()) + "`";
    case json::Kind::signed_integer:
      return "integer `" + std::to_string(found.as_signed()) + "`";
    case json::Kind::floating:
      return "floating point `" + json::write(found) + "`";
    case json::Kind::string:
      return "string " + debug_quote(found.as_string());
    // Arrays and objects are named by kind alone, so their contents never enter the message.
    case json::Kind::array:
      return "sequence";
    case json::Kind::object:
      return "map";
  }
  return "map";
}

}  // namespace odl::protocol
