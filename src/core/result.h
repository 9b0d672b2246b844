// Results of operations that can fail in an expected way.
//
// A failure carries exactly one text, the one the user is shown (Russian),
// or, inside the request decoder, the decoder's message. Lower-level details
// never travel in it. Exceptions are kept for programming errors only.
#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace odl {

// The failure of an operation: the one text that describes it.
struct Failure {
  std::string text;
};

inline Failure fail(std::string_view text) { return Failure{std::string(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { assert(!ok()); return std::get<1>(state_).text; }
  Failure failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// A result without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failed_(true), text_(std::move(failure.text)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { assert(failed_); return text_; }
  Failure failure() const { return Failure{text_}; }

 private:
  bool failed_ = false;
  std::string text_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

// The same result with `text` in place of its failure text: a lower-level
// failure told to the user as the failure of the operation it belongs to.
//   ODL_ASSIGN_OR_RETURN(Statement s, relabel(connection.prepare(sql), kStorageText));
template <class T>
Result<T> relabel(Result<T> result, std::string_view text) {
  if (result.ok()) return result;
  return fail(text);
}

}  // namespace odl

// Returns the failure of `expr` (a Result or Status) from the enclosing function.
#define ODL_TRY(expr)                                  \
  do {                                                 \
    auto&& odl_try_result_ = (expr);                   \
    if (!odl_try_result_.ok()) return odl_try_result_.failure(); \
  } while (0)

#define ODL_CONCAT_INNER_(a, b) a##b
#define ODL_CONCAT_(a, b) ODL_CONCAT_INNER_(a, b)

// Declares `lhs` from the value of `expr`, or returns its failure.
//   ODL_ASSIGN_OR_RETURN(auto row, read_row(db));
#define ODL_ASSIGN_OR_RETURN(lhs, expr) \
  ODL_ASSIGN_OR_RETURN_IMPL_(ODL_CONCAT_(odl_result_, __LINE__), lhs, expr)
#define ODL_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                               \
  if (!tmp.ok()) return tmp.failure();             \
  lhs = std::move(tmp).value()
