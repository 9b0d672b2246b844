/*
 * Checks that parse_page_call() reads a well-formed call and refuses malformed ones, without a web
 * view.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>

namespace odl::shell {
namespace {

TEST(PageCallText, NamesTheCommandAndCarriesItsArguments) {
  Result<PageCall> call = parse_page_call(R"({"command":"dispatch","args":{"request":{"type":"status"}}})");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->command, "dispatch");
  json::Value request;
  request.add("type", "status");
  json::Value args;
  args.add("request", request);
  EXPECT_EQ(call->args, args);

  Result<PageCall> bare = parse_page_call(R"({"command":"keyboard_state"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_TRUE(bare->args.is_null());
}

TEST(PageCallText, RefusesWhatTheBridgeNeverSends) {
  // These are texts that do not parse, JSON values other than an object, an object without a
  // command, and one whose command is a number.
  for (const char* text : {"", "null", "[]", R"("dispatch")", R"({"args":{}})", R"({"command":1})", "{"}) {
    EXPECT_FALSE(parse_page_call(text).ok()) << text;
  }
}

}  // namespace
}  // namespace odl::shell
