/*
 * Checks the text a reply sends on each path: resolved, rejected, answered or dropped. Replies
 * from `sent.reply()` all write into `sent.texts`, so comparing the whole vector checks wording,
 * count and order together.
 */
#include "shell/page_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/testing_replies.h"

namespace odl::shell {
namespace {

using Sent = testing::SentReplies;

constexpr const char* kAborted = R"({"error":"Операция прервана"})";

TEST(PageReply, CarriesTheValueOrTheText) {
  Sent sent;
  json::Value value;
  value.add("exists", false);
  sent.reply().resolve(value);
  sent.reply().reject("Дневник заблокирован");
  sent.reply().answer(json::Value(nullptr));
  sent.reply().answer(fail("Хранилище недоступно"));
  EXPECT_EQ(sent.texts, (std::vector<std::string>{
                            R"({"ok":{"exists":false}})",
                            R"({"error":"Дневник заблокирован"})",
                            R"({"ok":null})",
                            R"({"error":"Хранилище недоступно"})",
                        }));
}

TEST(PageReply, AnswersOnceAndAbortsWhenDropped) {
  Sent sent;
  {
    PageReply reply = sent.reply();
    reply.resolve(json::Value(true));
    reply.reject("late");  // ignored: the call is answered
  }
  { PageReply dropped = sent.reply(); }
  {
    PageReply first = sent.reply();
    PageReply moved = std::move(first);  // only the new owner answers
    PageReply other = sent.reply();
    other = std::move(moved);            // the one it held is dropped unanswered
    other.resolve(json::Value(1));
  }
  // The second text comes from `dropped` at its scope's end, the third from inside the move
  // assignment, as `other` gives up the reply it held. `first` and `moved` were emptied by their
  // moves, so their destructors add nothing.
  EXPECT_EQ(sent.texts, (std::vector<std::string>{R"({"ok":true})", kAborted, kAborted, R"({"ok":1})"}));
}

}  // namespace
}  // namespace odl::shell
