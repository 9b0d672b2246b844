/*
 * Turns the NUL-separated XKB rules text and a group number into one layout, then into a name, an
 * id and a Caps Lock flag, and at last into JSON. xkb_group_layout cuts the text twice with item,
 * first at NULs and then at commas; classify_layout takes the layout it finds, and
 * keyboard_state_json writes the result. The functions share no mutable state.
 */
#include "desktop/keyboard.h"

#include <cstdio>

namespace odl::desktop {
namespace {

constexpr std::uint32_t kEnglishId = 0x04090409;
constexpr std::uint32_t kRussianId = 0x04190419;

// The `index`-th of the `separator`-separated items of `list`; nullopt past the end.
std::optional<std::string_view> item(std::string_view list, char separator, std::size_t index) {
  for (std::size_t i = 0;; ++i) {
    const std::size_t end = list.find(separator);
    // The index is tested before the end, so the last item needs no separator after it: in
    // "us,ru", index 1 drops "us," and answers "ru", while index 2 finds no comma left and answers
    // nullopt.
    if (i == index) return list.substr(0, end);
    if (end == std::string_view::npos) return std::nullopt;
    list.remove_prefix(end + 1);
  }
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// 32-bit FNV-1a.
std::uint32_t hash(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

std::string hex_id(std::uint32_t value) {
  // Eight digits and the ending NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

}  // namespace

std::optional<XkbLayout> xkb_group_layout(std::string_view rules_names, unsigned group) {
  const std::optional<std::string_view> layouts = item(rules_names, '\0', 2);
  if (!layouts) return std::nullopt;
  const std::optional<std::string_view> layout = item(*layouts, ',', group);
  // A blank name between two commas counts as no layout, although item does find it.
  if (!layout || trimmed(*layout).empty()) return std::nullopt;
  // Fewer variants than layouts: the missing ones are the basic forms.
  const std::optional<std::string_view> variants = item(rules_names, '\0', 3);
  const std::optional<std::string_view> variant = variants ? item(*variants, ',', group) : std::nullopt;
  return XkbLayout{trimmed(*layout), variant ? trimmed(*variant) : std::string()};
}

KeyboardState classify_layout(const XkbLayout& layout, bool caps_lock) {
  if (layout.variant.empty() && layout.layout == "us") return {kLayoutEnglish, hex_id(kEnglishId), caps_lock};
  if (layout.variant.empty() && layout.layout == "ru") return {kLayoutRussian, hex_id(kRussianId), caps_lock};
  // A variant becomes part of the hashed name, as in "us(dvorak)", so that it enters the id too.
  const std::string name = layout.variant.empty() ? layout.layout : layout.layout + "(" + layout.variant + ")";
  std::uint32_t id = hash(name);
  // Never the id of a supported layout.
  if (id == kEnglishId || id == kRussianId) id ^= 1;
  return {kLayoutUnsupported, hex_id(id), caps_lock};
}

json::Value keyboard_state_json(const std::optional<KeyboardState>& state) {
  if (!state) return json::Value(nullptr);
  json::Value answer(json::Object{});
  answer.add("layout", json::Value(state->layout));
  answer.add("id", json::Value(state->id));
  answer.add("capsLock", json::Value(state->caps_lock));
  return answer;
}

}  // namespace odl::desktop
