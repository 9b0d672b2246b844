// The headless host driven over pipes, as the end-to-end tests drive it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "headless/test_host.h"

namespace odl::headless {
namespace {

using namespace std::chrono_literals;

using odl::headless::testing::HostProcess;

// `value` is inserted as raw JSON: ok(7, "true") gives {"id":7,"ok":true}.
std::string ok(int id, std::string_view value) {
  return R"({"id":)" + std::to_string(id) + R"(,"ok":)" + std::string(value) + "}";
}
// `text` is quoted but not escaped, so it may not contain quotes or backslashes; the backticks in
// the decoder's messages are fine.
std::string error(int id, std::string_view text) {
  return R"({"id":)" + std::to_string(id) + R"(,"error":")" + std::string(text) + "\"}";
}

TEST(HeadlessHost, GateOrderWhileLocked) {
  HostProcess host;
  const std::string locked = "Дневник заблокирован";
  // The rows share one host and one dialog queue, so their order matters. Backup shows that its
  // dialog comes before the lock check: with nothing queued the dialog is cancelled and the reply
  // is null, while a waiting path takes it on to the locked error.
  const struct {
    const char* dialog;  // queued before the request: a path, "null", or nothing
    const char* request;
    std::optional<std::string> value;  // the reply's value, or
    std::string error;                 // its error text
  } cases[] = {
      {nullptr, R"({"type":"status"})", R"({"exists":false,"unlocked":false})", ""},
      {nullptr, R"({"type":"appearance"})", R"({"theme":"dark"})", ""},
      {nullptr, R"({"type":"get","id":"x"})", {}, locked},
      {nullptr, R"(["list","","all","",0])", {}, locked},
      {nullptr, R"({"type":"settings"})", {}, locked},
      {nullptr, R"({"type":"dailyBackup"})", {}, locked},
      {nullptr, R"({"type":"touch"})", "true", ""},
      {nullptr, R"({"type":"openLink","url":"https://a.example"})", {}, locked},
      {nullptr, R"({"type":"clipboardImageFiles"})", {}, locked},
      {nullptr, R"({"type":"backup"})", "null", ""},
      {"null", R"({"type":"export","id":"x"})", "null", ""},
      {"\"/tmp/out\"", R"({"type":"export","id":"x"})", {}, locked},
      {"\"/tmp/a.png\"", R"({"type":"addAttachment"})", {}, locked},
      // Refused before its dialog: the queued answer stays for the backup.
      {"\"/tmp/b.odlbackup\"", R"({"type":"saveAttachment","id":"x"})", {}, locked},
      {nullptr, R"({"type":"backup"})", {}, locked},
      {nullptr, R"({"type":"restore","credential":"secret","recovery":false})", "null", ""},
      {nullptr, R"({"type":"lock","automatic":true})", "false", ""},
  };
  // A queued dialog takes an id of its own: the first ten rows use 1 to 10, then the export row
  // uses 11 for the dialog and 12 for the request.
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    if (c.dialog != nullptr) {
      host.send(R"({"id":)" + std::to_string(++id) + R"(,"command":"dialog","answer":)" + c.dialog + "}");
      EXPECT_EQ(host.reply(id), ok(id, "true"));
    }
    host.dispatch(++id, c.request);
    EXPECT_EQ(host.reply(id), c.value ? ok(id, *c.value) : error(id, c.error));
  }
  EXPECT_TRUE(host.take_events(50ms).empty());
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HeadlessHost, UndecodableRequestsAreRejectedWithTheDecoderMessage) {
  HostProcess host;
  host.dispatch(1, R"({"type":"get"})");
  EXPECT_EQ(host.reply(1), error(1, "invalid args `request` for command `dispatch`: missing field `id`"));
  // `automatic` may be left out, as in a plain {"type":"lock"}, but it may not be null.
  host.dispatch(2, R"({"type":"lock","automatic":null})");
  EXPECT_EQ(host.reply(2), error(2, "invalid args `request` for command `dispatch`: "
                                    "invalid type: null, expected a boolean"));
  // In the array form the first element names the type and the rest are its fields: status has
  // none, so the extra element gives a length of 1 where 0 was expected.
  host.dispatch(3, R"(["status",1])");
  EXPECT_EQ(host.reply(3), error(3, "invalid args `request` for command `dispatch`: "
                                    "invalid length 1, expected 0 elements in sequence"));
}

TEST(HeadlessHost, TouchIsAnsweredWhileAnotherRequestHoldsTheLock) {
  HostProcess host;
  host.send(R"({"id":1,"command":"hold-window","hold":true})");
  EXPECT_EQ(host.reply(1), ok(1, "true"));
  host.dispatch(2, R"({"type":"appearanceReady"})");  // waits inside the AppState lock
  // Waiting for this event fixes the order: request 2 is inside the lock before request 3 is sent.
  EXPECT_EQ(host.line(), R"({"event":"host:window-held","payload":null})");
  host.dispatch(3, R"({"type":"status"})");           // waits for that lock
  host.dispatch(4, R"({"type":"touch"})");
  // Answered although requests 2 and 3 are stuck, so touch does not wait for that lock.
  EXPECT_EQ(host.reply(4), ok(4, "true"));

  // The window's close button while the lock is held: cancelled, and the page is asked.
  host.send(R"({"id":5,"command":"close-window"})");
  EXPECT_EQ(host.reply(5), ok(5, "false"));
  EXPECT_EQ(host.take_events(), std::vector<std::string>{R"({"event":"close-request","payload":null})"});

  // Silence for 200 ms shows that status is still waiting, although touch, sent after it, has long
  // been answered.
  EXPECT_EQ(host.reply(3, 200ms), "<no reply to 3>");
  // The input thread handles this itself and is not blocked by the held lock; otherwise nothing
  // could end the wait.
  host.send(R"({"id":6,"command":"hold-window","hold":false})");
  EXPECT_EQ(host.reply(2), ok(2, "true"));
  EXPECT_EQ(host.reply(3), ok(3, R"({"exists":false,"unlocked":false})"));
}

TEST(HeadlessHost, ManualLockEmitsVaultLocked) {
  HostProcess host;
  host.dispatch(1, R"({"type":"lock","automatic":true})");
  EXPECT_EQ(host.reply(1), ok(1, "false"));
  EXPECT_TRUE(host.take_events(50ms).empty()) << "nothing pending: nothing locked, nothing emitted";
  // A manual lock answers true and emits its event even though this host has no vault to lock.
  host.dispatch(2, R"({"type":"lock"})");
  EXPECT_EQ(host.reply(2), ok(2, "true"));
  EXPECT_EQ(host.take_events(50ms), std::vector<std::string>{R"({"event":"vault-locked","payload":null})"});
  host.dispatch(3, R"(["lock"])");
  EXPECT_EQ(host.reply(3), ok(3, "true"));
  EXPECT_EQ(host.take_events(50ms).size(), 1u) << "every manual lock emits";
}

TEST(HeadlessHost, MalformedLinesGetTheErrorLineAndTheHostGoesOn) {
  HostProcess host;
  // The first three are not objects, the next three lack a command, an id or a command that is a
  // text, and the last is a valid object spoiled by what follows it.
  const char* lines[] = {
      "garbage",
      "[1,2]",
      "42",
      R"({"id":7})",
      R"({"command":"dispatch","args":{"request":{"type":"status"}}})",
      R"({"id":8,"command":5})",
      R"({"id":1,"command":"dispatch"} trailing)",
  };
  for (const char* l : lines) {
    SCOPED_TRACE(l);
    host.send(l);
    std::optional<std::string> answer = host.line();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->starts_with(R"({"id":null,"error":")")) << *answer;
  }
  // This line is well formed, so the error carries its id, which may be any JSON value and not
  // just a number.
  host.send(R"({"id":"x","command":"frobnicate"})");
  std::optional<std::string> unknown = host.line();
  ASSERT_TRUE(unknown.has_value());
  EXPECT_TRUE(unknown->starts_with(R"({"id":"x","error":)")) << *unknown;

  host.dispatch(9, R"({"type":"status"})");
  EXPECT_EQ(host.reply(9), ok(9, R"({"exists":false,"unlocked":false})"));
  host.send(R"({"id":10,"command":"keyboard_state"})");
  EXPECT_EQ(host.reply(10), ok(10, "null"));
}

TEST(HeadlessHost, EndOfInputEndsAfterTheCallsInFlight) {
  HostProcess host;
  // Odd ids ask for the status and even ones touch. No reply is awaited here, so calls may still
  // be running when the input closes.
  for (int id = 1; id <= 20; ++id) host.dispatch(id, id % 2 ? R"({"type":"status"})" : R"({"type":"touch"})");
  host.send(R"({"id":21,"command":"dispatch","args":{"request":{"type":"appearance"}}})");  // no line end
  host.close_input();
  // Calls run concurrently and may answer out of order, so each reply is looked up by its id.
  for (int id = 1; id <= 20; ++id) {
    EXPECT_EQ(host.reply(id), ok(id, id % 2 ? R"({"exists":false,"unlocked":false})" : "true"));
  }
  EXPECT_EQ(host.reply(21), ok(21, R"({"theme":"dark"})"));
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HeadlessHost, ClosingTheWindowWhileLockedAndIdleEndsTheHost) {
  HostProcess host;
  host.send(R"({"id":1,"command":"close-window"})");
  EXPECT_EQ(host.reply(1), ok(1, "true"));
  // The test has not closed the input, so it is the destroyed window that ends the host.
  EXPECT_EQ(host.wait_exit(), 0);
  EXPECT_TRUE(host.take_events().empty());
}

TEST(HeadlessHost, CloseRequestDestroysTheWindowAndEndsTheHost) {
  HostProcess host;
  // Unlike close-window, this goes through the dispatcher, so the window may go while the input
  // loop sleeps in poll; the wake pipe ends that wait.
  host.dispatch(1, R"({"type":"close"})");
  EXPECT_EQ(host.reply(1), ok(1, "true"));
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(HeadlessHost, SetAppearanceWritesTheFileInTheDataFolder) {
  HostProcess host;
  host.dispatch(1, R"({"type":"setAppearance","value":{"theme":"light"}})");
  EXPECT_EQ(host.reply(1), ok(1, R"({"theme":"light"})"));
  std::ifstream in(host.app_data() / "appearance.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"theme":"light"})");
  // The appearance file lies beside the vault folder, so setting it works before a vault exists
  // and creates none.
  EXPECT_FALSE(std::filesystem::exists(host.app_data() / "vault"));
  host.dispatch(2, R"({"type":"appearance"})");
  EXPECT_EQ(host.reply(2), ok(2, R"({"theme":"light"})"));
}

}  // namespace
}  // namespace odl::headless
