#include "journal/attachment_store.h"

#include <optional>
#include <string>
#include <utility>

#include "core/errors.h"
#include "db/connection.h"
#include "db/open_vault.h"
#include "files/id.h"
#include "journal/attachment_file.h"
#include "journal/attachment_source.h"
#include "journal/pasted_image.h"

namespace odl::journal {
namespace {

// Inserts the row of `attachment`, whose file is in place; when that fails
// the file goes too.
Result<Attachment> insert_row(db::OpenVault& vault, Attachment attachment) {
  Result<db::Statement> statement =
      vault.connection.cached("INSERT INTO attachments(id,name,mime,size) VALUES(?,?,?,?)");
  const bool inserted = statement.ok() && statement->bind_text(1, attachment.id).ok() &&
                        statement->bind_text(2, attachment.name).ok() &&
                        statement->bind_text(3, attachment.mime).ok() &&
                        statement->bind_int64(4, static_cast<std::int64_t>(attachment.size)).ok() &&
                        statement->execute().ok();
  if (!inserted) {
    remove_attachment_file(vault.vault_dir, attachment.id);
    return storage_error();
  }
  return attachment;
}

}  // namespace

Result<Attachment> load_attachment_row(db::OpenVault& vault, std::string_view id) {
  ODL_TRY(files::validate_id(id));
  ODL_ASSIGN_OR_RETURN(db::Statement row,
                       vault.connection.cached("SELECT id,name,mime,size FROM attachments WHERE id=?"));
  ODL_TRY(row.bind_text(1, id));
  ODL_ASSIGN_OR_RETURN(const bool found, row.step());
  if (!found) return storage_error();
  ODL_ASSIGN_OR_RETURN(std::string stored_id, row.column_text(0));
  ODL_ASSIGN_OR_RETURN(std::string name, row.column_text(1));
  ODL_ASSIGN_OR_RETURN(std::string mime, row.column_text(2));
  ODL_ASSIGN_OR_RETURN(const std::int64_t size, row.column_int64(3));
  if (size < 0) return storage_error();
  return Attachment{std::move(stored_id), std::move(name), std::move(mime),
                    static_cast<std::uint64_t>(size)};
}

Result<Attachment> add_attachment_from_path(db::OpenVault& vault, const std::filesystem::path& path) {
  ODL_ASSIGN_OR_RETURN(Attachment stored,
                       store_attachment_from_path(vault.vault_dir, vault.master_key, path));
  return insert_row(vault, std::move(stored));
}

Result<Attachment> add_pasted_image(db::OpenVault& vault, std::span<const std::uint8_t> bytes) {
  ODL_ASSIGN_OR_RETURN(Attachment stored, store_pasted_image(vault.vault_dir, vault.master_key, bytes));
  return insert_row(vault, std::move(stored));
}

Result<SecretBytes> read_attachment(db::OpenVault& vault, std::string_view id) {
  ODL_ASSIGN_OR_RETURN(const Attachment row, load_attachment_row(vault, id));
  return read_attachment_file(vault.vault_dir, vault.master_key, row.id, row.size);
}

Status save_attachment_copy(db::OpenVault& vault, std::string_view id,
                            const std::filesystem::path& destination) {
  ODL_ASSIGN_OR_RETURN(const Attachment row, load_attachment_row(vault, id));
  return copy_attachment_file(vault.vault_dir, vault.master_key, row.id, row.size, destination);
}

}  // namespace odl::journal
