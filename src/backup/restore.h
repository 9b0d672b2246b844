// Restoring a backup archive: unpacked into a private staging folder,
// opened there with the credential typed for that backup, verified from the
// file level up to the planner's consistency, and moved to a fresh folder
// beside the vault, from where it takes the vault's place. The former vault
// is moved aside, never deleted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "crypto/keys.h"
#include "db/open_vault.h"
#include "backup/archive_unpack.h"

namespace odl::backup {

inline constexpr std::string_view kRestoreFolderTakenText = "Для восстановления требуется свободная папка";
inline constexpr std::string_view kDamagedDatabaseText = "База в резервной копии повреждена";
inline constexpr std::string_view kDamagedEntryText = "Повреждённая запись";
inline constexpr std::string_view kMoveAsideText = "Не удалось отложить текущее хранилище";
inline constexpr std::string_view kRestoreUnfinishedText =
    "Не удалось завершить восстановление. Исходное хранилище сохранено.";

// Restores the archive at `archive` into the new folder `target` (marked as
// restored), verifies it and answers it unlocked again. Texts: "Для восстановления требуется
// свободная папка" when anything is at `target`; "Неверный путь"; the
// input/output text; "Неверная резервная копия" for a file that is no ZIP
// archive; "Слишком большой архив" for more than 100,000 entries;
// "Повреждённый архив" for an entry whose local header cannot be read;
// "Недопустимый файл в архиве" for an entry name of another form, a
// repeated name or a symbolic link (all names are checked before any file is
// created); those of extract_archive_entry; those of unlock_vault; "База в
// резервной копии повреждена" when SQLite's integrity check fails, and
// those of check_restored_schema and check_entry_search_rows;
// "Неверный идентификатор" for an attachment row whose id is no identifier;
// those of measure_encrypted_file for an attachment file; "Повреждённая
// запись" for an entry document that is no JSON; those of
// validate_document; the storage text for a failing statement or a
// referenced attachment without its row; those of
// consistency::check_database_consistency. On every failure before the final unlock the
// staging folder is removed and nothing is at `target`; a failure of the
// final unlock leaves the verified folder at `target`.
Result<db::OpenVault> restore_backup(const std::filesystem::path& archive, const std::filesystem::path& target,
                                        std::string_view credential, bool recovery,
                                        const crypto::PasswordCost& cost = crypto::kPasswordCost);

// Puts the restored folder `restored` in the place of the vault folder
// `vault_dir`: when a vault is there, the two are exchanged in one step and
// the former vault then moves on to "previous-" + `now_ms` beside it; when
// none is, the restored folder is moved into place. Then the restored mark
// (files::kRestoredMarkerName) is taken off. At no moment is "vault"
// missing; a start-up after a crash finishes or undoes the swap
// (files::settle_interrupted_restore). Texts: "Не удалось отложить текущее
// хранилище" when the former vault cannot be set aside (the "previous-"
// name taken, the exchange failing, or the move after it failing and the
// exchange undone: the restored folder stays where it is); "Не удалось
// завершить восстановление. Исходное хранилище сохранено." when the
// restored folder is missing or cannot be moved into an empty place.
Status swap_in_restored_vault(const std::filesystem::path& vault_dir, const std::filesystem::path& restored,
                              std::int64_t now_ms);

}  // namespace odl::backup
