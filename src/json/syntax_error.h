// The failure texts of the JSON reader: "{problem} at line L column C".
//
// Lines count from 1 and columns are byte counts from 1; a problem at the end
// of the text is placed after its last byte (column 0 on an empty line).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace odl::json::detail {

// What the lexer reported when it stopped: the bytes it had read (the end of
// the text counts as one more), the text of its last token, and its
// exception's number and message.
struct LexerReport {
  std::size_t chars_read = 0;
  std::string_view last_token;
  int id = 0;
  std::string_view message;
};

// The text for a syntax error in `text` that the lexer reported.
std::string describe_syntax_error(std::string_view text, const LexerReport& report);

// The text for a value in `text` nested deeper than `max_depth`; the prefix
// of `text` up to that opening bracket must be free of syntax errors.
std::string describe_too_deep(std::string_view text, int max_depth);

// The text for `problem` at byte `index` of `text` (the size for its end).
std::string at_position(std::string_view problem, std::string_view text, std::size_t index);

}  // namespace odl::json::detail
