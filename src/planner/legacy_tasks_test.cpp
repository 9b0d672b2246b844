/*
 * Checks visit_legacy_task alone, without a database. One complete payload, kFull, serves both
 * tests: the first reads it field by field and then a payload with only the required keys, the
 * second derives faulty payloads from it through changed() and expects each to be refused.
 */
#include "planner/legacy_tasks.h"

#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace odl::planner {
namespace {

// The edits in changed() search for exact pieces of this text, so a change of spacing or values
// here must be repeated in the refusal cases.
constexpr std::string_view kFull =
    R"({"id":"7b000000-0000-4000-8000-000000000001","title":"Хлеб","document":{"type":"doc"},)"
    R"("excerpt":"x","startDate":null,"deadline":"2024-06-01","assigneeId":"a","stageId":"s",)"
    R"("position":3,"archived":true,"deleted":false,"revision":7,"updatedAt":"2024-05-02T08:00:00+00:00"})";

TEST(LegacyTask, ReadsEveryKeyOfTheRecordInAnyOrder) {
  Result<Task> task = visit_legacy_task(kFull);
  // ASSERT ends the test here on a failure, before the result is dereferenced below.
  ASSERT_TRUE(task.ok()) << task.error();
  EXPECT_EQ(task->id, "7b000000-0000-4000-8000-000000000001");
  EXPECT_EQ(task->title, "Хлеб");
  EXPECT_EQ(json::write(task->document), R"({"type":"doc"})");
  EXPECT_EQ(task->excerpt, "x");
  EXPECT_FALSE(task->start_date.has_value());
  EXPECT_EQ(task->deadline, "2024-06-01");
  EXPECT_EQ(task->assignee_id, "a");
  EXPECT_EQ(task->stage_id, "s");
  EXPECT_EQ(task->position, 3);
  EXPECT_TRUE(task->archived);
  EXPECT_FALSE(task->deleted);
  EXPECT_EQ(task->revision, 7);
  EXPECT_EQ(task->updated_at, "2024-05-02T08:00:00+00:00");

  // Only the required keys, the last first: the optional ones are empty.
  Result<Task> bare = visit_legacy_task(
      R"({"updatedAt":"t","revision":1,"deleted":true,"archived":false,"position":0,"title":"","id":"i"})");
  ASSERT_TRUE(bare.ok()) << bare.error();
  EXPECT_TRUE(bare->document.is_null());
  EXPECT_EQ(bare->excerpt, "");
  EXPECT_FALSE(bare->deadline || bare->stage_id || bare->assignee_id || bare->start_date);
  EXPECT_TRUE(bare->deleted);
}

// `kFull` with `from` replaced by `to`.
std::string changed(std::string_view from, std::string_view to) {
  std::string payload(kFull);
  const std::size_t at = payload.find(from);
  // A piece that is not found is reported here, and replace then throws std::out_of_range for
  // npos. A case can therefore not pass unnoticed with an unedited payload.
  EXPECT_NE(at, std::string::npos) << from;
  return payload.replace(at, from.size(), to);
}

// Apart from the first three texts, each case makes one edit to a payload the other test proves
// readable, so the refusal must come from that edit. Among the positions, 3.0 is no integer by
// type although its value is whole, and 18446744073709551615 exceeds the signed 64-bit maximum of
// 9223372036854775807.
TEST(LegacyTask, RefusesWhatIsNotTheRecord) {
  const std::string unreadable[] = {
      "",
      "[]",
      "not json",
      changed(R"("excerpt":"x",)", R"("excerpt":"x","color":"red",)"),   // a key outside the record
      changed(R"("excerpt":"x",)", R"("excerpt":"x","title":"again",)"), // a repeated key
      changed(R"("title":"Хлеб",)", ""),                                  // a required key missing
      changed(R"("revision":7,)", ""),
      changed(R"("id":"7b000000-0000-4000-8000-000000000001")", R"("id":7)"),
      changed(R"("position":3)", R"("position":"3")"),
      changed(R"("position":3)", R"("position":3.0)"),
      changed(R"("position":3)", R"("position":18446744073709551615)"),
      changed(R"("archived":true)", R"("archived":1)"),
      changed(R"("deleted":false)", R"("deleted":null)"),
      changed(R"("deadline":"2024-06-01")", R"("deadline":20240601)"),
      changed(R"("stageId":"s")", R"("stageId":{})"),
      changed(R"("excerpt":"x")", R"("excerpt":null)"),
      changed(R"("updatedAt":"2024-05-02T08:00:00+00:00")", R"("updatedAt":null)"),
  };
  // The payload is printed on failure because the loop gives no other hint of which case was
  // accepted.
  for (const std::string& payload : unreadable) EXPECT_FALSE(visit_legacy_task(payload).ok()) << payload;
}

}  // namespace
}  // namespace odl::planner
