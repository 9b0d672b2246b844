#include "json/value.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/secret.h"

namespace odl::json {

namespace {

bool holds_members(const Value& v) {
  return (v.is_array() && !v.as_array().empty()) || (v.is_object() && !v.as_object().empty());
}

}  // namespace

Value::Value(const Value& other) {
  if (!other.is_array() && !other.is_object()) {
    data_ = other.data_;
    return;
  }
  // Each container is first filled with placeholders, which are then
  // overwritten from the source; the containers never grow afterwards, so the
  // pointers to the placeholders stay valid.
  std::vector<std::pair<Value*, const Value*>> pending{{this, &other}};
  auto copy_item = [&pending](Value& to, const Value& from) {
    if (from.is_array() || from.is_object()) {
      pending.emplace_back(&to, &from);
    } else {
      to.data_ = from.data_;
    }
  };
  while (!pending.empty()) {
    auto [to, from] = pending.back();
    pending.pop_back();
    if (const auto* items = std::get_if<Array>(&from->data_)) {
      to->data_ = Array(items->size());
      auto& copies = std::get<Array>(to->data_);
      for (std::size_t i = 0; i < items->size(); ++i) copy_item(copies[i], (*items)[i]);
    } else {
      const auto& members = std::get<Object>(from->data_);
      Object copies;
      copies.reserve(members.size());
      for (const auto& m : members) copies.emplace_back(m.first, Value());
      to->data_ = std::move(copies);
      auto& placed = std::get<Object>(to->data_);
      for (std::size_t i = 0; i < members.size(); ++i) copy_item(placed[i].second, members[i].second);
    }
  }
}

void Value::release_tree() noexcept {
  // Children that hold members of their own are moved out to a list and taken
  // apart there one at a time; what is destroyed in place holds nothing
  // nested, so destruction never goes deeper than one level.
  std::vector<Value> pending;
  auto detach = [&pending](Value& v) {
    if (auto* items = std::get_if<Array>(&v.data_)) {
      for (auto& item : *items) {
        if (holds_members(item)) pending.push_back(std::move(item));
      }
    } else if (auto* members = std::get_if<Object>(&v.data_)) {
      for (auto& m : *members) {
        if (holds_members(m.second)) pending.push_back(std::move(m.second));
      }
    }
  };
  detach(*this);
  while (!pending.empty()) {
    Value v = std::move(pending.back());
    pending.pop_back();
    detach(v);
  }
}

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

using Pair = std::pair<const Value*, const Value*>;

bool member_less(const Member* a, const Member* b) { return a->first < b->first; }

// Objects are equal when they hold the same members regardless of order:
// sort pointers to both member lists by key and compare pairwise. Members
// with equal keys are compared in their stored order. The values are queued
// on `pending` for the caller to compare.
bool keys_match(const Object& a, const Object& b, std::vector<Pair>& pending) {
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
    pending.emplace_back(&left[i]->second, &right[i]->second);
  }
  return true;
}

}  // namespace

bool operator==(const Value& a, const Value& b) {
  std::vector<Pair> pending;
  Pair next{&a, &b};
  for (;;) {
    const auto [x, y] = next;
    if (x->kind() != y->kind()) return false;
    if (x->is_array()) {
      const auto& left = x->as_array();
      const auto& right = y->as_array();
      if (left.size() != right.size()) return false;
      for (std::size_t i = 0; i < left.size(); ++i) pending.emplace_back(&left[i], &right[i]);
    } else if (x->is_object()) {
      if (!keys_match(x->as_object(), y->as_object(), pending)) return false;
    } else if (!(x->data_ == y->data_)) {
      return false;
    }
    if (pending.empty()) return true;
    next = pending.back();
    pending.pop_back();
  }
}

namespace {

// Calls `visit` on every value of the tree, parents before their children,
// without recursion (a document may be nested as deep as the parser allows).
// `visit` may rewrite an object's members; the walk goes on into the members
// it leaves.
template <class Visit>
void walk(Value& root, Visit visit) {
  std::vector<Value*> pending{&root};
  while (!pending.empty()) {
    Value* v = pending.back();
    pending.pop_back();
    visit(*v);
    if (v->is_array()) {
      for (auto& item : v->as_array()) pending.push_back(&item);
    } else if (v->is_object()) {
      for (auto& m : v->as_object()) pending.push_back(&m.second);
    }
  }
}

}  // namespace

void sort_keys(Value& root) {
  walk(root, [](Value& v) {
    if (!v.is_object()) return;
    std::stable_sort(v.as_object().begin(), v.as_object().end(),
                     [](const Member& x, const Member& y) { return x.first < y.first; });
  });
}

void wipe_strings(Value& root) {
  walk(root, [](Value& v) {
    if (v.is_string()) {
      wipe(v.as_string());
    } else if (v.is_object()) {
      for (auto& m : v.as_object()) wipe(m.first);
    }
  });
}

void collapse_duplicate_keys(Value& root) {
  walk(root, [](Value& v) {
    if (!v.is_object()) return;
    Object& members = v.as_object();
    Object kept;
    kept.reserve(members.size());
    std::unordered_map<std::string, std::size_t> place;  // key -> index in kept
    for (auto& member : members) {
      auto [at, fresh] = place.try_emplace(member.first, kept.size());
      if (fresh) {
        kept.push_back(std::move(member));
      } else {
        kept[at->second].second = std::move(member.second);
      }
    }
    members = std::move(kept);
  });
}

}  // namespace odl::json
