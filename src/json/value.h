// The JSON value model of the back end.
//
// Objects keep their members in document order, duplicates included, so a
// strict decoder can see exactly what was sent. Numbers keep their kind:
// a non-negative integer is Unsigned (u64), a negative one Signed (i64), and
// anything with a fraction, an exponent or beyond u64 is Float. Integers are
// always stored in that normal form, so 1 has one representation and differs
// from 1.0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace odl::json {

class Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;  // document order, duplicates kept

enum class Kind { null, boolean, unsigned_integer, signed_integer, floating, string, array, object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}
  // Integers of any C++ type land in their normal form (see above).
  template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        data_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(i);
  }
  static Value number(double d) { Value v; v.data_ = d; return v; }

  // Copying, assigning and destroying walk the tree with a list of their own
  // instead of the call stack, so a tree of any depth is safe to handle.
  // Assignment from a part of the target's own tree is allowed.
  Value(const Value& other);
  Value(Value&& other) noexcept = default;
  Value& operator=(const Value& other) {
    Value copy(other);
    data_.swap(copy.data_);
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    Value moved(std::move(other));
    data_.swap(moved.data_);
    return *this;
  }
  ~Value() {
    if (is_array() || is_object()) release_tree();
  }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_unsigned() const { return kind() == Kind::unsigned_integer; }
  bool is_signed() const { return kind() == Kind::signed_integer; }
  bool is_integer() const { return is_unsigned() || is_signed(); }
  bool is_float() const { return kind() == Kind::floating; }
  bool is_number() const { return is_integer() || is_float(); }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Accessors; each requires the matching kind.
  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The value of the first member named `key`, or nullptr (also for non-objects).
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  // Appends a member to an object (a null value becomes an empty object first).
  Value& add(std::string key, Value value);

  // Type-strict equality: kinds must match (1 != 1.0); objects compare as
  // multisets of members, so their order does not matter.
  friend bool operator==(const Value& a, const Value& b);

 private:
  void release_tree() noexcept;

  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double,
               std::string, Array, Object>
      data_;
};

// Sorts the members of every object in the tree by ascending byte order of
// their keys (stable, so duplicates keep their relative order). Replies and
// records the back end answers go through this before they are written.
void sort_keys(Value& value);

// Leaves one member per key in every object of the tree, the way a reader
// that maps keys to values sees it: the last value of a repeated key, at the
// place where the key first occurs.
void collapse_duplicate_keys(Value& value);

// Overwrites every string in the tree, object keys included, with zeros over
// its whole capacity and empties it. For values that held secrets: decoded
// requests, replies once they are written out.
void wipe_strings(Value& value);

}  // namespace odl::json
