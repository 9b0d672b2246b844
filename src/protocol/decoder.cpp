/*
 * Supplies the message builders, the readers of plain fields and the walk over a record's content.
 * For a tagged choice split_tagged runs first: it reads the tag and hands on a Content with the
 * rest, which decode_fields matches against the field rules, calling back for each value that
 * belongs to a field. A Content only points into the JSON value it came from, so that value must
 * outlive it. Reading may move texts out, so a value is good for one decoding.
 */
#include "protocol/decoder.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "protocol/describe.h"

namespace odl::protocol {
namespace {

std::string quoted(std::string_view name) {
  std::string out = "`";
  out += name;
  out += '`';
  return out;
}

// "{name} with N elements" ("1 element").
std::string with_elements(std::string_view name, std::size_t count) {
  std::string out(name);
  out += " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
  return out;
}

std::string in_sequence(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

}  // namespace

// Needs at least one name, as an empty list would end in a bare "one of ". decode_fields keeps to
// this by ignoring unknown keys when there are no rules.
std::string expected_names(std::span<const std::string_view> names) {
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

Failure invalid_type(const json::Value& found, std::string_view expected) {
  return fail("invalid type: " + describe_value(found) + ", expected " + std::string(expected));
}

Failure invalid_value(std::string_view found, std::string_view expected) {
  return fail("invalid value: " + std::string(found) + ", expected " + std::string(expected));
}

Failure invalid_length(std::size_t count, std::string_view expected) {
  return fail("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

Failure missing_field(std::string_view key) { return fail("missing field " + quoted(key)); }

Failure duplicate_field(std::string_view key) { return fail("duplicate field " + quoted(key)); }

Failure unknown_field(std::string_view key, std::span<const std::string_view> expected) {
  return fail("unknown field " + quoted(key) + ", expected " + expected_names(expected));
}

Failure unknown_variant(std::string_view tag, std::span<const std::string_view> expected) {
  return fail("unknown variant " + quoted(tag) + ", expected " + expected_names(expected));
}

odl::Status read_value(json::Value& value, std::string& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = std::move(value.as_string());
  return {};
}

odl::Status read_value(json::Value& value, SecretString& out) {
  if (!value.is_string()) return invalid_type(value, "a string");
  out = SecretString::take(value.as_string());
  return {};
}

odl::Status read_value(json::Value& value, std::optional<std::string>& out) {
  return read_optional(value, out);
}

odl::Status read_value(json::Value& value, bool& out) {
  if (!value.is_bool()) return invalid_type(value, "a boolean");
  out = value.as_bool();
  return {};
}

odl::Status read_value(json::Value& value, std::uint32_t& out) {
  if (value.is_unsigned() && value.as_unsigned() <= std::numeric_limits<std::uint32_t>::max()) {
    out = static_cast<std::uint32_t>(value.as_unsigned());
    return {};
  }
  // An integer that does not fit, such as 4294967296, is a bad value; 1.5 or "1" is a bad type.
  if (value.is_integer()) return invalid_value(describe_value(value), "u32");
  return invalid_type(value, "u32");
}

odl::Status read_value(json::Value& value, std::int64_t& out) {
  if (value.is_signed()) {
    out = value.as_signed();
    return {};
  }
  if (value.is_unsigned()) {
    // Compared as unsigned before the cast: 9223372036854775807 passes, while one more would turn
    // negative if cast.
    if (value.as_unsigned() >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid_value(describe_value(value), "i64");
    }
    out = static_cast<std::int64_t>(value.as_unsigned());
    return {};
  }
  return invalid_type(value, "i64");
}

odl::Status read_value(json::Value& value, std::vector<std::string>& out) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  // Elements are read into a local list, so `out` keeps its old content when one of them is
  // refused.
  std::vector<std::string> texts;
  texts.reserve(value.as_array().size());
  for (json::Value& element : value.as_array()) {
    ODL_TRY(read_value(element, texts.emplace_back()));
  }
  out = std::move(texts);
  return {};
}

odl::Status read_value(json::Value& value, json::Value& out) {
  // A value taken as it is still reads as a map would: the page and stored
  // documents must not see a different member than the checks saw.
  json::collapse_duplicate_keys(value);
  out = std::move(value);
  value = json::Value();
  return {};
}

Content Content::of(json::Value& value) {
  if (value.is_array()) return of_elements(value.as_array());
  std::vector<json::Member*> members;
  members.reserve(value.as_object().size());
  for (json::Member& member : value.as_object()) members.push_back(&member);
  // The order decides which failure is reported: for {"revision":"x","id":null} it is the null id,
  // although revision comes first in the text.
  std::stable_sort(
      members.begin(), members.end(),
      [](const json::Member* a, const json::Member* b) { return a->first < b->first; });
  return of_members(std::move(members));
}

Content Content::of_members(std::vector<json::Member*> members) {
  Content content;
  content.object_ = true;
  content.members_ = std::move(members);
  return content;
}

Content Content::of_elements(std::span<json::Value> elements) {
  Content content;
  content.elements_ = elements;
  return content;
}

// Walks the content once and calls `read` at most once per field. A refusal can come after some
// fields were already stored; decode_content then drops its partly filled record.
odl::Status decode_fields(Content& content, std::string_view name, std::span<const FieldRule> rules,
                          void* context, odl::Status (*read)(void*, std::size_t, json::Value&)) {
  if (content.is_object()) {
    std::vector<std::string_view> keys;
    for (const FieldRule& rule : rules) keys.push_back(rule.key);
    std::vector<bool> seen(rules.size(), false);
    for (json::Member* member : content.members()) {
      const auto found = std::find(keys.begin(), keys.end(), member->first);
      if (found == keys.end()) {
        if (rules.empty()) continue;  // a record without fields ignores every key
        return unknown_field(member->first, keys);
      }
      const auto index = static_cast<std::size_t>(found - keys.begin());
      // Checked before reading, so the second value of a repeated key is never decoded.
      if (seen[index]) return duplicate_field(member->first);
      seen[index] = true;
      ODL_TRY(read(context, index, member->second));
    }
    // Absent keys are looked for only after every present member was read, so an unknown key or a
    // bad value is reported first. Among absent keys the first in rule order is named.
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (!seen[i] && rules[i].omit == Omit::never) return missing_field(rules[i].key);
    }
    return {};
  }
  const std::span<json::Value> elements = content.elements();
  std::size_t next = 0;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    if (next < elements.size()) {
      ODL_TRY(read(context, i, elements[next++]));
    } else if (rules[i].omit != Omit::key_or_element) {
      // `i` is the first required field left without an element. For ["archive","a",1] two
      // elements follow the tag, fields 0 and 1 take them, and field 2 gives "invalid length 2".
      return invalid_length(i, with_elements(name, rules.size()));
    }
  }
  // Surplus elements are noticed only after all fields were read, so a bad field value is reported
  // before the length. Four elements for three fields give "invalid length 4, expected 3 elements
  // in sequence".
  if (next < elements.size()) return invalid_length(elements.size(), in_sequence(rules.size()));
  return {};
}

namespace {

// Gives the tag's position in `variants`. Texts must match exactly, including case.
Result<std::size_t> read_tag(const json::Value& tag, const TagRules& rules) {
  if (tag.is_string()) {
    const auto found = std::find(rules.variants.begin(), rules.variants.end(), tag.as_string());
    if (found == rules.variants.end()) return unknown_variant(tag.as_string(), rules.variants);
    return static_cast<std::size_t>(found - rules.variants.begin());
  }
  // Numeric tags count only where the rules supply an expectation text. With three variants 2 is
  // accepted and 3 is a bad value, while -1 is not unsigned and falls through to the bad type
  // below.
  if (!rules.index_expectation.empty() && tag.is_unsigned()) {
    if (tag.as_unsigned() >= rules.variants.size()) {
      return invalid_value(describe_value(tag), rules.index_expectation);
    }
    return static_cast<std::size_t>(tag.as_unsigned());
  }
  return invalid_type(tag, "variant identifier");
}

}  // namespace

Result<Tagged> split_tagged(json::Value& value, const TagRules& rules) {
  if (value.is_array()) {
    json::Array& elements = value.as_array();
    if (elements.empty()) return missing_field(rules.key);
    ODL_ASSIGN_OR_RETURN(const std::size_t index, read_tag(elements.front(), rules));
    // The view starts behind the tag, so lengths reported by decode_fields do not count it.
    return Tagged{index, Content::of_elements(std::span<json::Value>(elements).subspan(1))};
  }
  if (!value.is_object()) return invalid_type(value, rules.name);
  Content all = Content::of(value);
  std::vector<json::Member*> rest;
  std::optional<std::size_t> index;
  for (json::Member* member : all.members()) {
    if (member->first != rules.key) {
      // Members are visited in key order, so `rest` stays sorted as decode_fields expects.
      rest.push_back(member);
      continue;
    }
    // Stands before the read, so a repeated tag is reported as a duplicate even when its second
    // value is invalid.
    if (index) return duplicate_field(rules.key);
    ODL_ASSIGN_OR_RETURN(index, read_tag(member->second, rules));
  }
  if (!index) return missing_field(rules.key);
  return Tagged{*index, Content::of_members(std::move(rest))};
}

}  // namespace odl::protocol
