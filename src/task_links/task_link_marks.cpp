/*
 * Checks, collects, removes and reads taskLink marks in a JSON tree whose nodes may hold "marks"
 * and "content" arrays. Each walk keeps its open or pending nodes in a vector, so the depth of a
 * document does not use up the call stack. Checking goes through check_marks and stops at the
 * first broken rule, while stripping and text collection only look for marks that match one
 * fragment id and pass over malformed ones without an error.
 */
#include "task_links/task_link_marks.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "files/id.h"
#include "core/text.h"

namespace odl::task_links {
namespace {

// Counted in scalar values, not bytes: a Cyrillic letter counts once although it takes two bytes
// in UTF-8.
constexpr std::size_t kMaxTitleScalarValues = 300;

bool has_string(const json::Value& object, std::string_view key, std::string_view expected) {
  const json::Value* value = object.find(key);
  return value != nullptr && value->is_string() && value->as_string() == expected;
}

bool is_task_link(const json::Value& mark) {
  return mark.is_object() && has_string(mark, "type", "taskLink");
}

// The fragmentId of a taskLink mark, or nullptr when it is not a string.
const std::string* fragment_of(const json::Value& mark) {
  const json::Value* attrs = mark.find("attrs");
  const json::Value* id =
      attrs != nullptr && attrs->is_object() ? attrs->find("fragmentId") : nullptr;
  return id != nullptr && id->is_string() ? &id->as_string() : nullptr;
}

// A taskLink mark without a string fragmentId matches no id, so stripping leaves it in place and
// text collection ignores it.
bool is_mark_of(const json::Value& mark, std::string_view fragment_id) {
  if (!is_task_link(mark)) return false;
  const std::string* id = fragment_of(mark);
  return id != nullptr && *id == fragment_id;
}

json::Array* array_member(json::Value& node, std::string_view key) {
  json::Value* value = node.find(key);
  return value != nullptr && value->is_array() ? &value->as_array() : nullptr;
}

const json::Array* array_member(const json::Value& node, std::string_view key) {
  const json::Value* value = node.find(key);
  return value != nullptr && value->is_array() ? &value->as_array() : nullptr;
}

// Ids go into the set as each mark passes, so after a failure the set may already hold some. With
// two taskLink marks on the text "ab", the first is accepted and the second fails, even if both
// name the same fragment. A "marks" member that is absent or not an array passes.
Status check_marks(const json::Value& node, FragmentIds& ids) {
  const json::Array* marks = array_member(node, "marks");
  if (marks == nullptr) return ok_status();
  bool linked = false;
  for (const json::Value& mark : *marks) {
    if (!is_task_link(mark)) continue;
    const std::string* id = fragment_of(mark);
    if (id == nullptr) return fail("Неверная связь");
    ODL_TRY(files::validate_id(*id));
    const json::Value* text = node.find("text");
    const bool on_text = has_string(node, "type", "text") && text != nullptr && text->is_string() &&
                         !text->as_string().empty();
    if (!on_text || linked) return fail("Неверная связанная область");
    linked = true;
    ids.insert(*id);
  }
  return ok_status();
}

// Removes the marks of `fragment_id` from `node`, and "marks" itself when no
// mark is left.
void strip_marks(json::Value& node, std::string_view fragment_id) {
  if (!node.is_object()) return;
  json::Object& members = node.as_object();
  for (auto member = members.begin(); member != members.end(); ++member) {
    if (member->first != "marks") continue;
    if (!member->second.is_array()) return;
    json::Array& marks = member->second.as_array();
    std::erase_if(marks, [&](const json::Value& mark) { return is_mark_of(mark, fragment_id); });
    // Also removes an array that was empty to begin with, so such a node later compares equal to
    // one without "marks". The erased iterator is not used again, because the function returns
    // right after.
    if (marks.empty()) members.erase(member);
    return;
  }
}

bool is_text_node(const json::Value& node) {
  return node.is_object() && has_string(node, "type", "text");
}

// Lets nodes without "marks" be compared like the others: two of them both yield null and count as
// equal. The null is static so that the returned reference stays valid.
const json::Value& marks_or_null(const json::Value& node) {
  static const json::Value kNull;
  const json::Value* marks = node.find("marks");
  return marks != nullptr ? *marks : kNull;
}

std::string_view text_or_empty(const json::Value& node) {
  const json::Value* text = node.find("text");
  return text != nullptr && text->is_string() ? std::string_view(text->as_string())
                                              : std::string_view();
}

// Joins each run of neighbouring text nodes with equal marks into its first node.
void merge_text_runs(json::Array& children) {
  json::Array merged;
  merged.reserve(children.size());
  for (json::Value& child : children) {
    // Compares with the last merged node rather than the previous child, so longer runs collapse
    // too: "a", "b", "c" with equal marks become "a", "ab", then "abc".
    if (!merged.empty() && is_text_node(merged.back()) && is_text_node(child) &&
        marks_or_null(merged.back()) == marks_or_null(child)) {
      json::Value& last = merged.back();
      // Builds the joined text in a string of its own, since the view refers to the value that is
      // replaced below.
      std::string text(text_or_empty(last));
      text += text_or_empty(child);
      if (json::Value* own = last.find("text")) {
        *own = json::Value(std::move(text));
      } else {
        last.add("text", json::Value(std::move(text)));
      }
      continue;
    }
    merged.push_back(std::move(child));
  }
  children = std::move(merged);
}

}  // namespace

Status walk_task_link_marks(const json::Value& node, FragmentIds& ids) {
  // Pre-order with a list of pending nodes instead of the call stack.
  std::vector<const json::Value*> pending{&node};
  while (!pending.empty()) {
    const json::Value& current = *pending.back();
    pending.pop_back();
    if (!current.is_object()) continue;
    ODL_TRY(check_marks(current, ids));
    if (const json::Array* content = array_member(current, "content")) {
      // Pushed in reverse because the list is taken from the back: for children A and B, B goes in
      // first, so A and its whole subtree are checked before B.
      for (auto child = content->rbegin(); child != content->rend(); ++child)
        pending.push_back(&*child);
    }
  }
  return ok_status();
}

// On a broken rule the partly filled set is discarded and only the error is returned.
Result<FragmentIds> collect_fragment_ids(const json::Value& document) {
  FragmentIds ids;
  ODL_TRY(walk_task_link_marks(document, ids));
  return ids;
}

json::Value strip_task_link_marks(const json::Value& node, std::string_view fragment_id) {
  json::Value copy = node;
  // Each node is stripped on the way down and its children merged on the way
  // up, once all of them are done; the list of open nodes replaces the call
  // stack.
  struct Open {
    json::Value* node;
    std::size_t next;
  };
  // The loop strips children as it enters them, so the root has to be stripped here.
  strip_marks(copy, fragment_id);
  std::vector<Open> open{{&copy, 0}};
  while (!open.empty()) {
    json::Value& current = *open.back().node;
    json::Array* content = current.is_object() ? array_member(current, "content") : nullptr;
    if (content != nullptr && open.back().next < content->size()) {
      // The index moves on before the push below, which may relocate the entries of the open list.
      // The child pointer itself stays good, since its parent's array is not changed until all
      // children are done.
      json::Value& child = (*content)[open.back().next++];
      strip_marks(child, fragment_id);
      open.push_back({&child, 0});
      continue;
    }
    // Merging moves the children into a new array, so it waits until no open entry points at them.
    // They are also stripped by now: "ab" marked only with this fragment and an unmarked "cd" have
    // equal marks and become "abcd".
    if (content != nullptr) merge_text_runs(*content);
    open.pop_back();
  }
  return copy;
}

void collect_fragment_text(const json::Value& node, std::string_view fragment_id,
                           std::string& text) {
  struct Open {
    const json::Array* content;
    std::size_t next;
  };
  std::vector<Open> open;
  // Takes in one node: its marked text, its line break, and its children for later.
  auto enter = [&](const json::Value& current) {
    if (!current.is_object()) return;
    if (const json::Array* marks = array_member(current, "marks")) {
      for (const json::Value& mark : *marks) {
        if (!is_mark_of(mark, fragment_id)) continue;
        text += text_or_empty(current);
        // One match is enough; a second mark with the same id must not add the text twice.
        break;
      }
    }
    if (has_string(current, "type", "hardBreak")) text += ' ';
    if (const json::Array* content = array_member(current, "content")) open.push_back({content, 0});
  };
  enter(node);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next < top.content->size()) {
      // Entering a child may push to the open list and invalidate the reference to its top entry.
      // The index is therefore advanced before the call, and the entry is fetched afresh on the
      // next turn.
      enter((*top.content)[top.next++]);
      continue;
    }
    // Keeps the words of neighbouring blocks apart: marked paragraphs "Buy" and "milk" give "Buy
    // milk" with spare spaces at the end, which the title drops.
    text += ' ';
    open.pop_back();
  }
}

// Does not check the mark rules. An id that no mark carries and a fragment of nothing but white
// space end alike, with an empty title and the first error.
Result<std::string> fragment_task_title(const json::Value& document, std::string_view fragment_id) {
  std::string text;
  collect_fragment_text(document, fragment_id, text);
  std::string title;
  for (std::string_view word : text::split_at_white_space(text, /*also_feff=*/true)) {
    if (!title.empty()) title += ' ';
    title += word;
  }
  if (title.empty()) return fail("Выделите текст для названия задачи");
  // Measured after white space is collapsed, so dropped spaces do not count. Exactly 300 passes
  // and 301 is refused; the title is never cut short.
  if (text::count_scalar_values(title) > kMaxTitleScalarValues) {
    return fail("Название слишком длинное");
  }
  return title;
}

}  // namespace odl::task_links
