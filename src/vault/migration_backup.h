// The migration backup: before a database of an older version is upgraded,
// a backup archive of the vault as it is, written beside the vault folder
// and read back whole, so that the user keeps a verified copy of the old
// state. The application never deletes one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "db/open_vault.h"
#include "vault/zip_input.h"

namespace odl::vault {

inline constexpr std::string_view kMigrationBackupsDirName = "migration-backups";
inline constexpr std::string_view kVerifyBackupText = "Ошибка проверки копии";
// Entries are read back in chunks of this size.
inline constexpr std::size_t kVerifyChunkBytes = 8'192;

// Reads `entry` to its end in chunks of 8,192 bytes, discarding the data
// (an interrupted read is repeated); the number of bytes read, or the
// failure of a read (a checksum mismatch among them).
RawResult<std::uint64_t> verify_backup_entry(ZipEntryReader& entry);

// Opens the archive at `path` and reads every entry back in index order.
// Texts: the input/output text when the file cannot be opened or an entry
// cannot be read to its end; "Ошибка проверки копии" when its directory
// cannot be read or an entry cannot be opened.
Status verify_backup_archive(const std::filesystem::path& path);

// Writes the backup archive of `vault` as
// "<parent of the vault folder>/migration-backups/before-planner-<uuid>.odlbackup"
// (a fresh version-4 UUID each time) and verifies it; answers its path.
// Texts: "Неверный путь" for a vault folder without a parent; the
// input/output text when the folder cannot be made; those of
// write_backup_archive and verify_backup_archive. A written archive that
// fails its verification stays where it is.
Result<std::filesystem::path> write_migration_backup(db::OpenVault& vault);

}  // namespace odl::vault
