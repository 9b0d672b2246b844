// Reading a backup archive into a staging folder: every entry name checked
// before any file is created, each entry admitted by the archive's budget
// and copied through a small buffer, never more than it declares.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "vault/archive_budget.h"
#include "vault/zip_input.h"

namespace odl::backup {

inline constexpr std::string_view kNotABackupText = "Неверная резервная копия";
inline constexpr std::string_view kDamagedArchiveText = "Повреждённый архив";
inline constexpr std::string_view kForbiddenEntryText = "Недопустимый файл в архиве";

// Whether `rest`, the part of an entry name after "files/" (nullopt when
// the name does not begin so), is present and an identifier.
bool is_archive_file_id(std::optional<std::string_view> rest);

// Whether an entry name is one a backup holds: exactly "vault.json",
// exactly "journal.db", or "files/" followed by an identifier.
bool is_archive_entry_name(std::string_view name);

// Admits the entry `name` of `declared_size` bytes through
// check_archive_budget (its texts), then copies its data from `reader` to
// the descriptor `fd` through a buffer of 8,192 bytes, never reading more
// than `declared_size` + 1 bytes. Texts: the input/output text for a read
// failure (a CRC mismatch among them) or a write failure; "Размер файла не
// совпадает с заявленным" when the data is shorter or longer than declared
// (found by the count, or by the reader at the entry's end).
Status extract_archive_entry(vault::ArchiveBudget& budget, std::string_view name, std::uint64_t declared_size,
                             vault::ZipEntryReader& reader, int fd);

// Writes every entry of the archive at `archive_path` to its place in the
// folder `staging` (which holds the folder "files"), each file forced to the
// disk. Texts: the input/output text; "Неверная резервная копия" for a file
// that is no ZIP archive; "Слишком большой архив" for more than 100,000
// entries; "Повреждённый архив" for an entry whose local header cannot be
// read; "Недопустимый файл в архиве" for an entry name of another form, a
// repeated name or a symbolic link (all names are checked before any file is
// created); those of extract_archive_entry. Files written before a failure
// stay: the caller removes the staging folder.
Status unpack_archive(const std::filesystem::path& archive_path, const std::filesystem::path& staging);

}  // namespace odl::backup
