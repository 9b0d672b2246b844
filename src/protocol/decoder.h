// The strict decoder shared by the request and every nested record.
//
// A record is decoded from a JSON object (keys examined in ascending byte
// order, each at most once) or from a JSON array (the field values in
// declaration order). A record without fields ignores every key of the
// object form. A tagged choice carries its tag under one key of the object
// form, or as the first element of the array form; the remaining members or
// elements are the chosen variant's record.
//
// Messages:
//   "invalid type: {found}, expected {what}"
//   "invalid value: {found}, expected {what}"
//   "invalid length {n}, expected {what}"
//   "missing field `k`"            "duplicate field `k`"
//   "unknown field `k`, expected {names}"
//   "unknown variant `t`, expected {names}"
// where {names} is "`a`", "`a` or `b`", or "one of `a`, `b`, `c`".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/secret.h"
#include "json/value.h"

namespace odl::protocol {

// Message builders.
Failure invalid_type(const json::Value& found, std::string_view expected);
Failure invalid_value(std::string_view found, std::string_view expected);
Failure invalid_length(std::size_t count, std::string_view expected);
Failure missing_field(std::string_view key);
Failure duplicate_field(std::string_view key);
Failure unknown_field(std::string_view key, std::span<const std::string_view> expected);
Failure unknown_variant(std::string_view tag, std::span<const std::string_view> expected);
std::string expected_names(std::span<const std::string_view> names);

// Readers of the plain field kinds; texts are moved out of `value`.
odl::Status read_value(json::Value& value, std::string& out);                 // "a string"
odl::Status read_value(json::Value& value, SecretString& out);                // "a string"
odl::Status read_value(json::Value& value, std::optional<std::string>& out);  // null: none
odl::Status read_value(json::Value& value, bool& out);                        // "a boolean"
odl::Status read_value(json::Value& value, std::uint32_t& out);               // "u32"
odl::Status read_value(json::Value& value, std::int64_t& out);                // "i64"
odl::Status read_value(json::Value& value, std::vector<std::string>& out);    // "a sequence"
odl::Status read_value(json::Value& value, json::Value& out);                 // anything

// What an absent field means.
enum class Omit {
  never,           // refused: "missing field", or a short array
  key,             // the object form may leave the key out (default value)
  key_or_element,  // also the array form may end before it
};

// One field of record T: its JSON key and how its value is read.
template <class T>
struct Field {
  std::string_view key;
  Omit omit;
  odl::Status (*read)(json::Value& value, T& record);
};

namespace detail {
template <class C, class V>
C class_of(V C::*);
}  // namespace detail

// field<&Record::member>("key"): the member is read by read_value.
template <auto Member>
constexpr auto field(std::string_view key, Omit omit = Omit::never) {
  using Record = decltype(detail::class_of(Member));
  return Field<Record>{key, omit, [](json::Value& value, Record& record) -> odl::Status {
                         return read_value(value, record.*Member);
                       }};
}

// The members or elements of one record, in the order they are examined.
class Content {
 public:
  // Requires an object or an array. Object members are visited in ascending
  // byte order of their keys (stable, so repeated keys stay adjacent).
  static Content of(json::Value& value);
  static Content of_members(std::vector<json::Member*> members);
  static Content of_elements(std::span<json::Value> elements);

  bool is_object() const { return object_; }
  const std::vector<json::Member*>& members() const { return members_; }
  std::span<json::Value> elements() const { return elements_; }

 private:
  bool object_ = false;
  std::vector<json::Member*> members_;
  std::span<json::Value> elements_;
};

struct FieldRule {
  std::string_view key;
  Omit omit;
};

// The untyped core of decode_content: `read(context, i, value)` reads field i.
odl::Status decode_fields(Content& content, std::string_view name, std::span<const FieldRule> rules,
                          void* context, odl::Status (*read)(void*, std::size_t, json::Value&));

// Decodes record T from `content`. `name` is the record's expectation text
// ("struct Draft"); a short array expects "{name} with N elements".
template <class T, class... Fields>
Result<T> decode_content(Content& content, std::string_view name, const Fields&... fields) {
  const std::array<Field<T>, sizeof...(Fields)> table{fields...};
  std::array<FieldRule, sizeof...(Fields)> rules{};
  for (std::size_t i = 0; i < table.size(); ++i) rules[i] = {table[i].key, table[i].omit};
  struct Context {
    const std::array<Field<T>, sizeof...(Fields)>* table;
    T* record;
  };
  T record{};
  Context context{&table, &record};
  ODL_TRY(decode_fields(content, name, rules, &context,
                        [](void* c, std::size_t i, json::Value& value) -> odl::Status {
                          auto* ctx = static_cast<Context*>(c);
                          return (*ctx->table)[i].read(value, *ctx->record);
                        }));
  return record;
}

// Decodes record T from an object or an array; any other value is refused
// with "invalid type: {found}, expected {name}".
template <class T, class... Fields>
Result<T> decode_record(json::Value& value, std::string_view name, const Fields&... fields) {
  if (!value.is_object() && !value.is_array()) return invalid_type(value, name);
  Content content = Content::of(value);
  return decode_content<T>(content, name, fields...);
}

// null gives none; any other value is read as a T.
template <class T>
odl::Status read_optional(json::Value& value, std::optional<T>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  T decoded{};
  ODL_TRY(read_value(value, decoded));
  out = std::move(decoded);
  return {};
}

// Decodes a whole value with its read_value.
template <class T>
Result<T> decode_as(json::Value& value) {
  T out{};
  ODL_TRY(read_value(value, out));
  return out;
}

// A decoded variant record as its choice type.
template <class Choice, class T>
Result<Choice> as_choice(Result<T> decoded) {
  if (!decoded.ok()) return decoded.failure();
  return Choice(std::move(decoded).value());
}

// How a tagged choice finds its tag.
struct TagRules {
  std::string_view name;                       // "internally tagged enum Change"
  std::string_view key;                        // "action"
  std::span<const std::string_view> variants;  // tag texts by position
  // Non-empty when an unsigned integer may name the position; the
  // expectation of an integer past the end ("variant index 0 <= i < 5").
  std::string_view index_expectation;
};

struct Tagged {
  std::size_t index = 0;  // the chosen variant's position
  Content content;        // the rest: members without the tag, or elements after it
};

// Reads the tag: a non-object, non-array value, an empty array or an object
// without the tag key, a repeated tag key and a tag that names no variant are
// refused.
Result<Tagged> split_tagged(json::Value& value, const TagRules& rules);

}  // namespace odl::protocol
