/*
 * Runs drafts through the lenient and the strict form side by side against a vault with two
 * assignees and one attachment. One table fixes the order of the shared checks, with both forms
 * expected to answer alike. A second test covers the rules on which the forms part, and the last
 * one tries the date helpers without a vault. The expected texts come from the constants of the
 * code under test, so rewording a message does not break the order being tested.
 */
#include "planner/draft_validation.h"

#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "files/id.h"
#include "journal/document.h"
#include "planner/assignees.h"
#include "planner/test_support.h"

namespace odl::planner {
namespace {

using testing::paragraph_doc;
using testing::parsed;
using testing::text_of;

constexpr const char* kTask = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kActive = "11111111-1111-4111-8111-111111111111";
constexpr const char* kArchived = "22222222-2222-4222-8222-222222222222";
// Well formed but never inserted, so it passes the check of the form and fails only at the lookup;
// kMissingFile does the same for attachments.
constexpr const char* kNobody = "33333333-3333-4333-8333-333333333333";
constexpr const char* kFile = "44444444-4444-4444-8444-444444444444";
constexpr const char* kMissingFile = "55555555-5555-4555-8555-555555555555";

// The mark carries a well-formed fragment id, so the answer is that links are not allowed here and
// not a complaint about the mark itself.
const std::string kLinkedDoc =
    R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"taskLink","attrs":{"fragmentId":"66666666-6666-4666-8666-666666666666"}}]}]}]})";
// Holds no link mark, so it gets past the first check and fails only when the document is
// validated near the end.
const std::string kBadDoc = R"({"type":"doc","content":[{"type":"blink"}]})";

// Two images, so a test can put a missing attachment behind a present one and show that the lookup
// does not stop after the first.
std::string image_doc(std::string_view first, std::string_view second) {
  return R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" + std::string(first) +
         R"("}},{"type":"image","attrs":{"attachmentId":")" + std::string(second) + R"("}}]})";
}

// Counts pieces, not bytes: 300 times "я" is 600 bytes in UTF-8 and still within the title limit,
// 301 times is one too many.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

class DraftValidation : public testing::PlannerTest {
 protected:
  // The two assignees differ in the archived flag, 0 and 1, so a test can show that an archived
  // one is accepted too.
  void SetUp() override {
    run(std::string("INSERT INTO planner_assignees VALUES('") + kActive + "','Анна','анна',0,1,'t','t'),('" +
        kArchived + "','Борис','борис',1,2,'t','t')");
    run(std::string("INSERT INTO attachments(id,name,mime,size) VALUES('") + kFile + "','a.png','image/png',1)");
  }

  // Passes both forms as it stands; a test changes one thing, so a refusal can only come from that
  // change.
  static Draft good() { return Draft{kTask, "Задача", parsed(paragraph_doc("текст")), std::nullopt, std::nullopt,
                                     std::nullopt, 0}; }

  std::string lenient(const Draft& draft) { return text_of(validate_task_draft(*vault_, draft, false)); }
  std::string strict(const Draft& draft) { return text_of(validate_task_draft(*vault_, draft, true)); }
};

// Each case breaks one rule more than the next, so the order of the checks
// decides the text; none of them involves a rule of the strict form only.
TEST_F(DraftValidation, ChecksInTheirOrder) {
  // Taken from the validator itself, so the table checks when the document is judged and not how
  // its message is worded.
  const std::string bad_document_text = journal::validate_document(parsed(kBadDoc)).error();
  struct Case {
    std::string id, title;
    std::string document;
    std::optional<std::string> start, deadline, assignee;
    std::int64_t revision;
    std::string text;
  };
  // Reading down, the error reported by one row is mended in the next. The link gives way to the
  // bad id, then the malformed and the unknown assignee, the title of 301 characters, the revision
  // -1, whose text is the title's, and the two dates. Then come the document and the missing
  // attachment. The last row passes at the limits: 300 characters, a leap day, an archived
  // assignee and one attachment named twice.
  const Case cases[] = {
      {"nope", "", kLinkedDoc, "bad", "bad", kNobody, -1, std::string(kLinksInTaskText)},
      {"nope", "", kBadDoc, "bad", "bad", kNobody, -1, std::string(files::kInvalidIdText)},
      {kTask, "", kBadDoc, "bad", "bad", "not-an-id", -1, std::string(files::kInvalidIdText)},
      {kTask, "", kBadDoc, "bad", "bad", kNobody, -1, std::string(kAssigneeGoneText)},
      {kTask, repeated("я", 301), kBadDoc, "bad", "bad", kArchived, -1, std::string(kTaskTitleText)},
      {kTask, "x", kBadDoc, "bad", "bad", kActive, -1, std::string(kTaskTitleText)},
      {kTask, "x", kBadDoc, "bad", "2024-02-30", std::nullopt, 0, std::string(kTaskDateText)},
      {kTask, "x", kBadDoc, "2024-01-01", "2024-02-30", std::nullopt, 0, std::string(kTaskDateText)},
      {kTask, "x", kBadDoc, "2024-01-01", "2024-01-01", std::nullopt, 0, bad_document_text},
      {kTask, "x", image_doc(kFile, kMissingFile), std::nullopt, "2024-01-01", std::nullopt, 5,
       std::string(kStorageText)},
      {kTask, repeated("я", 300), image_doc(kFile, kFile), "2024-02-29", std::nullopt, kArchived, 5, "ok"},
  };
  for (const Case& c : cases) {
    const Draft draft{c.id, c.title, parsed(c.document), c.start, c.deadline, c.assignee, c.revision};
    // Blank titles stand only in rows that fail earlier, so the strict form has no reason to
    // answer differently.
    EXPECT_EQ(lenient(draft), c.text) << c.text;
    EXPECT_EQ(strict(draft), c.text) << c.text;
  }
}

TEST_F(DraftValidation, LenientFormLetsTheUnfinishedDraftThrough) {
  Draft empty_title = good();
  empty_title.title = "";
  Draft blank_title = good();
  blank_title.title = "   ";
  Draft reversed = good();
  reversed.start_date = "2024-03-02";
  reversed.deadline = "2024-03-01";
  // Empty and white space alone are tried apart, because the strict form trims before it tests.
  for (const Draft* draft : {&empty_title, &blank_title}) {
    EXPECT_EQ(lenient(*draft), "ok");
    EXPECT_EQ(strict(*draft), kTaskTitleText);
  }
  EXPECT_EQ(lenient(reversed), "ok");
  EXPECT_EQ(strict(reversed), kStartAfterDeadlineText);
  // Blank in the strict form, but the length is counted first.
  blank_title.title = repeated(" ", 301);
  EXPECT_EQ(lenient(blank_title), kTaskTitleText);

  // Equal dates are allowed; moving the deadline one day back to the leap day makes the start
  // later and turns the answer.
  Draft same_day = good();
  same_day.start_date = "2024-03-01";
  same_day.deadline = "2024-03-01";
  EXPECT_EQ(strict(same_day), "ok");
  same_day.deadline = "2024-02-29";
  EXPECT_EQ(strict(same_day), kStartAfterDeadlineText);

  // With one date missing there is nothing to compare, so the order rule stays silent.
  Draft start_only = good();
  start_only.start_date = "2024-03-01";
  EXPECT_EQ(strict(start_only), "ok");
}

TEST(TaskDate, ExactTenCharactersOfARealDay) {
  // A leap day and the first and last day of the allowed years.
  for (std::string_view good : {"2024-02-29", "0001-01-01", "9999-12-31"}) {
    EXPECT_EQ(text_of(check_task_date(good)), "ok") << good;
  }
  // "+024-02-05" and " 2024-02-0" have exactly ten bytes, so the length test alone does not stop
  // them. "2024-2-05" has nine bytes and "2024-02-05x" eleven.
  for (std::string_view bad : {"2023-02-29", "2024-2-05", "2024-02-05x", "0000-01-01", "+024-02-05",
                               "2024-13-01", "2024/02/05", "", " 2024-02-0"}) {
    EXPECT_EQ(text_of(check_task_date(bad)), kTaskDateText) << bad;
  }
  EXPECT_TRUE(start_after_deadline("2024-03-02", "2024-03-01"));
  EXPECT_FALSE(start_after_deadline("2024-03-01", "2024-03-01"));
  EXPECT_FALSE(start_after_deadline("2024-03-02", std::nullopt));
  EXPECT_FALSE(start_after_deadline(std::nullopt, "2024-03-01"));
  EXPECT_TRUE(start_after_deadline("2024-03-011", "2024-03-01"));  // the longer one is greater
}

}  // namespace
}  // namespace odl::planner
