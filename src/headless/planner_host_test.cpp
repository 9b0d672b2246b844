// The planner's requests end to end, through the headless host, from an
// empty data folder with a vault created once for the whole suite.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "headless/planner_host_support.h"

namespace odl::planner {
namespace {

using testing::kHostPassword;
using testing::PlannerHost;

constexpr const char* kTask = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
// Sent with `type` before `content`; kStoredDocument is the same document with the keys of each
// object in alphabetical order, as the host stores it. The checks compare exact text, so the two
// constants must change together.
const std::string kDocument =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"ещё"}]}]})";
const std::string kStoredDocument =
    R"({"content":[{"content":[{"text":"ещё","type":"text"}],"type":"paragraph"}],"type":"doc"})";

// The draft is spliced in as raw JSON, so the caller passes a whole object or the bare word null.
std::string save_draft(std::string_view draft) {
  return R"({"type":"savePlannerDraft","draft":)" + std::string(draft) + "}";
}

// planner_meta.draft as stored.
std::optional<std::string> stored_draft() {
  // Each read locks the vault in the host and unlocks it again, so the draft seen here has
  // outlived a lock.
  return PlannerHost::stored_text("SELECT draft FROM planner_meta WHERE id=1");
}

TEST_F(PlannerHost, SavePlannerDraftStoresTheLenientDraftAsCompactText) {
  // An empty title and a start after the deadline: fine while the user types.
  const std::string draft = std::string(R"({"revision":0,"title":"","deadline":"2024-03-01","id":")") + kTask +
                            R"(","startDate":"2024-03-05","document":)" + kDocument + "}";
  ASSERT_EQ(call(save_draft(draft)), "true");
  // The draft's own fields come out in a fixed order whatever order they were sent in, and the
  // assignee that was left out is stored as null.
  EXPECT_EQ(stored_draft(), std::string(R"({"id":")") + kTask + R"(","title":"","document":)" + kStoredDocument +
                                R"(,"startDate":"2024-03-05","deadline":"2024-03-01","assigneeId":null,"revision":0})");

  // What even the lenient form refuses changes nothing.
  const std::string linked =
      std::string(R"({"id":")") + kTask + R"(","title":"x","revision":0,"document":)" +
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"taskLink","attrs":{"fragmentId":"66666666-6666-4666-8666-666666666666"}}]}]}]}})";
  EXPECT_EQ(call(save_draft(linked)), "error: Связи разрешены только в дневнике");
  // A negative revision is answered with the title's message, although the title here is
  // acceptable.
  EXPECT_EQ(call(save_draft(std::string(R"({"id":")") + kTask + R"(","title":"x","revision":-1,"document":)" +
                            kDocument + "}")),
            "error: Введите название задачи (до 300 символов)");
  EXPECT_EQ(call(save_draft(R"({"id":"1234","title":"x","revision":0,"document":)" + kDocument + "}")),
            "error: Неверный идентификатор");
  EXPECT_EQ(call(save_draft(std::string(R"({"id":")") + kTask + R"(","title":"x","revision":0,"document":null})")),
            "error: Неверный или слишком большой документ");
  // The id and the document are bad here too, but the missing field is what gets reported.
  EXPECT_TRUE(call(save_draft(R"({"id":"x","title":"x","document":null})"))
                  .starts_with("error: invalid args `request` for command `dispatch`: missing field `revision`"));
  EXPECT_TRUE(stored_draft().has_value());

  // Null, or no draft at all, clears it.
  EXPECT_EQ(call(save_draft("null")), "true");
  EXPECT_FALSE(stored_draft().has_value());
  EXPECT_EQ(call(R"({"type":"savePlannerDraft"})"), "true");
  // In the array form the type comes first and the draft follows by position.
  EXPECT_EQ(call(R"(["savePlannerDraft",null])"), "true");
}

TEST_F(PlannerHost, SavePlannerDraftNeedsAnOpenVault) {
  ASSERT_EQ(call(R"({"type":"lock"})"), "true");
  EXPECT_EQ(call(save_draft("null")), "error: Дневник заблокирован");
  // The tests of a suite share one host, so the vault is left unlocked for whichever test runs
  // next.
  EXPECT_EQ(call(R"({"type":"unlock","credential":")" + std::string(kHostPassword) + R"(","recovery":false})"), "true");
}

}  // namespace
}  // namespace odl::planner
