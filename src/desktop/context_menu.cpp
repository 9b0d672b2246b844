/*
 * Turns the kinds of a menu's entries and the page's JSON answer into a plan of removals and
 * insertions, without touching a real menu. The entries that stay are settled first, because every
 * insertion index counts in the reduced menu. The answer is then spread into a numbered list of
 * offered items, and those that validate get a place relative to "select all" or at the end.
 */
#include "desktop/context_menu.h"

#include <algorithm>
#include <optional>

#include "files/id.h"
#include "json/json.h"

namespace odl::desktop {
namespace {

// The entries that stay, as indexes into `entries`.
std::vector<std::size_t> kept_entries(const std::vector<MenuEntryKind>& entries, std::vector<std::size_t>& removed) {
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const MenuEntryKind kind = entries[i];
    // The comparison is with the last kept entry, not the previous one, so separators that meet
    // only because an entry between them was removed are caught too.
    const bool lone_separator = kind == MenuEntryKind::separator &&
                                (kept.empty() || entries[kept.back()] == MenuEntryKind::separator);
    if (kind == MenuEntryKind::leaves_page || lone_separator) {
      removed.push_back(i);
    } else {
      kept.push_back(i);
    }
  }
  // The loop never keeps two separators in a row, so one check is enough. For other, separator,
  // leaves_page the loop removes 2 and this step adds 1, so the list must be sorted to stay
  // ascending.
  if (!kept.empty() && entries[kept.back()] == MenuEntryKind::separator) {
    removed.push_back(kept.back());
    kept.pop_back();
    std::sort(removed.begin(), removed.end());
  }
  return kept;
}

std::optional<PageMenuItem> page_item(const json::Value& entry) {
  if (!entry.is_object()) return std::nullopt;
  const json::Value* label = entry.find("label");
  const json::Value* token = entry.find("token");
  if (label == nullptr || !label->is_string() || token == nullptr || !token->is_string()) return std::nullopt;
  if (!files::validate_id(token->as_string()).ok()) return std::nullopt;
  const json::Value* enabled = entry.find("enabled");
  // A missing or non-boolean "enabled" gives a disabled item.
  return PageMenuItem{label->as_string(), token->as_string(),
                      enabled != nullptr && enabled->is_bool() && enabled->as_bool()};
}

bool appends_without_select_all(const json::Value& entry) {
  const json::Value* flag = entry.find("appendWithoutSelectAll");
  return flag != nullptr && flag->is_bool() && flag->as_bool();
}

}  // namespace

MenuPlan plan_context_menu(const std::vector<MenuEntryKind>& entries, std::string_view prepared) {
  MenuPlan plan;
  const std::vector<std::size_t> kept = kept_entries(entries, plan.removed);

  Result<json::Value> answer = json::parse(prepared);
  if (!answer.ok()) return plan;
  // These pointers lead into `answer`, which must outlive them. A JSON null is offered as well,
  // and page_item turns it down.
  std::vector<const json::Value*> offered{&answer.value()};
  if (answer->is_object()) {
    if (const json::Value* additional = answer->find("additional"); additional && additional->is_array()) {
      const json::Array& more = additional->as_array();
      for (std::size_t i = 0; i < more.size() && i < kMaxAdditionalMenuItems; ++i) offered.push_back(&more[i]);
    }
  }

  std::optional<std::size_t> select_all;
  for (std::size_t i = 0; i < kept.size() && !select_all; ++i) {
    if (entries[kept[i]] == MenuEntryKind::select_all) select_all = i;
  }
  std::size_t count = kept.size();
  for (std::size_t k = 1; k <= offered.size(); ++k) {
    const json::Value& entry = *offered[k - 1];
    std::optional<PageMenuItem> item = page_item(entry);
    if (!item) continue;
    // `count` includes the insertions made so far. With "select all" at 4 of 7 entries, item 1
    // goes to 5 and item 2 to 6.
    std::size_t index = count;
    if (select_all) {
      // Items go behind "select all", which they never move.
      index = std::min(*select_all + k, count);
    } else if (!appends_without_select_all(entry)) {
      continue;
    }
    plan.insertions.push_back({index, std::move(*item)});
    ++count;
  }
  return plan;
}

}  // namespace odl::desktop
