// Making, opening and re-keying a vault.
//
// A vault is a folder ("vault" in the application-data folder, or a
// restore's staged folder) holding "vault.json", the encrypted database
// "journal.db" and the folder "files" of encrypted attachments. Every
// operation here runs on a dispatch worker with the AppState lock held.
// Every failure leaves no key material behind, and the vault that the caller
// may have open is not touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "crypto/keys.h"
#include "db/schema.h"
#include "db/open_vault.h"

namespace odl::vault {

inline constexpr std::string_view kVaultExistsText = "Хранилище уже существует";
inline constexpr std::string_view kShortPasswordText = "Используйте пароль не короче 10 символов";
inline constexpr std::string_view kUnsupportedSchemaText =
    "Версия базы не поддерживается. Обновите приложение.";

// Passwords have at least this many characters (Unicode scalar values;
// nothing is trimmed).
inline constexpr std::size_t kMinPasswordLength = 10;

// Whether `password` (UTF-8) is long enough.
bool is_long_enough(std::string_view password);

// The consistency checks of the planner's data that the vault runs while it
// builds and upgrades databases. They need the planner's code, which sits
// above the vault, so the caller hands them in (consistency::database_checks
// in the application). A check left empty is not run: only tests below the
// planner leave them so.
struct DatabaseChecks {
  // The task store, at the end of the version-9 step of a new database and
  // of an upgrade.
  db::SchemaPass task_store;
  // After an upgrade, inside its transaction and before its commit: the
  // stages, the trash, the assignees, the history and the links.
  std::function<Status(db::OpenVault&)> upgraded;
  // The planner's parts of the upgrade steps (db::UpgradePasses): the
  // baseline events of the version-5 step and the conversion of the task
  // payloads in the version-9 step. An upgrade without them is refused.
  db::SchemaPass history_baseline;
  db::SchemaPass convert_tasks;
};

struct CreatedVault {
  db::OpenVault vault;
  SecretString recovery_key;  // the 71-character text, shown to the user once
};

// Makes a new vault at `vault_dir`: draws the master key and the recovery
// key, seals the master key under the password and the recovery key, builds
// the whole vault in a ".tmp" staging folder beside `vault_dir` (vault.json,
// files/, journal.db with its schema and the recovery key waiting in the
// settings row "pending_recovery"), moves it into place and opens it.
// Texts: "Хранилище уже существует" when `vault_dir` exists; "Используйте
// пароль не короче 10 символов"; "Неверный путь" for a folder without a
// parent; the texts of key derivation, file writing, opening and schema
// building. A failure before the move leaves no vault and no staging
// folder; a failure to open the moved vault leaves it in place, whole.
// `checks.task_store` runs on the new database. `cost` is the password
// hashing cost; only tests pass another.
Result<CreatedVault> create_vault(const std::filesystem::path& vault_dir, std::string_view password,
                                  const DatabaseChecks& checks,
                                  const crypto::PasswordCost& cost = crypto::kPasswordCost);

// Opens the vault at `vault_dir` with the password (`recovery` false) or a
// typed recovery key (`recovery` true), and brings its schema to the current
// version. Nothing is created and nothing is written before the schema step,
// so a wrong credential changes no file. Once open, the folder is tidied
// (tidy_vault_folder: leftovers of a run ended by force). Texts: those of reading the vault
// file, unwrapping the master key and opening the database (the wrong-key
// text among them), and of upgrade_schema, which runs `checks` on an
// upgraded database.
Result<db::OpenVault> unlock_vault(const std::filesystem::path& vault_dir, std::string_view credential,
                               bool recovery, const DatabaseChecks& checks,
                               const crypto::PasswordCost& cost = crypto::kPasswordCost);

// Brings a freshly opened vault to the current schema version: the current
// version opens unchanged, without any check; versions 1 to 8 go to
// upgrade_legacy_schema; any other answers "Версия базы не поддерживается.
// Обновите приложение.".
Status upgrade_schema(db::OpenVault& vault, const DatabaseChecks& checks);

// The upgrade of a database written by an earlier version (1 to 8): first
// the migration backup, written and read back whole (write_migration_backup;
// its texts end the upgrade before any change); then, in one transaction,
// the schema steps after `version` (the version-9 step ending with
// `checks.task_store`) and `checks.upgraded`, then the commit. A failure
// there rolls everything back: the database keeps its version and content,
// and the backup stays. Texts: the storage text for the transaction (and
// for `checks` without the planner's passes), and those of the steps and
// the checks.
Status upgrade_legacy_schema(db::OpenVault& vault, std::int64_t version, const DatabaseChecks& checks);

// Seals the master key under a new password: a new salt, nonce and box in
// vault.json; the recovery key keeps working and no other key changes. The
// current password is not asked for. On failure the old vault.json, the old
// password and `vault.manifest` stay. Texts: "Используйте пароль не короче
// 10 символов", the key derivation's and write_file_atomically's.
Status change_password(db::OpenVault& vault, std::string_view password,
                       const crypto::PasswordCost& cost = crypto::kPasswordCost);

}  // namespace odl::vault
