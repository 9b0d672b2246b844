// Databases for the tests and benchmarks of the consistency checks: a small
// one that holds one of everything the checks look at, all of it valid, and
// a large valid one made in bulk.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "journal/entries.h"
#include "json/json.h"
#include "planner/assignees.h"
#include "planner/draft_storage.h"
#include "planner/records.h"
#include "planner/task_writes.h"
#include "db/open_vault.h"

namespace odl::consistency::testing {

// The small database's ids.
inline constexpr std::string_view kStageTodo = "5a000000-0000-4000-8000-000000000000";
inline constexpr std::string_view kStageDoing = "5a000000-0000-4000-8000-000000000001";
inline constexpr std::string_view kStageDone = "5a000000-0000-4000-8000-000000000002";
// Ids begin with a prefix for their kind: 5a stage, a5 assignee, 7a task, d0 draft, e0 entry, f0
// fragment, 0e operation. fill_large_database numbers its rows from 0 under the same prefixes, so
// its task 1 has the id of kBread and one vault cannot take both fillings.
inline constexpr std::string_view kAnna = "a5000000-0000-4000-8000-000000000001";   // active
inline constexpr std::string_view kBoris = "a5000000-0000-4000-8000-000000000002";  // archived
inline constexpr std::string_view kBread = "7a000000-0000-4000-8000-000000000001";  // on the board, Anna's
inline constexpr std::string_view kOld = "7a000000-0000-4000-8000-000000000002";    // in the trash
inline constexpr std::string_view kCall = "7a000000-0000-4000-8000-000000000003";   // archived, from the diary
inline constexpr std::string_view kDraft = "d0000000-0000-4000-8000-000000000001";
inline constexpr std::string_view kLinkedEntry = "e0000000-0000-4000-8000-000000000001";
inline constexpr std::string_view kPlainEntry = "e0000000-0000-4000-8000-000000000002";
inline constexpr std::string_view kFragment = "f0000000-0000-4000-8000-000000000001";       // live
inline constexpr std::string_view kUndoneFragment = "f0000000-0000-4000-8000-000000000002";  // cancelled
inline constexpr std::string_view kOperation = "0e000000-0000-4000-8000-000000000001";

// The description of kBread: 150 letters after two spaces, so its excerpt
// is the first 140 of them.
inline std::string bread_words() {
  // Each letter takes two bytes in UTF-8, so the string is 300 bytes long. An excerpt cut at 140
  // bytes would keep only 70 letters, which makes such a mistake visible.
  std::string words;
  for (int i = 0; i < 150; ++i) words += "ж";
  return words;
}

// ASSERT_TRUE ends only this helper, not its caller: after a failed statement the filling goes on,
// with the test already marked as failed. It also requires a void return type, so helpers that use
// it cannot return a value.
inline void exec(db::Connection& connection, const std::string& sql) {
  ASSERT_TRUE(connection.exec(sql).ok()) << sql;
}

// `text` as a JSON string, and as an SQL string literal.
inline std::string json_string(std::string_view text) { return json::write(json::Value(text)); }
// A quote inside the text is doubled: O'Neil becomes 'O''Neil'. Other bytes are copied as they
// are, so UTF-8 text stays intact.
inline std::string sql_literal(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  return literal + "'";
}

// Returns a value, so it can use EXPECT_TRUE but not ASSERT_TRUE. Text that does not parse fails
// the test and gives a JSON null, and the caller goes on with that.
inline json::Value parse_or_null(std::string_view text) {
  Result<json::Value> value = json::parse(text);
  EXPECT_TRUE(value.ok()) << text;
  return value.ok() ? std::move(value).value() : json::Value();
}

inline std::string paragraph(std::string_view text) {
  return R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" + json_string(text) +
         "}]}]}";
}

// Two text nodes in one paragraph, of which only the second carries the taskLink mark. `fragment`
// goes in without escaping, so it must be a plain id.
inline std::string linked_paragraph(std::string_view before, std::string_view marked, std::string_view fragment) {
  return R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" + json_string(before) +
         R"(},{"type":"text","text":)" + json_string(marked) +
         R"(,"marks":[{"type":"taskLink","attrs":{"fragmentId":")" + std::string(fragment) + R"("}}]}]}]})";
}

// The INSERT names no columns, so the values must follow the table's column order. The name and
// its key come from the planner's own normalization, as hand-written ones could disagree with it.
inline void add_assignee(db::Connection& connection, std::string_view id, std::string_view name, bool archived) {
  Result<planner::AssigneeName> normal = planner::normalize_assignee_name(name);
  ASSERT_TRUE(normal.ok());
  exec(connection, "INSERT INTO planner_assignees VALUES('" + std::string(id) + "'," + sql_literal(normal->name) + "," +
                       sql_literal(normal->name_key) + "," + (archived ? "1" : "0") +
                       ",1,'2024-03-01T10:00:00+00:00','2024-03-02T10:00:00.5+00:00')");
}

inline void add_task(db::Connection& connection, planner::Task task) {
  const Status written = planner::write_task_row(connection, task);
  ASSERT_TRUE(written.ok()) << written.error();
}

// One history event: the columns in the order of planner_task_events after
// its id; SQL texts as written (NULL where there is none).
struct Event {
  std::string_view task;
  int revision;
  std::string_view occurred_at;
  std::string_view kind;
  std::string_view reason;
  // Plain JSON, quoted by add_event. The fields after it are pasted into the statement as they
  // stand, so a text there must already be an SQL literal, such as '2024-03-01' with its quotes,
  // and a number is written bare.
  std::string payload;
  std::string operation;
  std::string local_date;
  // Seconds east of UTC: 10800 is three hours ahead, -3600 one hour behind.
  std::string offset;
  // The moment of occurred_at in UTC milliseconds since 1970, with anything finer cut off. The
  // caller works it out, since nothing here derives it from occurred_at.
  std::string epoch_ms;
  std::string context;
  std::string assignee;
  std::string previous;
};

// The task, time, kind and reason are put between quotes without escaping, so they must hold no
// apostrophe; the payload goes through sql_literal and may.
inline void add_event(db::Connection& connection, const Event& e) {
  exec(connection, "INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload,operation_id,"
                   "local_date,utc_offset,epoch_ms,context,assignee_id,previous_assignee_id) VALUES('" +
                       std::string(e.task) + "'," + std::to_string(e.revision) + ",'" + std::string(e.occurred_at) +
                       "','" + std::string(e.kind) + "','" + std::string(e.reason) + "'," + sql_literal(e.payload) + "," +
                       e.operation + "," + e.local_date + "," + e.offset + "," + e.epoch_ms + "," + e.context + "," +
                       e.assignee + "," + e.previous + ")");
}

inline std::string snapshot(std::string_view id, std::string_view name) {
  return R"({"id":")" + std::string(id) + R"(","name":)" + json_string(name) + "}";
}

// The context of an event as the planner writes it, for a task of `title`
// from stage snapshot `from` to `to`.
struct Context {
  // Plain text; context_sql escapes it. The other string fields hold finished JSON, so an absent
  // one is the word null and a date keeps its quotes.
  std::string title;
  std::string from = "null";
  // Has no default: left empty, the object would end in "to":} and would not parse.
  std::string to;
  std::string assignee = "null";
  std::string previous_assignee = "null";
  std::string start_date = "null";
  std::string deadline = "null";
  bool completed = false;
  bool archived = false;
  bool deleted = false;
};

// Keys are written in alphabetical order, and the two previous dates are fixed as null. The whole
// object then becomes one SQL literal, so an apostrophe in the title is doubled after the JSON
// escaping.
inline std::string context_sql(const Context& c) {
  const auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  return sql_literal(R"({"archived":)" + flag(c.archived) + R"(,"assignee":)" + c.assignee + R"(,"completed":)" +
                flag(c.completed) + R"(,"deadline":)" + c.deadline + R"(,"deleted":)" + flag(c.deleted) +
                R"(,"from":)" + c.from + R"(,"previousAssignee":)" + c.previous_assignee +
                R"(,"previousDeadline":null,"previousStartDate":null,"startDate":)" + c.start_date +
                R"(,"title":)" + json_string(c.title) + R"(,"to":)" + c.to + "}");
}


// Fills a new vault with one of everything, all valid: three stages; two
// assignees (one archived); a task on the board with its assignee, a task in
// the trash, an archived task made from a diary fragment; the stored draft
// (with an empty title, which only the lenient check allows); a history of
// a legacy baseline, created, reassigned, edited, completed and deleted
// events; an entry with a live link and a cancelled one, and an entry
// without links.
inline void fill_small_database(db::OpenVault& vault) {
  db::Connection& db = vault.connection;
  exec(db, "DELETE FROM planner_stages");
  const std::string todo = snapshot(kStageTodo, "К выполнению");
  const std::string done = snapshot(kStageDone, "Готово");
  // The snapshot for tasks without a stage. Its id is a JSON null, which snapshot() could not
  // write, since it puts quotes round the id.
  const std::string inbox = R"({"id":null,"name":"Входящие"})";
  int position = 0;
  for (const auto& [id, title, completed] : {std::tuple{kStageTodo, "К выполнению", false},
                                             std::tuple{kStageDoing, "В работе", false},
                                             std::tuple{kStageDone, "Готово", true}}) {
    planner::Stage stage{std::string(id), title, completed};
    // The payload comes from the same Stage as the id column, because check_planner_stages fails
    // when the two ids differ.
    exec(db, "INSERT INTO planner_stages VALUES('" + stage.id + "'," + std::to_string(position++) + "," +
                 sql_literal(planner::serialize_stage(stage)) + ")");
  }
  exec(db, "UPDATE planner_meta SET revision=7");
  add_assignee(db, kAnna, "Анна Петрова", false);
  add_assignee(db, kBoris, "Борис", true);

  planner::Task bread;
  bread.id = kBread;
  bread.title = "Купить хлеб";
  bread.document = parse_or_null(paragraph("  " + bread_words()));
  // Stage and revision match the end of the task's history below: its last event is revision 4,
  // which moves it to the done stage.
  bread.stage_id = std::string(kStageDone);
  bread.start_date = "2024-03-01";
  bread.deadline = "2024-03-10";
  bread.revision = 4;
  bread.updated_at = "2024-03-01T10:00:00+00:00";
  add_task(db, bread);
  exec(db, "INSERT INTO planner_task_assignees VALUES('" + std::string(kBread) + "','" + std::string(kAnna) + "')");

  // A copy of `bread`, so whatever is not reset here carries over, such as updated_at. The
  // assignment row made above is separate and stays with `bread`.
  planner::Task old = bread;
  old.id = kOld;
  old.title = "Старая задача";
  old.document = parse_or_null(paragraph("давно"));
  old.stage_id.reset();
  old.start_date.reset();
  old.deadline.reset();
  old.deleted = true;
  old.revision = 2;
  add_task(db, old);

  planner::Task call = old;
  call.id = kCall;
  call.title = "Позвонить маме";
  call.document = parse_or_null(R"({"type":"doc","content":[]})");
  call.deleted = false;
  call.archived = true;
  call.position = 3;
  call.revision = 1;
  add_task(db, call);
  // Gives this task a NULL created_at, a case that check_task_row accepts.
  exec(db, "UPDATE planner_tasks SET created_at=NULL WHERE id='" + std::string(kCall) + "'");

  planner::Draft draft{std::string(kDraft), "", parse_or_null(paragraph("черновик")), std::nullopt,
                       std::string("2024-04-01"), std::string(kBoris), 0};
  ASSERT_TRUE(planner::save_planner_draft(db, planner::write_draft_json(draft)).ok());

  const std::string op = sql_literal(kOperation);
  const std::string anna = snapshot(kAnna, "Анна Петрова");
  const std::string boris = snapshot(kBoris, "Борис");
  // A baseline of the version-4 upgrade: no context, no operation.
  add_event(db, {kBread, 1, "2024-02-29T23:59:59.123Z", "baseline", "migration",
                 R"({"stageId":null,"completed":0,"assigneeId":null})", "NULL", "NULL", "NULL", "1709251199123",
                 "NULL", "NULL", "NULL"});
  // 10:00 UTC is 13:00 at an offset of 10800 seconds, so the local date is the same day. `from`
  // keeps its null, as a new task comes from no stage.
  add_event(db, {kBread, 1, "2024-03-01T10:00:00+00:00", "created", "task", "{}", op, "'2024-03-01'", "10800",
                 "1709287200000", context_sql({.title = "Купить хлеб", .to = todo}), "NULL", "NULL"});
  // The extra nanosecond is less than a millisecond, so epoch_ms still ends in 000. Both people
  // appear in the payload, the context and the index columns alike.
  add_event(db, {kBread, 2, "2024-03-01T10:00:01.000000001+00:00", "reassigned", "task",
                 R"({"current":)" + anna + R"(,"previous":)" + boris + "}", op, "'2024-03-01'", "10800",
                 "1709287201000",
                 context_sql({.title = "Купить хлеб", .from = todo, .to = todo, .assignee = anna,
                              .previous_assignee = boris}),
                 sql_literal(kAnna), sql_literal(kBoris)});
  // 23:30 UTC three hours east of it is the next day.
  add_event(db, {kBread, 3, "2024-03-01T23:30:00+00:00", "edited", "task", R"({"fields":["startDate","deadline"]})",
                 op, "'2024-03-02'", "10800", "1709335800000",
                 context_sql({.title = "Купить хлеб", .from = todo, .to = todo, .assignee = anna,
                              .previous_assignee = anna, .start_date = R"("2024-03-01")",
                              .deadline = R"("2024-03-10")"}),
                 sql_literal(kAnna), sql_literal(kAnna)});
  // The time is written with its own offset: 08:00 at +03:00 is 05:00 UTC, and epoch_ms holds that
  // moment.
  add_event(db, {kBread, 4, "2024-03-02T08:00:00+03:00", "completed", "stageSettings",
                 R"({"assignee":)" + anna + "}", op, "'2024-03-02'", "10800", "1709355600000",
                 context_sql({.title = "Купить хлеб", .from = todo, .to = done, .assignee = anna,
                              .previous_assignee = anna, .completed = true}),
                 sql_literal(kAnna), sql_literal(kAnna)});
  add_event(db, {kOld, 2, "2024-03-02T08:00:00Z", "deleted", "task", "{}", op, "'2024-03-02'", "0",
                 "1709366400000", context_sql({.title = "Старая задача", .from = inbox, .to = inbox, .deleted = true}),
                 "NULL", "NULL"});
  add_event(db, {kCall, 1, "2024-03-03T12:00:00+00:00", "created", "diary", "{}", op, "'2024-03-03'", "-3600",
                 "1709467200000", context_sql({.title = "Позвонить маме", .to = inbox, .archived = true}), "NULL",
                 "NULL"});

  // This entry is saved twice. The first save creates it without a fragment, the link rows then
  // name it, and the second save brings in the marked text, so the fragment already has its row by
  // then. The last field is 0 for a first save and 1 for the second.
  protocol::SaveEntry plain{std::string(kLinkedEntry), "2024-03-03", "Вторник", parse_or_null(paragraph("день")), 0};
  ASSERT_TRUE(journal::save_entry_transaction(vault, plain).ok());
  exec(db, "INSERT INTO task_links VALUES('" + std::string(kFragment) + "','" + std::string(kLinkedEntry) + "','" +
               std::string(kCall) + "','0e000000-0000-4000-8000-000000000002',0,0)");
  // This fragment appears in no document, as fits a cancelled link: check_link fails an inactive
  // link whose fragment is still marked.
  exec(db, "INSERT INTO task_links VALUES('" + std::string(kUndoneFragment) + "','" + std::string(kLinkedEntry) +
               "','" + std::string(kOld) + "','0e000000-0000-4000-8000-000000000003',0,1)");
  protocol::SaveEntry linked{std::string(kLinkedEntry), "2024-03-03", "Вторник",
                             parse_or_null(linked_paragraph("Не забыть: ", "позвонить маме", kFragment)), 1};
  const Result<journal::Entry> saved = journal::save_entry_transaction(vault, linked);
  ASSERT_TRUE(saved.ok()) << saved.error();
  protocol::SaveEntry other{std::string(kPlainEntry), "2024-03-04", "", parse_or_null(paragraph("дождь")), 0};
  ASSERT_TRUE(journal::save_entry_transaction(vault, other).ok());
}

// The sizes of a large database.
struct LargeDatabase {
  // events_per_task and assignees are divisors in the SQL below, so both must be at least 1. The
  // defaults give 5,000 * 10 = 50,000 events.
  int tasks = 5'000;
  int events_per_task = 10;
  int entries = 10'000;  // the first `tasks` of them each hold the link of one task
  int assignees = 20;
};

// Fills a new vault in bulk, in one transaction: every task in one of the
// three stages with a one-paragraph description and its full-text row, a
// tenth of them in the trash; assignees, each given to some tasks; every
// task's history of `events_per_task` events with contexts; entries, the
// first ones each with a fragment linked to one task.
inline void fill_large_database(db::OpenVault& vault, const LargeDatabase& size) {
  db::Connection& db = vault.connection;
  // Closed by the COMMIT at the end of the script, so the statements between do not each pay for a
  // commit of their own.
  exec(db, "BEGIN");
  for (int i = 0; i < size.assignees; ++i) {
    char id[40];
    // Twelve digits of lower-case hex, as printf writes the ids in the SQL, so both sides name the
    // same row: 19 ends in 013. Every fifth person (4, 9, 14, 19 of 20) is archived.
    std::snprintf(id, sizeof id, "a5000000-0000-4000-8000-%012x", i);
    add_assignee(db, id, "Person " + std::to_string(i), i % 5 == 4);
  }
  // Rows with the same number belong together: link i joins fragment i, entry i and task i, so
  // there are as many links as the smaller of the two sizes. Task i takes the stage at position
  // i%3, so the vault must already have stages at 0, 1 and 2; the events are joined to their
  // task's stage and would be missing without it. Even tasks get assignee i%assignees: with 20,
  // task 24 goes to assignee 4.
  const std::string tasks = std::to_string(size.tasks);
  const std::string assignees = std::to_string(size.assignees);
  // Table n holds 0 up to the largest count needed and feeds the numbered inserts. Event i belongs
  // to task i/events_per_task: with 10, event 23 is revision 4 of task 2, an edit at 10:00:23.5.
  // The order matters: full-text rows take search_id from the descriptions, and events read the
  // assignments. The space after the excerpt belongs to the indexed text, which check_task_row
  // compares whole with the text of the document.
  exec(db, R"(
CREATE TEMP TABLE n(i INTEGER PRIMARY KEY);
WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM c WHERE i+1<)" +
               std::to_string(std::max({size.tasks, size.entries, size.tasks * size.events_per_task})) + R"()
INSERT INTO n SELECT i FROM c;
INSERT INTO planner_tasks(id,title,stage_id,position,archived,deleted,created_at,updated_at,revision,excerpt)
  SELECT printf('7a000000-0000-4000-8000-%012x',i),'Задача '||i,
         (SELECT id FROM planner_stages WHERE position=i%3),i,0,i%10=9,
         '2024-03-01T10:00:00+00:00','2024-03-01T10:00:00.25+00:00',)" +
               std::to_string(size.events_per_task) + R"(,'Задача '||i
  FROM n WHERE i<)" + tasks + R"(;
INSERT INTO planner_task_documents(task_id,document_json)
  SELECT printf('7a000000-0000-4000-8000-%012x',i),
         '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Задача '||i||'"}]}]}'
  FROM n WHERE i<)" + tasks + R"(;
INSERT INTO planner_task_fts(rowid,title,text)
  SELECT d.search_id,t.title,t.excerpt||' ' FROM planner_task_documents d JOIN planner_tasks t ON t.id=d.task_id;
INSERT INTO planner_task_assignees
  SELECT printf('7a000000-0000-4000-8000-%012x',i),printf('a5000000-0000-4000-8000-%012x',i%)" +
               assignees + R"()
  FROM n WHERE i<)" + tasks + R"( AND i%2=0;
INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload,operation_id,local_date,
                                utc_offset,epoch_ms,context,assignee_id,previous_assignee_id)
  SELECT t.id,e.i%)" + std::to_string(size.events_per_task) + R"(+1,
         strftime('%Y-%m-%dT%H:%M:%S',1709287200+e.i,'unixepoch')||'.5+00:00',
         CASE WHEN e.i%)" + std::to_string(size.events_per_task) +
               R"(=0 THEN 'created' ELSE 'edited' END,'task',
         CASE WHEN e.i%)" + std::to_string(size.events_per_task) + R"(=0 THEN '{}' ELSE '{"fields":["title"]}' END,
         '0e000000-0000-4000-8000-000000000001',date(1709287200+e.i+10800,'unixepoch'),10800,
         (1709287200+e.i)*1000+500,
         json_object('archived',json('false'),'completed',json(iif(s.position=2,'true','false')),
                     'deleted',json(iif(t.deleted,'true','false')),'title',t.title,
                     'startDate',NULL,'deadline',NULL,'from',NULL,
                     'to',json_object('id',t.stage_id,'name',json_extract(s.payload,'$.title')),
                     'assignee',json(iif(a.assignee_id IS NULL,'null',json_object('id',a.assignee_id,'name',p.name))),
                     'previousAssignee',NULL),
         a.assignee_id,NULL
  FROM n e JOIN planner_tasks t ON t.id=printf('7a000000-0000-4000-8000-%012x',e.i/)" +
               std::to_string(size.events_per_task) + R"()
  JOIN planner_stages s ON s.id=t.stage_id
  LEFT JOIN planner_task_assignees a ON a.task_id=t.id LEFT JOIN planner_assignees p ON p.id=a.assignee_id
  WHERE e.i<)" + std::to_string(size.tasks * size.events_per_task) + R"(;
INSERT INTO entries(id,date,title,document,text,created_at,updated_at)
  SELECT printf('e0000000-0000-4000-8000-%012x',i),'2024-03-01','Запись '||i,
         CASE WHEN i<)" + tasks + R"( THEN
           '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Сделать "},'||
           '{"type":"text","text":"дело '||i||'","marks":[{"type":"taskLink","attrs":{"fragmentId":"'||
           printf('f0000000-0000-4000-8000-%012x',i)||'"}}]}]}]}'
         ELSE '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"день '||i||'"}]}]}'
         END,
         'день '||i,'2024-03-01T10:00:00+00:00','2024-03-01T10:00:00+00:00'
  FROM n WHERE i<)" + std::to_string(size.entries) + R"(;
INSERT INTO entry_fts(rowid,id,title,text) SELECT rowid,id,title,text FROM entries;
INSERT INTO task_links(fragment_id,entry_id,task_id,operation_id,active)
  SELECT printf('f0000000-0000-4000-8000-%012x',i),printf('e0000000-0000-4000-8000-%012x',i),
         printf('7a000000-0000-4000-8000-%012x',i),printf('0e000000-0000-4000-8000-%012x',i+1000000),1
  FROM n WHERE i<)" + tasks + " AND i<" + std::to_string(size.entries) + R"(;
DROP TABLE n;
COMMIT;
)");
}

}  // namespace odl::consistency::testing
