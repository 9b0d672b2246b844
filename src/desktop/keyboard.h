// The keyboard state that the page's keyboard guide shows: which layout is
// active and whether Caps Lock is on, as the keyboard_state command answers it.
//
// The X server names its layouts by XKB names ("us", "ru", with a variant);
// the page knows two layouts by their language tags and an identifier of
// eight upper-case hexadecimal digits. This file maps the one onto the other;
// desktop/gtk reads the X server's state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace odl::desktop {

// keyboard_state's rejection when the state could not be asked for at all.
inline constexpr std::string_view kKeyboardUnavailableText = "Keyboard state unavailable";

inline constexpr std::string_view kLayoutEnglish = "en-US";
inline constexpr std::string_view kLayoutRussian = "ru-RU";
inline constexpr std::string_view kLayoutUnsupported = "unsupported";

// One XKB layout: its name and variant ("" for the layout's basic form).
struct XkbLayout {
  std::string layout;
  std::string variant;
  friend bool operator==(const XkbLayout&, const XkbLayout&) = default;
};

struct KeyboardState {
  std::string_view layout;  // one of the three texts above
  std::string id;           // 8 upper-case hexadecimal digits
  bool caps_lock = false;
};

// The layout of keyboard group `group` from the text of the root window's
// _XKB_RULES_NAMES property: rules, model, layouts, variants and options,
// each ended by a NUL; layouts and variants are comma-separated lists, one
// per group. nullopt when the text names no layout for that group.
std::optional<XkbLayout> xkb_group_layout(std::string_view rules_names, unsigned group);

// The page's name and id of a layout: "us" and "ru" without a variant are
// en-US ("04090409") and ru-RU ("04190419"); every other layout, variants of
// those two included, is "unsupported" with an id of its own that stays the
// same from run to run (a hash of its XKB name).
KeyboardState classify_layout(const XkbLayout& layout, bool caps_lock);

// The command's answer: {"layout", "id", "capsLock"} in that order, or null.
json::Value keyboard_state_json(const std::optional<KeyboardState>& state);

}  // namespace odl::desktop
