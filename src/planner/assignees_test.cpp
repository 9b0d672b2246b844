/*
 * Pins the name rules, the two checks and the row and snapshot formats of assignees. The name
 * tests need no database; the others start from one active and one archived row, inserted by
 * direct SQL so that ids, keys and times are known exactly. Where a test drops the tables, it
 * shows which answers come from a query and which are given before one.
 */
#include "planner/assignees.h"

#include <gtest/gtest.h>

#include <string>

#include "db/storage_texts.h"
#include "files/id.h"
#include "json/json.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using db::kAssigneeStorageText;
using testing::text_of;

constexpr const char* kIvan = "11111111-1111-4111-8111-111111111111";
constexpr const char* kOld = "22222222-2222-4222-8222-222222222222";
constexpr const char* kNew = "33333333-3333-4333-8333-333333333333";

// The prefix keeps a failure from passing for a key in a comparison, and the failure text shows in
// the test output.
std::string key_of(std::string_view raw) {
  const Result<AssigneeName> name = normalize_assignee_name(raw);
  return name.ok() ? name->name_key : "error: " + name.error();
}

TEST(AssigneeName, DisplayFormJoinsWordsWithOneSpace) {
  // The input mixes leading blanks, a tab between spaces and a trailing no-break space, which is
  // White_Space as well.
  const Result<AssigneeName> name = normalize_assignee_name("  Анна \t Петрова\u00a0");
  ASSERT_TRUE(name.ok());
  EXPECT_EQ(name->name, "Анна Петрова");
  EXPECT_EQ(name->name_key, "анна петрова");
  // U+200B and U+FEFF are no White_Space: they stay in the name.
  EXPECT_EQ(normalize_assignee_name("\u2028a\u200Bb\u3000")->name, "a\u200Bb");

  for (std::string_view blank : {"", " ", "\t\n\u0085\u2029"}) {
    EXPECT_EQ(text_of(normalize_assignee_name(blank)), kAssigneeNameText) << blank;
  }
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "e\u0301";  // one scalar value each after NFC
  // Raw, this is 200 scalar values and would be over the limit; composed it is 100 letters of two
  // UTF-8 bytes each, hence 200 bytes.
  EXPECT_EQ(normalize_assignee_name(hundred)->name.size(), 200u);
  // The added "e" has no accent to join, so it is the 101st scalar value.
  EXPECT_EQ(text_of(normalize_assignee_name(hundred + "e")), kAssigneeNameText);
}

// The keys are pinned: a change of the Unicode data that changes a stored
// key shows here before it splits or merges assignees.
TEST(AssigneeName, PinnedKeys) {
  // Each row isolates one step: "ß" needs full folding, the ligatures and fullwidth letters a
  // compatibility form. "Ǆ" takes both, first becoming "D" and "Ž", then folding to lower case.
  const struct {
    std::string_view raw;
    std::string_view key;
  } cases[] = {
      {"Straße", "strasse"},
      {"STRASSE", "strasse"},
      {"Stra\u200Bße", "stra\u200Bsse"},  // the zero-width space is kept, not deleted
      {"\uFB01le", "file"},
      {"FILE", "file"},
      {"\uFF21\uFF22", "ab"},
      {"ИВАН", "иван"},
      {"İ", "i\u0307"},  // not the Turkic folding
      {"I", "i"},
      {"\uFEFFx", "\uFEFFx"},
      {"Ǆ", "dž"},
      {"ﬀ", "ff"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_of(c.raw), c.key) << c.raw;
  // Names at the full 100 letters, decomposed and in either case, must meet in one composed
  // lower-case key.
  std::string lower, upper, folded;
  for (int i = 0; i < 100; ++i) {
    lower += "e\u0301";
    upper += "E\u0301";
    folded += "\u00e9";
  }
  EXPECT_EQ(key_of(lower), folded);
  EXPECT_EQ(key_of(upper), folded);
}

class AssigneeRows : public testing::PlannerTest {
 protected:
  void SetUp() override {
    // Values follow the table's column order: id, name, name_key, archived, revision, created_at,
    // updated_at. The times are plain markers, so a swapped column would show in the row tests.
    run(std::string("INSERT INTO planner_assignees VALUES('") + kIvan + "','Иван','иван',0,1,'c1','u1'),('" + kOld +
        "','Пётр','пётр',1,3,'c2','u2')");
  }
};

TEST_F(AssigneeRows, NameKeyFreeness) {
  EXPECT_EQ(text_of(check_assignee_name_free(db(), key_of("ИВАН"), kNew)), kAssigneeNameTakenText);
  EXPECT_EQ(text_of(check_assignee_name_free(db(), key_of("пётр"), kNew)), kAssigneeNameArchivedText);
  EXPECT_EQ(text_of(check_assignee_name_free(db(), key_of("иван"), kIvan)), "ok");  // its own row
  EXPECT_EQ(text_of(check_assignee_name_free(db(), key_of("Мария"), kNew)), "ok");
  // With the tables gone a query has to fail, and that must not read as "the key is free".
  run("DROP TABLE planner_task_assignees; DROP TABLE planner_assignees");
  EXPECT_EQ(text_of(check_assignee_name_free(db(), "x", kNew)), kAssigneeStorageText);
}

// The two kOld rows with a different or no current assignee differ from the passing ones just in
// `current` or `allow_archived`, so each exception to the archive rule is tested alone.
TEST_F(AssigneeRows, Usability) {
  const struct {
    std::optional<std::string> assignee, current;
    bool allow_archived;
    std::string text;
  } cases[] = {
      {std::nullopt, std::nullopt, false, "ok"},
      {"not-an-id", std::nullopt, true, std::string(files::kInvalidIdText)},
      {kNew, std::nullopt, true, std::string(kAssigneeGoneText)},
      {kIvan, std::nullopt, false, "ok"},
      {kOld, std::nullopt, true, "ok"},                // a draft may hold it
      {kOld, kOld, false, "ok"},                        // a task keeps the one it has
      {kOld, kIvan, false, std::string(kAssigneeArchivedText)},
      {kOld, std::nullopt, false, std::string(kAssigneeArchivedText)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(check_assignee_usable(db(), c.assignee, c.current, c.allow_archived)), c.text)
        << c.assignee.value_or("none");
  }
  run("DROP TABLE planner_task_assignees; DROP TABLE planner_assignees");
  EXPECT_EQ(text_of(check_assignee_usable(db(), std::nullopt, std::nullopt, false)), "ok");  // no query
  // The invalid id still gets its own text, which proves the format check runs before the query;
  // the valid id on the next line reaches it and fails.
  EXPECT_EQ(text_of(check_assignee_usable(db(), "nope", std::nullopt, false)), files::kInvalidIdText);
  EXPECT_EQ(text_of(check_assignee_usable(db(), kIvan, std::nullopt, true)), kAssigneeStorageText);
}

TEST_F(AssigneeRows, RowsAndSnapshots) {
  Result<db::Statement> rows = db().prepare(
      "SELECT id,name,archived,revision,created_at,updated_at FROM planner_assignees ORDER BY name_key,id");
  ASSERT_TRUE(rows.ok());
  std::vector<Assignee> read;
  for (;;) {
    // There are two layers to unwrap: the Result tells whether the read worked, the optional
    // inside whether a row was left.
    Result<std::optional<Assignee>> next = read_assignee_rows(*rows);
    ASSERT_TRUE(next.ok());
    if (!*next) break;
    read.push_back(**next);
  }
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0], (Assignee{kIvan, "Иван", false, 1, "c1", "u1"}));
  EXPECT_TRUE(read[1].archived);
  json::Value answer = serialize_assignee(read[1]);
  // Sorting makes the expected text independent of the order in which serialize_assignee adds its
  // members.
  json::sort_keys(answer);
  EXPECT_EQ(json::write(answer), std::string(R"({"archived":true,"createdAt":"c2","id":")") + kOld +
                                     R"(","name":"Пётр","revision":3,"updatedAt":"u2"})");

  // The literal 'yes' stands in the flag's column: text there must be an error, not taken as true
  // or false.
  Result<db::Statement> odd = db().prepare("SELECT id,name,'yes',revision,created_at,updated_at FROM planner_assignees");
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(text_of(read_assignee_rows(*odd)), kAssigneeStorageText);

  EXPECT_TRUE(assignee_snapshot(db(), std::nullopt)->is_null());
  EXPECT_EQ(json::write(*assignee_snapshot(db(), std::string(kIvan))),
            std::string(R"({"id":")") + kIvan + R"(","name":"Иван"})");
  EXPECT_EQ(text_of(assignee_snapshot(db(), std::string(kNew))), kAssigneeStorageText);
}

}  // namespace
}  // namespace odl::planner
