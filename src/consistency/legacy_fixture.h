// Vaults whose database was written by an earlier version (1 to 8), for the
// tests and the benchmark of the upgrade: the schema steps up to that
// version, then content as that version stored it (tasks as JSON payloads,
// history events with only the columns of their time).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "consistency/test_support.h"
#include "core/result.h"
#include "core/secret.h"
#include "crypto/manifest.h"
#include "crypto/wrap.h"
#include "db/open.h"
#include "db/schema.h"
#include "db/schema_steps.h"
#include "files/layout.h"
#include "json/json.h"
#include "vault/lifecycle.h"

namespace odl::consistency::testing {

inline constexpr crypto::PasswordCost kLegacyQuickCost{1, 8192};

inline constexpr std::string_view kLegacyEntry = "e1000000-0000-4000-8000-000000000001";
inline constexpr std::string_view kLegacyTask = "7b000000-0000-4000-8000-000000000001";     // first stage, Anna's
inline constexpr std::string_view kLegacyInbox = "7b000000-0000-4000-8000-000000000002";    // inbox, null startDate
inline constexpr std::string_view kLegacyDeleted = "7b000000-0000-4000-8000-000000000003";  // in the trash
inline constexpr std::string_view kLegacyAnna = "a6000000-0000-4000-8000-000000000001";
inline constexpr std::string_view kLegacyCreatedAt = "2024-05-01T10:00:00.000Z";
inline constexpr std::int64_t kLegacyCreatedEpochMs = 1'714'557'600'000;

inline std::string legacy_document(std::string_view words) {
  return R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":)" +
         json::write(json::Value(words)) + "}]}]}";
}

// The payload of one legacy task with the thirteen keys of the record
// (`stage` the stage id or "null", `start_date` the JSON of "startDate"), and
// `extra` appended before the closing brace.
inline std::string legacy_payload(std::string_view id, std::string_view stage, std::int64_t position,
                                  bool deleted, std::string_view start_date = "null",
                                  std::string_view extra = "", std::string_view words = "  Купить хлеб  ") {
  return std::string(R"({"id":")") + std::string(id) + R"(","title":"Задача","document":)" +
         legacy_document(words) + R"(,"excerpt":"старый","startDate":)" + std::string(start_date) +
         R"(,"deadline":"2024-06-01","assigneeId":null,"stageId":)" + std::string(stage) +
         R"(,"position":)" + std::to_string(position) + R"(,"archived":false,"deleted":)" +
         (deleted ? "true" : "false") + R"(,"revision":2,"updatedAt":"2024-05-02T08:00:00+00:00")" +
         std::string(extra) + "}";
}

struct LegacyContent {
  // Rows of planner_tasks (id, payload); none gives the three tasks above.
  std::vector<std::pair<std::string, std::string>> tasks;
  // Of kLegacyTask's "created" event (version 4 on); none names Anna as its assignee.
  std::optional<std::string> event_payload;
};

// The three tasks of a plain fixture, on the first stage `stage`.
inline std::vector<std::pair<std::string, std::string>> legacy_tasks(const std::string& stage,
                                                                     std::string_view start_date = "null") {
  const std::string stage_json = "\"" + stage + "\"";
  return {{std::string(kLegacyTask), legacy_payload(kLegacyTask, stage_json, 0, false, start_date)},
          {std::string(kLegacyInbox), legacy_payload(kLegacyInbox, "null", 0, false)},
          {std::string(kLegacyDeleted), legacy_payload(kLegacyDeleted, "null", 1, true)}};
}

inline Status exec_all(db::Connection& connection, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) ODL_TRY(connection.exec(sql));
  return ok_status();
}

// The schema of `version`, built with the steps themselves (the version-5
// step finds no tasks and no events yet).
inline Status build_legacy_schema(db::Connection& connection, std::int64_t version) {
  ODL_TRY(db::create_schema_v1(connection));
  if (version >= 2) ODL_TRY(db::migrate_to_v2(connection));
  if (version >= 3) ODL_TRY(db::migrate_to_v3(connection));
  if (version >= 4) ODL_TRY(db::migrate_to_v4(connection));
  if (version >= 5) ODL_TRY(db::migrate_to_v5(connection, {}));
  if (version >= 7) ODL_TRY(db::migrate_trash(connection));
  if (version >= 6) ODL_TRY(connection.exec("PRAGMA user_version=" + std::to_string(version)));
  return ok_status();
}

inline Result<std::string> first_stage_id(db::Connection& connection) {
  ODL_ASSIGN_OR_RETURN(db::Statement select,
                       connection.prepare("SELECT id FROM planner_stages ORDER BY position LIMIT 1"));
  ODL_ASSIGN_OR_RETURN(const bool row, select.step());
  if (!row) return fail("no stage");
  return select.column_text(0);
}

// One entry; from version 2 the tasks (`content.tasks`, or the three plain
// ones); from version 4 an assignee with an assignment, and a "created"
// event of kLegacyTask (with its version-5 columns from version 5 on).
inline Status write_legacy_content(db::Connection& connection, std::int64_t version, LegacyContent content) {
  ODL_TRY(exec_all(connection, {
      "INSERT INTO entries(id,date,title,document,text,created_at,updated_at) VALUES(" + sql_literal(kLegacyEntry) +
          ",'2024-05-01','Запись'," + sql_literal(legacy_document("Привет")) +
          ",'Привет','2024-05-01T09:00:00+00:00','2024-05-01T09:00:00+00:00')",
      "INSERT INTO entry_fts(rowid,id,title,text) SELECT rowid,id,title,text FROM entries"}));
  if (version < 2) return ok_status();
  ODL_ASSIGN_OR_RETURN(const std::string stage, first_stage_id(connection));
  if (content.tasks.empty()) content.tasks = legacy_tasks(stage);
  ODL_ASSIGN_OR_RETURN(db::Statement insert, connection.prepare("INSERT INTO planner_tasks(id,payload) VALUES(?,?)"));
  for (const auto& [id, payload] : content.tasks) {
    ODL_TRY(insert.bind_text(1, id));
    ODL_TRY(insert.bind_text(2, payload));
    ODL_TRY(insert.execute());
    insert.reset();
  }
  if (version < 4) return ok_status();
  const std::string event_payload =
      content.event_payload.value_or(R"({"assignee":{"id":")" + std::string(kLegacyAnna) + R"(","name":"Анна"}})");
  const std::string epoch_column = version >= 5 ? ",epoch_ms" : "";
  const std::string epoch_value = version >= 5 ? "," + std::to_string(kLegacyCreatedEpochMs) : "";
  return exec_all(connection, {
      "INSERT INTO planner_assignees VALUES(" + sql_literal(kLegacyAnna) +
          ",'Анна','анна',0,1,'2024-05-01T09:00:00+00:00','2024-05-01T09:00:00+00:00')",
      "INSERT INTO planner_task_assignees VALUES(" + sql_literal(kLegacyTask) + "," + sql_literal(kLegacyAnna) + ")",
      "INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload" + epoch_column +
          ") VALUES(" + sql_literal(kLegacyTask) + ",1," + sql_literal(kLegacyCreatedAt) + ",'created','task'," +
          sql_literal(event_payload) + epoch_value + ")"});
}

// Adds `entries` diary entries and `tasks` legacy tasks on the first stage
// (positions 0 on; every tenth in the trash, after the active ones), each
// task with its "created" event, in one transaction. For databases of
// version 5 to 8 (the events carry epoch_ms).
inline Status write_bulk_legacy_content(db::Connection& connection, int tasks, int entries) {
  ODL_ASSIGN_OR_RETURN(const std::string stage, first_stage_id(connection));
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction, db::Transaction::begin(connection));
  {
    ODL_ASSIGN_OR_RETURN(db::Statement entry,
                         connection.prepare("INSERT INTO entries(id,date,title,document,text,created_at,updated_at) "
                                            "VALUES(printf('e2000000-0000-4000-8000-%012d',?1),'2024-05-01','Запись',"
                                            "?2,'Привет','2024-05-01T09:00:00+00:00','2024-05-01T09:00:00+00:00')"));
    for (int i = 0; i < entries; ++i) {
      ODL_TRY(entry.bind_int64(1, i));
      ODL_TRY(entry.bind_text(2, legacy_document("Привет")));
      ODL_TRY(entry.execute());
      entry.reset();
    }
    ODL_TRY(connection.exec("INSERT INTO entry_fts(rowid,id,title,text) SELECT rowid,id,title,text FROM entries "
                            "WHERE id LIKE 'e2%'"));
  }
  ODL_ASSIGN_OR_RETURN(db::Statement task, connection.prepare("INSERT INTO planner_tasks(id,payload) VALUES(?,?)"));
  ODL_ASSIGN_OR_RETURN(
      db::Statement event,
      connection.prepare("INSERT INTO planner_task_events(task_id,revision,occurred_at,kind,reason,payload,epoch_ms) "
                         "VALUES(?,1,?,'created','task','{}',?)"));
  const int active = tasks - tasks / 10;
  for (int i = 0; i < tasks; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "7c000000-0000-4000-8000-%012d", i);
    const bool deleted = i % 10 == 9;
    const int position = deleted ? active + i / 10 : i - i / 10;
    ODL_TRY(task.bind_text(1, id));
    ODL_TRY(task.bind_text(2, legacy_payload(id, "\"" + stage + "\"", position, deleted, "null", "",
                                             "Купить хлеб и молоко")));
    ODL_TRY(task.execute());
    task.reset();
    ODL_TRY(event.bind_text(1, id));
    ODL_TRY(event.bind_text(2, kLegacyCreatedAt));
    ODL_TRY(event.bind_int64(3, kLegacyCreatedEpochMs));
    ODL_TRY(event.execute());
    event.reset();
  }
  return transaction.commit();
}

// A vault at `vault_dir` whose database is at `version` with `content`;
// answers its recovery key.
inline Result<std::string> write_legacy_vault(const std::filesystem::path& vault_dir, std::int64_t version,
                                              LegacyContent content = {}) {
  ODL_ASSIGN_OR_RETURN(vault::CreatedVault created,
                       vault::create_vault(vault_dir, "correct horse", {}, kLegacyQuickCost));
  std::string recovery_key(created.recovery_key.view());
  created.vault.connection.close();
  const std::filesystem::path database = files::database_file(vault_dir);
  std::filesystem::remove(database);
  ODL_ASSIGN_OR_RETURN(db::Connection connection,
                       db::open_database(database, created.vault.master_key, db::OpenMode::create));
  ODL_TRY(build_legacy_schema(connection, version));
  ODL_TRY(write_legacy_content(connection, version, std::move(content)));
  return recovery_key;
}

// The stored database of the vault at `vault_dir`, opened with its recovery
// key and without any schema step.
inline Result<db::Connection> open_stored_database(const std::filesystem::path& vault_dir,
                                                   std::string_view recovery_key) {
  ODL_ASSIGN_OR_RETURN(const crypto::Manifest manifest, crypto::read_vault_file(vault_dir));
  ODL_ASSIGN_OR_RETURN(const SecretBytes key,
                       crypto::unwrap_master_key(manifest, recovery_key, true, kLegacyQuickCost));
  return db::open_database(files::database_file(vault_dir), key, db::OpenMode::existing);
}

}  // namespace odl::consistency::testing
