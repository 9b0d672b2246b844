/*
 * Checks deserialize_assignee_change from JSON text to the decoded variant or the refusal message.
 * The first test decodes the three variants, with object and array forms and with tags given by
 * name and by number. The second runs a table of bad inputs and compares each message word for
 * word, so a change of wording in the decoder or in describe_value shows up here.
 */
#include "protocol/assignee_change.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "protocol/test_support.h"

namespace odl::protocol::assignees {
namespace {

using testing::message_of;
using testing::parse_json;

Result<Change> change_of(std::string_view text) { return deserialize_assignee_change(parse_json(text)); }

TEST(AssigneeChange, EveryVariantInBothForms) {
  // The spaces around the name must survive: decoding moves the text as it is and trims nothing.
  const auto create = change_of(R"({"action":"create","id":"a","name":" Анна "})");
  ASSERT_TRUE(create.ok()) << create.error();
  EXPECT_EQ(std::get<change::Create>(*create).id, "a");
  EXPECT_EQ(std::get<change::Create>(*create).name, " Анна ");
  EXPECT_EQ(std::get<change::Create>(*change_of(R"(["create","a","n"])")).name, "n");

  // Keys are shuffled and the tag comes last, since the decoder sorts members by key and finds the
  // tag wherever it stands. Tag 1 is the position of "rename".
  const auto rename = change_of(R"({"name":"B","revision":4,"id":"a","action":1})");
  ASSERT_TRUE(rename.ok()) << rename.error();
  EXPECT_EQ(std::get<change::Rename>(*rename).revision, 4);
  EXPECT_EQ(std::get<change::Rename>(*rename).name, "B");

  const auto archive = change_of(R"({"action":"archive","id":"a","revision":2,"archived":false})");
  ASSERT_TRUE(archive.ok());
  EXPECT_FALSE(std::get<change::Archive>(*archive).archived);
  // Array form with a numeric tag: 2 picks archive, then "a", 2 and true fill id, revision and
  // archived in that order.
  EXPECT_TRUE(std::get<change::Archive>(*change_of(R"([2,"a",2,true])")).archived);
}

TEST(AssigneeChange, Refusals) {
  struct Case {
    std::string_view json;
    std::string_view message;
  };
  // Some rows depend on order or on number kinds. The rename with only a name lacks id and
  // revision, and id is reported because it comes first in the rules. 9223372036854775808 is one
  // past the i64 maximum but still an integer, so it is a bad value; 18446744073709551616 no
  // longer fits 64 bits and arrives as floating point, so it is a bad type. Array lengths leave
  // out the tag: ["archive","a",1] counts as 2.
  const Case cases[] = {
      {R"({"action":"create","id":"a","name":"n","revision":1})",
       "unknown field `revision`, expected `id` or `name`"},
      {R"({"action":"rename","id":"a","name":"n"})", "missing field `revision`"},
      {R"({"action":"rename","name":"n"})", "missing field `id`"},
      {R"({"action":"archive","id":"a","revision":1})", "missing field `archived`"},
      {R"({"action":"rename","id":"a","revision":1.5,"name":"n"})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"action":"rename","id":"a","revision":9223372036854775808,"name":"n"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"action":"rename","id":"a","revision":18446744073709551616,"name":"n"})", "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {R"({"action":"rename","id":"a","revision":"1","name":"n"})",
       R"(invalid type: string "1", expected i64)"},
      {R"({"action":"archive","id":"a","revision":1,"archived":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"action":"create","id":null,"name":"n"})", "invalid type: null, expected a string"},
      {R"({"action":"Create"})",
       "unknown variant `Create`, expected one of `create`, `rename`, `archive`"},
      {R"({"action":3})", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"action":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"action":"create","action":"create"})", "duplicate field `action`"},
      {R"({"action":"create","id":"a","id":"a","name":"n"})", "duplicate field `id`"},
      {R"({"id":"a"})", "missing field `action`"},
      {"[]", "missing field `action`"},
      {R"(["archive","a",1])",
       "invalid length 2, expected struct variant Change::Archive with 3 elements"},
      {R"(["create","a"])",
       "invalid length 1, expected struct variant Change::Create with 2 elements"},
      {R"(["rename","a",1,"n","x"])", "invalid length 4, expected 3 elements in sequence"},
      {"null", "invalid type: null, expected internally tagged enum Change"},
      {R"("create")", R"(invalid type: string "create", expected internally tagged enum Change)"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed JSON
  // tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(message_of(change_of(c.json)), c.message) << c.json;
}

}  // namespace
}  // namespace odl::protocol::assignees
