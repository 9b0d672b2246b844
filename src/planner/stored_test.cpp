/*
 * Checks which stored texts are accepted as a stage or a draft and which count as damaged. The
 * parser tests need no database. The list tests change rows of planner_stages and read them back,
 * which also separates the two kinds of failure: a payload that was read but does not decode, and
 * a column that could not be read as text.
 */
#include "planner/stored.h"

#include <gtest/gtest.h>

#include "db/storage_texts.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::text_of;

// For a depth of 3 this gives [[[]]], which is three levels with nothing inside.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(StoredStage, ReadsItsOwnTextAndOtherOrders) {
  const Stage stage{"s", "Скажи \"да\"", true};
  // A round trip: the escaped quotes written by the serializer must come back as plain quotes.
  const Result<Stage> back = parse_stage_payload(serialize_stage(stage));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->id, "s");
  EXPECT_EQ(back->title, "Скажи \"да\"");
  EXPECT_TRUE(back->completed);

  // The first text has all four permitted white space characters and its keys out of order; the
  // second is the array form, where position alone names the field.
  for (std::string_view text : {" \t\r\n{\"completed\":false, \"title\":\"T\",\"id\":\"i\"}\n ",
                                R"(["i","T",false])"}) {
    const Result<Stage> read = parse_stage_payload(text);
    ASSERT_TRUE(read.ok()) << text;
    EXPECT_EQ(read->id, "i");
    EXPECT_EQ(read->title, "T");
    EXPECT_FALSE(read->completed);
  }
}

// The cases cover an extra key, a number for a boolean, a missing key, a repeated key, arrays one
// short and one long, text after the value, white space that JSON does not allow, blank texts and
// bare scalars.
TEST(StoredStage, AnythingElseIsDamaged) {
  for (std::string_view text : {
           R"({"id":"i","title":"T","completed":true,"color":"red"})",
           R"({"id":"i","title":"T","completed":1})",
           R"({"id":"i","title":"T"})",
           R"({"id":"i","id":"i","title":"T","completed":true})",
           R"(["i","T"])",
           R"(["i","T",true,1])",
           R"({"id":"i","title":"T","completed":true}{})",
           R"({"id":"i","title":"T","completed":true} x)",
           "{\"id\":\"i\",\"title\":\"T\",\"completed\":true}\f",
           "\u00a0{\"id\":\"i\",\"title\":\"T\",\"completed\":true}",
           "",
           "  ",
           "null",
           R"("stage")",
       }) {
    EXPECT_EQ(text_of(parse_stage_payload(text)), kDamagedPlannerText) << text;
  }
}

TEST(StoredDraft, ReadsTheStoredFormsAndRefusesTheRest) {
  EXPECT_FALSE(parse_planner_draft(std::nullopt)->has_value());

  // The three fields that may be left out are absent here, and must read as unset rather than
  // fail.
  const Result<std::optional<Draft>> bare =
      parse_planner_draft(R"({"revision":0,"document":{"type":"doc"},"title":"","id":"d"})");
  ASSERT_TRUE(bare.ok() && bare->has_value());
  EXPECT_FALSE((*bare)->start_date || (*bare)->deadline || (*bare)->assignee_id);
  EXPECT_EQ((*bare)->id, "d");

  // The array form has no way to leave a field out, so unset ones are given as null. The revision
  // is the largest signed 64-bit integer.
  const Result<std::optional<Draft>> array =
      parse_planner_draft(R"(["d","T",null,"2024-01-01",null,"a",9223372036854775807])");
  ASSERT_TRUE(array.ok() && array->has_value());
  EXPECT_EQ((*array)->start_date, "2024-01-01");
  EXPECT_EQ((*array)->assignee_id, "a");
  EXPECT_EQ((*array)->revision, 9223372036854775807);

  // The document may nest up to 127 levels with the draft counted; 128 is damaged.
  const std::string deep = R"({"id":"d","title":"","revision":0,"document":)";
  // The draft object is level 1, so 126 arrays inside it reach 127 and pass, while 127 arrays
  // reach 128.
  EXPECT_TRUE(parse_planner_draft(deep + nested_arrays(126) + "}").ok());
  EXPECT_EQ(text_of(parse_planner_draft(deep + nested_arrays(127) + "}")), kDamagedPlannerText);

  // The revision must be written as an integer: 1e2 is refused although it equals 100, and
  // 9223372036854775808 is one above the 64-bit maximum.
  for (std::string_view text : {
           R"({"id":"d","title":"","document":null})",
           R"({"id":"d","title":"","document":null,"revision":1.5})",
           R"({"id":"d","title":"","document":null,"revision":1e2})",
           R"({"id":"d","title":"","document":null,"revision":9223372036854775808})",
           R"({"id":"d","title":"","document":null,"revision":0,"stageId":null})",
           R"({"id":"d","title":5,"document":null,"revision":0})",
           R"({"id":"d","title":"","document":null,"revision":0,"revision":0})",
           R"(["d","",null,null,null,null])",
           "null",
           "",
       }) {
    EXPECT_EQ(text_of(parse_planner_draft(std::string(text))), kDamagedPlannerText) << text;
  }
}

class StageList : public testing::PlannerTest {};

TEST_F(StageList, OneDamagedStageFailsTheList) {
  ASSERT_EQ(read_stage_list(db())->size(), 3u);
  // The stage that was first now has the highest position, so it must come last in the list.
  run("UPDATE planner_stages SET position=10 WHERE position=0");
  EXPECT_EQ(read_stage_list(db())->back().title, "К выполнению");

  // This text is valid JSON, but its "completed" is a number, so the fault is found in decoding.
  run("UPDATE planner_stages SET payload='{\"id\":\"x\",\"title\":\"X\",\"completed\":1}' WHERE position=1");
  EXPECT_EQ(text_of(read_stage_list(db())), kDamagedPlannerText);
  // A blob and a text that is not UTF-8 fail while the column is read, before any JSON parsing,
  // hence the storage text instead of the damaged one.
  for (std::string_view payload : {"x'7b7d'", "CAST(x'ff' AS TEXT)"}) {
    run("SAVEPOINT p; UPDATE planner_stages SET payload=" + std::string(payload) +
        " WHERE position=1");
    EXPECT_EQ(text_of(read_stage_list(db())), db::kPlannerStorageText) << payload;
    // ROLLBACK TO undoes the change but leaves the savepoint open, so RELEASE has to close it
    // before the next round.
    run("ROLLBACK TO p; RELEASE p");
  }
  // An empty table is a valid board with no stages, not an error.
  run("DELETE FROM planner_stages");
  EXPECT_TRUE(read_stage_list(db())->empty());
}

}  // namespace
}  // namespace odl::planner
