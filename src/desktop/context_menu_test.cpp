/*
 * Checks the planner by its visible result: a menu written as short names is turned into kinds,
 * planned, and rebuilt by carrying out the removals and then the insertions. The tables compare
 * the rebuilt names with the expected ones, so a case shows what a user would see and not raw
 * indexes. Two small builders write the page's answer as JSON text.
 */
#include "desktop/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace odl::desktop {
namespace {

using Kind = MenuEntryKind;
using Names = std::vector<std::string>;

// A menu entry as the tests write it: "-" a separator, "selectAll", names
// starting with "go:" entries that leave the page, anything else editing.
Kind kind_of(const std::string& name) {
  if (name == "-") return Kind::separator;
  if (name == "selectAll") return Kind::select_all;
  // A search limited to position 0 is a prefix test, so "go:" further inside a name does not
  // count.
  if (name.rfind("go:", 0) == 0) return Kind::leaves_page;
  return Kind::other;
}

// The menu after the plan: its entries' names, page items as "label" or
// "label (off)" when disabled.
Names shown(const Names& menu, std::string_view prepared) {
  std::vector<Kind> kinds;
  for (const std::string& name : menu) kinds.push_back(kind_of(name));
  const MenuPlan plan = plan_context_menu(kinds, prepared);
  Names result;
  // One pass with a single cursor `r` works only because `removed` is ascending. An index out of
  // order would never be matched, and its entry would stay in the result.
  for (std::size_t i = 0, r = 0; i < menu.size(); ++i) {
    if (r < plan.removed.size() && plan.removed[r] == i) {
      ++r;
      continue;
    }
    result.push_back(menu[i]);
  }
  // The insertions are applied in plan order to the growing result, as each index refers to the
  // menu at that moment. An index equal to the size appends.
  for (const MenuInsertion& insertion : plan.insertions) {
    EXPECT_LE(insertion.index, result.size());
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(insertion.index),
                  insertion.item.enabled ? insertion.item.label : insertion.item.label + " (off)");
  }
  return result;
}

constexpr const char* kTask = "11111111-1111-4111-8111-111111111111";
constexpr const char* kStamp = "22222222-2222-4222-8222-222222222222";
constexpr const char* kTrash = "33333333-3333-4333-8333-333333333333";

// `extra` is pasted in as raw JSON members, so a test can give "enabled" a wrong type, or leave it
// out with an empty string. Label and token are not escaped and must not contain quotes or
// backslashes.
std::string item(const std::string& label, const std::string& token, const std::string& extra = R"("enabled":true)") {
  return R"({"label":")" + label + R"(","token":")" + token + R"(")" + (extra.empty() ? "" : "," + extra) + "}";
}

// Cuts the closing brace off `first` and continues the object with "additional", so `first` must
// be a non-empty object that ends in "}".
std::string answer(const std::string& first, const std::vector<std::string>& additional) {
  std::string list;
  for (const std::string& more : additional) list += (list.empty() ? "" : ",") + more;
  return first.substr(0, first.size() - 1) + R"(,"additional":[)" + list + "]}";
}

TEST(ContextMenuPlan, PutsPageItemsInTheirPlaces) {
  const Names editing = {"cut", "copy", "paste", "-", "selectAll", "-", "emoji"};
  const Names no_select_all = {"copy", "-", "copyImage"};
  // Both items carry the append flag while the "Task" items do not, which is what separates them
  // in the menu without "select all".
  const std::string stamp = item("Stamp", kStamp, R"("enabled":true,"appendWithoutSelectAll":true)");
  const std::string trash = item("Trash", kTrash, R"("enabled":true,"appendWithoutSelectAll":true)");
  struct Case {
    const char* what;
    Names menu;
    std::string prepared;
    Names expected;
  };
  // In the bad token case "select all" is at 4 and Stamp is item 2, so it goes to 6, behind the
  // separator at 5 and before "emoji". In the clamping case Stamp is item 3 after two rejected
  // ones: its place would be 3, but the menu has one entry, so it goes to 1.
  const Case cases[] = {
      {"both items behind select all, in order", editing, answer(item("Task", kTask), {stamp}),
       {"cut", "copy", "paste", "-", "selectAll", "Task", "Stamp", "-", "emoji"}},
      {"without select all only the appending ones, at the end", no_select_all,
       answer(item("Task", kTask), {trash, stamp}), {"copy", "-", "copyImage", "Trash", "Stamp"}},
      {"a bad token leaves a gap that the next item keeps", editing,
       answer(item("Task", "not-a-uuid"), {stamp}),
       {"cut", "copy", "paste", "-", "selectAll", "-", "Stamp", "emoji"}},
      {"a place past the end is clamped", {"selectAll"},
       answer(item("Bad", "x"), {item("Worse", "y"), stamp}), {"selectAll", "Stamp"}},
      {"enabled only when exactly true", {"selectAll"},
       answer(item("A", kTask, ""), {item("B", kStamp, R"("enabled":"yes")"), item("C", kTrash, R"("enabled":1)")}),
       {"selectAll", "A (off)", "B (off)", "C (off)"}},
      {"no label text", {"selectAll"}, answer(R"({"label":5,"token":")" + std::string(kTask) + R"("})", {stamp}),
       {"selectAll", "Stamp"}},
      {"an item alone, additional not an array", {"selectAll"}, item("A", kTask).substr(0, item("A", kTask).size() - 1) + R"(,"additional":{}})",
       {"selectAll", "A"}},
      {"null", editing, "null", editing},
      {"not JSON", editing, "{label", editing},
      {"an array is no item", editing, "[1,2]", editing},
  };
  // `what` is printed on a mismatch, to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(shown(c.menu, c.prepared), c.expected) << c.what;
}

TEST(ContextMenuPlan, LooksAtEightAdditionalItemsAtMost) {
  const char* tokens[] = {"00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-000000000002",
                          "00000000-0000-4000-8000-000000000003", "00000000-0000-4000-8000-000000000004",
                          "00000000-0000-4000-8000-000000000005", "00000000-0000-4000-8000-000000000006",
                          "00000000-0000-4000-8000-000000000007", "00000000-0000-4000-8000-000000000008",
                          "00000000-0000-4000-8000-000000000009", "00000000-0000-4000-8000-00000000000a",
                          "00000000-0000-4000-8000-00000000000b", "00000000-0000-4000-8000-00000000000c"};
  std::vector<std::string> additional;
  // With the first item this offers 13. "A8" is the eighth additional one and takes place 9, and
  // "A9" to "A12" are not looked at although their tokens are well formed.
  for (int i = 0; i < 12; ++i) additional.push_back(item("A" + std::to_string(i + 1), tokens[i]));
  const Names menu = shown({"selectAll"}, answer(item("First", kTask), additional));
  EXPECT_EQ(menu, (Names{"selectAll", "First", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"}));
}

// The last check also depends on the planner's sorting: its removals are found as 0, 1, 5, 4 and
// must arrive as 0, 1, 4, 5. "cut" and "selectAll" remain, so the page item goes to index 2.
TEST(ContextMenuPlan, RemovesEntriesThatLeaveThePageAndTheirSeparators) {
  struct Case {
    Names menu;
    Names expected;
  };
  // In the third row the separator before "copyImage" stays. Of the two before "emoji" only the
  // first does, since the second follows a kept separator.
  const Case cases[] = {
      {{"go:back", "go:forward", "go:stop", "go:reload"}, {}},
      {{"go:back", "go:reload", "-", "cut", "copy", "-", "go:inspect"}, {"cut", "copy"}},
      {{"copyLink", "go:openLinkInNewWindow", "go:downloadLink", "-", "copyImage", "go:saveImage", "-", "-", "emoji"},
       {"copyLink", "-", "copyImage", "-", "emoji"}},
      {{"cut", "-", "selectAll"}, {"cut", "-", "selectAll"}},
  };
  // The answer "null" adds no items, so only the removals show.
  for (const Case& c : cases) EXPECT_EQ(shown(c.menu, "null"), c.expected);
  // Page items then follow "select all" in the menu that is left.
  EXPECT_EQ(shown({"go:back", "-", "cut", "selectAll", "-", "go:inspect"}, item("Task", kTask)),
            (Names{"cut", "selectAll", "Task"}));
}

}  // namespace
}  // namespace odl::desktop
