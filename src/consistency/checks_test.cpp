/*
 * Damages vaults with SQL and compares the text the consistency checks answer, "ok" for content
 * that must pass. The fixture shares one small database among its tests; a table of cases goes
 * through expect_texts and after to run_check, each case between BEGIN and ROLLBACK, so that no
 * case sees the changes of another. The remaining tests make vaults of their own: an empty
 * planner, a creation that is refused, content written by the planner's own functions, and a large
 * database.
 */
#include "consistency/checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consistency/consistency.h"
#include "consistency/test_support.h"
#include "db/test_util.h"
#include "files/test_folder.h"
#include "journal/entries.h"
#include "journal/test_support.h"
#include "planner/changes.h"
#include "planner/linked_tasks.h"
#include "planner/trash_purge.h"
#include "protocol/planner_payload.h"
#include "vault/lifecycle.h"
#include "vault/test_support.h"

namespace odl::consistency {
namespace {

using namespace testing;
using vault::testing::text_of;

// Lets a table of cases name the check it is meant for.
enum class Check { task_store, stages, trash, assignees, history, links };

Status run_check(Check check, db::OpenVault& vault) {
  // Some checks take the vault and others its connection; the switch hides the difference. It has
  // no default, so a compiler that warns about unhandled enumerators points here when a value is
  // added.
  switch (check) {
    case Check::task_store: return check_task_store(vault.connection);
    case Check::stages: return check_planner_stages(vault);
    case Check::trash: return check_planner_trash(vault.connection);
    case Check::assignees: return check_assignees(vault.connection);
    case Check::history: return check_task_history(vault.connection);
    case Check::links: return check_task_links(vault);
  }
  return ok_status();
}

// Puts the value between SQL quotes just as it is, so it must not contain a quote itself; the ids
// and fragments passed here have none.
std::string id(std::string_view value) { return "'" + std::string(value) + "'"; }

// SQL that sets `column` of the event of `task` with `kind`.
std::string set_event(std::string_view task, std::string_view kind, std::string_view assignment) {
  // `assignment` is raw SQL and may set several columns at once, as
  // "utc_offset=86399,local_date='2024-03-03'" does. The condition takes in all events of that
  // kind the task has, so a kind that occurs once per task keeps a case to one row.
  return "UPDATE planner_task_events SET " + std::string(assignment) + " WHERE task_id=" + id(task) + " AND kind='" +
         std::string(kind) + "'";
}
// The same for a JSON member of the event's context or payload.
std::string set_json(std::string_view task, std::string_view kind, std::string_view column, std::string_view path,
                     std::string_view value) {
  // `value` is an SQL expression: "'да'" stores a string, "3" a number and "json('true')" a
  // boolean. Without json() the text true would be stored as a string, and the case would test
  // something else. json_set also adds a member that is not there yet.
  return set_event(task, kind,
                   std::string(column) + "=json_set(" + std::string(column) + ",'" + std::string(path) + "'," +
                       std::string(value) + ")");
}
std::string remove_json(std::string_view task, std::string_view kind, std::string_view column,
                        std::string_view path) {
  // Taking a member away is not the same as setting it to null: the assignee check passes a null
  // "$.assignee" in a completed event and refuses a missing one.
  return set_event(task, kind,
                   std::string(column) + "=json_remove(" + std::string(column) + ",'" + std::string(path) + "')");
}

// Builds texts that lie right at a length limit. The Cyrillic letters used take two bytes each in
// UTF-8, so repeated("я", 101) is 101 characters but 202 bytes, and a limit counted in bytes would
// give other answers.
std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A new vault in `folder`, made with the consistency checks.
vault::CreatedVault checked_vault(const files::testing::TestFolder& folder) {
  Result<vault::CreatedVault> created = vault::create_vault(folder.path() / "vault", vault::testing::kPassword,
                                                            database_checks(), vault::testing::kQuickCost);
  EXPECT_TRUE(created.ok()) << created.error();
  // EXPECT_TRUE lets the function go on, and the ASSERT macros cannot be used in a function that
  // returns a value. Without a vault there is nothing to return, so the run stops here after the
  // error has been reported.
  if (!created.ok()) std::abort();
  return std::move(created).value();
}

// The whole answer is compared, so a case also proves which of several rules spoke first.
struct Case {
  std::string defect;  // SQL
  std::string text;    // the first defect's text, or "ok" for a form that must pass
};

// One vault for the whole table: every case changes it inside a
// transaction that is rolled back afterwards. Check constraints are off and
// foreign keys are checked only at commit (which never comes), so the
// cases can store what the schema itself would refuse.
class ConsistencyChecks : public ::testing::Test {
 protected:
  // Runs once for the suite, since the cases leave nothing behind. fill_small_database goes
  // through vault(), which follows created_, so the vault must be made before it is filled.
  static void SetUpTestSuite() {
    folder_ = new files::testing::TestFolder();
    created_ = new vault::CreatedVault(checked_vault(*folder_));
    fill_small_database(vault());
  }
  static void TearDownTestSuite() {
    // The vault goes before the folder that holds its files.
    delete created_;
    delete folder_;
  }
  static db::OpenVault& vault() { return created_->vault; }

  // The text of `check` after `defect` (SQL), with everything undone after.
  static std::string after(const std::string& defect, Check check) {
    db::Connection& db = vault().connection;
    EXPECT_TRUE(db.exec("PRAGMA ignore_check_constraints=ON; BEGIN; PRAGMA defer_foreign_keys=ON;").ok());
    // Stands when the SQL itself fails, so a mistyped or refused statement shows up as a mismatch
    // instead of passing for the answer of a check.
    std::string text = "defect refused: " + defect;
    if (db.exec(defect).ok()) text = text_of(run_check(check, vault()));
    // Reached whether or not the defect went in. When the second of two statements in a defect
    // fails, this also undoes the first.
    EXPECT_TRUE(db.exec("ROLLBACK; PRAGMA ignore_check_constraints=OFF;").ok());
    return text;
  }

  // Each defect with the text `check` answers after it.
  static void expect_texts(Check check, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Adds the SQL of the case to a failure message, since the cases share one line of code.
      // EXPECT_EQ lets the rest of the table run after a mismatch.
      SCOPED_TRACE(c.defect);
      EXPECT_EQ(after(c.defect, check), c.text);
    }
  }

  // Static, because SetUpTestSuite and TearDownTestSuite are static and googletest makes a new
  // fixture object for each test.
  static files::testing::TestFolder* folder_;
  static vault::CreatedVault* created_;
};

// Both stay null until SetUpTestSuite runs, so vault() must not be called before that, for
// instance while a static object is being built.
files::testing::TestFolder* ConsistencyChecks::folder_ = nullptr;
vault::CreatedVault* ConsistencyChecks::created_ = nullptr;

TEST_F(ConsistencyChecks, TheSmallDatabasePassesEveryCheckInsideAndOutsideATransaction) {
  // Run first without a surrounding transaction; the next line makes sure that the combined check
  // leaves none open behind it.
  EXPECT_EQ(text_of(check_database_consistency(vault())), "ok");
  EXPECT_FALSE(vault().connection.in_transaction());
  for (Check check :
       {Check::task_store, Check::stages, Check::trash, Check::assignees, Check::history, Check::links}) {
    // "SELECT 1" is a defect that changes nothing, so after runs the check on sound data inside an
    // open transaction.
    EXPECT_EQ(after("SELECT 1", check), "ok");
  }
  // It holds what each rule looks at.
  EXPECT_EQ(db::testing::query_int(vault().connection, "SELECT count(*) FROM planner_trash"), 1);
  // The counts guard against an empty success: a check that finds no rows to look at would answer
  // "ok" too.
  EXPECT_EQ(db::testing::query_int(vault().connection, "SELECT count(*) FROM planner_task_events"), 7);
  EXPECT_EQ(db::testing::query_int(vault().connection, "SELECT count(*) FROM task_links WHERE active=1"), 1);
  // The stored draft has an empty title and still passed above, while StagesTasksAndDraft shows a
  // task with a blank title being refused.
  EXPECT_EQ(db::testing::query_text(vault().connection, "SELECT json_extract(draft,'$.title') FROM planner_meta"),
            "");
}

TEST_F(ConsistencyChecks, TaskStore) {
  const std::string bread = id(kBread);
  // A task's full-text row is found by the search_id of its description row, not by the task id.
  // The subquery serves both as a rowid of the full-text table and as an id in its content table.
  const std::string bread_search = "(SELECT search_id FROM planner_task_documents WHERE task_id=" + bread + ")";
  const std::string excerpt = "UPDATE planner_tasks SET excerpt=";
  // The stray row 999 upsets the counts. Changing c1 in the content table goes behind the back of
  // FTS5, so its index no longer matches and its integrity command fails, which gives the storage
  // text. For the excerpt, 140 letters pass while 139 and 141 fail: it has to be exactly the text
  // that follows from the description. Moving a rowid by 1000 keeps the counts equal, so the
  // missing row is noticed later and with another text.
  expect_texts(Check::task_store, {
      {"INSERT INTO planner_task_fts(rowid,title,text) VALUES(999,'лишняя','строка')",
       "Нарушена целостность задач"},
      {"INSERT INTO planner_task_assignees VALUES(" + id(kCall) + ",'нет такого')",
       "Нарушена целостность задач"},
      {"UPDATE planner_task_fts_content SET c1='другое' WHERE id=" + bread_search, "Ошибка хранилища задач"},
      {"UPDATE planner_task_documents SET document_json='{' WHERE task_id=" + bread,
       "Повреждено описание"},
      {excerpt + "'" + repeated("ж", 140) + "' WHERE id=" + bread, "ok"},
      {excerpt + "'" + repeated("ж", 139) + "' WHERE id=" + bread,
       "Повреждены данные или поисковый индекс задачи"},
      {excerpt + "'" + repeated("ж", 141) + "' WHERE id=" + bread,
       "Повреждены данные или поисковый индекс задачи"},
      {"UPDATE planner_tasks SET title='Купить батон' WHERE id=" + bread,
       "Повреждены данные или поисковый индекс задачи"},
      // The full-text text is the untrimmed plain text.
      {"UPDATE planner_task_fts SET text=trim(text) WHERE rowid=" + bread_search,
       "Повреждены данные или поисковый индекс задачи"},
      {"UPDATE planner_tasks SET created_at='вчера' WHERE id=" + bread,
       "Повреждены данные или поисковый индекс задачи"},
      // A description without its full-text row, the counts still equal.
      {"UPDATE planner_task_fts SET rowid=rowid+1000 WHERE rowid=" + bread_search, "Ошибка хранилища задач"},
  });
}

TEST_F(ConsistencyChecks, StagesTasksAndDraft) {
  const std::string bread = "WHERE id=" + id(kBread);
  const std::string done = "WHERE id=" + id(kStageDone);
  // `value` is an SQL expression as in set_json, so texts bring their own quotes.
  const auto draft = [](std::string_view path, std::string_view value) {
    return "UPDATE planner_meta SET draft=json_set(draft,'" + std::string(path) + "'," + std::string(value) + ")";
  };
  // A stage keeps its id both in a column and in its payload. Changing the payload alone makes the
  // two disagree; changing both alike gets past that comparison and reaches the rule on the form
  // of ids. A title of 100 letters passes and one of 101 does not. 2024-02-30 has the right form
  // but is no day, even in a leap year. An archived assignee may stay on a task, a deleted one may
  // not. A start after the deadline is refused for a task and accepted in the draft.
  expect_texts(Check::stages, {
      {"UPDATE planner_stages SET payload='{\"id\":1}' " + done, "Повреждены данные Планера"},
      {"UPDATE planner_stages SET payload=json_set(payload,'$.id'," + id(kStageTodo) + ") " + done,
       "Повреждены идентификаторы Планера"},
      {"UPDATE planner_stages SET position=-1 " + done, "Повреждён порядок стадий"},
      {"UPDATE planner_meta SET revision=-1", "Повреждён порядок стадий"},
      {"UPDATE planner_stages SET id='готово',payload=json_set(payload,'$.id','готово') " + done,
       "Неверный идентификатор"},
      {"UPDATE planner_stages SET payload=json_set(payload,'$.title','" + repeated("я", 100) + "') " + done, "ok"},
      {"UPDATE planner_stages SET payload=json_set(payload,'$.title','" + repeated("я", 101) + "') " + done,
       "Неверная стадия"},
      {"UPDATE planner_stages SET payload=json_set(payload,'$.title',' \t ') " + done,
       "Неверная стадия"},
      {"UPDATE planner_task_documents SET document_json='[' WHERE task_id=" + id(kBread),
       "Повреждено описание задачи"},
      {"UPDATE planner_tasks SET stage_id='5a000000-0000-4000-8000-00000000000f' " + bread,
       "Стадия больше не существует"},
      // The tasks pass the strict draft validation...
      {"UPDATE planner_tasks SET title='  ' " + bread, "Введите название задачи (до 300 символов)"},
      {"UPDATE planner_tasks SET start_date='2024-03-11' " + bread,
       "Начало работ не может быть позже Дедлайна"},
      {"UPDATE planner_tasks SET deadline='2024-02-30' " + bread, "Неверная дата задачи"},
      {"UPDATE planner_assignees SET archived=1 WHERE id=" + id(kAnna), "ok"},
      {"DELETE FROM planner_assignees WHERE id=" + id(kAnna), "Исполнитель больше не существует"},
      {"UPDATE planner_tasks SET revision=0 " + bread, "Повреждён порядок задач"},
      {"UPDATE planner_tasks SET position=-1 " + bread, "Повреждён порядок задач"},
      // ... and the stored draft the lenient one.
      {draft("$.id", "'черновик'"), "Неверный идентификатор"},
      {draft("$.title", "'" + repeated("я", 301) + "'"),
       "Введите название задачи (до 300 символов)"},
      {draft("$.extra", "1"), "Повреждены данные Планера"},
      {draft("$.startDate", "'2024-05-01'"), "ok"},  // after its deadline: the draft may be
      {"UPDATE planner_meta SET draft=NULL", "ok"},
  });
}

TEST_F(ConsistencyChecks, Trash) {
  // Trash rows and deleted tasks must match both ways: the cases take away the row of a deleted
  // task, add one for a task that is not deleted and add one for a task that does not exist. For
  // the time, 0 is the lowest value that passes; -1 and a text are refused.
  expect_texts(Check::trash, {
      {"DELETE FROM planner_trash", "Повреждены сроки хранения корзины"},
      {"INSERT INTO planner_trash VALUES(" + id(kCall) + ",0)", "Повреждены сроки хранения корзины"},
      {"INSERT INTO planner_trash VALUES('7a000000-0000-4000-8000-00000000000f',0)",
       "Повреждены сроки хранения корзины"},
      {"UPDATE planner_trash SET deleted_at=-1", "Повреждены сроки хранения корзины"},
      {"UPDATE planner_trash SET deleted_at='вчера'", "Повреждены сроки хранения корзины"},
      {"UPDATE planner_trash SET deleted_at=0", "ok"},
  });
}

TEST_F(ConsistencyChecks, Assignees) {
  const std::string anna = "WHERE id=" + id(kAnna);
  // The cases follow the order of check_assignees: assignee rows, then orphans, then events. So
  // revision=0 on an event is reported by the counting query, and revision=5, above the task's
  // own, by check_event. In the same way the payload '{' is stopped by json_valid, while 200
  // nested arrays get past it and fail in the parser. A name with a double space and a name_key in
  // the wrong case share one text, because both are compared with the normalised name.
  expect_texts(Check::assignees, {
      {"UPDATE planner_assignees SET archived='да' " + anna, "Не удалось сохранить исполнителей"},
      {"UPDATE planner_assignees SET id='анна' " + anna, "Неверный идентификатор"},
      {"UPDATE planner_assignees SET name=' ' " + anna,
       "Введите имя исполнителя (до 100 символов)"},
      {"UPDATE planner_assignees SET name='Анна  Петрова' " + anna,
       "Повреждены данные исполнителей"},
      {"UPDATE planner_assignees SET name_key='Анна петрова' " + anna,
       "Повреждены данные исполнителей"},
      {"UPDATE planner_assignees SET revision=0 " + anna, "Повреждены данные исполнителей"},
      {"UPDATE planner_assignees SET created_at='2024-03-01' " + anna,
       "Повреждена дата исполнителя"},
      {"UPDATE planner_assignees SET updated_at='2024-03-01T10:00:00' " + anna,
       "Повреждена дата исполнителя"},
      {"UPDATE planner_task_assignees SET assignee_id='a5000000-0000-4000-8000-00000000000f'",
       "Повреждены назначения или история задач"},
      {set_event(kBread, "created", "revision=0"), "Повреждены назначения или история задач"},
      {set_event(kBread, "created", "payload='{'"), "Повреждены назначения или история задач"},
      {set_event(kBread, "created", "occurred_at='2024-03-01 10:00'"),
       "Повреждена дата события"},
      {set_event(kBread, "created", "revision=5"), "Повреждена история задач"},
      {set_event(kBread, "created", "reason='import'"), "Повреждена история задач"},
      // JSON that SQLite accepts but that is nested deeper than the back end reads.
      {set_event(kBread, "created", "payload='" + repeated("[", 200) + repeated("]", 200) + "'"),
       "Повреждена история задач"},
      {set_event(kBread, "baseline", "reason='task'"), "Повреждено начальное состояние"},
      {set_json(kBread, "baseline", "payload", "$.completed", "'да'"),
       "Повреждено начальное состояние"},
      {set_json(kBread, "baseline", "payload", "$.completed", "3"), "ok"},
      {set_json(kBread, "baseline", "payload", "$.completed", "json('true')"), "ok"},
      {set_event(kBread, "created", "kind='renamed'"), "Неизвестное событие задачи"},
      {set_json(kBread, "completed", "payload", "$.assignee", "json('null')"), "ok"},
      {set_json(kBread, "completed", "payload", "$.assignee", "'Анна'"),
       "Повреждён снимок исполнителя"},
      {remove_json(kBread, "completed", "payload", "$.assignee"), "Повреждён снимок исполнителя"},
      {set_event(kBread, "completed", "payload='[]'"), "Повреждён снимок исполнителя"},
      {remove_json(kBread, "reassigned", "payload", "$.previous.id"),
       "Повреждён снимок исполнителя"},
      {set_json(kBread, "reassigned", "payload", "$.previous.id", "'не uuid'"),
       "Неверный идентификатор"},
      {set_json(kBread, "reassigned", "payload", "$.current.id", "'a5000000-0000-4000-8000-00000000000f'"),
       "Исполнитель больше не существует"},
      {remove_json(kBread, "reassigned", "payload", "$.current.name"), "Повреждено имя в истории"},
      {set_json(kBread, "reassigned", "payload", "$.current.name", "''"),
       "Введите имя исполнителя (до 100 символов)"},
  });
}

TEST_F(ConsistencyChecks, History) {
  // Sound in all but its task: 1709632800000 milliseconds is 2024-03-05T10:00:00Z, so epoch_ms
  // agrees with occurred_at and cannot be what the check reports. The foreign key lets the row in
  // because it is deferred.
  const std::string unknown_task =
      "INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload,epoch_ms) "
      "VALUES('7a000000-0000-4000-8000-00000000000f',1,'2024-03-05T10:00:00Z','created','task','{}',1709632800000)";
  // Offsets must stay below a day either way: 86399 seconds passes, 86400 and -86400 do not. Those
  // cases move local_date along with the offset, so a wrong date cannot be the reason. 4294967296
  // is 2^32, which would turn into 0 if cut to 32 bits; the read fails with the storage text
  // instead. A baseline must have neither local_date nor operation_id, and its payload is not
  // judged by this check. The case of the vanished previous assignee changes context and index
  // column together, since a mismatch between them would answer first.
  expect_texts(Check::history, {
      {unknown_task, "История неизвестной задачи"},
      {set_event(kBread, "created", "revision=0"), "Повреждено событие"},
      {set_event(kBread, "created", "revision=5"), "Повреждено событие"},
      {set_event(kBread, "created", "kind='renamed'"), "Повреждено событие"},
      {set_event(kBread, "created", "occurred_at='2024-03-01'"), "Повреждена дата события"},
      {set_event(kBread, "created", "epoch_ms=epoch_ms+1"), "Повреждено время истории"},
      {set_event(kBread, "reassigned", "occurred_at='2024-03-01T10:00:01.000999+00:00'"), "ok"},
      {set_event(kBread, "baseline", "local_date='2024-02-29'"), "Повреждены старые события"},
      {set_event(kBread, "baseline", "operation_id='0e000000-0000-4000-8000-000000000001'"),
       "Повреждены старые события"},
      {set_event(kBread, "baseline", "payload='{\"anything\":[1]}'"), "ok"},
      {set_event(kBread, "created", "operation_id=NULL"), "Нет операции"},
      {set_event(kBread, "created", "operation_id='оп'"), "Неверный идентификатор"},
      {set_event(kBread, "created", "utc_offset=NULL"), "Нет часового пояса"},
      {set_event(kOld, "deleted", "utc_offset=86399,local_date='2024-03-03'"), "ok"},
      {set_event(kOld, "deleted", "utc_offset=86400,local_date='2024-03-03'"),
       "Неверный часовой пояс"},
      {set_event(kOld, "deleted", "utc_offset=-86400,local_date='2024-03-01'"),
       "Неверный часовой пояс"},
      {set_event(kBread, "edited", "local_date='2024-03-01'"), "Неверная локальная дата"},
      {set_event(kBread, "created", "local_date=NULL"), "Неверная локальная дата"},
      {set_event(kBread, "created", "utc_offset=4294967296"), "Не удалось сохранить историю задачи"},
      {set_event(kBread, "created", "context='{'"), "Повреждена история"},
      {set_json(kBread, "edited", "context", "$.previousDeadline", "20240310"),
       "Повреждена дата задачи"},
      {set_json(kBread, "edited", "context", "$.startDate", "'2024-3-01'"), "Неверная дата задачи"},
      {remove_json(kBread, "created", "context", "$.title"), "Повреждено состояние истории"},
      {set_json(kBread, "created", "context", "$.title", "'" + repeated("я", 301) + "'"),
       "Повреждено состояние истории"},
      {set_json(kBread, "created", "context", "$.to", "json('null')"),
       "Повреждено состояние истории"},
      {set_json(kBread, "created", "context", "$.deleted", "0"), "Повреждено состояние истории"},
      {set_event(kBread, "created", "context='[]'"), "Повреждено состояние истории"},
      {set_event(kBread, "reassigned", "assignee_id=NULL"), "Повреждён индекс исполнителя"},
      {set_event(kBread, "reassigned", "previous_assignee_id=" + id(kAnna)),
       "Повреждён индекс исполнителя"},
      {set_event(kOld, "deleted", "assignee_id=" + id(kAnna)), "Повреждён индекс исполнителя"},
      // Without a string "id" the index column is rightly empty, but the snapshot is malformed.
      {set_json(kOld, "deleted", "context", "$.assignee", "json('{\"id\":7}')"),
       "Повреждён исполнитель истории"},
      {set_event(kBread, "edited", "payload='{\"fields\":[]}'"), "Повреждены поля правки"},
      {set_json(kBread, "edited", "payload", "$.fields[1]", "'position'"),
       "Повреждены поля правки"},
      {set_event(kBread, "edited", "payload='{}'"), "Повреждены поля правки"},
      {set_json(kBread, "created", "context", "$.to.id", "5"), "ok"},
      {remove_json(kBread, "created", "context", "$.to.name"), "Повреждена стадия истории"},
      {set_json(kBread, "reassigned", "context", "$.from", "'К выполнению'"),
       "Повреждена стадия истории"},
      {set_json(kBread, "created", "context", "$.to.id", "'к выполнению'"),
       "Неверный идентификатор"},
      {set_json(kBread, "reassigned", "context", "$.previousAssignee.id", "'a5000000-0000-4000-8000-00000000000f'") +
           ";" + set_event(kBread, "reassigned", "previous_assignee_id='a5000000-0000-4000-8000-00000000000f'"),
       "Исполнитель больше не существует"},
      {remove_json(kBread, "reassigned", "context", "$.assignee.name"), "Нет имени исполнителя"},
      {set_json(kBread, "reassigned", "context", "$.assignee.name", "'  '"),
       "Введите имя исполнителя (до 100 символов)"},
  });
}

TEST_F(ConsistencyChecks, Links) {
  const std::string live = "WHERE fragment_id=" + id(kFragment);
  const std::string entry = "WHERE id=" + id(kLinkedEntry);
  // Links are compared both ways, so the cases damage now the table, now a document. A cancelled
  // link does not count as live: setting active=1 on the undone fragment passes, but clearing
  // cancelled as well makes it a link without a place in any document. Cancelling the live link
  // leaves its mark in the document without a partner. Copying the linked document into the plain
  // entry puts the same fragment into two entries, and the second one is refused.
  expect_texts(Check::links, {
      {"UPDATE task_links SET fragment_id='связь' " + live, "Неверный идентификатор"},
      {"UPDATE task_links SET active='да' " + live, "Не удалось сохранить связь с задачей"},
      {"UPDATE entries SET document='{\"type\":\"doc\",\"content\":[{\"type\":\"img\"}]}' " + entry,
       "Неизвестный тип блока"},
      {"UPDATE task_links SET task_id='7a000000-0000-4000-8000-00000000000f' " + live,
       "Повреждены связи задач"},
      {"UPDATE task_links SET active=0 " + live, "Повреждены связи задач"},
      {"UPDATE task_links SET active=1,cancelled=0 WHERE fragment_id=" + id(kUndoneFragment),
       "Повреждены связи задач"},
      {"UPDATE task_links SET active=1 WHERE fragment_id=" + id(kUndoneFragment), "ok"},
      {"UPDATE entries SET document='{' WHERE id=" + id(kPlainEntry), "Повреждён документ"},
      {"UPDATE entries SET document=replace(document,'" + std::string(kFragment) + "','связь') " + entry,
       "Неверный идентификатор"},
      {"UPDATE task_links SET cancelled=1 " + live, "Неизвестная связь в документе"},
      {"UPDATE entries SET document=(SELECT document FROM entries " + entry + ") WHERE id=" + id(kPlainEntry),
       "Неизвестная связь в документе"},
  });
}

// The checks in their orders: the first failing one answers, so a later
// defect stays hidden behind an earlier one.
TEST_F(ConsistencyChecks, TheCombinedChecksAnswerTheFirstFailure) {
  // Works like after but leaves the check constraints on, so its defects must be ones the schema
  // lets in. `all` chooses between the full set of checks and the one meant for an upgraded
  // database.
  const auto combined = [](const std::string& defect, bool all) {
    db::Connection& db = vault().connection;
    EXPECT_TRUE(db.exec("BEGIN; PRAGMA defer_foreign_keys=ON;").ok());
    EXPECT_TRUE(db.exec(defect).ok()) << defect;
    const std::string text = text_of(all ? check_database_consistency(vault()) : check_upgraded_database(vault()));
    EXPECT_TRUE(db.exec("ROLLBACK").ok());
    return text;
  };
  // Two defects at once. The trash text comes back, so the trash is checked ahead of the links;
  // the link defect alone, just below, proves that it was there to be hidden.
  const std::string links_and_trash =
      "UPDATE task_links SET cancelled=1 WHERE fragment_id=" + id(kFragment) + "; DELETE FROM planner_trash";
  EXPECT_EQ(combined(links_and_trash, true), "Повреждены сроки хранения корзины");
  EXPECT_EQ(combined("UPDATE task_links SET cancelled=1 WHERE fragment_id=" + id(kFragment), true),
            "Неизвестная связь в документе");
  // The same pair gives two answers. The full set reports the stray full-text row first, while
  // check_upgraded_database answers with the stage defect although the stray row is there as well.
  const std::string index_and_stage = "INSERT INTO planner_task_fts(rowid,title,text) VALUES(999,'a','b');"
                                      "UPDATE planner_meta SET revision=-1";
  EXPECT_EQ(combined(index_and_stage, true), "Нарушена целостность задач");
  EXPECT_EQ(combined(index_and_stage, false), "Повреждён порядок стадий");
  // A failing check inside the caller's transaction leaves that transaction open, its changes kept.
  db::Connection& db = vault().connection;
  // Opened here and not through combined, because the state after the check is what matters: the
  // transaction must still be open and the deletion still visible in it.
  ASSERT_TRUE(db.exec("BEGIN; DELETE FROM planner_trash;").ok());
  EXPECT_EQ(text_of(check_upgraded_database(vault())), "Повреждены сроки хранения корзины");
  EXPECT_TRUE(db.in_transaction());
  EXPECT_EQ(db::testing::query_int(db, "SELECT count(*) FROM planner_trash"), 0);
  // Gives the shared vault its trash row back; without this the tests that run later would fail.
  ASSERT_TRUE(db.exec("ROLLBACK").ok());
  EXPECT_FALSE(db.in_transaction());
}

TEST(ConsistencyOfANewVault, AnEmptyPlannerPassesEveryCheck) {
  files::testing::TestFolder folder;
  vault::CreatedVault created = checked_vault(folder);
  db::OpenVault& opened = created.vault;
  // Removes even the stages a new vault starts with, so that the checks meet empty tables. Having
  // no stage at all is allowed.
  ASSERT_TRUE(opened.connection.exec("DELETE FROM planner_stages").ok());
  EXPECT_EQ(text_of(check_database_consistency(opened)), "ok");
  // With no stages or tasks left, the planner revision must still be looked at; a check that
  // judged it only while going over rows would miss this.
  ASSERT_TRUE(opened.connection.exec("UPDATE planner_meta SET revision=-1").ok());
  EXPECT_EQ(text_of(check_database_consistency(opened)), "Повреждён порядок стадий");
}

TEST(ConsistencyOfANewVault, AFailingTaskStoreCheckLeavesNoVault) {
  files::testing::TestFolder folder;
  vault::DatabaseChecks checks = database_checks();
  bool ran = false;
  // The hook runs the real check and expects "ok", which shows that the new database is already
  // complete at this point. It then answers with a failure of its own, so the refusal comes from
  // the hook and not from the content.
  checks.task_store = [&](db::Connection& connection) {
    ran = true;
    EXPECT_EQ(text_of(check_task_store(connection)), "ok");
    return Status(fail("Нарушена целостность задач"));
  };
  // The hook's text must come out of create_vault unchanged.
  EXPECT_EQ(text_of(vault::create_vault(folder.path() / "vault", vault::testing::kPassword, checks,
                                        vault::testing::kQuickCost)),
            "Нарушена целостность задач");
  // Without this, a creation that failed earlier for some other reason could be taken for the
  // wanted refusal.
  EXPECT_TRUE(ran);
  // Nothing may remain in the folder, neither a vault nor a half-made one.
  EXPECT_TRUE(files::testing::names_in(folder.path()).empty());
}

// Whatever the planner's own changes store passes every check: tasks saved,
// moved into a completed stage and out, given to assignees and taken away,
// archived, deleted and restored, and the stages renamed and one removed.
TEST(ConsistencyOfPlannerWrites, WhatThePlannerStoresPassesEveryCheck) {
  files::testing::TestFolder folder;
  vault::CreatedVault created = checked_vault(folder);
  db::OpenVault& opened = created.vault;
  db::Connection& db = opened.connection;
  // Put in directly, so that the saves below have assignees to name.
  add_assignee(db, kAnna, "Анна Петрова", false);
  add_assignee(db, kBoris, "Борис", false);
  // Takes each change as JSON through the protocol's decoder, so the test covers the form in which
  // changes are written. The ASSERT macros return from this lambda only: after a failure the test
  // goes on with the next change, and later failures may just follow from the first.
  const auto change = [&](const std::string& text) {
    Result<protocol::planner::Change> decoded = protocol::planner::deserialize_planner_change(parse_or_null(text));
    ASSERT_TRUE(decoded.ok()) << text;
    const Result<json::Value> applied = planner::apply_planner_change(opened, std::move(decoded).value());
    ASSERT_TRUE(applied.ok()) << applied.error() << " " << text;
  };
  // Looks the id up by position, so the test need not know the ids a new vault gives its stages.
  const auto stage = [&](int position) {
    return db::testing::query_text(db, "SELECT id FROM planner_stages WHERE position=" + std::to_string(position));
  };
  // Read again for every change, because the earlier ones have moved the revision on.
  const auto task_revision = [&](std::string_view task) {
    return std::to_string(db::testing::query_int(db, "SELECT revision FROM planner_tasks WHERE id=" + id(task)));
  };
  // `extra` is raw JSON that begins with a comma and goes inside the draft object. A task not
  // stored yet is sent with revision 0, a stored one with its current revision. The blanks around
  // the description are there on purpose: the full-text row keeps the untrimmed text, so trimming
  // it on the way would be found by the task store check.
  const auto save = [&](std::string_view task, std::string_view title, std::string_view extra) {
    change(R"({"action":"save","draft":{"id":")" + std::string(task) + R"(","title":)" + json_string(title) +
           R"(,"document":)" + paragraph("  описание задачи ") + R"(,"revision":)" +
           (db::testing::query_int(db, "SELECT count(*) FROM planner_tasks WHERE id=" + id(task)) ? task_revision(task)
                                                                                                  : "0") +
           std::string(extra) + "}}");
  };
  const auto move = [&](std::string_view task, const std::string& to) {
    change(R"({"action":"move","id":")" + std::string(task) + R"(","revision":)" + task_revision(task) +
           R"(,"stage":")" + to + R"(","before":null})");
  };
  // `field` is "archived" or "deleted"; the same change with false takes the flag back.
  const auto flag = [&](std::string_view task, std::string_view field, bool value) {
    change(R"({"action":"flag","id":")" + std::string(task) + R"(","revision":)" + task_revision(task) +
           R"(,"field":")" + std::string(field) + R"(","value":)" + (value ? "true" : "false") + "}");
  };

  save(kBread, "Купить хлеб", R"(,"startDate":"2024-03-01","deadline":"2024-03-10","assigneeId":")" +
                                  std::string(kAnna) + "\"");
  save(kOld, "Старая задача", "");
  save(kCall, "Позвонить", R"(,"assigneeId":")" + std::string(kBoris) + "\"");
  // Into the completed stage and out again, so that the history gets both directions.
  move(kBread, stage(2));
  move(kBread, stage(1));
  // This save gives the task to another assignee and leaves out both dates; the next one leaves
  // out the assignee of a task that had one.
  save(kBread, "Купить хлеб и молоко", R"(,"assigneeId":")" + std::string(kBoris) + "\"");
  save(kCall, "Позвонить", "");
  move(kCall, stage(2));
  // This task stays archived while it is deleted and restored below, so the two flags are stored
  // together for a while. kOld remains deleted and keeps a row in the trash for the checks to
  // match.
  flag(kCall, "archived", true);
  flag(kOld, "deleted", true);
  flag(kCall, "deleted", true);
  flag(kCall, "deleted", false);
  // The stage list goes by the revision of the whole planner, not by that of a task, and is read
  // after the last task change.
  const std::string board = std::to_string(db::testing::query_int(db, "SELECT revision FROM planner_meta"));
  // The removed stage is the one kBread was last moved to, so the change has a task to carry over
  // to the destination, which is a completed stage. The other two stages keep their ids and get
  // their titles anew.
  change(R"({"action":"stages","stages":[{"id":")" + stage(0) + R"(","title":"Сделать","completed":false},{"id":")" +
         stage(2) + R"(","title":"Готово","completed":true}],"revision":)" + board + R"(,"removed":")" + stage(1) +
         R"(","destination":")" + stage(2) + R"("})");

  // Twelve saves, moves and flags come before the stage change. The bound is a minimum, so the
  // test does not depend on how many events a change records.
  EXPECT_GE(db::testing::query_int(db, "SELECT count(*) FROM planner_task_events"), 12);
  EXPECT_EQ(text_of(check_database_consistency(opened)), "ok");
}

// So does what the task links and the trash purge store: a task made from a
// fragment, one made and undone, and one purged with its marks stripped.
TEST(ConsistencyOfPlannerWrites, WhatTheTaskLinksAndThePurgeStorePassEveryCheck) {
  files::testing::TestFolder folder;
  vault::CreatedVault created = checked_vault(folder);
  db::OpenVault& opened = created.vault;
  // Stores the entry as plain text first and then makes the task from the same entry with "хлеб"
  // marked as the fragment. The number passed to save_entry follows the entry's earlier saves: 1
  // here, and 2 in the undo further down.
  const auto linked = [&](std::string_view entry, std::string_view fragment, std::string_view operation) {
    ASSERT_TRUE(journal::save_entry_transaction(opened, journal::testing::save_entry(std::string(entry),
                                                                                     paragraph("Купить хлеб")))
                    .ok());
    const Result<planner::LinkedTask> made = planner::create_linked_task(
        opened, journal::testing::save_entry(std::string(entry), linked_paragraph("Купить ", "хлеб", fragment), 1),
        fragment, operation);
    ASSERT_TRUE(made.ok()) << made.error();
  };
  linked("e0000000-0000-4000-8000-000000000001", "f0000000-0000-4000-8000-000000000001",
         "0e000000-0000-4000-8000-000000000001");
  linked("e0000000-0000-4000-8000-000000000002", "f0000000-0000-4000-8000-000000000002",
         "0e000000-0000-4000-8000-000000000002");
  linked("e0000000-0000-4000-8000-000000000003", "f0000000-0000-4000-8000-000000000003",
         "0e000000-0000-4000-8000-000000000003");
  // Hands over the document without the mark again, so entry and cancelled link agree afterwards.
  const Result<journal::Entry> undone = planner::undo_linked_task(
      opened, journal::testing::save_entry("e0000000-0000-4000-8000-000000000002", paragraph("Купить хлеб"), 2),
      "f0000000-0000-4000-8000-000000000002", 1);
  ASSERT_TRUE(undone.ok()) << undone.error();
  // Checked before the purge as well, so that a failure at the end can be put down to the purge.
  EXPECT_EQ(text_of(check_database_consistency(opened)), "ok");

  // The undone task, 30 days in the trash, goes; so does the third, deleted
  // at the same time with its link still active.
  exec(opened.connection, "UPDATE planner_tasks SET deleted=1 WHERE id=(SELECT task_id FROM task_links WHERE "
                          "fragment_id='f0000000-0000-4000-8000-000000000003')");
  // Sets the time for both rows, so they are due whatever day the test runs on. No row was added
  // to the trash by hand: the one for the third task came with its deleted flag.
  exec(opened.connection, "UPDATE planner_trash SET deleted_at=0");
  const Result<std::int64_t> purged = planner::purge_planner_trash(opened, planner::kTrashRetentionSeconds);
  ASSERT_TRUE(purged.ok()) << purged.error();
  // The first task is not deleted and must survive.
  EXPECT_EQ(*purged, 2);
  // Had the purge left the mark of the third task in its entry, the links check would find a
  // fragment there without a live link.
  EXPECT_EQ(text_of(check_database_consistency(opened)), "ok");
}

TEST(ConsistencyOfALargeDatabase, FiveThousandTasksFiftyThousandEventsAndTenThousandEntriesPass) {
  files::testing::TestFolder folder;
  vault::CreatedVault created = checked_vault(folder);
  db::OpenVault& opened = created.vault;
  // Uses the default sizes, which the counts below pin down; if the defaults shrank, the test
  // would otherwise lose its point without failing.
  fill_large_database(opened, LargeDatabase{});
  db::Connection& db = opened.connection;
  EXPECT_EQ(db::testing::query_int(db, "SELECT count(*) FROM planner_tasks"), 5'000);
  EXPECT_EQ(db::testing::query_int(db, "SELECT count(*) FROM planner_task_events"), 50'000);
  EXPECT_EQ(db::testing::query_int(db, "SELECT count(*) FROM entries"), 10'000);
  EXPECT_EQ(db::testing::query_int(db, "SELECT count(*) FROM task_links WHERE active=1"), 5'000);
  EXPECT_EQ(text_of(check_database_consistency(opened)), "ok");
  // The last event in history order is read, on the last page.
  ASSERT_TRUE(db.exec("UPDATE planner_task_events SET epoch_ms=epoch_ms+1 WHERE id=50000").ok());
  // One millisecond more keeps event 50000 at the end of the order and only breaks its agreement
  // with occurred_at, so a check that stopped before the last page would answer "ok".
  EXPECT_EQ(text_of(check_task_history(db)), "Повреждено время истории");
}

}  // namespace
}  // namespace odl::consistency
