#include "vault/tidy.h"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "db/rows.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/temp.h"

namespace odl::vault {
namespace fs = std::filesystem;
namespace {

// The attachment files in `folder` last written before `opened_at`: regular
// files named by a valid identifier.
std::vector<std::string> older_attachment_files(const fs::path& folder, fs::file_time_type opened_at) {
  std::vector<std::string> ids;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    std::string name = it->path().filename().string();
    if (!files::validate_id(name).ok() || it->symlink_status(ignored).type() != fs::file_type::regular) continue;
    const fs::file_time_type written = it->last_write_time(ignored);
    if (!ignored && written < opened_at) ids.push_back(std::move(name));
  }
  return ids;
}

// Whether the attachments table names `id`; nullopt when that cannot be told.
std::optional<bool> has_row(db::Connection& connection, const std::string& id) {
  Result<db::Statement> row = db::bound(connection, kStorageText, "SELECT 1 FROM attachments WHERE id=?", id);
  if (!row.ok()) return std::nullopt;
  Result<bool> found = row->step();
  if (!found.ok()) return std::nullopt;
  return *found;
}

}  // namespace

void tidy_vault_folder(const fs::path& vault_dir, db::Connection& connection, fs::file_time_type opened_at) {
  const fs::path attachments = files::attachments_dir(vault_dir);
  files::make_private(vault_dir);
  files::make_private(attachments);
  files::remove_leftover_temp_files(vault_dir);
  files::remove_leftover_temp_files(attachments);
  for (const std::string& id : older_attachment_files(attachments, opened_at)) {
    // Only a definite "no row" removes a file; a failed query keeps it.
    const std::optional<bool> named = has_row(connection, id);
    if (named.has_value() && !*named) {
      std::error_code ignored;
      fs::remove(files::attachment_file(vault_dir, id), ignored);
    }
  }
}

}  // namespace odl::vault
