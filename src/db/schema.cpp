/*
 * Builds the database schema and moves it up through versions recorded in SQLite's user_version.
 * SQL scripts define the tables, and the migrate functions run them in order, calling SchemaPass
 * callbacks to convert or check rows in between. Some steps open a transaction themselves and
 * others count on the caller's; the two kinds must be kept apart, because SQLite does not nest
 * BEGIN. build_new_schema takes an empty database from version 1 to 9, in which tasks start as
 * JSON payloads and end as columns.
 */
#include "db/schema.h"

#include <string>

#include "core/errors.h"
#include "db/rows.h"
#include "db/schema_steps.h"
#include "files/id.h"
#include "json/json.h"
#include "json/value.h"

namespace odl::db {
namespace {

// The script brings its own transaction, so it must run outside any other, and user_version
// changes together with the tables. entry_fts holds its own copy of title and text and no trigger
// here fills it, so code that writes entries must write it too. Its id is UNINDEXED: stored, but
// not searched.
constexpr std::string_view kSchemaV1 = R"sql(
BEGIN IMMEDIATE;
CREATE TABLE entries(
  id TEXT PRIMARY KEY,
  date TEXT NOT NULL,
  title TEXT NOT NULL,
  document TEXT NOT NULL,
  text TEXT NOT NULL,
  favorite INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  revision INTEGER NOT NULL DEFAULT 1
);
CREATE INDEX entry_dates ON entries(deleted, date DESC, created_at DESC);
CREATE VIRTUAL TABLE entry_fts USING fts5(id UNINDEXED, title, text, tokenize = 'unicode61');
CREATE TABLE attachments(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL
);
CREATE TABLE settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
PRAGMA user_version=1;
COMMIT;
)sql";

// Sets no version, because migrate_to_v2 still has to add the default stages. The CHECK limits
// planner_meta to a single row, which is inserted here.
constexpr std::string_view kPlannerTables = R"sql(
CREATE TABLE planner_stages(
  id TEXT PRIMARY KEY,
  position INTEGER NOT NULL,
  payload TEXT NOT NULL
);
CREATE TABLE planner_tasks(
  id TEXT PRIMARY KEY,
  payload TEXT NOT NULL
);
CREATE TABLE planner_meta(
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision INTEGER NOT NULL,
  draft TEXT
);
INSERT INTO planner_meta(id, revision, draft) VALUES (1, 0, NULL);
)sql";

// The primary key and the UNIQUE task_id pair a fragment with at most one task, and a task with at
// most one fragment.
constexpr std::string_view kTaskLinks = R"sql(
CREATE TABLE task_links(
  fragment_id TEXT PRIMARY KEY,
  entry_id TEXT NOT NULL REFERENCES entries(id),
  task_id TEXT NOT NULL UNIQUE REFERENCES planner_tasks(id),
  operation_id TEXT NOT NULL UNIQUE,
  active INTEGER NOT NULL,
  cancelled INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX task_links_entry ON task_links(entry_id);
PRAGMA user_version=3;
)sql";

// Every task still has its JSON payload here. The baseline event records the
// task's stage, whether that stage is completed, and no assignee.
constexpr std::string_view kAssigneesAndHistory = R"sql(
CREATE TABLE planner_assignees(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL UNIQUE,
  archived INTEGER NOT NULL CHECK (archived IN (0, 1)),
  revision INTEGER NOT NULL CHECK (revision > 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE planner_task_assignees(
  task_id TEXT PRIMARY KEY REFERENCES planner_tasks(id),
  assignee_id TEXT NOT NULL REFERENCES planner_assignees(id)
);
CREATE INDEX planner_assignee_tasks ON planner_task_assignees(assignee_id);
CREATE TABLE planner_task_events(
  id INTEGER PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES planner_tasks(id),
  revision INTEGER NOT NULL,
  occurred_at TEXT NOT NULL,
  kind TEXT NOT NULL,
  reason TEXT NOT NULL,
  payload TEXT NOT NULL
);
CREATE INDEX planner_events_task ON planner_task_events(task_id, id);
INSERT INTO planner_task_events(task_id, revision, occurred_at, kind, reason, payload)
  SELECT t.id,
         json_extract(t.payload, '$.revision'),
         strftime('%Y-%m-%dT%H:%M:%fZ', 'now'),
         'baseline',
         'migration',
         json_object(
           'stageId', json_extract(t.payload, '$.stageId'),
           'completed', CASE WHEN EXISTS (
                          SELECT 1 FROM planner_stages s
                          WHERE s.id = json_extract(t.payload, '$.stageId')
                            AND json_extract(s.payload, '$.completed') = 1)
                        THEN 1 ELSE 0 END,
           'assigneeId', NULL)
  FROM planner_tasks t
  ORDER BY t.id;
PRAGMA user_version=4;
)sql";

// The added columns are nullable, so events that already exist, such as the baseline ones, hold
// NULL at least until the pass in migrate_to_v5 runs. The version is therefore left to that
// function.
constexpr std::string_view kHistoryColumns = R"sql(
ALTER TABLE planner_task_events ADD COLUMN operation_id TEXT;
ALTER TABLE planner_task_events ADD COLUMN local_date TEXT;
ALTER TABLE planner_task_events ADD COLUMN utc_offset INTEGER;
ALTER TABLE planner_task_events ADD COLUMN epoch_ms INTEGER;
ALTER TABLE planner_task_events ADD COLUMN context TEXT;
ALTER TABLE planner_task_events ADD COLUMN assignee_id TEXT;
ALTER TABLE planner_task_events ADD COLUMN previous_assignee_id TEXT;
CREATE INDEX history_task_time ON planner_task_events(task_id, epoch_ms, id);
CREATE INDEX history_day_time ON planner_task_events(local_date, epoch_ms, id);
CREATE INDEX history_assignee_day ON planner_task_events(assignee_id, local_date);
CREATE INDEX history_previous_assignee_day ON planner_task_events(previous_assignee_id, local_date);
)sql";

// The trash while tasks are still JSON payloads.
constexpr std::string_view kPayloadTrash = R"sql(
CREATE TABLE IF NOT EXISTS planner_trash(
  task_id TEXT PRIMARY KEY REFERENCES planner_tasks(id),
  deleted_at INTEGER NOT NULL CHECK (deleted_at >= 0)
);
CREATE INDEX IF NOT EXISTS planner_trash_expiry ON planner_trash(deleted_at);
INSERT INTO planner_trash(task_id, deleted_at)
  SELECT id, unixepoch() FROM planner_tasks
  WHERE json_extract(payload, '$.deleted') = 1
    AND id NOT IN (SELECT task_id FROM planner_trash);
CREATE TRIGGER IF NOT EXISTS planner_trash_insert
  AFTER INSERT ON planner_tasks
  WHEN json_extract(NEW.payload, '$.deleted') = 1
BEGIN
  INSERT INTO planner_trash(task_id, deleted_at) VALUES (NEW.id, unixepoch());
END;
CREATE TRIGGER IF NOT EXISTS planner_trash_delete
  AFTER UPDATE OF payload ON planner_tasks
  WHEN json_extract(OLD.payload, '$.deleted') = 0 AND json_extract(NEW.payload, '$.deleted') = 1
BEGIN
  INSERT OR REPLACE INTO planner_trash(task_id, deleted_at) VALUES (NEW.id, unixepoch());
END;
CREATE TRIGGER IF NOT EXISTS planner_trash_restore
  AFTER UPDATE OF payload ON planner_tasks
  WHEN json_extract(NEW.payload, '$.deleted') = 0
BEGIN
  DELETE FROM planner_trash WHERE task_id = NEW.id;
END;
)sql";

// The old triggers go first because they read payload, which SQLite would refuse to drop later
// while a trigger names it. The NOT NULL columns need defaults for existing rows, while stage_id
// stays nullable: with foreign keys on, SQLite adds a REFERENCES column only if its default is
// NULL. That reference is checked at commit, so stages and tasks may be written in either order.
// The deadline CHECK compares text and lets a NULL on either side through.
constexpr std::string_view kTaskColumns = R"sql(
DROP TRIGGER IF EXISTS planner_trash_insert;
DROP TRIGGER IF EXISTS planner_trash_delete;
DROP TRIGGER IF EXISTS planner_trash_restore;
ALTER TABLE planner_tasks ADD COLUMN title TEXT NOT NULL DEFAULT '';
ALTER TABLE planner_tasks ADD COLUMN stage_id TEXT
  REFERENCES planner_stages(id) DEFERRABLE INITIALLY DEFERRED;
ALTER TABLE planner_tasks ADD COLUMN position INTEGER NOT NULL DEFAULT 0 CHECK (position >= 0);
ALTER TABLE planner_tasks ADD COLUMN start_date TEXT;
ALTER TABLE planner_tasks ADD COLUMN deadline TEXT CHECK (deadline >= start_date);
ALTER TABLE planner_tasks ADD COLUMN archived INTEGER NOT NULL DEFAULT 0 CHECK (archived IN (0, 1));
ALTER TABLE planner_tasks ADD COLUMN deleted INTEGER NOT NULL DEFAULT 0 CHECK (deleted IN (0, 1));
ALTER TABLE planner_tasks ADD COLUMN created_at TEXT;
ALTER TABLE planner_tasks ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
ALTER TABLE planner_tasks ADD COLUMN revision INTEGER NOT NULL DEFAULT 1 CHECK (revision > 0);
ALTER TABLE planner_tasks ADD COLUMN excerpt TEXT NOT NULL DEFAULT '';
CREATE TABLE planner_task_documents(
  search_id INTEGER PRIMARY KEY,
  task_id TEXT NOT NULL UNIQUE REFERENCES planner_tasks(id),
  document_json TEXT NOT NULL CHECK (json_valid(document_json))
);
CREATE VIRTUAL TABLE planner_task_fts USING fts5(title, text, tokenize = 'unicode61');
)sql";

// Must follow the conversion, since payload is its source. The triggers return only now: if they
// were active while a conversion set deleted from 0 to 1, planner_trash_delete would insert a
// task_id that migrate_trash had already recorded, and the primary key would refuse it.
constexpr std::string_view kTaskColumnsFinished = R"sql(
ALTER TABLE planner_tasks DROP COLUMN payload;
CREATE INDEX planner_active_order ON planner_tasks(deleted, archived, position, id);
CREATE INDEX planner_stage_order ON planner_tasks(stage_id, deleted, archived, position, id);
CREATE INDEX planner_status ON planner_tasks(deleted, archived, id);
CREATE INDEX planner_deleted ON planner_tasks(id) WHERE deleted = 1;
CREATE INDEX planner_start_date ON planner_tasks(start_date);
CREATE INDEX planner_deadline ON planner_tasks(deadline);
CREATE INDEX planner_updated ON planner_tasks(updated_at, id);
CREATE TRIGGER planner_trash_insert
  AFTER INSERT ON planner_tasks
  WHEN NEW.deleted = 1
BEGIN
  INSERT INTO planner_trash(task_id, deleted_at) VALUES (NEW.id, unixepoch());
END;
CREATE TRIGGER planner_trash_delete
  AFTER UPDATE OF deleted ON planner_tasks
  WHEN OLD.deleted = 0 AND NEW.deleted = 1
BEGIN
  INSERT INTO planner_trash(task_id, deleted_at) VALUES (NEW.id, unixepoch());
END;
CREATE TRIGGER planner_trash_restore
  AFTER UPDATE OF deleted ON planner_tasks
  WHEN OLD.deleted = 1 AND NEW.deleted = 0
BEGIN
  DELETE FROM planner_trash WHERE task_id = NEW.id;
END;
PRAGMA user_version=9;
)sql";

// The stage record as planner_stages stores it: {"id","title","completed"} in this order.
std::string stage_payload(const std::string& id, std::string_view title, bool completed) {
  json::Object stage;
  stage.emplace_back("id", json::Value(id));
  stage.emplace_back("title", json::Value(title));
  // Written as a JSON boolean, which json_extract turns into 1 or 0; the baseline query compares
  // it with 1.
  stage.emplace_back("completed", json::Value(completed));
  return json::write(json::Value(std::move(stage)));
}

Status insert_default_stages(Connection& connection) {
  const std::size_t count = std::size(kDefaultStageTitles);
  for (std::size_t position = 0; position < count; ++position) {
    // One id serves both the row and its payload, so the two cannot disagree about which stage
    // this is.
    const std::string id = files::new_uuid();
    // Only the last stage is marked completed: with three titles the positions are 0, 1 and 2, and
    // only 2 + 1 equals 3.
    ODL_TRY(run(connection, storage_error().text, "INSERT INTO planner_stages VALUES(?,?,?)", id, position,
                stage_payload(id, kDefaultStageTitles[position], position + 1 == count)));
  }
  return ok_status();
}

// An empty pass counts as success, which lets build_new_schema hand over {} where a new database
// has no rows to convert.
Status run_pass(const SchemaPass& pass, Connection& connection) {
  return pass ? pass(connection) : ok_status();
}

// Runs `step` in a transaction of its own; failures to begin or commit give `text`.
Status in_own_transaction(Connection& connection, Status (*step)(Connection&), std::string_view text) {
  ODL_ASSIGN_OR_RETURN(Transaction transaction, relabel(Transaction::begin(connection), text));
  ODL_TRY(step(connection));
  return relabel(transaction.commit(), text);
}

}  // namespace

Result<std::int64_t> read_schema_version(Connection& connection) {
  ODL_ASSIGN_OR_RETURN(Statement version, connection.prepare("PRAGMA user_version"));
  ODL_ASSIGN_OR_RETURN(const bool row, version.step());
  if (!row) return storage_error();
  return version.column_int64(0);
}

Status create_schema_v1(Connection& connection) {
  const Status created = connection.exec(kSchemaV1);
  // A script that stops midway does not reach its COMMIT and leaves the transaction open. If BEGIN
  // itself failed there is nothing to roll back, hence the test. The caller gets the first
  // failure, whatever ROLLBACK answers.
  if (!created.ok() && connection.in_transaction()) (void)connection.exec("ROLLBACK");
  return created;
}

// Needs a transaction from the caller; migrate_new_to_v2 supplies one. Tables, stages and version
// are separate statements, and without a transaction a failure partway would leave tables behind
// that make the next run fail at CREATE TABLE.
Status migrate_to_v2(Connection& connection) {
  ODL_TRY(relabel(connection.exec(kPlannerTables), kPlannerStorageText));
  ODL_TRY(relabel(insert_default_stages(connection), kPlannerStorageText));
  return relabel(connection.exec("PRAGMA user_version=2;"), kPlannerStorageText);
}

Status migrate_new_to_v2(Connection& connection) {
  return in_own_transaction(connection, migrate_to_v2, kPlannerStorageText);
}

Status migrate_to_v3(Connection& connection) {
  return relabel(connection.exec(kTaskLinks), kTaskLinkStorageText);
}

Status migrate_new_to_v3(Connection& connection) {
  return in_own_transaction(connection, migrate_to_v3, kTaskLinkStorageText);
}

Status migrate_to_v4(Connection& connection) {
  return relabel(connection.exec(kAssigneesAndHistory), kAssigneeStorageText);
}

// The caller's transaction must cover all three steps. The pass runs after the columns exist and
// before the version says they are ready, and its error is returned without relabelling.
Status migrate_to_v5(Connection& connection, const SchemaPass& rows) {
  ODL_TRY(relabel(connection.exec(kHistoryColumns), kHistoryStorageText));
  ODL_TRY(run_pass(rows, connection));
  return relabel(connection.exec("PRAGMA user_version=5;"), kHistoryStorageText);
}

// Can run again over an existing trash table: the script creates only what is absent and skips
// tasks already listed. Tasks found deleted get the time of this run as deleted_at. It reads
// payload, so it must come before migrate_to_v9, and it leaves user_version alone.
Status migrate_trash(Connection& connection) {
  return relabel(connection.exec(kPayloadTrash), kTrashStorageText);
}

// The SQL is split in two because only between the halves do the payload and the new columns exist
// together for convert_tasks. check_task_store runs on the finished table with version 9 already
// set, so after its failure the caller must not commit.
Status migrate_to_v9(Connection& connection, const SchemaPass& convert_tasks,
                     const SchemaPass& check_task_store) {
  ODL_TRY(relabel(connection.exec(kTaskColumns), kTaskStoreText));
  ODL_TRY(run_pass(convert_tasks, connection));
  ODL_TRY(relabel(connection.exec(kTaskColumnsFinished), kTaskStoreText));
  return run_pass(check_task_store, connection);
}

Status build_new_schema(Connection& connection, std::string_view recovery_key_text,
                        const SchemaPass& check_task_store) {
  // This step and the next two each open a transaction, so the connection must have none open on
  // entry.
  ODL_TRY(create_schema_v1(connection));
  ODL_TRY(migrate_new_to_v2(connection));
  ODL_TRY(migrate_new_to_v3(connection));
  ODL_TRY(migrate_to_v4(connection));
  {
    ODL_ASSIGN_OR_RETURN(
        Statement insert,
        connection.prepare("INSERT INTO settings(key,value) VALUES('pending_recovery',?)"));
    ODL_TRY(insert.bind_text(1, recovery_key_text));
    ODL_TRY(insert.execute());
  }
  // From here one transaction carries the version from 4 to 9, so other connections do not see
  // version 5 with a half-built task store.
  ODL_ASSIGN_OR_RETURN(Transaction transaction, Transaction::begin(connection));
  ODL_TRY(migrate_to_v5(connection, {}));
  ODL_TRY(migrate_trash(connection));
  ODL_TRY(migrate_to_v9(connection, {}, check_task_store));
  return transaction.commit();
}

}  // namespace odl::db
