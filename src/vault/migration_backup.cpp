/*
 * Writes an archive of the vault into a folder beside it, then opens that file again from disk and
 * reads each entry to its end. The first failure ends the chain and is returned, so a path is
 * answered only for an archive that was read back whole.
 */
#include "vault/migration_backup.h"

#include <array>
#include <string>
#include <system_error>
#include <variant>

#include "files/id.h"
#include "files/layout.h"
#include "vault/backup_archive.h"

namespace odl::vault {
namespace fs = std::filesystem;

RawResult<std::uint64_t> verify_backup_entry(ZipEntryReader& entry) {
  std::array<char, kVerifyChunkBytes> chunk;
  std::uint64_t total = 0;
  for (;;) {
    RawResult<std::size_t> count = entry.read(chunk.data(), chunk.size());
    if (!count.ok()) {
      // An interrupted read adds nothing to `total` and is tried again.
      if (count.error() == std::errc::interrupted) continue;
      return count.error();
    }
    // A count of 0 marks the end of the entry. Short reads are fine, since `total` adds what each
    // call delivered.
    if (count.value() == 0) return total;
    total += count.value();
  }
}

Status verify_backup_archive(const fs::path& path) {
  std::variant<ZipInput, ZipInput::OpenFailure> opened = ZipInput::open(path);
  if (const auto* failure = std::get_if<ZipInput::OpenFailure>(&opened)) {
    if (*failure == ZipInput::OpenFailure::file) return io_error();
    return fail(kVerifyBackupText);
  }
  ZipInput& archive = std::get<ZipInput>(opened);
  for (std::uint64_t index = 0; index < archive.entry_count(); ++index) {
    std::optional<ZipEntryReader> entry = archive.open_entry(index);
    if (!entry) return fail(kVerifyBackupText);
    // The byte count is dropped; only reaching the end matters here.
    if (!verify_backup_entry(*entry).ok()) return io_error();
  }
  return ok_status();
}

Result<fs::path> write_migration_backup(db::OpenVault& vault) {
  ODL_ASSIGN_OR_RETURN(const fs::path parent, files::parent_folder(vault.vault_dir));
  const fs::path folder = parent / kMigrationBackupsDirName;
  ODL_TRY(files::create_folders(folder));
  const fs::path target = folder / ("before-planner-" + files::new_uuid() + ".odlbackup");
  ODL_TRY(write_backup_archive(vault, target, false));
  ODL_TRY(verify_backup_archive(target));
  return target;
}

}  // namespace odl::vault
