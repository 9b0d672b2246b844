#include "planner/assignee_list.h"

#include <gtest/gtest.h>

#include <string>

#include "db/schema_steps.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using namespace protocol::assignees::change;
using testing::text_of;

constexpr const char* kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kC = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

// "name revision[ archived]" of each assignee in list order, or the failure text.
std::string summary(const Result<std::vector<Assignee>>& list) {
  if (!list.ok()) return list.error();
  std::string out;
  for (const Assignee& a : *list) {
    out += (out.empty() ? "" : ", ") + a.name + " " + std::to_string(a.revision) + (a.archived ? " archived" : "");
  }
  return out;
}

class Assignees : public testing::PlannerTest {
 protected:
  // The answer of `change`; an answer is the list as it now reads, and a
  // refusal leaves the list as it was.
  std::string apply(const AssigneeChange& change) {
    const std::string before = summary(list_assignees(db()));
    const Result<std::vector<Assignee>> answer = change_assignee(*vault_, change);
    const std::string after = summary(list_assignees(db()));
    EXPECT_EQ(answer.ok() ? summary(answer) : before, after);
    EXPECT_FALSE(db().in_transaction());
    return summary(answer);
  }
};

TEST_F(Assignees, ChangesUnderUniqueKeys) {
  const std::string hundred(100, 'x');
  const struct {
    AssigneeChange change;
    std::string expected;
  } steps[] = {
      {Create{kA, "  Straße\t"}, "Straße 1"},
      {Create{kA, "STRASSE"}, "Straße 1"},  // the same create again: already done
      {Create{kB, "STRASSE"}, "Исполнитель с таким именем уже существует"},
      {Create{kA, "Иван"}, "Идентификатор исполнителя уже используется"},
      {Create{"not-an-id", "Иван"}, "Неверный идентификатор"},
      {Create{kB, " \t\u00a0"}, "Введите имя исполнителя (до 100 символов)"},
      {Create{kB, "Stra\u200Bße"}, "Straße 1, Stra\u200Bße 1"},  // U+200B is no white space
      {Rename{kB, 1, "straße"}, "Исполнитель с таким именем уже существует"},
      {Archive{kA, 1, true}, "Straße 2 archived, Stra\u200Bße 1"},
      {Create{kC, "strasse"}, "Такой исполнитель уже в архиве. Покажите архивных и восстановите его."},
      {Rename{kB, 1, "STRASSE"}, "Такой исполнитель уже в архиве. Покажите архивных и восстановите его."},
      {Rename{kA, 2, " STRASSE "}, "STRASSE 3 archived, Stra\u200Bße 1"},  // its own key in other letters
      {Rename{kA, 2, "Пётр"}, "Исполнитель изменился. Список обновлён; повторите действие."},
      {Archive{kA, 3, true}, "STRASSE 4 archived, Stra\u200Bße 1"},  // already archived, still counted
      {Archive{kA, 4, false}, "STRASSE 5, Stra\u200Bße 1"},
      {Create{kC, "strasse"}, "Исполнитель с таким именем уже существует"},
      {Rename{"not-an-id", 1, "Пётр"}, "Исполнитель изменился. Список обновлён; повторите действие."},
      {Archive{kC, 1, true}, "Исполнитель изменился. Список обновлён; повторите действие."},
      {Create{kC, hundred + "y"}, "Введите имя исполнителя (до 100 символов)"},
      {Create{kC, hundred}, "STRASSE 5, Stra\u200Bße 1, " + hundred + " 1"},
      {Rename{kC, 1, "  Анна \t Петрова\u00a0"}, "STRASSE 5, Stra\u200Bße 1, Анна Петрова 2"},
  };
  for (const auto& step : steps) EXPECT_EQ(apply(step.change), step.expected);
}

TEST_F(Assignees, TimesOfAChange) {
  EXPECT_EQ(summary(list_assignees(db())), "");
  ASSERT_EQ(apply(Create{kA, "Иван"}), "Иван 1");
  EXPECT_EQ(text("SELECT created_at FROM planner_assignees"), text("SELECT updated_at FROM planner_assignees"));
  run("UPDATE planner_assignees SET created_at='2024-01-01T00:00:00+00:00',updated_at='2024-01-01T00:00:00+00:00'");
  ASSERT_EQ(apply(Rename{kA, 1, "ИВАН"}), "ИВАН 2");
  EXPECT_EQ(text("SELECT created_at FROM planner_assignees"), "2024-01-01T00:00:00+00:00");
  EXPECT_NE(text("SELECT updated_at FROM planner_assignees"), "2024-01-01T00:00:00+00:00");
}

TEST_F(Assignees, ListedByKeyThenId) {
  run(std::string("INSERT INTO planner_assignees VALUES") + "('" + kB + "','борис','борис',0,1,'t','t')," + "('" +
      kC + "','Анна','анна',1,3,'t','t')," + "('" + kA + "','Яна','яна',0,1,'t','t')," +
      "('dddddddd-dddd-4ddd-8ddd-dddddddddddd','Борис','борис ',0,1,'t','t')");
  EXPECT_EQ(summary(list_assignees(db())), "Анна 3 archived, борис 1, Борис 1, Яна 1");
  run(std::string("UPDATE planner_assignees SET revision=1.5 WHERE id='") + kA + "'");
  EXPECT_EQ(summary(list_assignees(db())), db::kAssigneeStorageText);
}

}  // namespace
}  // namespace odl::planner
