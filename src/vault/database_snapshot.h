// A consistent copy of the open vault's database, taken with SQLite's online
// backup while the vault stays open.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"
#include "db/open_vault.h"

namespace odl::vault {

inline constexpr std::string_view kSnapshotCheckText = "Не удалось проверить снимок базы";
// Pages copied per step of the online backup.
inline constexpr int kSnapshotPagesPerStep = 128;

// Writes the snapshot to the new file `path` (keyed with the vault's own
// database key, through open_database) and runs SQLite's integrity check on
// it; the snapshot's connection is closed when this returns. Texts: those
// of open_database; the storage text when the backup cannot begin or fails
// or the check cannot run; "Не удалось проверить снимок базы" when the check
// answers anything but "ok".
Status write_database_snapshot(db::OpenVault& vault, const std::filesystem::path& path);

// The first row of "PRAGMA integrity_check". Failure: the storage text.
Result<std::string> check_sqlite_integrity(db::Connection& connection);

}  // namespace odl::vault
