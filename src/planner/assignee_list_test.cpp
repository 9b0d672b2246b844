/*
 * Drives change_assignee and list_assignees over one planner database and compares what a change
 * answers with what the table then holds. Changes go through the fixture's apply, which reads the
 * list before and after, so each test also checks that a refusal altered nothing and that no
 * transaction stayed open. Direct SQL sets up states no change would produce: backdated times,
 * triggers that refuse writes, dropped tables and a fractional revision.
 */
#include "planner/assignee_list.h"

#include <gtest/gtest.h>

#include <string>

#include "db/storage_texts.h"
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
    // Read before the change, because a refusal is judged by the list staying equal to this.
    const std::string before = summary(list_assignees(db()));
    const Result<std::vector<Assignee>> answer = change_assignee(*vault_, change);
    const std::string after = summary(list_assignees(db()));
    EXPECT_EQ(answer.ok() ? summary(answer) : before, after);
    EXPECT_FALSE(db().in_transaction());
    return summary(answer);
  }
};

TEST_F(Assignees, TimesOfAChange) {
  EXPECT_EQ(summary(list_assignees(db())), "");
  ASSERT_EQ(apply(Create{kA, "Иван"}), "Иван 1");
  EXPECT_EQ(apply(Create{kB, "иван"}), "Исполнитель с таким именем уже существует");
  // The refused second create left one row, so each query has a single value to give. Comparing
  // the two columns avoids pinning the clock.
  EXPECT_EQ(text("SELECT created_at FROM planner_assignees"), text("SELECT updated_at FROM planner_assignees"));
  // Backdating both times lets the rename show which one it moves, without waiting for the clock
  // to advance.
  run("UPDATE planner_assignees SET created_at='2024-01-01T00:00:00+00:00',updated_at='2024-01-01T00:00:00+00:00'");
  ASSERT_EQ(apply(Rename{kA, 1, "ИВАН"}), "ИВАН 2");
  EXPECT_EQ(text("SELECT created_at FROM planner_assignees"), "2024-01-01T00:00:00+00:00");
  EXPECT_NE(text("SELECT updated_at FROM planner_assignees"), "2024-01-01T00:00:00+00:00");
}

TEST_F(Assignees, DatabaseFailuresChangeNothing) {
  ASSERT_EQ(apply(Create{kA, "Иван"}), "Иван 1");
  // The database refuses every write.
  run("CREATE TRIGGER refuse AFTER UPDATE ON planner_assignees BEGIN SELECT RAISE(ABORT,'no'); END;"
      "CREATE TRIGGER refuse_new AFTER INSERT ON planner_assignees BEGIN SELECT RAISE(ABORT,'no'); END");
  // One change of each kind: the create meets the INSERT trigger, the rename and the archive meet
  // the UPDATE one.
  for (const AssigneeChange& change : {AssigneeChange(Create{kB, "Пётр"}), AssigneeChange(Rename{kA, 1, "Пётр"}),
                                       AssigneeChange(Archive{kA, 1, true})}) {
    EXPECT_EQ(apply(change), db::kAssigneeStorageText);
  }
  run("DROP TABLE planner_task_assignees; DROP TABLE planner_assignees");
  EXPECT_EQ(summary(list_assignees(db())), db::kAssigneeStorageText);
  // Without the table both reads inside apply give the failure text, so its comparison still
  // holds.
  EXPECT_EQ(apply(Create{kB, "Пётр"}), db::kAssigneeStorageText);
}

TEST_F(Assignees, ListedByKeyThenId) {
  // Ordering by display name would put "Борис" and "Яна" before "борис", since capitals have lower
  // code points. By key, "борис" precedes "борис " with its trailing space, and "яна" comes last
  // although its id is the lowest.
  run(std::string("INSERT INTO planner_assignees VALUES") + "('" + kB + "','борис','борис',0,1,'t','t')," + "('" +
      kC + "','Анна','анна',1,3,'t','t')," + "('" + kA + "','Яна','яна',0,1,'t','t')," +
      "('dddddddd-dddd-4ddd-8ddd-dddddddddddd','Борис','борис ',0,1,'t','t')");
  EXPECT_EQ(summary(list_assignees(db())), "Анна 3 archived, борис 1, Борис 1, Яна 1");
  // A revision of 1.5 is no integer, and one unreadable row fails the whole list instead of being
  // left out.
  run(std::string("UPDATE planner_assignees SET revision=1.5 WHERE id='") + kA + "'");
  EXPECT_EQ(summary(list_assignees(db())), db::kAssigneeStorageText);
}

}  // namespace
}  // namespace odl::planner
