/*
 * Checks the steps from rules text to JSON one by one: picking a group's layout, classifying it
 * and writing the answer. The first two run tables of cases. Ids of unsupported layouts are
 * checked by their form and against each other, not against fixed values, so these tests do not
 * pin the hash function.
 */
#include "desktop/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace odl::desktop {
namespace {

using namespace std::string_literals;

TEST(XkbGroupLayout, PicksTheGroupsLayoutAndVariant) {
  struct Case {
    std::string names;
    unsigned group;
    std::optional<XkbLayout> expected;
  };
  // The s suffix keeps the NULs inside the literals; a string made from a plain C literal would
  // end at the first one. Counting from 0, item 2 holds the layouts and item 3 the variants, so
  // "us,ru" with "dvorak," gives group 0 the variant dvorak and group 1 none.
  const Case cases[] = {
      {"evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0"s, 0, XkbLayout{"us", ""}},
      {"evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0"s, 1, XkbLayout{"ru", ""}},
      {"evdev\0pc105\0us,ru\0dvorak,\0\0"s, 0, XkbLayout{"us", "dvorak"}},
      {"evdev\0pc105\0gb\0\0\0"s, 0, XkbLayout{"gb", ""}},
      // Fewer variants than layouts, or none at all.
      {"evdev\0pc105\0us,ru,de\0,\0\0"s, 2, XkbLayout{"de", ""}},
      {"evdev\0pc105\0us,ru"s, 1, XkbLayout{"ru", ""}},
      // No such group, an empty name, no layout list.
      {"evdev\0pc105\0us,ru\0,\0\0"s, 2, std::nullopt},
      {"evdev\0pc105\0us,,ru\0\0\0"s, 1, std::nullopt},
      {"evdev\0pc105"s, 0, std::nullopt},
      {""s, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xkb_group_layout(c.names, c.group), c.expected) << c.group << " of " << c.names;
  }
}

TEST(ClassifyLayout, KnowsExactlyTheTwoBasicLayouts) {
  struct Case {
    XkbLayout layout;
    std::string_view name;
    std::string id;
  };
  // An empty id means that just its length and digits are checked. "US" is unsupported because
  // names are compared case-sensitively.
  const Case cases[] = {
      {{"us", ""}, kLayoutEnglish, "04090409"},
      {{"ru", ""}, kLayoutRussian, "04190419"},
      {{"us", "dvorak"}, kLayoutUnsupported, ""},
      {{"ru", "phonetic"}, kLayoutUnsupported, ""},
      {{"gb", ""}, kLayoutUnsupported, ""},
      {{"US", ""}, kLayoutUnsupported, ""},
  };
  for (const Case& c : cases) {
    const KeyboardState state = classify_layout(c.layout, false);
    EXPECT_EQ(state.layout, c.name) << c.layout.layout << "(" << c.layout.variant << ")";
    ASSERT_EQ(state.id.size(), 8u);
    EXPECT_EQ(state.id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << state.id;
    if (!c.id.empty()) {
      EXPECT_EQ(state.id, c.id);
    }
  }
}

TEST(ClassifyLayout, UnsupportedIdsAreStableAndTellLayoutsApart) {
  const std::string dvorak = classify_layout({"us", "dvorak"}, false).id;
  // Caps Lock differs between the two calls, since it must not enter the id.
  EXPECT_EQ(classify_layout({"us", "dvorak"}, true).id, dvorak);
  EXPECT_NE(classify_layout({"us", "colemak"}, false).id, dvorak);
  EXPECT_NE(classify_layout({"gb", ""}, false).id, classify_layout({"de", ""}, false).id);
}

TEST(KeyboardStateJson, KeepsTheFieldOrderAndAnswersNullForNoState) {
  EXPECT_EQ(json::write(keyboard_state_json(classify_layout({"us", ""}, false))),
            R"({"layout":"en-US","id":"04090409","capsLock":false})");
  EXPECT_EQ(json::write(keyboard_state_json(classify_layout({"ru", ""}, true))),
            R"({"layout":"ru-RU","id":"04190419","capsLock":true})");
  EXPECT_EQ(json::write(keyboard_state_json(std::nullopt)), "null");
}

}  // namespace
}  // namespace odl::desktop
