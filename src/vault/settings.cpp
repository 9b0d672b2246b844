/*
 * Keeps the page's settings as one JSON text in a single settings row. A new object from the page
 * goes through set_settings: repeated keys are merged, the object is validated, the stored
 * recoveryConfirmed replaces the page's own, and the result is saved and read back to set the idle
 * timeout. Reading is lenient, falling back to defaults, while validation of what the page sends
 * is strict. mark_recovery_confirmed is the path that sets the confirmation to true.
 */
#include "vault/settings.h"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "db/rows.h"
#include "files/id.h"
#include "json/json.h"

namespace odl::vault {
namespace {

// A key added here is accepted by name only; its type and range need a check of their own in
// validate_settings.
constexpr std::string_view kKnownKeys[] = {"opaque",         "lastEntry",      "recoveryConfirmed",
                                           "keyboardVisible", "keyboardHeight", "keyboardWidth",
                                           "idleLockMinutes"};

Failure invalid() { return fail(kInvalidSettingsText); }

// A non-negative integer written without fraction or exponent, within bounds.
bool is_integer_in(const json::Value& value, std::uint64_t low, std::uint64_t high) {
  // The kind is tested first, so as_unsigned is reached only for an unsigned value. Both bounds
  // are included.
  return value.is_unsigned() && value.as_unsigned() >= low && value.as_unsigned() <= high;
}

// An object read from JSON text keeps repeated keys; as a settings object
// it means what a JSON object means to the page: the last value of each key.
// Called once every key is known, so `unique` stays small.
void keep_last_of_each_key(json::Object& object) {
  // Walks from the back, so the first sighting of a key is its last value. For opaque:true,
  // lastEntry:null, opaque:false it collects opaque:false and lastEntry:null, skips opaque:true,
  // and the final reverse gives lastEntry:null, opaque:false.
  json::Object unique;
  for (auto it = object.rbegin(); it != object.rend(); ++it) {
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const json::Member& m) { return m.first == it->first; });
    if (!seen) unique.push_back(std::move(*it));
  }
  std::reverse(unique.begin(), unique.end());
  object = std::move(unique);
}

// Changes the first member with this key and stops, so the result is right only when keys are not
// repeated.
void set_member(json::Object& object, std::string_view key, json::Value value) {
  auto found = std::find_if(object.begin(), object.end(), [&](const json::Member& m) { return m.first == key; });
  if (found != object.end()) {
    found->second = std::move(value);
  } else {
    object.emplace_back(std::string(key), std::move(value));
  }
}

}  // namespace

json::Value default_preferences() {
  json::Value value;
  value.add("lastEntry", nullptr);
  value.add("opaque", false);
  value.add("recoveryConfirmed", false);
  return value;
}

Result<json::Value> read_preferences(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(db::Statement statement,
                       db::bound(vault.connection, kStorageText, "SELECT value FROM settings WHERE key='preferences'"));
  ODL_ASSIGN_OR_RETURN(const std::optional<std::tuple<std::string>> found,
                       db::next_row<std::string>(statement, kStorageText));
  if (!found) return default_preferences();
  Result<json::Value> parsed = json::parse(std::get<0>(*found));
  // Text that does not parse counts as no settings, so it does not block the caller; only a
  // database failure is an error.
  if (!parsed.ok()) return default_preferences();
  return std::move(parsed).value();
}

Status save_preferences(db::OpenVault& vault, json::Value value) {
  json::sort_keys(value);
  const std::string text = json::write(value);
  // Measured on the final text in bytes, before the write: 4,096 passes and 4,097 is refused with
  // the old row intact.
  if (text.size() > kMaxSettingsSize) return fail(kSettingsTooLargeText);
  ODL_TRY(db::run(vault.connection, kStorageText,
                  "INSERT INTO settings(key,value) VALUES('preferences',?) "
                  "ON CONFLICT(key) DO UPDATE SET value=excluded.value",
                  text));
  return ok_status();
}

std::uint64_t idle_lock_minutes(const json::Value& value) {
  const json::Value* minutes = value.find("idleLockMinutes");
  // A stored 0 is valid and returned as 0, whereas 241, a string or a missing key gives 30.
  if (minutes != nullptr && is_integer_in(*minutes, 0, kMaxIdleLockMinutes)) return minutes->as_unsigned();
  return kDefaultIdleLockMinutes;
}

bool has_unknown_setting_key(const json::Object& object) {
  for (const json::Member& member : object) {
    if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), member.first) == std::end(kKnownKeys)) {
      return true;
    }
  }
  return false;
}

Status validate_settings(const json::Value& value) {
  if (!value.is_object()) return invalid();
  if (has_unknown_setting_key(value.as_object())) return invalid();
  const json::Value* opaque = value.find("opaque");
  if (opaque == nullptr || !opaque->is_bool()) return invalid();
  // Optional keys are checked only when present, so leaving one out is valid.
  if (const json::Value* v = value.find("idleLockMinutes"); v && !is_integer_in(*v, 0, kMaxIdleLockMinutes)) {
    return invalid();
  }
  if (const json::Value* v = value.find("keyboardVisible"); v && !v->is_bool()) return invalid();
  if (const json::Value* v = value.find("keyboardHeight"); v && !is_integer_in(*v, 170, 340)) return invalid();
  if (const json::Value* v = value.find("keyboardWidth"); v && !is_integer_in(*v, 300, 1200)) return invalid();
  if (const json::Value* v = value.find("lastEntry"); v && !v->is_null()) {
    if (!v->is_string()) return invalid();
    ODL_TRY(files::validate_id(v->as_string()));
  }
  return ok_status();
}

Status set_settings(db::OpenVault& vault, json::Value value, app::Monitor& monitor) {
  // Unknown keys are ruled out before merging, which limits the merged object to seven members.
  // Anything else passes unchanged to validate_settings, which refuses it.
  if (value.is_object() && !has_unknown_setting_key(value.as_object())) {
    keep_last_of_each_key(value.as_object());
  }
  ODL_TRY(validate_settings(value));
  {
    ODL_ASSIGN_OR_RETURN(const json::Value stored, read_preferences(vault));
    const json::Value* confirmed = stored.find("recoveryConfirmed");
    // Overwrites whatever the page sent under this key, so the page cannot confirm the recovery
    // key through its settings. It follows validation because as_object needs an object.
    set_member(value.as_object(), "recoveryConfirmed", confirmed ? *confirmed : json::Value(nullptr));
  }
  ODL_TRY(save_preferences(vault, std::move(value)));
  // Reads again because `value` has been moved into the save.
  ODL_ASSIGN_OR_RETURN(const json::Value stored, read_preferences(vault));
  monitor.set_idle_timeout(idle_lock_minutes(stored));
  return ok_status();
}

Status mark_recovery_confirmed(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(json::Value stored, read_preferences(vault));
  // read_preferences may return JSON of another type, and set_member needs an object to write
  // into.
  if (!stored.is_object()) stored = json::Value(json::Object());
  set_member(stored.as_object(), "recoveryConfirmed", true);
  return save_preferences(vault, std::move(stored));
}

}  // namespace odl::vault
