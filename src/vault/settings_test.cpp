/*
 * Runs the preferences functions against a real vault in a temporary folder and compares the exact
 * JSON text that ends up in the database. Each test gets its own vault, a fake clock and a Monitor
 * armed with 30 idle minutes. `set()` sends text through the parser and `set_settings`,
 * `store_raw()` plants rows without any checks, and `stored()` reads the row back without
 * `read_preferences`, so writing and reading are judged separately. Outcomes are flattened to
 * strings ("ok" or the error text), which lets one comparison cover success and failure.
 */
#include "vault/settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/test_fakes.h"
#include "core/errors.h"
#include "json/json.h"
#include "vault/test_support.h"

namespace odl::vault {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// A literal that does not parse fails the test with its text, then an empty Value is returned so
// that no value is taken from a failed Result.
json::Value parsed(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

class SettingsTest : public ::testing::Test {
 protected:
  // The order of the members below matters: the folder must exist before the vault made in it,
  // `created_` before the reference into it, and the clock before the Monitor that reads it.
  // Destruction runs in reverse.
  SettingsTest() : created_(new_vault(folder_.path() / "vault")), vault_(created_.vault) {
    monitor_.mark_unlocked(30);
  }

  // The stored text, or "<none>".
  std::string stored() {
    Result<db::Statement> s = vault_.connection.prepare("SELECT value FROM settings WHERE key='preferences'");
    if (!s.ok() || !*s->step()) return "<none>";
    return *s->column_text(0);
  }
  // Returns void because ASSERT_TRUE needs it; a failure there leaves this helper only, and the
  // calling test goes on.
  void store_raw(std::string_view text) {
    Result<db::Statement> s = vault_.connection.prepare(
        "INSERT OR REPLACE INTO settings(key,value) VALUES('preferences',?)");
    ASSERT_TRUE(s.ok() && s->bind_text(1, text).ok() && s->execute().ok());
  }
  // The prefix keeps an error text from being mistaken for stored JSON.
  std::string read() {
    Result<json::Value> value = read_preferences(vault_);
    return value.ok() ? json::write(*value) : "error: " + value.error();
  }
  std::string set(std::string_view value) { return text_of(set_settings(vault_, parsed(value), monitor_)); }

  TestFolder folder_;
  CreatedVault created_;
  db::OpenVault& vault_;
  app::testing::FakeClock clock_;
  app::Monitor monitor_{clock_.clock()};
};

TEST_F(SettingsTest, ReadsTheDefaultUntilSomethingValidIsStored) {
  const std::string kDefault = R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":false})";
  EXPECT_EQ(read(), kDefault);
  // Text that is no JSON counts as nothing stored, so the default comes back instead of an error.
  store_raw("{not json");
  EXPECT_EQ(read(), kDefault);
  store_raw(R"([1,"x"])");  // valid JSON of another type is answered as it is
  EXPECT_EQ(read(), R"([1,"x"])");
  store_raw(R"({"b":1,"a":2})");
  EXPECT_EQ(read(), R"({"b":1,"a":2})");

  // Without the table the query itself fails, and that is reported, not covered up with the
  // default.
  ASSERT_TRUE(vault_.connection.exec("DROP TABLE settings;").ok());
  EXPECT_EQ(read(), "error: " + std::string(kStorageText));
}

// Anything else means 30 and is not clamped: 241 gives 30, not 240. The spelling counts too, since
// 5.0, 1e1 and -0 are refused although their values are whole numbers in range.
TEST_F(SettingsTest, IdleMinutesComeOnlyFromAnIntegerInRange) {
  const struct {
    std::string value;
    std::uint64_t minutes;
  } cases[] = {
      {R"({"idleLockMinutes":0})", 0},     {R"({"idleLockMinutes":240})", 240},
      {R"({"idleLockMinutes":7})", 7},     {R"({"idleLockMinutes":241})", 30},
      {R"({"idleLockMinutes":500})", 30},  {R"({"idleLockMinutes":-1})", 30},
      {R"({"idleLockMinutes":-0})", 30},   {R"({"idleLockMinutes":5.0})", 30},
      {R"({"idleLockMinutes":1e1})", 30},  {R"({"idleLockMinutes":"5"})", 30},
      {R"({"idleLockMinutes":null})", 30}, {R"({})", 30},
      {R"([5])", 30},                      {R"(5)", 30},
  };
  for (const auto& c : cases) EXPECT_EQ(idle_lock_minutes(parsed(c.value)), c.minutes) << c.value;
}

// Only the names are checked here, so every value can be 1, whatever type the setting really
// takes.
TEST_F(SettingsTest, OnlyTheSevenKeysAreKnown) {
  EXPECT_FALSE(has_unknown_setting_key(parsed(
      R"({"opaque":1,"lastEntry":1,"recoveryConfirmed":1,"idleLockMinutes":1,)"
      R"("keyboardVisible":1,"keyboardHeight":1,"keyboardWidth":1})").as_object()));
  EXPECT_FALSE(has_unknown_setting_key(json::Object()));
  // Near misses in case and trailing space are unknown. Each is added beside a valid key, so a
  // single stranger is enough.
  for (std::string_view key : {"Opaque", "theme", "", "opaque "}) {
    json::Value value = parsed(R"({"opaque":true})");
    value.add(std::string(key), 1);
    EXPECT_TRUE(has_unknown_setting_key(value.as_object())) << key;
  }
}

TEST_F(SettingsTest, SavesCompactTextWithSortedKeysUpTo4096Bytes) {
  ASSERT_TRUE(save_preferences(vault_, parsed(R"({ "opaque" : true, "keyboardWidth": 300, "lastEntry": null })")).ok());
  EXPECT_EQ(stored(), R"({"keyboardWidth":300,"lastEntry":null,"opaque":true})");

  // {"a":"xxx…"} is 8 bytes besides the text.
  const std::string fits = R"({"a":")" + std::string(4096 - 8, 'x') + R"("})";
  // The key "a" is no known setting, yet it is saved: `save_preferences` limits the size and
  // leaves the keys to `set_settings`.
  ASSERT_TRUE(save_preferences(vault_, parsed(fits)).ok());
  EXPECT_EQ(stored(), fits);
  // One more byte: 4089 + 8 = 4097 is refused, and the row keeps the 4096-byte text from before.
  const std::string over = R"({"a":")" + std::string(4096 - 7, 'x') + R"("})";
  EXPECT_EQ(text_of(save_preferences(vault_, parsed(over))), kSettingsTooLargeText);
  EXPECT_EQ(stored(), fits);
}

TEST_F(SettingsTest, SetSettingsKeepsTheStoredRecoveryConfirmation) {
  // Before any confirmation the page cannot claim one.
  EXPECT_EQ(set(R"({"opaque":true,"recoveryConfirmed":true})"), "ok");
  EXPECT_EQ(stored(), R"({"opaque":true,"recoveryConfirmed":false})");

  // This call turns the flag on; the false sent by the next `set()` does not turn it off again.
  ASSERT_TRUE(mark_recovery_confirmed(vault_).ok());
  EXPECT_EQ(stored(), R"({"opaque":true,"recoveryConfirmed":true})");
  EXPECT_EQ(set(R"({"opaque":false,"recoveryConfirmed":false,"lastEntry":null})"), "ok");
  EXPECT_EQ(stored(), R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":true})");

  // A stored object without the key, or a stored value that is no object.
  store_raw(R"({"opaque":true})");
  EXPECT_EQ(set(R"({"opaque":true})"), "ok");
  // Null, not false: the flag is copied from what is stored, and this row has none. With no row at
  // all, as at the start of this test, the default supplies false.
  EXPECT_EQ(stored(), R"({"opaque":true,"recoveryConfirmed":null})");
  store_raw(R"("text")");
  EXPECT_EQ(set(R"({"opaque":true,"recoveryConfirmed":true})"), "ok");
  EXPECT_EQ(stored(), R"({"opaque":true,"recoveryConfirmed":null})");
}

// With no row the flag is added to the default object, so the default's other keys are written
// too. A stored value that is no object is replaced by one holding just the flag.
TEST_F(SettingsTest, ConfirmationMakesAnObjectOfWhatIsStored) {
  ASSERT_TRUE(mark_recovery_confirmed(vault_).ok());
  EXPECT_EQ(stored(), R"({"lastEntry":null,"opaque":false,"recoveryConfirmed":true})");
  for (std::string_view raw : {"null", "[1]", "7"}) {
    store_raw(raw);
    ASSERT_TRUE(mark_recovery_confirmed(vault_).ok()) << raw;
    EXPECT_EQ(stored(), R"({"recoveryConfirmed":true})") << raw;
  }
}

TEST_F(SettingsTest, RepeatedKeysMeanTheirLastValue) {
  // "no" is refused as the last value of "opaque", as the second call shows, but passes here
  // because a later true replaces it before validation counts.
  EXPECT_EQ(set(R"({"opaque":"no","opaque":true,"keyboardHeight":1,"keyboardHeight":200})"), "ok");
  EXPECT_EQ(stored(), R"({"keyboardHeight":200,"opaque":true,"recoveryConfirmed":false})");
  EXPECT_EQ(set(R"({"opaque":true,"opaque":"no"})"), kInvalidSettingsText);
}

TEST_F(SettingsTest, IdleClockRestartsOnlyWhenTheMinutesChange) {
  // Takes a fresh snapshot at each call, so it sees what the latest `set()` did to the Monitor.
  auto last_activity = [&] { return monitor_.snapshot()->last_activity; };
  const app::Instant armed = last_activity();

  clock_.advance(5s);
  EXPECT_EQ(set(R"({"opaque":false})"), "ok");  // nothing stored means 30, as armed
  EXPECT_EQ(last_activity(), armed);

  clock_.advance(5s);
  // Going from 30 to 0 is a change, so the idle clock restarts at the current time, two advances
  // of 5 s after arming.
  EXPECT_EQ(set(R"({"opaque":false,"idleLockMinutes":0})"), "ok");
  EXPECT_EQ(monitor_.snapshot()->idle_minutes, 0u);
  EXPECT_EQ(last_activity(), armed + 10s);

  clock_.advance(5s);
  // Another setting changes but the minutes stay 0, so activity stays at 10 s while the clock
  // stands at 15 s.
  EXPECT_EQ(set(R"({"opaque":true,"idleLockMinutes":0})"), "ok");
  EXPECT_EQ(last_activity(), armed + 10s);

  // A refused value leaves the Monitor alone.
  clock_.advance(5s);
  EXPECT_EQ(set(R"({"opaque":true,"idleLockMinutes":241})"), kInvalidSettingsText);
  EXPECT_EQ(monitor_.snapshot()->idle_minutes, 0u);
  EXPECT_EQ(last_activity(), armed + 10s);
}

TEST_F(SettingsTest, RefusedValuesWriteNothing) {
  // 15 differs from the default 30, so a refused value that reset the minutes would show at the
  // end.
  EXPECT_EQ(set(R"({"opaque":true,"idleLockMinutes":15})"), "ok");
  const std::string before = stored();
  for (std::string_view value : {R"({"opaque":null})", R"({"opaque":true,"lastEntry":""})",
                                 R"({"opaque":true,"extra":1})"}) {
    EXPECT_NE(set(value), "ok") << value;
    EXPECT_EQ(stored(), before) << value;
  }
  EXPECT_EQ(monitor_.snapshot()->idle_minutes, 15u);
}

TEST_F(SettingsTest, LastEntryIsStoredAsTheIdWasSent) {
  // The "urn:uuid:" prefix is accepted and kept; the id is not rewritten to its bare form.
  EXPECT_EQ(set(R"({"opaque":true,"lastEntry":"urn:uuid:123e4567-e89b-12d3-a456-426614174000"})"), "ok");
  EXPECT_EQ(stored(),
            R"({"lastEntry":"urn:uuid:123e4567-e89b-12d3-a456-426614174000","opaque":true,"recoveryConfirmed":false})");
}

}  // namespace
}  // namespace odl::vault
