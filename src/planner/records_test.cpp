/*
 * Pins the exact text that the planner's records turn into. Tasks and drafts are serialized to a
 * JSON value and pass through one helper that sorts the keys before writing, so their expected
 * strings are in alphabetical key order. Stages skip that helper, because their serializer returns
 * finished text whose own field order is checked.
 */
#include "planner/records.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::parsed;

// The text the page receives: the writer sorts every answer's keys.
std::string answered(json::Value value) {
  // Sorting works in place on the by-value parameter, so the caller's value is not reordered.
  json::sort_keys(value);
  return json::write(value);
}

// An unset optional is still written, as null, while a null description drops the "document" key
// altogether.
TEST(PlannerRecords, TaskAnswerListsEveryKeyAndTheDescriptionOnlyWhenRead) {
  Task bare;
  bare.id = "t";
  bare.title = "Без всего";
  bare.position = 3;
  bare.revision = 1;
  bare.updated_at = "2024-01-01T00:00:00+00:00";
  EXPECT_EQ(answered(serialize_task(bare)),
            R"({"archived":false,"assigneeId":null,"deadline":null,"deleted":false,"excerpt":"","id":"t",)"
            R"("position":3,"revision":1,"stageId":null,"startDate":null,"title":"Без всего",)"
            R"("updatedAt":"2024-01-01T00:00:00+00:00"})");

  // Title, position, revision and update time come from the first task, so the second expected
  // text differs from the first only by the fields set here.
  Task full = bare;
  full.document = parsed(R"({"type":"doc","content":[]})");
  full.excerpt = "слова";
  full.start_date = "2024-01-01";
  full.deadline = "2024-01-02";
  full.assignee_id = "a";
  full.stage_id = "s";
  full.archived = true;
  full.deleted = true;
  EXPECT_EQ(answered(serialize_task(full)),
            R"({"archived":true,"assigneeId":"a","deadline":"2024-01-02","deleted":true,)"
            R"("document":{"content":[],"type":"doc"},"excerpt":"слова","id":"t","position":3,)"
            R"("revision":1,"stageId":"s","startDate":"2024-01-01","title":"Без всего",)"
            R"("updatedAt":"2024-01-01T00:00:00+00:00"})");

  // A copy is deep: changing the copy's description leaves the original's.
  Task copy = full;
  // If the copy shared its storage with the original, this clear would empty both.
  copy.document.as_object().clear();
  EXPECT_FALSE(full.document.as_object().empty());
}

TEST(PlannerRecords, DraftAnswerHasAllSevenKeys) {
  // The initializer is positional: the two empty optionals around the date are the start date and
  // the assignee, so the date lands in the deadline.
  Draft draft{"d", "Черновик", parsed(R"({"type":"doc"})"), std::nullopt, "2024-05-06", std::nullopt, 0};
  EXPECT_EQ(answered(serialize_draft(draft)),
            R"({"assigneeId":null,"deadline":"2024-05-06","document":{"type":"doc"},"id":"d","revision":0,)"
            R"("startDate":null,"title":"Черновик"})");
  // Unlike a task, a draft without a document keeps the key and writes null.
  draft.document = json::Value();
  EXPECT_EQ(answered(serialize_draft(draft)),
            R"({"assigneeId":null,"deadline":"2024-05-06","document":null,"id":"d","revision":0,)"
            R"("startDate":null,"title":"Черновик"})");
}

// Quotes, backslashes and line feeds get their short escapes, and Cyrillic letters stay as they
// are.
TEST(PlannerRecords, StageStoredTextKeepsItsFieldOrder) {
  EXPECT_EQ(serialize_stage(Stage{"s1", "Скажи \"да\"\\\n", true}),
            R"({"id":"s1","title":"Скажи \"да\"\\\n","completed":true})");
  EXPECT_EQ(serialize_stage(Stage{"s2", "В работе\x01", false}),
            R"({"id":"s2","title":"В работе\u0001","completed":false})");
}

}  // namespace
}  // namespace odl::planner
