/*
 * Checks the history query and assignee filter decoders from JSON text to the finished record or
 * to the exact error message. Small helpers parse a text and run the public decoder on it. The
 * success tests then look into the record, while the refusal tables compare complete messages, so
 * a reordered field list or a reworded error shows up here.
 */
#include "protocol/history_query.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "protocol/test_support.h"

namespace odl::protocol::history {
namespace {

using testing::message_of;
using testing::parse_json;

// Parses the text afresh on each call, because the decoder moves the strings out of the value it
// is given.
Result<Query> query_of(std::string_view text) { return deserialize_history_query(parse_json(text)); }
Result<AssigneeFilter> filter_of(std::string_view text) {
  return deserialize_assignee_filter(parse_json(text));
}

struct MessageCase {
  std::string_view json;
  std::string_view message;
};

TEST(HistoryQuery, FirstPageOfEverything) {
  // Only the two required keys are present, so the four optional fields must come back as none and
  // the empty list of kinds must be accepted.
  const auto query = query_of(R"({"assignee":{"mode":"all"},"kinds":[]})");
  ASSERT_TRUE(query.ok()) << query.error();
  EXPECT_FALSE(query->task_id || query->from || query->to || query->cursor);
  EXPECT_TRUE(std::holds_alternative<assignee_filter::All>(query->assignee));
  EXPECT_TRUE(query->kinds.empty());

  // The explicit null for "to" must read the same as a missing key. The cursor is given as an
  // array inside an object, so 1, 2 and 3 land in epoch_ms, id and through_id by position.
  const auto full = query_of(
      R"({"taskId":"t","from":"2024-01-01","to":null,"assignee":{"mode":"person","id":"p"},"kinds":["created","edited"],"cursor":[1,2,3]})");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->task_id, "t");
  EXPECT_EQ(full->from, "2024-01-01");
  EXPECT_FALSE(full->to.has_value());
  EXPECT_EQ(std::get<assignee_filter::Person>(full->assignee).id, "p");
  EXPECT_EQ(full->kinds, (std::vector<std::string>{"created", "edited"}));
  ASSERT_TRUE(full->cursor.has_value());
  EXPECT_EQ(full->cursor->epoch_ms, 1);
  EXPECT_EQ(full->cursor->id, 2);
  EXPECT_EQ(full->cursor->through_id, 3);

  // The reverse mix: an array outside and an object cursor inside, since each nested record may
  // choose its own form. Nulls hold the places of the three optional texts, and ["none"] is a
  // filter array with nothing after its tag.
  const auto array =
      query_of(R"([null,null,null,["none"],["completed"],{"epochMs":-5,"id":6,"throughId":7}])");
  ASSERT_TRUE(array.ok()) << array.error();
  EXPECT_TRUE(std::holds_alternative<assignee_filter::None>(array->assignee));
  EXPECT_EQ(array->cursor->epoch_ms, -5);
}

TEST(HistoryQuery, Refusals) {
  // A wrong length has two wordings. Too few elements names the record, as in "struct Query with 6
  // elements", while too many gives just the count, as in "6 elements in sequence". Numbers differ
  // too: 1.5 has the wrong type for an i64, but 9223372036854775808 is an integer one above the
  // maximum and so is an invalid value.
  const MessageCase cases[] = {
      {R"({"assignee":{"mode":"all"}})", "missing field `kinds`"},
      {R"({"kinds":[]})", "missing field `assignee`"},
      {R"({"assignee":{"mode":"all"},"kinds":null})", "invalid type: null, expected a sequence"},
      {R"({"assignee":{"mode":"all"},"kinds":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"limit":5})",
       "unknown field `limit`, expected one of `taskId`, `from`, `to`, `assignee`, `kinds`, "
       "`cursor`"},
      {R"({"assignee":null,"kinds":[]})",
       "invalid type: null, expected internally tagged enum AssigneeFilter"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"taskId":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"to":"a","to":"b"})", "duplicate field `to`"},
      {R"([null,null,null,["all"],[]])", "invalid length 5, expected struct Query with 6 elements"},
      {R"([null,null,null,["all"],[],null,null])",
       "invalid length 7, expected 6 elements in sequence"},
      {"5", "invalid type: integer `5`, expected struct Query"},
      // The cursor.
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":{"epochMs":1,"id":2}})",
       "missing field `throughId`"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":{"epochMs":1.5,"id":2,"throughId":3}})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":{"epochMs":1,"id":2,"throughId":3,"x":4}})",
       "unknown field `x`, expected one of `epochMs`, `id`, `throughId`"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":[1,2,3,4]})",
       "invalid length 4, expected 3 elements in sequence"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":[1,2]})",
       "invalid length 2, expected struct Cursor with 3 elements"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":"next"})",
       R"(invalid type: string "next", expected struct Cursor)"},
      {R"({"assignee":{"mode":"all"},"kinds":[],"cursor":[9223372036854775808,0,0]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message_of(query_of(c.json)), c.message) << c.json;
}

TEST(AssigneeFilter, Modes) {
  // An id beside "none" is ignored, whereas Person refuses keys it does not know. The mode may
  // stand after other keys, and its position in the list works as well as its name.
  EXPECT_TRUE(
      std::holds_alternative<assignee_filter::None>(*filter_of(R"({"mode":"none","id":"x"})")));
  EXPECT_TRUE(
      std::holds_alternative<assignee_filter::All>(*filter_of(R"({"a":[1],"mode":"all"})")));
  EXPECT_TRUE(std::holds_alternative<assignee_filter::All>(*filter_of(R"({"mode":0})")));
  EXPECT_TRUE(std::holds_alternative<assignee_filter::None>(*filter_of(R"([1])")));
  EXPECT_EQ(std::get<assignee_filter::Person>(*filter_of(R"({"id":"p","mode":2})")).id, "p");
  EXPECT_EQ(std::get<assignee_filter::Person>(*filter_of(R"(["person","p"])")).id, "p");
}

TEST(AssigneeFilter, Refusals) {
  // Lengths are counted without the tag: ["all","x"] is reported as length 1 and ["person"] as
  // length 0. An empty array has no element to serve as the tag, so it gives the same missing
  // `mode` error as an object without that key. Index 3 is the first one past the last mode.
  const MessageCase cases[] = {
      {R"({"mode":"person","id":"x","name":"y"})", "unknown field `name`, expected `id`"},
      {R"({"mode":"person"})", "missing field `id`"},
      {R"({"mode":"person","id":"a","id":"b"})", "duplicate field `id`"},
      {R"({"mode":"person","id":null})", "invalid type: null, expected a string"},
      {R"({"mode":"everyone"})",
       "unknown variant `everyone`, expected one of `all`, `none`, `person`"},
      {R"({"mode":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"mode":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"mode":"all","mode":"all"})", "duplicate field `mode`"},
      {R"({"id":"x"})", "missing field `mode`"},
      {"[]", "missing field `mode`"},
      {R"(["all","x"])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["person"])",
       "invalid length 0, expected struct variant AssigneeFilter::Person with 1 element"},
      {R"(["person","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"("all")", R"(invalid type: string "all", expected internally tagged enum AssigneeFilter)"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message_of(filter_of(c.json)), c.message) << c.json;
}

}  // namespace
}  // namespace odl::protocol::history
