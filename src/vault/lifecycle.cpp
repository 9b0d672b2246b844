/*
 * Creates, unlocks and upgrades a vault folder and changes its password. One random master key
 * opens the database, and the manifest in vault.json carries it sealed twice: under a key derived
 * from the password and under the recovery key. Creation builds everything in a staging folder and
 * moves it into place whole. Unlocking goes from manifest to master key to database, then brings
 * an older schema up to date before the vault is handed out. A password change reseals the master
 * key and leaves the database alone.
 */
#include "vault/lifecycle.h"

#include <string>
#include <utility>

#include "core/errors.h"
#include "core/text.h"
#include "crypto/encoding.h"
#include "crypto/manifest.h"
#include "crypto/recovery_key.h"
#include "crypto/start.h"
#include "crypto/wrap.h"
#include "db/open.h"
#include "db/schema.h"
#include "db/schema_upgrade.h"
#include "files/layout.h"
#include "files/rename.h"
#include "files/temp.h"
#include "files/vault_status.h"
#include "vault/migration_backup.h"
#include "vault/tidy.h"

namespace odl::vault {
namespace fs = std::filesystem;
namespace {

std::string base64(const SecretBytes& bytes) { return crypto::base64_encode({bytes.data(), bytes.size()}); }

// Builds the whole vault in `staging`: files/, vault.json, journal.db.
Status build_staged_vault(const fs::path& staging, const crypto::Manifest& manifest,
                          const SecretBytes& master_key, const SecretString& recovery_key,
                          const DatabaseChecks& checks) {
  ODL_TRY(files::create_folders(files::attachments_dir(staging)));
  ODL_TRY(crypto::write_vault_file(staging, manifest));
  ODL_ASSIGN_OR_RETURN(db::Connection connection,
                       db::open_database(files::database_file(staging), master_key, db::OpenMode::create));
  ODL_TRY(db::build_new_schema(connection, recovery_key.view(), checks.task_store));
  // Closed before create_vault moves the folder; the database is opened again under its final
  // path.
  connection.close();
  return ok_status();
}

}  // namespace

// Counts Unicode characters, not bytes: six Cyrillic letters take 12 bytes in UTF-8 but count as
// 6.
bool is_long_enough(std::string_view password) {
  return text::count_scalar_values(password) >= kMinPasswordLength;
}

Result<CreatedVault> create_vault(const fs::path& vault_dir, std::string_view password,
                                  const DatabaseChecks& checks, const crypto::PasswordCost& cost) {
  // Must come before the random keys below are drawn. Both refusals that follow are decided before
  // anything is written to disk.
  ODL_TRY(crypto::start_crypto());
  if (files::vault_status(vault_dir)) return fail(kVaultExistsText);
  if (!is_long_enough(password)) return fail(kShortPasswordText);

  SecretBytes master_key = crypto::random_secret(crypto::kKeySize);
  SecretBytes recovery_key = crypto::random_secret(crypto::kKeySize);
  const SecretBytes salt = crypto::random_secret(crypto::kSaltSize);
  const SecretBytes nonce = crypto::random_secret(crypto::kNonceSize);
  const SecretBytes recovery_nonce = crypto::random_secret(crypto::kNonceSize);

  ODL_ASSIGN_OR_RETURN(SecretBytes password_key,
                       crypto::derive_password_key(password, {salt.data(), salt.size()}, cost));
  crypto::Manifest manifest;
  manifest.version = crypto::kManifestVersion;
  manifest.salt = base64(salt);
  // The same master key is sealed here and again below, each time with its own key and nonce, so
  // either credential opens the vault without the other. The recovery key is random already and is
  // used directly, with no password derivation.
  crypto::WrappedKey sealed =
      crypto::wrap_master_key(master_key, password_key, {nonce.data(), nonce.size()});
  manifest.nonce = std::move(sealed.nonce);
  manifest.wrapped = std::move(sealed.box);
  crypto::WrappedKey recovery_sealed =
      crypto::wrap_master_key(master_key, recovery_key, {recovery_nonce.data(), recovery_nonce.size()});
  manifest.recovery_nonce = std::move(recovery_sealed.nonce);
  manifest.recovery_wrapped = std::move(recovery_sealed.box);

  // The text has to be made before recovery_key is cleared: from here on it is the only form of
  // the key, stored with the new schema and returned to the caller.
  SecretString recovery_text = crypto::format_recovery_key(recovery_key);
  password_key.clear();
  recovery_key.clear();

  // Staging sits beside the final folder, so the move is a rename within one parent and vault_dir
  // does not show a half-built vault.
  ODL_ASSIGN_OR_RETURN(const fs::path parent, files::parent_folder(vault_dir));
  ODL_TRY(files::create_folders(parent));
  {
    // Removed with everything in it on any failure before the move.
    ODL_ASSIGN_OR_RETURN(files::TempDir staging, map_temp_dir_error(files::TempDir::create_in(parent)));
    ODL_TRY(build_staged_vault(staging.path(), manifest, master_key, recovery_text, checks));
    ODL_TRY(files::replace_file_with_retry(staging.path(), vault_dir));
    // The folder now lives at vault_dir, so the temporary folder's clean-up has to be called off.
    staging.release();
  }

  ODL_ASSIGN_OR_RETURN(db::Connection connection,
                       db::open_database(files::database_file(vault_dir), master_key, db::OpenMode::existing));
  return CreatedVault{db::OpenVault(vault_dir, std::move(connection), std::move(master_key), std::move(manifest)),
                      std::move(recovery_text)};
}

Result<db::OpenVault> unlock_vault(const fs::path& vault_dir, std::string_view credential, bool recovery,
                               const DatabaseChecks& checks, const crypto::PasswordCost& cost) {
  // Taken before this unlock writes anything, a migration backup included, so the tidying at the
  // end can tell older files from its own.
  const fs::file_time_type opened_at = fs::file_time_type::clock::now();
  ODL_TRY(crypto::start_crypto());
  ODL_ASSIGN_OR_RETURN(crypto::Manifest manifest, crypto::read_vault_file(vault_dir));
  ODL_ASSIGN_OR_RETURN(SecretBytes master_key, crypto::unwrap_master_key(manifest, credential, recovery, cost));
  ODL_ASSIGN_OR_RETURN(db::Connection connection,
                       db::open_database(files::database_file(vault_dir), master_key, db::OpenMode::existing));
  // The key moves into the vault; no other copy is left.
  db::OpenVault vault(vault_dir, std::move(connection), std::move(master_key), std::move(manifest));
  ODL_TRY(upgrade_schema(vault, checks));  // a failure drops the vault
  tidy_vault_folder(vault_dir, vault.connection, opened_at);
  return vault;
}

// A current schema returns at once, with no backup and no transaction. Versions from 1 up to the
// one before kSchemaVersion are upgraded; 0, negative and newer ones are refused with the database
// untouched.
Status upgrade_schema(db::OpenVault& vault, const DatabaseChecks& checks) {
  Result<std::int64_t> version = db::read_schema_version(vault.connection);
  if (!version.ok()) return storage_error();
  if (*version == db::kSchemaVersion) return ok_status();
  if (*version < 1 || *version > db::kSchemaVersion) return fail(kUnsupportedSchemaText);
  return upgrade_legacy_schema(vault, *version, checks);
}

Status upgrade_legacy_schema(db::OpenVault& vault, std::int64_t version, const DatabaseChecks& checks) {
  // Without the conversion the version-9 step would drop every payload.
  if (!checks.history_baseline || !checks.convert_tasks) return storage_error();
  // Comes before the transaction, so the backup holds the old schema, and a failure to write it
  // ends the upgrade with nothing changed.
  ODL_TRY(write_migration_backup(vault));
  ODL_ASSIGN_OR_RETURN(db::Transaction transaction, relabel(db::Transaction::begin(vault.connection), kStorageText));
  ODL_TRY(db::upgrade_schema_steps(vault.connection, version,
                                   {checks.history_baseline, checks.convert_tasks, checks.task_store}));
  // Runs inside the transaction: if this work fails, the commit is not reached and the schema
  // steps do not take effect either.
  if (checks.upgraded) ODL_TRY(checks.upgraded(vault));
  return relabel(transaction.commit(), kStorageText);
}

// Works on a copy of the manifest. Only the salt, nonce and password-sealed key are replaced; the
// recovery fields are carried over, so the recovery key goes on working.
Status change_password(db::OpenVault& vault, std::string_view password, const crypto::PasswordCost& cost) {
  crypto::Manifest changed = vault.manifest;
  if (!is_long_enough(password)) return fail(kShortPasswordText);
  const SecretBytes salt = crypto::random_secret(crypto::kSaltSize);
  const SecretBytes nonce = crypto::random_secret(crypto::kNonceSize);
  {
    ODL_ASSIGN_OR_RETURN(SecretBytes password_key,
                         crypto::derive_password_key(password, {salt.data(), salt.size()}, cost));
    crypto::WrappedKey sealed =
        crypto::wrap_master_key(vault.master_key, password_key, {nonce.data(), nonce.size()});
    changed.salt = base64(salt);
    changed.nonce = std::move(sealed.nonce);
    changed.wrapped = std::move(sealed.box);
  }  // the password key is wiped here
  // The file is written first: if that fails, the open vault keeps the manifest that matches the
  // old password.
  ODL_TRY(crypto::write_vault_file(vault.vault_dir, changed));
  vault.manifest = std::move(changed);
  return ok_status();
}

}  // namespace odl::vault
