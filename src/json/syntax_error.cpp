#include "json/syntax_error.h"

#include <algorithm>

namespace odl::json::detail {

namespace {

// The lexer's messages have a fixed shape:
//   "... parse error at line 1, column 4: syntax error while parsing array -
//    unexpected number literal; expected ']'"
//   "... parse error ...: syntax error while parsing value - invalid string:
//    ill-formed UTF-8 byte; last read: '\"\xC0'"
// The context ("value", "array", "object key", "object separator",
// "object") says what the parser was reading; after the dash comes either
// the token that did not fit or the lexer's own complaint about the bytes.
struct Complaint {
  std::string_view context;
  std::string_view problem;
};

Complaint split(std::string_view message) {
  constexpr std::string_view kSyntax = "syntax error ";
  constexpr std::string_view kWhile = "while parsing ";
  constexpr std::string_view kDash = "- ";
  Complaint c;
  auto at = message.find(kSyntax);
  if (at == std::string_view::npos) return c;
  std::string_view rest = message.substr(at + kSyntax.size());
  if (rest.starts_with(kWhile)) {
    rest.remove_prefix(kWhile.size());
    c.context = rest.substr(0, rest.find(' '));
    if (c.context == "object") {
      // "object key" and "object separator" are two words.
      auto dash = rest.find(" - ");
      c.context = rest.substr(0, dash == std::string_view::npos ? rest.size() : dash);
    }
  }
  at = rest.find(kDash);
  if (at != std::string_view::npos) c.problem = rest.substr(at + kDash.size());
  return c;
}

// How the message ends when the parser wanted nothing more after the value.
constexpr std::string_view kTrailing = "; expected end of input";

std::string_view end_problem(std::string_view context) {
  if (context == "array") return "EOF while parsing a list";
  if (context.starts_with("object")) return "EOF while parsing an object";
  return "EOF while parsing a value";
}

// A closing bracket right after a comma (white space between allowed).
bool after_comma(std::string_view text, std::size_t index) {
  while (index > 0) {
    const char c = text[--index];
    if (c == ',') return true;
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return false;
}

// The problem with a token (or unreadable bytes) at `index` that cannot
// stand where the parser found it.
std::string_view misplaced_problem(const Complaint& c, std::string_view text, std::size_t index) {
  if (c.problem.ends_with(kTrailing)) return "trailing characters";
  const char here = index < text.size() ? text[index] : '\0';
  if (c.context == "value") {
    return here == ']' && after_comma(text, index) ? "trailing comma" : "expected value";
  }
  if (c.context == "object key") {
    return here == '}' && after_comma(text, index) ? "trailing comma" : "key must be a string";
  }
  if (c.context == "array") return "expected `,` or `]`";
  if (c.context == "object separator") return "expected `:`";
  if (c.context == "object") return "expected `,` or `}`";
  return "invalid JSON";
}

std::string_view string_problem(std::string_view problem) {
  struct Case {
    std::string_view lexer;
    std::string_view ours;
  };
  static constexpr Case kCases[] = {
      {"ill-formed UTF-8", "invalid UTF-8 in string"},
      {"must be followed by U+DC00", "lone leading surrogate in hex escape"},
      {"must follow U+D800", "lone trailing surrogate in hex escape"},
      {"must be followed by 4 hex digits", "invalid unicode escape"},
      {"control character", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"after backslash", "invalid escape"},
  };
  for (const auto& c : kCases) {
    if (problem.find(c.lexer) != std::string_view::npos) return c.ours;
  }
  return "invalid string";
}

// Bytes of the token named in "unexpected <name>"; strings and numbers are
// the lexer's last token, which it records exactly for those.
std::size_t token_length(std::string_view name, std::string_view last_token) {
  if (name.starts_with('\'')) return 1;  // '[', ']', '{', '}', ':', ','
  if (name == "true literal" || name == "null literal") return 4;
  if (name == "false literal") return 5;
  return last_token.size();
}

}  // namespace

std::string at_position(std::string_view problem, std::string_view text, std::size_t index) {
  index = std::min(index, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = index - line_start + (index < text.size() ? 1 : 0);
  std::string out(problem);
  out += " at line ";
  out += std::to_string(line);
  out += " column ";
  out += std::to_string(column);
  return out;
}

std::string describe_syntax_error(std::string_view text, const LexerReport& report) {
  const std::size_t read = std::max<std::size_t>(report.chars_read, 1);
  const bool at_end = read > text.size();
  const std::size_t last = at_end ? text.size() : read - 1;  // the byte the lexer stopped on

  if (report.id == 406) {  // a number too large for a double
    return at_position("number out of range", text, read - std::min(read, report.last_token.size()));
  }
  const Complaint c = split(report.message);
  constexpr std::string_view kUnexpected = "unexpected ";
  if (c.problem.starts_with(kUnexpected)) {
    std::string_view name = c.problem.substr(kUnexpected.size());
    name = name.substr(0, name.find(';'));
    if (name == "end of input") return at_position(end_problem(c.context), text, text.size());
    const std::size_t start = read - std::min(read, token_length(name, report.last_token));
    return at_position(misplaced_problem(c, text, start), text, start);
  }
  // Whatever the lexer could not read after a complete value is trailing.
  if (c.problem.ends_with(kTrailing)) return at_position("trailing characters", text, last);
  if (c.problem.starts_with("invalid string")) {
    if (at_end) return at_position("EOF while parsing a string", text, text.size());
    return at_position(string_problem(c.problem), text, last);
  }
  if (c.problem.starts_with("invalid number")) {
    if (at_end) return at_position("EOF while parsing a value", text, text.size());
    return at_position("invalid number", text, last);
  }
  // Bytes that start no token: a broken literal or a stray character.
  if (at_end) return at_position(end_problem(c.context), text, text.size());
  return at_position(misplaced_problem(c, text, last), text, last);
}

std::string describe_too_deep(std::string_view text, int max_depth) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return at_position("recursion limit exceeded", text, i);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return at_position("recursion limit exceeded", text, text.size());
}

}  // namespace odl::json::detail
