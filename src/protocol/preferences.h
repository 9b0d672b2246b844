// The appearance record: the one preference kept outside the vault.
#pragma once

#include "core/result.h"
#include "json/value.h"

namespace odl::protocol {

enum class Theme { dark, light };

// {"theme": T} or [T]. The theme T is "dark" or "light" (exact), or the
// one-key choice form {"dark": null} / {"light": null}; in a request an empty
// object may stand in place of that null.
// Messages: "struct Preferences", "struct Preferences with 1 element"; a
// theme of another JSON type is described as "enum Theme", another text as
// "unknown variant `x`, expected `dark` or `light`"; inside the choice form
// "map with a single key" and "unit" are the expectations.
struct Preferences {
  Theme theme = Theme::dark;
};

// Where the record was read from: the request also takes {"dark": {}}.
enum class PreferencesSource { file, request };

Result<Preferences> decode_preferences(const json::Value& value, PreferencesSource source);

// The field reader the request table uses (request rules).
odl::Status read_value(json::Value& value, Preferences& out);

}  // namespace odl::protocol
