// What the native context menu shows: the web view's own entries, less those
// that would leave the page, with the page's items put in their places.
//
// Before a menu opens, the page's registry answers its items as one JSON
// value: the first item with the others under "additional". This file turns
// that answer and the kinds of the menu's own entries into a plan; the shell
// carries it out on the real menu.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace odl::desktop {

// The script whose value is the page's answer, and the body of the function
// that runs the item the user chose (its argument `token` is the item's token).
inline constexpr std::string_view kMenuPrepareScript = "window.__odlTaskMenu?.prepare() ?? null";
inline constexpr std::string_view kMenuRunBody = "window.__odlTaskMenu?.run(token);";

// At most this many items of "additional" are looked at.
inline constexpr std::size_t kMaxAdditionalMenuItems = 8;

enum class MenuEntryKind {
  other,       // editing entries (cut, copy, paste, spelling, emoji, ...)
  separator,
  select_all,  // the entry the page's items follow
  // Entries that navigate, download or inspect: a download would write a
  // decrypted picture or file to disk unasked, a reload would drop the
  // page's state. They are removed.
  leaves_page,
};

struct PageMenuItem {
  std::string label;
  std::string token;
  bool enabled = false;
};

struct MenuInsertion {
  std::size_t index;  // in the menu as it is when this insertion is made
  PageMenuItem item;
};

struct MenuPlan {
  // Indexes of the menu's own entries to remove, ascending: every entry that
  // leaves the page, and the separators that would then lead, trail or
  // double up.
  std::vector<std::size_t> removed;
  // Made one after the other, after the removals.
  std::vector<MenuInsertion> insertions;
};

// `entries` are the kinds of the menu's own entries in order; `prepared` is
// the JSON text of the page's answer (anything that is not JSON, or null,
// adds nothing). Item k of the answer (k from 1, the first item and then the
// first kMaxAdditionalMenuItems of "additional") is inserted k places after
// "select all", or, in a menu without one, appended only when its
// "appendWithoutSelectAll" is true. An item without a text label or without
// a UUID token is left out but still counts for the places of later items.
// An index past the end of the menu is clamped to its end.
MenuPlan plan_context_menu(const std::vector<MenuEntryKind>& entries, std::string_view prepared);

}  // namespace odl::desktop
