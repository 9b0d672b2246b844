/*
 * Checks the theme record in its object and array shapes under both sources, then the exact text
 * of its refusals, and ends with the strict decoding of SaveEntry. The tests parse a JSON text
 * first and hand the resulting value to the decoder, so a row in a case table is just the text and
 * the theme or message it must lead to.
 */
#include "protocol/preferences.h"

#include <gtest/gtest.h>

#include <string>

#include "protocol/save_entry.h"
#include "protocol/test_support.h"

namespace odl::protocol {
namespace {

using testing::message_of;
using testing::parse_json;

Result<Preferences> preferences_of(std::string_view text, PreferencesSource source) {
  return decode_preferences(parse_json(text), source);
}

TEST(Preferences, AcceptedForms) {
  struct Case {
    std::string_view json;
    Theme theme;
  };
  const Case cases[] = {
      {R"({"theme":"light"})", Theme::light}, {R"({"theme":"dark"})", Theme::dark},
      {R"(["light"])", Theme::light},         {R"({"theme":{"light":null}})", Theme::light},
      {R"([{"dark":null}])", Theme::dark},
  };
  for (const Case& c : cases) {
    // The forms in the table hold for both sources; the request rules add one more form to them
    // and take none away.
    for (PreferencesSource source : {PreferencesSource::file, PreferencesSource::request}) {
      const auto preferences = preferences_of(c.json, source);
      // An assertion, not an expectation, because the next line dereferences the result.
      ASSERT_TRUE(preferences.ok()) << c.json << ": " << preferences.error();
      EXPECT_EQ(preferences->theme, c.theme) << c.json;
    }
  }
  // Only a request takes an empty object in place of the null.
  EXPECT_EQ(preferences_of(R"({"theme":{"light":{}}})", PreferencesSource::request)->theme,
            Theme::light);
  EXPECT_EQ(message_of(preferences_of(R"({"theme":{"light":{}}})", PreferencesSource::file)),
            "invalid type: map, expected unit");
}

TEST(Preferences, Refusals) {
  struct Case {
    std::string_view json;
    std::string_view message;
  };
  // A count of keys other than one is refused before a name is looked at, so {} and the two-key
  // choice give the same message although both names in the latter are valid. The bare text
  // "light" fails one level higher, since the record itself must be an object or an array.
  const Case cases[] = {
      {R"({"theme":"Light"})", "unknown variant `Light`, expected `dark` or `light`"},
      {R"({"theme":"light","x":1})", "unknown field `x`, expected `theme`"},
      {R"({"theme":"light","theme":"dark"})", "duplicate field `theme`"},
      {"{}", "missing field `theme`"},
      {"[]", "invalid length 0, expected struct Preferences with 1 element"},
      {R"(["light","dark"])", "invalid length 2, expected 1 element in sequence"},
      {R"({"theme":1})", "invalid type: integer `1`, expected enum Theme"},
      {R"({"theme":null})", "invalid type: null, expected enum Theme"},
      {R"({"theme":{"dim":null}})", "unknown variant `dim`, expected `dark` or `light`"},
      {R"({"theme":{"dark":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"theme":{}})", "invalid value: map, expected map with a single key"},
      {R"({"theme":{"dark":null,"light":null}})",
       "invalid value: map, expected map with a single key"},
      {R"("light")", R"(invalid type: string "light", expected struct Preferences)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(preferences_of(c.json, PreferencesSource::file)), c.message) << c.json;
  }
}

TEST(SaveEntry, StrictRecord) {
  const auto entry = decode_save_entry(parse_json(
      R"({"revision":0,"document":{"type":"doc","content":[]},"title":"","date":"2024-02-29","id":"e"})"));
  ASSERT_TRUE(entry.ok()) << entry.error();
  EXPECT_EQ(entry->date, "2024-02-29");
  EXPECT_EQ(entry->document, parse_json(R"({"type":"doc","content":[]})"));
  // Array elements follow the order id, date, title, document, revision, so 7 lands in `revision`.
  // The document here is an array, which passes because its shape is not checked at this point.
  const auto array = decode_save_entry(parse_json(R"(["e","d","t",[1],7])"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(array->revision, 7);

  struct Case {
    std::string_view json;
    std::string_view message;
  };
  // A null document counts as present, while a missing key is refused. A short array is described
  // by the record's name and an overlong one by the element count alone.
  const Case cases[] = {
      {R"({"id":"e","date":"d","title":"t","document":null,"revision":0,"favorite":true})",
       "unknown field `favorite`, expected one of `id`, `date`, `title`, `document`, `revision`"},
      {R"({"id":"e","date":"d","title":"t","revision":0})", "missing field `document`"},
      {R"({"id":"e","id":"e","date":"d","title":"t","document":null,"revision":0})",
       "duplicate field `id`"},
      {R"({"id":"e","date":"d","title":7,"document":null,"revision":0})",
       "invalid type: integer `7`, expected a string"},
      {R"(["e","d","t",null])", "invalid length 4, expected struct SaveEntry with 5 elements"},
      {R"(["e","d","t",null,0,0])", "invalid length 6, expected 5 elements in sequence"},
      {"null", "invalid type: null, expected struct SaveEntry"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(decode_save_entry(parse_json(c.json))), c.message) << c.json;
}

}  // namespace
}  // namespace odl::protocol
