// The page's settings object, kept encrypted in the settings row 'preferences'.
//
// At most these keys, all optional in storage:
//   opaque             boolean (required in setSettings)
//   lastEntry          entry id or null
//   recoveryConfirmed  boolean; set only by the recovery confirmation
//   idleLockMinutes    integer 0..240 (0: no idle lock; absent: 30)
//   keyboardVisible    boolean
//   keyboardHeight     integer 170..340
//   keyboardWidth      integer 300..1200
// "Integer" is a JSON number written without fraction, exponent or minus sign.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/monitor.h"
#include "core/result.h"
#include "db/open_vault.h"
#include "json/value.h"

namespace odl::vault {

inline constexpr std::string_view kInvalidSettingsText = "Неверные настройки";
inline constexpr std::string_view kSettingsTooLargeText = "Настройки слишком большие";

// The stored text is at most this long.
inline constexpr std::size_t kMaxSettingsSize = 4096;
// The idle-lock minutes when none valid are stored.
inline constexpr std::uint64_t kDefaultIdleLockMinutes = 30;
inline constexpr std::uint64_t kMaxIdleLockMinutes = 240;

// {"lastEntry":null,"opaque":false,"recoveryConfirmed":false}
json::Value default_preferences();

// The stored value exactly as stored (of whatever JSON type), or the default
// object while no row exists or its text is not JSON. Failure: the storage text.
Result<json::Value> read_preferences(db::OpenVault& vault);

// Stores `value` as compact JSON with its keys in ascending order.
// Texts: "Настройки слишком большие" over 4,096 bytes (nothing is written);
// the storage text.
Status save_preferences(db::OpenVault& vault, json::Value value);

// `idleLockMinutes` of an object when it is an integer from 0 to 240; 30 otherwise.
std::uint64_t idle_lock_minutes(const json::Value& value);

// Whether the object holds a key outside the seven above.
bool has_unknown_setting_key(const json::Object& object);

// The checks a new settings object passes before it is stored: "Неверные
// настройки" for anything but an object of the keys above with values of
// their types and ranges; "Неверный идентификатор" for a `lastEntry` text
// that is not an id.
Status validate_settings(const json::Value& value);

// The page replaces its settings: validates `value`, keeps the stored
// `recoveryConfirmed` in it (null when there is none), stores it, and hands
// the idle-lock minutes of what is then stored to `monitor` (which restarts
// the idle clock only when they change). A refused value writes nothing and
// leaves the Monitor as it was.
Status set_settings(db::OpenVault& vault, json::Value value, app::Monitor& monitor);

// Records that the user has confirmed the recovery key: `recoveryConfirmed`
// true in the stored object (a stored value that is no object becomes one).
Status mark_recovery_confirmed(db::OpenVault& vault);

}  // namespace odl::vault
