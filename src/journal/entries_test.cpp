/*
 * Runs the journal's save, read, list and flag operations on a real vault and compares their
 * answers with expected texts, revisions and names. A fixture holds the vault and turns each
 * outcome into a plain string or a list of strings, so that successes and refusals are checked by
 * the same comparison. Most setup goes through the operations themselves. Direct SQL is used to
 * plant rows or damage that a save would not produce, and to see what the tables hold afterwards.
 * Revisions tie the steps of a test together: a save must name the revision left by the save or
 * flag change before it.
 */
#include "journal/entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/open_vault.h"
#include "db/test_util.h"
#include "files/id.h"
#include "journal/test_support.h"

namespace odl::journal {
namespace {

using namespace testing;
using db::testing::query_int;
using db::testing::query_text;

// These texts are compared whole, so a change of wording in the journal has to be repeated here.
constexpr const char* kConflict = "Запись изменилась. Откройте её заново перед сохранением.";
constexpr const char* kEmpty = "Пустая запись не сохраняется";
constexpr const char* kStorage = "Не удалось выполнить операцию с хранилищем";
constexpr const char* kBadSearch = "Неверные параметры поиска";

// `times` counts pieces, not bytes: 300 times "я" is 600 bytes of UTF-8. The limits tested below
// differ in which of the two they count.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The fragment id is pasted in without JSON escaping, so it must hold no quotes or backslashes.
// The marked word gives the document text, which takes a new entry past the rule on empty entries
// and on to the check of its links.
std::string link_doc(std::string_view fragment) {
  return R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"дело",)"
         R"("marks":[{"type":"taskLink","attrs":{"fragmentId":")" +
         std::string(fragment) + R"("}}]}]}]})";
}

// A document with no text at all, only an image. Saving it needs a row in `attachments` with this
// id.
std::string image_doc(std::string_view attachment) {
  return R"({"type":"doc","content":[{"type":"image","attrs":{"attachmentId":")" + std::string(attachment) +
         R"("}}]})";
}

// GoogleTest builds a new fixture, and with it a new vault, for each test. Counts over a whole
// table therefore see only the rows of the test that asks.
class Entries : public ::testing::Test {
 protected:
  // Saves and answers the text of the outcome: "ok r<revision>" or the refusal.
  std::string save(const protocol::SaveEntry& entry) {
    Result<Entry> saved = save_entry_transaction(*vault_, entry);
    return saved.ok() ? "ok r" + std::to_string(saved->revision) : saved.error();
  }
  // Saves a new entry with `text` and answers its id.
  std::string add(std::string_view text, std::string date = "2024-03-05", std::string title = "") {
    // Revision 0 announces a new entry, and its first save answers revision 1. Entries added
    // without a date share one, which leaves their list order to the time of creation. The check
    // is EXPECT because ASSERT cannot be used in a function that returns a value; the id is
    // returned even after a failed save.
    std::string id = files::new_uuid();
    EXPECT_EQ(save(save_entry(id, paragraph_doc(text), 0, std::move(title), std::move(date))), "ok r1");
    return id;
  }
  std::int64_t count(std::string_view sql) { return query_int(vault_->connection, sql); }
  // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
  void run(const std::string& sql) { ASSERT_TRUE(vault_->connection.exec(sql).ok()) << sql; }

  // The ids of a list page, each replaced by its name in `names`.
  std::vector<std::string> listed(const std::vector<std::pair<std::string, std::string>>& names,
                                  std::string_view query, std::string_view filter = "all",
                                  std::string_view date = "", std::uint32_t offset = 0) {
    Result<std::vector<EntrySummary>> page = list_entries(*vault_, query, filter, date, offset);
    // A refusal becomes a list of one text, so a test can expect {kBadSearch} just as it expects a
    // list of names.
    if (!page.ok()) return {page.error()};
    std::vector<std::string> out;
    for (const EntrySummary& summary : *page) {
      // An id without a given name stays as it is, so an entry nobody expected still shows up in
      // the comparison.
      std::string name = summary.id;
      for (const auto& [id, given] : names) {
        if (id == summary.id) name = given;
      }
      out.push_back(name);
    }
    return out;
  }

  TestVault vault_;
};

TEST_F(Entries, SaveRefusalsComeInTheirOrder) {
  const std::string known = add("есть");
  const std::string fresh = files::new_uuid();
  const std::string missing_attachment = files::new_uuid();
  // One character over the limit of 300.
  const std::string long_title = repeated("я", 301);
  const std::string bad_doc = R"({"type":"doc","content":[{"type":"blink"}]})";
  // Each case breaks its own rule and every later one.
  struct Case {
    protocol::SaveEntry entry;
    std::string text;
  };
  std::vector<Case> cases;
  // 2024-02-30 has the right shape but is no day of the calendar, so the date check has to look
  // beyond the digits.
  cases.push_back({save_entry("entry-1", bad_doc, 9, long_title, "2024-02-30"), "Неверный идентификатор"});
  cases.push_back({save_entry(fresh, bad_doc, 9, long_title, "2024-02-30"), "Неверная дата"});
  cases.push_back({save_entry(fresh, bad_doc, 9, long_title, "05.03.2024"), "Неверная дата"});
  cases.push_back({save_entry(fresh, bad_doc, 9, long_title), "Заголовок длиннее 300 символов"});
  cases.push_back({save_entry(fresh, bad_doc, 9), "Неизвестный тип блока"});
  cases.push_back({save_entry(fresh, image_doc(missing_attachment), 9), "Вложение недоступно"});
  // `known` is stored at revision 1, so revision 0 would also be a conflict. The empty text is
  // answered first, and revision 0 is enough to bring that rule in, even for an id that exists.
  cases.push_back({save_entry(known, paragraph_doc(""), 0), kEmpty});
  cases.push_back({save_entry(fresh, paragraph_doc("текст"), 9), kConflict});
  cases.push_back({save_entry(known, paragraph_doc("текст"), 0), kConflict});
  // The mark names a fragment that has no link row. This refusal comes last, after the entry
  // itself has been accepted.
  cases.push_back({save_entry(fresh, link_doc(files::new_uuid())), "Связь не принадлежит этой записи"});
  for (const Case& c : cases) {
    EXPECT_EQ(save(c.entry), c.text) << json::write(c.entry.document);
  }
  // Only `known` is left, still at revision 1: none of the refused saves may leave a row or a
  // changed revision behind.
  EXPECT_EQ(count("SELECT count(*) FROM entries"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM entry_fts"), 1);
  EXPECT_EQ(count("SELECT revision FROM entries"), 1);
}

TEST_F(Entries, TitleLengthCountsCharactersAndTheDateIsStoredAsSent) {
  const std::string id = files::new_uuid();
  // 300 characters is the longest title allowed, although it takes 600 bytes. The paragraph is
  // empty, so the title alone keeps the entry from counting as empty.
  EXPECT_EQ(save(save_entry(id, paragraph_doc(""), 0, repeated("я", 300), "2024-3-5")), "ok r1");
  Result<Entry> entry = get_entry(*vault_, id);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->date, "2024-3-5");
  EXPECT_EQ(entry->title.size(), 600u);
}

TEST_F(Entries, RevisionConflicts) {
  const std::string id = add("первая");
  // The stored revision is 1. Both 0 and 2 are refused, so the revisions must be equal; a higher
  // one does not win.
  EXPECT_EQ(save(save_entry(id, paragraph_doc("x"), 0)), kConflict);
  EXPECT_EQ(save(save_entry(id, paragraph_doc("x"), 2)), kConflict);
  EXPECT_EQ(save(save_entry(files::new_uuid(), paragraph_doc("x"), 5)), kConflict);
  EXPECT_EQ(save(save_entry(id, paragraph_doc("вторая"), 1)), "ok r2");

  Result<Entry> before = get_entry(*vault_, id);
  ASSERT_TRUE(before.ok());
  Result<Entry> after = save_entry_transaction(*vault_, save_entry(id, paragraph_doc("третья"), 2, "Т", "2024-04-01"));
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(after->revision, 3);
  // The time of creation is carried over from the first save, while the time of change moves on.
  EXPECT_EQ(after->created_at, before->created_at);
  EXPECT_NE(after->updated_at, before->updated_at);
  EXPECT_EQ(after->date, "2024-04-01");
  EXPECT_EQ(after->title, "Т");
  EXPECT_EQ(json::write(after->document), paragraph_doc("третья"));
  // The plain text ends a paragraph with a space, hence "третья " here and in the full-text row.
  EXPECT_EQ(query_text(vault_->connection, "SELECT text FROM entries"), "третья ");
  // Three saves still leave one full-text row: each save replaces the row instead of adding
  // another.
  EXPECT_EQ(count("SELECT count(*) FROM entry_fts"), 1);
  EXPECT_EQ(query_text(vault_->connection, "SELECT title || '|' || text FROM entry_fts"), "Т|третья ");

  // In the trash it cannot be saved, even at the right revision.
  Result<std::int64_t> toggled = toggle_entry_flag(*vault_, id, "deleted", true);
  ASSERT_TRUE(toggled.ok());
  // A flag change counts as a change of the entry: revision 3 becomes 4, and a save that still
  // names 3 would be a conflict.
  EXPECT_EQ(*toggled, 4);
  EXPECT_EQ(save(save_entry(id, paragraph_doc("x"), 4)), kConflict);
  ASSERT_TRUE(toggle_entry_flag(*vault_, id, "deleted", false).ok());
  // Taking the entry out of the trash used up revision 5, so the save that names 5 answers 6.
  EXPECT_EQ(save(save_entry(id, paragraph_doc("x"), 5)), "ok r6");
}

TEST_F(Entries, EmptyEntryRule) {
  // The image document below refers to this attachment; without the row its save would answer
  // "Вложение недоступно".
  run("INSERT INTO attachments(id,name,mime,size) VALUES('00000000-0000-4000-8000-0000000000aa','a.png','image/png',1)");
  // An ideographic space, a space, a tab and a no-break space: white space outside ASCII must
  // count as empty too, in the text and in the title.
  const std::string white = "\u3000 \t\u00a0";
  EXPECT_EQ(save(save_entry(files::new_uuid(), paragraph_doc(""))), kEmpty);
  EXPECT_EQ(save(save_entry(files::new_uuid(), paragraph_doc(white), 0, white)), kEmpty);
  EXPECT_EQ(save(save_entry(files::new_uuid(), R"({"type":"doc"})")), kEmpty);
  // Apart from the last, these documents hold no text. A rule, a divider, a table or an image is
  // content enough for a new entry.
  for (const std::string& doc : {
           std::string(R"({"type":"doc","content":[{"type":"horizontalRule"}]})"),
           std::string(R"({"type":"doc","content":[{"type":"timestampDivider","attrs":{"date":"2024-03-05"}}]})"),
           std::string(R"({"type":"doc","content":[{"type":"table"}]})"),
           image_doc("00000000-0000-4000-8000-0000000000aa"),
           paragraph_doc("слово"),
       }) {
    EXPECT_EQ(save(save_entry(files::new_uuid(), doc)), "ok r1") << doc;
  }
  EXPECT_EQ(save(save_entry(files::new_uuid(), paragraph_doc(""), 0, "Заголовок")), "ok r1");

  // An existing entry may be emptied.
  const std::string id = add("был текст");
  EXPECT_EQ(save(save_entry(id, paragraph_doc("ещё"), 1)), "ok r2");
  EXPECT_EQ(save(save_entry(id, paragraph_doc("и ещё"), 2)), "ok r3");
  // The same empty paragraph that a new entry is refused for passes here, because the save names
  // revision 3 of a stored entry.
  EXPECT_EQ(save(save_entry(id, paragraph_doc(""), 3)), "ok r4");
}

TEST_F(Entries, ARefusedTaskLinkRollsTheWholeSaveBack) {
  const std::string id = add("старый текст");
  const std::string other = add("другая");
  const std::string mine = files::new_uuid();
  const std::string theirs = files::new_uuid();
  run("INSERT INTO planner_tasks(id) VALUES('t1'),('t2')");
  // `mine` belongs to the entry under test and `theirs` to the other one; both links start active.
  run("INSERT INTO task_links(fragment_id,entry_id,task_id,operation_id,active) VALUES('" + mine + "','" + id +
      "','t1','o1',1),('" + theirs + "','" + other + "','t2','o2',1)");

  // The links are dealt with after the entry row and its full-text row are written. The refusal
  // must therefore undo the new title in both, which the read and the two searches below confirm.
  EXPECT_EQ(save(save_entry(id, link_doc(theirs), 1, "новый")), "Связь не принадлежит этой записи");
  Result<Entry> kept = get_entry(*vault_, id);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->revision, 1);
  EXPECT_EQ(kept->title, "");
  EXPECT_EQ(listed({}, "новый"), std::vector<std::string>{});
  EXPECT_EQ(listed({{id, "id"}}, "старый"), std::vector<std::string>{"id"});
  // The refused document carried no mark for `mine`, so a save left half done could have switched
  // that link off.
  EXPECT_EQ(count("SELECT count(*) FROM task_links WHERE active=1"), 2);

  // A save without the mark leaves the link inactive; with it, active again.
  EXPECT_EQ(save(save_entry(id, paragraph_doc("без связи"), 1)), "ok r2");
  EXPECT_EQ(count("SELECT active FROM task_links WHERE task_id='t1'"), 0);
  EXPECT_EQ(save(save_entry(id, link_doc(mine), 2)), "ok r3");
  EXPECT_EQ(count("SELECT active FROM task_links WHERE task_id='t1'"), 1);
  // The other entry's link is untouched by the saves of this one.
  EXPECT_EQ(count("SELECT active FROM task_links WHERE task_id='t2'"), 1);
}

TEST_F(Entries, GetReadsWhatWasStoredAndRefusesWhatNoLongerPasses) {
  const std::string id = add("текст", "2024-03-05", "Заголовок");
  Result<Entry> entry = get_entry(*vault_, id);
  ASSERT_TRUE(entry.ok());
  EXPECT_EQ(entry->id, id);
  EXPECT_EQ(entry->title, "Заголовок");
  EXPECT_FALSE(entry->favorite);
  EXPECT_FALSE(entry->deleted);
  EXPECT_EQ(entry->created_at, entry->updated_at);
  // A malformed id gets its own text, while a well-formed id that is not stored gets the storage
  // text.
  EXPECT_EQ(text_of(get_entry(*vault_, "nope")), "Неверный идентификатор");
  EXPECT_EQ(text_of(get_entry(*vault_, files::new_uuid())), kStorage);

  ASSERT_TRUE(toggle_entry_flag(*vault_, id, "deleted", true).ok());
  EXPECT_TRUE(get_entry(*vault_, id)->deleted);  // the trash is read like the rest

  struct Case {
    std::string change;
    std::string text;
  };
  // Only the first change leaves readable JSON, so only it reaches the document check and gets
  // that check's text. The others put something unreadable or of the wrong type in a column and
  // end in the storage text.
  for (const Case& c : {Case{"document='{\"type\":\"doc\",\"content\":[{\"type\":\"blink\"}]}'", "Неизвестный тип блока"},
                        Case{"document='not json'", kStorage},
                        Case{"document=x'7b7d'", kStorage},
                        Case{"favorite='yes'", kStorage},
                        Case{"revision='r'", kStorage}}) {
    // The savepoint confines the damage to one case, so the next starts from an intact row.
    // ROLLBACK TO undoes the change but keeps the savepoint open; RELEASE closes it.
    run("SAVEPOINT c; UPDATE entries SET " + c.change + " WHERE id='" + id + "'");
    EXPECT_EQ(text_of(get_entry(*vault_, id)), c.text) << c.change;
    run("ROLLBACK TO c; RELEASE c");
  }
}

TEST_F(Entries, ListOrderFiltersAndPages) {
  std::vector<std::pair<std::string, std::string>> names;
  auto name = [&](const std::string& id, std::string given) { names.emplace_back(id, std::move(given)); };
  name(add("a", "2024-03-04"), "old");
  // "first" and "second" share a date, so their order in the list rests on which was saved first.
  name(add("b", "2024-03-05"), "first");
  name(add("c", "2024-03-05"), "second");
  name(add("d", "2024-03-06"), "new");
  const std::string fav = names[1].first;
  const std::string gone = names[2].first;
  const std::string gone_fav = names[3].first;
  ASSERT_TRUE(toggle_entry_flag(*vault_, fav, "favorite", true).ok());
  ASSERT_TRUE(toggle_entry_flag(*vault_, gone_fav, "favorite", true).ok());
  ASSERT_TRUE(toggle_entry_flag(*vault_, gone, "deleted", true).ok());
  ASSERT_TRUE(toggle_entry_flag(*vault_, gone_fav, "deleted", true).ok());

  using V = std::vector<std::string>;
  EXPECT_EQ(listed(names, ""), (V{"first", "old"}));
  // An unknown filter is no error; it lists the same entries as "all".
  EXPECT_EQ(listed(names, "", "anything"), (V{"first", "old"}));
  // "new" is a favourite as well, but it is in the trash, and the trash takes precedence.
  EXPECT_EQ(listed(names, "", "favorites"), (V{"first"}));
  EXPECT_EQ(listed(names, "", "trash"), (V{"new", "second"}));
  ASSERT_TRUE(toggle_entry_flag(*vault_, gone, "deleted", false).ok());
  EXPECT_EQ(listed(names, ""), (V{"second", "first", "old"}));  // one date: created last first
  EXPECT_EQ(listed(names, "", "all", "2024-03-05"), (V{"second", "first"}));
  // 2024-3-4 parses as a date, so it is not refused, yet it matches nothing because "old" is
  // stored as 2024-03-04.
  EXPECT_EQ(listed(names, "", "all", "2024-3-4"), (V{}));  // compared as stored
  EXPECT_EQ(listed(names, "", "all", "2024-02-30"), (V{kBadSearch}));
  EXPECT_EQ(listed(names, "", "all", "", 2), (V{"old"}));

  Result<std::vector<EntrySummary>> page = list_entries(*vault_, "", "favorites", "", 0);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->size(), 1u);
  EXPECT_EQ((*page)[0].excerpt, "b ");
  EXPECT_TRUE((*page)[0].favorite);
  EXPECT_EQ((*page)[0].date, "2024-03-05");
}

TEST_F(Entries, PagesOfSixtyAndExcerptsOf160Characters) {
  {
    // upsert_entry relies on a transaction held by its caller. One around all 130 saves also
    // spares a commit for each.
    Result<db::Transaction> batch = db::Transaction::begin(vault_->connection);
    ASSERT_TRUE(batch.ok());
    for (int i = 0; i < 130; ++i) {
      ASSERT_TRUE(upsert_entry(*vault_, save_entry(files::new_uuid(), paragraph_doc(repeated("ж", 200)))).ok());
    }
    ASSERT_TRUE(batch->commit().ok());
  }
  std::vector<std::string> seen;
  // 130 entries make pages of 60, 60 and 10.
  for (std::uint32_t offset : {0u, 60u, 120u}) {
    Result<std::vector<EntrySummary>> page = list_entries(*vault_, "", "all", "", offset);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->size(), offset == 120 ? 10u : 60u);
    for (const EntrySummary& summary : *page) {
      seen.push_back(summary.id);
      // Each "ж" takes two bytes, so an excerpt cut at 160 bytes would hold only 80 of them.
      EXPECT_EQ(summary.excerpt, repeated("ж", 160));
    }
  }
  std::sort(seen.begin(), seen.end());
  // After sorting, std::unique returns the end only if no id repeats. With 130 ids seen, each
  // entry was on exactly one page, although all share one date.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 130u);
}

TEST_F(Entries, SearchTermsArePrefixesOfWordsInTitleOrText) {
  std::vector<std::pair<std::string, std::string>> names;
  names.emplace_back(add("Встреча по поводу: бюджет-2025 утверждён"), "meeting");
  names.emplace_back(add("прогулка в парке", "2024-03-04", "Бюджетный отпуск"), "walk");
  names.emplace_back(add(repeated("слово ", 20) + "последнее"), "words");
  using V = std::vector<std::string>;
  // Every term must match, and case is ignored for Cyrillic too. "walk" has a word that starts
  // with "бюдж" but none with "встр".
  EXPECT_EQ(listed(names, "ВСТР бюдж"), (V{"meeting"}));
  EXPECT_EQ(listed(names, "бюдж"), (V{"meeting", "walk"}));
  // The hyphen in "бюджет-2025" separates words, so the number can be found by itself.
  EXPECT_EQ(listed(names, "2025"), (V{"meeting"}));
  EXPECT_EQ(listed(names, "встреча \"бюдж"), (V{"meeting"}));  // the quote is doubled inside the phrase
  EXPECT_EQ(listed(names, "бюдж -- \" *"), (V{"meeting", "walk"}));  // terms without a word are left out
  // A query of white space alone is no search at all: the whole list comes back in page order.
  EXPECT_EQ(listed(names, " \t\u3000"), (V{"words", "meeting", "walk"}));
  EXPECT_EQ(listed(names, "встр OR прогулка"), (V{}));  // operators are words like any other
  EXPECT_EQ(listed(names, "') OR 1=1 --"), (V{}));
  // Only the first 16 terms count.
  EXPECT_EQ(listed(names, repeated("слов ", 16) + "нет нет нет нет"), (V{"words"}));
  // Here "нет" is the 16th term and still counts. No entry has such a word, so nothing is found.
  EXPECT_EQ(listed(names, repeated("слов ", 15) + "нет"), (V{}));
  EXPECT_EQ(listed(names, "бюдж", "trash"), (V{}));

  // 500 bytes is the longest query accepted; it finds nothing but is not refused.
  EXPECT_EQ(listed(names, repeated("a", 500)), (V{}));
  EXPECT_EQ(listed(names, repeated("a", 501)), (V{kBadSearch}));
  EXPECT_EQ(listed(names, repeated("б", 251)), (V{kBadSearch}));  // 502 bytes
}

TEST_F(Entries, ToggleAlwaysAppliesAndAnswersTheNewRevision) {
  const std::string id = add("текст");
  // The field is wrong as well, so this also shows that the id is checked first.
  EXPECT_EQ(text_of(toggle_entry_flag(*vault_, "nope", "title", true)), "Неверный идентификатор");
  EXPECT_EQ(text_of(toggle_entry_flag(*vault_, id, "title", true)), "Неверное действие");
  EXPECT_EQ(text_of(toggle_entry_flag(*vault_, id, "Deleted", true)), "Неверное действие");
  EXPECT_EQ(text_of(toggle_entry_flag(*vault_, files::new_uuid(), "deleted", true)), kStorage);
  const std::string updated = get_entry(*vault_, id)->updated_at;
  EXPECT_EQ(*toggle_entry_flag(*vault_, id, "deleted", true), 2);
  // Setting a flag to the value it already has still raises the revision, from 2 to 3.
  EXPECT_EQ(*toggle_entry_flag(*vault_, id, "deleted", true), 3);
  EXPECT_EQ(*toggle_entry_flag(*vault_, id, "favorite", true), 4);
  Result<Entry> entry = get_entry(*vault_, id);
  EXPECT_TRUE(entry->deleted);
  EXPECT_TRUE(entry->favorite);
  EXPECT_NE(entry->updated_at, updated);
  // Each flag is set by itself: marking the favourite did not take the entry out of the trash.
  EXPECT_EQ(count("SELECT count(*) FROM entries WHERE deleted=1 AND favorite=1"), 1);
}

}  // namespace
}  // namespace odl::journal
