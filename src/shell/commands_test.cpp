/*
 * Checks which calls get through to the target and that a call is answered once. Calls go straight
 * into Commands::handle(), and the JSON envelopes that the page would receive are collected in
 * SentReplies and compared in order. Lambdas play the back end: one answers at once, one keeps
 * `done`, and one answers twice.
 */
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/testing_replies.h"

namespace odl::shell {
namespace {

using Sent = testing::SentReplies;

PageCall call(std::string command) { return PageCall{std::move(command), json::Value(json::Object{})}; }

TEST(Commands, OnlyPermittedCommandsThatTheBackEndTakesArrive) {
  Sent sent;
  std::vector<std::string> arrived;
  Commands commands({"dispatch", "keyboard_state", "other"});
  // Differs from the permitted list on purpose, so that both refusals occur: `other` is permitted
  // but the target returns false, while the last two calls below fail the permission check before
  // the target is asked. The page gets the same kind of text either way.
  const std::vector<std::string> taken = {"dispatch", "keyboard_state"};  // "other" is not
  commands.set_target([&](std::string command, json::Value, app::Dispatcher::Done done) {
    if (std::find(taken.begin(), taken.end(), command) == taken.end()) return false;
    arrived.push_back(command);
    done(json::Value(std::move(command)));
    return true;
  });

  commands.handle(call("dispatch"), sent.reply());
  commands.handle(call("keyboard_state"), sent.reply());
  commands.handle(call("other"), sent.reply());
  commands.handle(call("plugin:fs|read"), sent.reply());
  // Names are compared exactly, so a capital letter makes another command.
  commands.handle(call("Dispatch"), sent.reply());

  EXPECT_EQ(arrived, (std::vector<std::string>{"dispatch", "keyboard_state"}));
  EXPECT_EQ(sent.texts, (std::vector<std::string>{
                            R"({"ok":"dispatch"})",
                            R"({"ok":"keyboard_state"})",
                            R"({"error":"command other not found"})",
                            R"({"error":"command plugin:fs|read not found"})",
                            R"({"error":"command Dispatch not found"})",
                        }));
}

TEST(Commands, AnswersEveryCallOnce) {
  Sent sent;
  Commands commands({"dispatch"});
  commands.handle(call("dispatch"), sent.reply());  // before the back end exists

  app::Dispatcher::Done kept;
  commands.set_target([&](std::string, json::Value, app::Dispatcher::Done done) {
    kept = std::move(done);
    return true;
  });
  commands.handle(call("dispatch"), sent.reply());
  // Still one, from the call made before a target was set; the second call is pending while `kept`
  // holds its PageReply.
  ASSERT_EQ(sent.texts.size(), 1u);
  // Clearing the function releases the last reference to that PageReply, which then answers the
  // call as aborted.
  kept = nullptr;  // the back end drops the call without answering

  commands.set_target([](std::string, json::Value, app::Dispatcher::Done done) {
    done(fail("Дневник заблокирован"));
    done(json::Value(true));  // a second answer goes nowhere
    return true;
  });
  commands.handle(call("dispatch"), sent.reply());

  EXPECT_EQ(sent.texts, (std::vector<std::string>{
                            R"({"error":"state not managed for command `dispatch`"})",
                            R"({"error":"Операция прервана"})",
                            R"({"error":"Дневник заблокирован"})",
                        }));
}

}  // namespace
}  // namespace odl::shell
