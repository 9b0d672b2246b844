// Backup archives: one ZIP file holding everything needed to rebuild the
// unlocked vault elsewhere, all still encrypted.
//
// Entries, in this order and no others: "vault.json" (the vault's Manifest
// as last written), "journal.db" (a consistent snapshot of the database,
// encrypted with the vault's own database key) and "files/<id>" for every
// file in the vault's "files" whose name is an identifier, in the order the
// folder listing gives them. Every entry is stored, dated 1980-01-01
// 00:00:00; a daily backup carries the archive comment "odl/daily/v1".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

#include "core/result.h"
#include "db/open_vault.h"
#include "vault/archive_budget.h"
#include "vault/zip_output.h"

namespace odl::vault {

inline constexpr std::string_view kDailyTag = "odl/daily/v1";
inline constexpr std::string_view kSizeChangedText = "Размер файла не совпадает с заявленным";
inline constexpr std::string_view kFinishBackupText = "Не удалось завершить резервную копию";
// Files are copied into an archive through a buffer of this size.
inline constexpr std::size_t kCopyBufferBytes = 8'192;

// Writes the backup archive of `vault` to `target`. A daily backup never
// replaces an existing file at `target`; any other backup does. Texts:
// "Неверный путь" for a vault folder or target without a parent; the
// input/output text; those of write_database_snapshot; "Ошибка архива";
// those of check_archive_budget and copy_file_into_archive; "Не удалось
// завершить резервную копию" when the finished archive cannot be moved to
// `target`. On failure nothing is left at the target or in temporary
// places, and whatever was at the target stays.
Status write_backup_archive(db::OpenVault& vault, const std::filesystem::path& target, bool daily);

// Whether `path` is a ZIP archive whose comment is exactly "odl/daily/v1".
// False when it cannot be opened, is no regular file or no ZIP archive, or
// carries another comment. Never waits on a FIFO.
bool is_daily_backup(const std::filesystem::path& path);

// Sets the comment of the archive being written to "odl/daily/v1".
Status set_daily_tag(ZipOutput& archive);

// A regular file to be copied into an archive, as it was when inspected.
struct ArchiveSourceFile {
  std::filesystem::path path;
  std::uint64_t size = 0;  // from the file's metadata
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens `path` (a regular file; a symbolic link is not followed), reads its
// size and identity, and closes it again: an archive of many files keeps
// none of them open until its data is copied. Failure: the input/output text.
Result<ArchiveSourceFile> inspect_archive_source(const std::filesystem::path& path);

// Admits `file` through check_archive_budget under `budget_name` with its
// inspected size, then appends it as entry `entry_name`. While the archive
// is written the file is opened again (the input/output text when it is no
// longer the inspected file) and read through a buffer of 8,192 bytes,
// never more than its size + 1 bytes in all; a file that shrank or grew
// fails the archive with "Размер файла не совпадает с заявленным", a read
// failure with the input/output text. The file is closed in every case.
Status copy_file_into_archive(ArchiveBudget& budget, std::string_view budget_name, ArchiveSourceFile file,
                              ZipOutput& archive, std::string_view entry_name);

}  // namespace odl::vault
