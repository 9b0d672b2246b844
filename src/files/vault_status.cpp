/*
 * Uses the error_code overload of status, so a missing or unreadable path gives false instead of
 * throwing.
 */
#include "files/vault_status.h"

#include <system_error>

namespace odl::files {

bool vault_status(const std::filesystem::path& vault_dir) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(vault_dir, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace odl::files
