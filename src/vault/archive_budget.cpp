/*
 * Admits archive entries one by one, checking entry count, entry size and total size against a
 * budget the caller keeps.
 */
#include "vault/archive_budget.h"

#include <string>

#include "files/layout.h"

namespace odl::vault {

std::uint64_t entry_size_limit(std::string_view name) {
  if (name == files::kVaultFileName) return kMaxManifestEntryBytes;
  if (name == files::kDatabaseFileName) return kMaxDatabaseEntryBytes;
  return kMaxAttachmentEntryBytes;
}

Status check_archive_budget(ArchiveBudget& budget, std::string_view name, std::uint64_t size) {
  if (budget.count >= kMaxArchiveEntries) return fail(kArchiveTooLargeText);
  if (size > entry_size_limit(name)) return fail(kEntryTooLargeText);
  // Cannot wrap, since admissions never take the total past the maximum; with 3 bytes left, 3 pass
  // and 4 do not.
  if (size > kMaxArchiveBytes - budget.total) return fail(kArchiveOver4GbText);
  budget.total += size;
  budget.count += 1;
  return ok_status();
}

}  // namespace odl::vault
