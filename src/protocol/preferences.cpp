/*
 * Decodes the appearance record by handing decode_record one required field whose reader turns a
 * JSON theme into a Theme. A field reader takes no source argument, so two thin readers fix the
 * source and decode_preferences picks between them at run time; read_value, for a record nested in
 * a request, is tied to the request rules.
 */
#include "protocol/preferences.h"

#include <array>
#include <string_view>

#include "protocol/decoder.h"

namespace odl::protocol {
namespace {

constexpr std::array<std::string_view, 2> kThemes = {"dark", "light"};

Result<Theme> theme_named(std::string_view text) {
  if (text == kThemes[0]) return Theme::dark;
  if (text == kThemes[1]) return Theme::light;
  return unknown_variant(text, kThemes);
}

// "dark", "light", or the one-key choice form {"dark": null}.
odl::Status read_theme(const json::Value& value, PreferencesSource source, Theme& out) {
  if (value.is_string()) {
    ODL_ASSIGN_OR_RETURN(out, theme_named(value.as_string()));
    return {};
  }
  if (!value.is_object()) return invalid_type(value, "enum Theme");
  const json::Object& choice = value.as_object();
  if (choice.size() != 1) return invalid_value("map", "map with a single key");
  // The name is checked before its payload, so {"dim":1} reports the unknown variant `dim` and not
  // a wrong unit.
  ODL_ASSIGN_OR_RETURN(const Theme theme, theme_named(choice.front().first));
  const json::Value& unit = choice.front().second;
  const bool empty_object = unit.is_object() && unit.as_object().empty();
  if (!unit.is_null() && !(source == PreferencesSource::request && empty_object)) {
    return invalid_type(unit, "unit");
  }
  out = theme;
  return {};
}

odl::Status read_file_theme(json::Value& value, Preferences& out) {
  return read_theme(value, PreferencesSource::file, out.theme);
}

odl::Status read_request_theme(json::Value& value, Preferences& out) {
  return read_theme(value, PreferencesSource::request, out.theme);
}

}  // namespace

Result<Preferences> decode_preferences(const json::Value& value, PreferencesSource source) {
  // The field readers take a mutable value, so decoding runs on a copy and the caller's const
  // value stays as it was.
  json::Value copy = value;
  const Field<Preferences> theme{
      "theme", Omit::never,
      source == PreferencesSource::file ? read_file_theme : read_request_theme};
  return decode_record<Preferences>(copy, "struct Preferences", theme);
}

odl::Status read_value(json::Value& value, Preferences& out) {
  ODL_ASSIGN_OR_RETURN(out, decode_record<Preferences>(
                                value, "struct Preferences",
                                Field<Preferences>{"theme", Omit::never, read_request_theme}));
  return {};
}

}  // namespace odl::protocol
