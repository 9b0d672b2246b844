#include "json/value.h"

#include <algorithm>

namespace odl::json {

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, value] : as_object()) {
    if (name == key) return &value;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value&>(*this).find(key));
}

Value& Value::add(std::string key, Value value) {
  if (is_null()) data_ = Object{};
  auto& members = as_object();
  members.emplace_back(std::move(key), std::move(value));
  return members.back().second;
}

namespace {

bool member_less(const Member* a, const Member* b) { return a->first < b->first; }

// Objects are equal when they hold the same members regardless of order:
// sort pointers to both member lists by key and compare pairwise. Members
// with equal keys are compared in their stored order.
bool objects_equal(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  std::vector<const Member*> left, right;
  left.reserve(a.size());
  right.reserve(b.size());
  for (const auto& m : a) left.push_back(&m);
  for (const auto& m : b) right.push_back(&m);
  std::stable_sort(left.begin(), left.end(), member_less);
  std::stable_sort(right.begin(), right.end(), member_less);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (left[i]->first != right[i]->first) return false;
    if (!(left[i]->second == right[i]->second)) return false;
  }
  return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_object()) return objects_equal(a.as_object(), b.as_object());
  return a.data_ == b.data_;
}

void sort_keys(Value& root) {
  // Iterative walk: a document may be nested as deep as the parser allows.
  std::vector<Value*> pending{&root};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    if (v->is_array()) {
      for (auto& item : v->as_array()) pending.push_back(&item);
    } else if (v->is_object()) {
      auto& members = v->as_object();
      std::stable_sort(members.begin(), members.end(),
                       [](const Member& x, const Member& y) { return x.first < y.first; });
      for (auto& m : members) pending.push_back(&m.second);
    }
  }
}

}  // namespace odl::json
