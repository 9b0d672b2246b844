#include "db/open.h"

#include <sqlcipher/sqlite3.h>

#include <string>

#include "core/errors.h"
#include "crypto/encoding.h"
#include "crypto/keys.h"
#include "db/wiping_memory.h"

namespace odl::db {
namespace {

// SQLCipher reports a wrong key on standard error unless told not to (its log
// level is reset when the first key of the process is set, so its log
// sources are switched off too); set before the key passes through it.
constexpr std::string_view kBeforeKey = "PRAGMA cipher_log_level=NONE; PRAGMA cipher_log_source=NONE;";

// The memory the library frees (the key statement's copies among it) is
// wiped by the process's allocator (db/wiping_memory.h). Only where that
// allocator could not be installed does SQLCipher wipe it itself, locking
// and unlocking every allocation, which makes every page several times
// dearer. Chosen before the key is set.
constexpr std::string_view kOwnWiping = "PRAGMA cipher_memory_security=OFF;";
constexpr std::string_view kCipherWiping = "PRAGMA cipher_memory_security=ON;";

constexpr std::string_view kConnectionPragmas =
    "PRAGMA temp_store=MEMORY; PRAGMA secure_delete=ON; PRAGMA foreign_keys=ON; PRAGMA synchronous=FULL;";

constexpr std::string_view kKeyStatementHead = "PRAGMA key=\"x'";
constexpr std::string_view kKeyStatementTail = "'\";";

Status run_key_statement(Connection& connection, const SecretBytes& master_key) {
  SecretBytes statement;
  {
    SecretBytes database_key = crypto::derive_database_key(master_key);
    const SecretString hex = crypto::hex_encode({database_key.data(), database_key.size()});
    database_key.clear();
    statement.append(kKeyStatementHead.data(), kKeyStatementHead.size());
    statement.append(hex.data(), hex.size());
    statement.append(kKeyStatementTail.data(), kKeyStatementTail.size());
  }  // the hexadecimal text is wiped here, the statement below
  const Status keyed = connection.exec(
      std::string_view(reinterpret_cast<const char*>(statement.data()), statement.size()));
  statement.clear();
  return keyed;
}

}  // namespace

Status verify_database_key(Connection& connection) {
  ODL_ASSIGN_OR_RETURN(Statement count, connection.prepare("SELECT count(*) FROM sqlite_master"));
  ODL_ASSIGN_OR_RETURN(const bool row, count.step());
  if (!row) return storage_error();
  ODL_TRY(count.column_int64(0));
  return ok_status();
}

Result<Connection> open_database(const std::filesystem::path& path, const SecretBytes& master_key,
                                 OpenMode mode) {
  ODL_ASSIGN_OR_RETURN(Connection connection, Connection::open(path, mode));
  ODL_TRY(connection.exec(kBeforeKey));
  ODL_TRY(connection.exec(install_wiping_memory() ? kOwnWiping : kCipherWiping));
  ODL_TRY(run_key_statement(connection, master_key));

  {
    ODL_ASSIGN_OR_RETURN(Statement version, connection.prepare("PRAGMA cipher_version"));
    ODL_ASSIGN_OR_RETURN(const bool row, version.step());
    if (!row) return fail(kNoCipherText);
    ODL_TRY(version.column_text(0));
  }

  // This batch already reads the first page, so a wrong key (or a file that
  // is no SQLCipher database) shows here as "not a database".
  if (!connection.exec(kConnectionPragmas).ok()) {
    if ((connection.last_error_code() & 0xff) == SQLITE_NOTADB) return wrong_key_open_error();
    return storage_error();
  }
  ODL_TRY(connection.set_busy_timeout(kBusyTimeoutMs));
  if (!verify_database_key(connection).ok()) return wrong_key_open_error();
  return connection;
}

}  // namespace odl::db
