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
// database key, opened through open_database) and runs SQLite's integrity
// check on it; the snapshot's connection is closed when this returns. With
// no transaction open on the vault's connection the snapshot is the
// database file's bytes, copied under its shared lock (the pages stay as
// they are encrypted); inside one, the online backup copies the pages as
// the connection sees them (and waits while that transaction writes). Texts: those of open_database; the storage text
// when the copy cannot begin or fails or the check cannot run; the
// input/output text when the new file cannot be written; "Не удалось
// проверить снимок базы" when the check answers anything but "ok".
Status write_database_snapshot(db::OpenVault& vault, const std::filesystem::path& path);

// The first row of "PRAGMA integrity_check". Failure: the storage text.
Result<std::string> check_sqlite_integrity(db::Connection& connection);

}  // namespace odl::vault
