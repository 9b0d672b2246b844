/*
 * Checks the board summary as exact JSON text, over a small set of stages and tasks written
 * straight into the tables. The fixture fills the tables once per test, and the cases then vary
 * the draft or damage a row before asking again.
 */
#include "planner/overview.h"

#include <gtest/gtest.h>

#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::text_of;

class Overview : public testing::PlannerTest {
 protected:
  void SetUp() override {
    // The second stage is inserted first, so the expected order can come only from the position
    // column and not from insertion.
    run("DELETE FROM planner_stages;"
        "INSERT INTO planner_stages VALUES('s2',1,'{\"id\":\"s2\",\"title\":\"Готово\",\"completed\":true}'),"
        "('s1',0,'{\"id\":\"s1\",\"title\":\"Этап\",\"completed\":false}')");
    add_task("a");
    // The stage argument is an SQL fragment, hence the inner quotes here and the bare NULL for the
    // inbox.
    add_task("b", "'s1'");
    add_task("c", "'s2'", 0, /*archived=*/true);
    add_task("d", "'s2'", 1, /*archived=*/true, /*deleted=*/true);  // counts as deleted only
    add_task("e", "NULL", 1, false, /*deleted=*/true);
  }
  std::string overview() {
    Result<json::Value> answer = planner_overview(db());
    return answer.ok() ? json::write(*answer) : answer.error();
  }
};

TEST_F(Overview, StagesRevisionDraftAndCounts) {
  // Revision stays 0 because the rows were written by plain SQL, not by planner changes.
  const std::string board = R"("revision":0,"stages":[{"completed":false,"id":"s1","title":"Этап"},)"
                            R"({"completed":true,"id":"s2","title":"Готово"}]})";
  const struct {
    const char* draft;
    std::string overview;
  } cases[] = {
      {"NULL", R"({"counts":{"active":2,"archived":1,"deleted":2},"draftId":null,"draftTitle":null,)" + board},
      {R"('{"id":"x","title":"Черновик"}')",
       R"({"counts":{"active":2,"archived":1,"deleted":2},"draftId":"x","draftTitle":"Черновик",)" + board},
      {R"('{"id":"x"}')",
       R"({"counts":{"active":2,"archived":1,"deleted":2},"draftId":"x","draftTitle":null,)" + board},
  };
  for (const auto& c : cases) {
    // The draft is pasted in as an SQL expression: bare NULL clears it, while the JSON cases carry
    // their own quotes.
    run(std::string("UPDATE planner_meta SET draft=") + c.draft);
    EXPECT_EQ(overview(), c.overview) << c.draft;
  }
}

TEST_F(Overview, ItsReadsFailWithThePlannerTexts) {
  const struct {
    const char* damage;
    const char* text;
  } cases[] = {
      {"DELETE FROM planner_meta", "Не удалось сохранить Планер"},
      {"UPDATE planner_meta SET draft='{\"id\":1}'", "Не удалось сохранить Планер"},  // no text where one belongs
      {"UPDATE planner_stages SET payload='{\"id\":\"s1\"}' WHERE id='s1'", "Повреждены данные Планера"},
  };
  for (const auto& c : cases) {
    // The savepoint confines the damage to one case; without it the deleted planner_meta row would
    // fail the later ones too.
    run("SAVEPOINT damage; " + std::string(c.damage));
    EXPECT_EQ(overview(), c.text) << c.damage;
    // ROLLBACK TO undoes the damage but leaves the savepoint open, so RELEASE has to follow.
    run("ROLLBACK TO damage; RELEASE damage");
  }
}

}  // namespace
}  // namespace odl::planner
