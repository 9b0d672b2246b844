// The running limits of one backup archive, written or restored: how many
// entries it may hold, how large each entry's data may be, and how large all
// of them together.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace odl::vault {

inline constexpr std::uint64_t kMaxArchiveEntries = 100'000;
// The sum of all entry sizes; exactly 4 GiB is allowed.
inline constexpr std::uint64_t kMaxArchiveBytes = 4'294'967'296;
inline constexpr std::uint64_t kMaxManifestEntryBytes = 8'192;
inline constexpr std::uint64_t kMaxDatabaseEntryBytes = 536'870'912;
inline constexpr std::uint64_t kMaxAttachmentEntryBytes = 27'262'976;

inline constexpr std::string_view kArchiveTooLargeText = "Слишком большой архив";
inline constexpr std::string_view kEntryTooLargeText = "Слишком большой файл в архиве";
inline constexpr std::string_view kArchiveOver4GbText = "Архив превышает 4 ГБ";

struct ArchiveBudget {
  std::uint64_t count = 0;  // entries admitted so far
  std::uint64_t total = 0;  // sum of their sizes, in bytes
};

// The size limit of one entry's data, chosen by its name: exactly
// "vault.json" 8,192 bytes, exactly "journal.db" 512 MiB, any other name 26 MiB.
std::uint64_t entry_size_limit(std::string_view name);

// Admits one more entry of `size` bytes, or refuses it (in this order):
// "Слишком большой архив" when 100,000 entries are in already; "Слишком
// большой файл в архиве" above the entry's limit; "Архив превышает 4 ГБ"
// when the total would pass 4 GiB. Only an admission changes `budget`.
Status check_archive_budget(ArchiveBudget& budget, std::string_view name, std::uint64_t size);

}  // namespace odl::vault
