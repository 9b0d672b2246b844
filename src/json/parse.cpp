#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json.h"
#include "json/syntax_error.h"

namespace odl::json {

namespace {

using Lexer = nlohmann::json;

// Hands the text to the lexer byte by byte. The lexer takes a NUL byte for
// the end of the text, which would let "[1]\0garbage" through; a NUL is
// handed over as U+0001 instead, which the lexer refuses wherever a NUL is
// refused (inside a string as a control character, elsewhere as a byte that
// starts no token) at the same position.
class Bytes {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  Bytes() = default;
  explicit Bytes(const char* at) : at_(at) {}
  char operator*() const { return *at_ == '\0' ? '\x01' : *at_; }
  Bytes& operator++() {
    ++at_;
    return *this;
  }
  Bytes operator++(int) {
    Bytes before = *this;
    ++at_;
    return before;
  }
  bool operator==(const Bytes&) const = default;

 private:
  const char* at_ = nullptr;
};

// Receives the lexer's events and builds the tree with a stack of open
// containers; the lexer itself keeps no recursion either.
class Builder {
 public:
  using number_integer_t = Lexer::number_integer_t;
  using number_unsigned_t = Lexer::number_unsigned_t;
  using number_float_t = Lexer::number_float_t;
  using string_t = Lexer::string_t;
  using binary_t = Lexer::binary_t;

  explicit Builder(std::string_view text) : text_(text) {}

  bool null() { return put(Value()); }
  bool boolean(bool b) { return put(Value(b)); }
  bool number_unsigned(number_unsigned_t u) { return put(Value(u)); }
  bool number_integer(number_integer_t i) {
    // Non-negative integers arrive as unsigned; a signed zero was written "-0".
    return put(i == 0 ? Value::number(-0.0) : Value(i));
  }
  bool number_float(number_float_t d, const string_t& /*digits*/) { return put(Value::number(d)); }
  bool string(string_t& s) { return put(Value(std::move(s))); }
  bool binary(binary_t& /*bytes*/) { return false; }  // never produced from JSON text

  bool start_array(std::size_t /*size*/) { return open(Array{}); }
  bool end_array() { return close(); }
  bool start_object(std::size_t /*size*/) { return open(Object{}); }
  bool key(string_t& name) {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() { return close(); }

  bool parse_error(std::size_t chars_read, const std::string& last_token,
                   const nlohmann::detail::exception& e) {
    error_ = detail::describe_syntax_error(
        text_, detail::LexerReport{chars_read, last_token, e.id, e.what()});
    return false;
  }

  // The failure text once the lexer has stopped early.
  std::string error() const {
    if (too_deep_) return detail::describe_too_deep(text_, kMaxDepth);
    return error_.empty() ? detail::at_position("invalid JSON", text_, 0) : error_;
  }

  Value take() { return std::move(root_); }

 private:
  struct Open {
    Value container;
    std::string key;  // of the member being read, in an object
  };

  bool put(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Open& top = open_.back();
    if (top.container.is_array()) {
      top.container.as_array().push_back(std::move(v));
    } else {
      top.container.as_object().emplace_back(std::move(top.key), std::move(v));
    }
    return true;
  }

  bool open(Value container) {
    if (open_.size() == static_cast<std::size_t>(kMaxDepth)) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(Open{std::move(container), {}});
    return true;
  }

  bool close() {
    Value done = std::move(open_.back().container);
    open_.pop_back();
    return put(std::move(done));
  }

  std::string_view text_;
  std::vector<Open> open_;
  Value root_;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

Result<Value> parse(std::string_view text) {
  // The lexer would skip a byte order mark; JSON text allows only white space
  // around the value, and no token begins with the mark's first byte.
  if (!text.empty() && text.front() == '\xEF') {
    return fail(detail::at_position("expected value", text, 0));
  }
  Builder builder(text);
  const char* begin = text.data();
  if (!Lexer::sax_parse(Bytes(begin), Bytes(begin + text.size()), &builder,
                        Lexer::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false)) {
    return fail(builder.error());
  }
  return builder.take();
}

}  // namespace odl::json
