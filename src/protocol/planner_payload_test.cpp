/*
 * Checks the planner decoders from JSON text to the finished record or to the exact error message.
 * One helper each for the change, the draft and the query parses a text and runs the public
 * decoder. The success tests show that object and array forms, and tags given by name or by index,
 * lead to the same records. The refusal tables compare whole messages, which also fixes the order
 * in which field names are listed and which error is reported first.
 */
#include "protocol/planner_payload.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "protocol/test_support.h"

namespace odl::protocol::planner {
namespace {

using testing::message_of;
using testing::parse_json;

// Each call parses a new value, because the decoder moves texts and JSON values out of its
// argument.
Result<Change> change_of(std::string_view text) { return deserialize_planner_change(parse_json(text)); }
Result<Draft> draft_of(std::string_view text) { return deserialize_draft(parse_json(text)); }
Result<Query> query_of(std::string_view text) { return deserialize_planner_task_query(parse_json(text)); }

struct MessageCase {
  std::string_view json;
  std::string_view message;
};

TEST(PlannerChange, MoveWithOptionalFields) {
  // Five spellings of one change: optional keys left out, an explicit null, the tag placed last,
  // the tag as index 2, and the array form. The array must spell out both nulls, since its length
  // is fixed even where an object may leave the keys out.
  for (std::string_view text :
       {R"({"action":"move","id":"t","revision":3})",
        R"({"action":"move","id":"t","revision":3,"before":null})",
        R"({"id":"t","revision":3,"action":"move"})", R"({"action":2,"id":"t","revision":3})",
        R"(["move","t",3,null,null])"}) {
    Result<Change> change = change_of(text);
    ASSERT_TRUE(change.ok()) << text << ": " << change.error();
    const auto& move = std::get<change::Move>(*change);
    EXPECT_EQ(move.id, "t");
    EXPECT_EQ(move.revision, 3);
    EXPECT_FALSE(move.stage.has_value());
    EXPECT_FALSE(move.before.has_value());
  }
  // With all positions filled, "s" goes to stage and "b" to before, which pins their order. The
  // revision of -1 shows that decoding accepts a negative number.
  const auto full = change_of(R"(["move","t",-1,"s","b"])");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(std::get<change::Move>(*full).stage, "s");
  EXPECT_EQ(std::get<change::Move>(*full).before, "b");
  EXPECT_EQ(std::get<change::Move>(*full).revision, -1);
}

TEST(PlannerChange, EveryVariant) {
  // The nested draft leaves out its three optional keys, and its document is an empty object.
  const auto save =
      change_of(R"({"action":"save","draft":{"id":"t","title":"T","document":{},"revision":1}})");
  ASSERT_TRUE(save.ok()) << save.error();
  EXPECT_EQ(std::get<change::Save>(*save).draft.title, "T");

  // A missing draft key is valid for this action and yields none; for "save" the same omission is
  // an error.
  const auto cleared = change_of(R"({"action":"draft"})");
  ASSERT_TRUE(cleared.ok());
  EXPECT_FALSE(std::get<change::Draft>(*cleared).draft.has_value());
  // Both levels use the array form. Of the four nulls, the first is the document itself, a JSON
  // null kept as a value, and the other three are optional texts that become none. The final 0 is
  // the revision.
  const auto kept = change_of(R"(["draft",["t","T",null,null,null,null,0]])");
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(std::get<change::Draft>(*kept).draft->id, "t");

  const auto flag =
      change_of(R"({"action":"flag","id":"t","revision":2,"field":"archived","value":true})");
  ASSERT_TRUE(flag.ok());
  EXPECT_EQ(std::get<change::Flag>(*flag).field, "archived");
  EXPECT_TRUE(std::get<change::Flag>(*flag).value);

  // Index 4 selects Stages. The list mixes an object and an array on purpose, since the form is
  // chosen for each element separately. The absent destination must stay none even though removed
  // is set.
  const auto stages = change_of(
      R"({"action":4,"stages":[{"id":"a","title":"Готово","completed":true},["b","B",false]],"revision":9,"removed":"c"})");
  ASSERT_TRUE(stages.ok()) << stages.error();
  const auto& s = std::get<change::Stages>(*stages);
  ASSERT_EQ(s.stages.size(), 2u);
  EXPECT_EQ(s.stages[0].title, "Готово");
  EXPECT_TRUE(s.stages[0].completed);
  EXPECT_EQ(s.stages[1].id, "b");
  EXPECT_EQ(s.revision, 9);
  EXPECT_EQ(s.removed, "c");
  EXPECT_FALSE(s.destination.has_value());
}

TEST(PlannerChange, Refusals) {
  // Tags fail in distinct ways: "Move" is an unknown variant because names are case-sensitive, 5
  // is an index out of range, and -1, 1.0 and null are not accepted as identifiers at all. Lengths
  // leave out the tag, so ["move","t",3] counts as 2 of 4 elements. Errors inside a nested stage
  // surface with the stage's own message and carry no position in the list.
  const MessageCase cases[] = {
      {"null", "invalid type: null, expected internally tagged enum Change"},
      {R"("move")", R"(invalid type: string "move", expected internally tagged enum Change)"},
      {"{}", "missing field `action`"},
      {"[]", "missing field `action`"},
      {R"({"action":"Move"})",
       "unknown variant `Move`, expected one of `save`, `draft`, `move`, `flag`, `stages`"},
      {R"({"action":5})", "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {R"({"action":-1})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"action":1.0})", "invalid type: floating point `1.0`, expected variant identifier"},
      {R"({"action":null})", "invalid type: null, expected variant identifier"},
      {R"({"action":"move","action":"move","id":"t","revision":1})", "duplicate field `action`"},
      // The id is checked after the tag, though it sorts before it.
      {R"({"id":5,"action":"move","revision":1})", "invalid type: integer `5`, expected a string"},
      {R"({"action":"save"})", "missing field `draft`"},
      {R"({"action":"flag","id":"t","revision":1,"field":"f","value":true,"x":1})",
       "unknown field `x`, expected one of `id`, `revision`, `field`, `value`"},
      {R"({"action":"save","draft":null})", "invalid type: null, expected struct Draft"},
      {R"({"action":"draft","x":null})", "unknown field `x`, expected `draft`"},
      {R"({"action":"move","revision":1})", "missing field `id`"},
      {R"(["move","t",3])",
       "invalid length 2, expected struct variant Change::Move with 4 elements"},
      {R"(["move","t",3,null,null,null])", "invalid length 5, expected 4 elements in sequence"},
      {R"(["save"])", "invalid length 0, expected struct variant Change::Save with 1 element"},
      {R"(["draft"])", "invalid length 0, expected struct variant Change::Draft with 1 element"},
      {R"(["flag","t",1,"f"])",
       "invalid length 3, expected struct variant Change::Flag with 4 elements"},
      {R"(["stages",[],1,null])",
       "invalid length 3, expected struct variant Change::Stages with 4 elements"},
      {R"({"action":"move","id":"t","revision":1.0})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"action":"move","id":"t","revision":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"action":"move","id":"t","revision":"1"})", R"(invalid type: string "1", expected i64)"},
      {R"({"action":"stages","stages":{},"revision":1})", "invalid type: map, expected a sequence"},
      {R"({"action":"stages","stages":[{"id":"a","title":"A","completed":"true"}],"revision":1})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"action":"stages","stages":[{"id":"a","title":"A"}],"revision":1})",
       "missing field `completed`"},
      {R"({"action":"stages","stages":[["a","A"]],"revision":1})",
       "invalid length 2, expected struct Stage with 3 elements"},
      {R"({"action":"stages","stages":[5],"revision":1})",
       "invalid type: integer `5`, expected struct Stage"},
      {R"({"action":"stages","stages":[{"id":"a","title":"A","completed":true,"x":0}],"revision":1})",
       "unknown field `x`, expected one of `id`, `title`, `completed`"},
  };
  // The JSON text is printed on failure, because the loop would otherwise not tell which row
  // broke.
  for (const MessageCase& c : cases) EXPECT_EQ(message_of(change_of(c.json)), c.message) << c.json;
}

TEST(PlannerDraft, ObjectForm) {
  // A null document is a valid value, so it passes here, while leaving the key out is refused
  // further down as a missing field.
  const auto draft = draft_of(R"({"id":"t","title":"T","document":null,"revision":0})");
  ASSERT_TRUE(draft.ok()) << draft.error();
  EXPECT_TRUE(draft->document.is_null());
  EXPECT_FALSE(draft->start_date || draft->deadline || draft->assignee_id);

  const auto full = draft_of(
      R"({"id":"t","title":"T","document":{"type":"doc"},"startDate":"2024-01-01","deadline":null,"assigneeId":"a","revision":-1})");
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->start_date, "2024-01-01");
  EXPECT_FALSE(full->deadline.has_value());
  EXPECT_EQ(full->assignee_id, "a");
  EXPECT_EQ(full->revision, -1);
  // The document must come through as the same JSON value, not as text or a converted record.
  EXPECT_EQ(full->document, parse_json(R"({"type":"doc"})"));

  EXPECT_EQ(message_of(draft_of(R"({"id":"t","title":"T","document":null})")),
            "missing field `revision`");
  EXPECT_EQ(message_of(draft_of(R"({"id":"t","title":"T","document":null,"revision":1.0})")),
            "invalid type: floating point `1.0`, expected i64");
  // This number is one above the signed maximum but still fits an unsigned 64-bit integer, so it
  // is refused by value.
  EXPECT_EQ(message_of(draft_of(R"({"id":"t","title":"T","document":null,"revision":9223372036854775808})")),
            "invalid value: integer `9223372036854775808`, expected i64");
  // This one is 2 to the power of 64, too large even for unsigned. It is held as a floating point
  // number, so the message changes from an invalid value to an invalid type.
  EXPECT_EQ(message_of(draft_of(R"({"id":"t","title":"T","document":null,"revision":18446744073709551616})")),
            "invalid type: floating point `1.8446744073709552e19`, expected i64");
  EXPECT_EQ(message_of(draft_of(R"({"id":5,"title":"T","document":null,"revision":0})")),
            "invalid type: integer `5`, expected a string");
  // stageId belongs to the task query and not to the draft. A null does not excuse an unknown key,
  // and the message lists the known keys in field order.
  EXPECT_EQ(
      message_of(draft_of(R"({"id":"t","title":"T","document":null,"revision":0,"stageId":null})")),
      "unknown field `stageId`, expected one of `id`, `title`, `document`, `startDate`, "
      "`deadline`, "
      "`assigneeId`, `revision`");
  EXPECT_EQ(message_of(draft_of(R"({"id":"t","title":"T","revision":0})")),
            "missing field `document`");
  EXPECT_EQ(message_of(draft_of("true")), "invalid type: boolean `true`, expected struct Draft");
}

TEST(PlannerDraft, ArrayFormNeedsAllSevenElements) {
  // The third element is the document and the sixth the assignee, so two of the nulls here can't
  // be told apart by value; only position decides.
  const auto full = draft_of(R"(["t","T",null,"2024-01-01","2024-02-01",null,4])");
  ASSERT_TRUE(full.ok()) << full.error();
  EXPECT_EQ(full->deadline, "2024-02-01");
  EXPECT_EQ(full->revision, 4);
  // The reported length can exceed the real one. For ["t","T",null], startDate is filled with none
  // and deadline then fails as the fifth field, giving length 4. With five elements deadline is
  // present, assigneeId is filled and revision fails, giving 6. With eight elements the true
  // length is reported.
  const MessageCase cases[] = {
      {R"([])", "invalid length 0, expected struct Draft with 7 elements"},
      {R"(["t","T"])", "invalid length 2, expected struct Draft with 7 elements"},
      // startDate and assigneeId take none at the end; the error names the next required position.
      {R"(["t","T",null])", "invalid length 4, expected struct Draft with 7 elements"},
      {R"(["t","T",null,null])", "invalid length 4, expected struct Draft with 7 elements"},
      {R"(["t","T",null,null,null])", "invalid length 6, expected struct Draft with 7 elements"},
      {R"(["t","T",null,null,null,null])",
       "invalid length 6, expected struct Draft with 7 elements"},
      {R"(["t","T",null,null,null,null,0,0])", "invalid length 8, expected 7 elements in sequence"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message_of(draft_of(c.json)), c.message) << c.json;
}

TEST(PlannerStageList, SequenceOnly) {
  // An empty list is valid at this level; the decoder sets no minimum number of stages.
  EXPECT_TRUE(deserialize_stage_list(parse_json("[]"))->empty());
  EXPECT_EQ(message_of(deserialize_stage_list(parse_json("{}"))),
            "invalid type: map, expected a sequence");
  // The escaped quotes must arrive as plain quote characters in the title.
  const auto stage = deserialize_stage(parse_json(R"(["a","Say \"hi\"",true])"));
  ASSERT_TRUE(stage.ok());
  EXPECT_EQ(stage->title, "Say \"hi\"");
}

TEST(PlannerQuery, DefaultsForEveryAbsentField) {
  // Both empty forms must give the same defaults, because each field may be missing as a key and
  // as a trailing element.
  for (std::string_view text : {"{}", "[]"}) {
    const auto query = query_of(text);
    ASSERT_TRUE(query.ok()) << text;
    EXPECT_EQ(query->view, "");
    EXPECT_EQ(query->search, "");
    EXPECT_FALSE(query->include_undated);
    EXPECT_FALSE(query->from || query->to || query->assignee_id || query->stage_id || query->after);
  }
  // A short array fills fields from the front: view and from are set, and the remaining six keep
  // their defaults.
  const auto two = query_of(R"(["all","2024-01-01"])");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->view, "all");
  EXPECT_EQ(two->from, "2024-01-01");
  EXPECT_FALSE(two->to.has_value());

  // All eight positions are filled, which pins their order. The assignee "none" is an ordinary
  // text here and must not turn into an empty optional.
  const auto full = query_of(R"(["archived","a","b",true,"none","s","текст","c"])");
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(full->include_undated);
  EXPECT_EQ(full->assignee_id, "none");
  EXPECT_EQ(full->stage_id, "s");
  EXPECT_EQ(full->search, "текст");
  EXPECT_EQ(full->after, "c");

  // A null is accepted for an optional text and reads as none.
  EXPECT_FALSE(query_of(R"({"from":null})")->from.has_value());
}

TEST(PlannerQuery, Refusals) {
  // The fields with plain types may be left out but not set to null, so null for view or search is
  // a type error. Key names are case-sensitive, as includeundated shows, and a ninth element is
  // one more than the record has.
  const MessageCase cases[] = {
      {"null", "invalid type: null, expected struct Query"},
      {R"({"includeundated":true})",
       "unknown field `includeundated`, expected one of `view`, `from`, `to`, `includeUndated`, "
       "`assigneeId`, `stageId`, `search`, `after`"},
      {R"({"view":null})", "invalid type: null, expected a string"},
      {R"({"search":null})", "invalid type: null, expected a string"},
      {R"({"includeUndated":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"view":"a","view":"b"})", "duplicate field `view`"},
      {R"(["","","",false,"","","","",""])", "invalid length 9, expected 8 elements in sequence"},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message_of(query_of(c.json)), c.message) << c.json;
}

}  // namespace
}  // namespace odl::protocol::planner
