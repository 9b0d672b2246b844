// Opening a vault's encrypted database.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "db/connection.h"

namespace odl::db {

inline constexpr std::string_view kNoCipherText =
    "SQLCipher недоступен. Незашифрованное хранение запрещено.";
inline constexpr int kBusyTimeoutMs = 5000;

// Opens "journal.db" at `path`, keyed with the database subkey of the 32-byte
// `master_key` (read only; the caller keeps it), proves that page encryption
// is present, sets the connection's fixed pragmas and the busy timeout, and
// proves that the key opens the file. Texts: "SQLCipher недоступен.
// Незашифрованное хранение запрещено." for a library without page
// encryption; the wrong-key text when the key does not open the file (or the
// file is no database or is damaged); the storage text for every other
// failure. With OpenMode::existing a missing file is a failure and nothing is
// created; with OpenMode::create a new file is keyed when its first page is
// written. Nothing is written to an existing file, and nothing is logged.
Result<Connection> open_database(const std::filesystem::path& path, const SecretBytes& master_key,
                                 OpenMode mode);

// Reads the schema table of a freshly keyed connection: the first read of
// the file, which tells a wrong key.
Status verify_database_key(Connection& connection);

}  // namespace odl::db
