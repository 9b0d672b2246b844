/*
 * Joins the database rows of attachments with their encrypted files. Adding stores the file first
 * and inserts its row second, undoing the file if the insert fails, so a row is not written ahead
 * of its file. Reading and copying go the other way: the row is loaded first, and its id and size
 * are handed to the file functions, which check the content against them.
 */
#include "journal/attachment_store.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "core/errors.h"
#include "db/connection.h"
#include "db/open_vault.h"
#include "db/rows.h"
#include "files/id.h"
#include "journal/attachment_file.h"
#include "journal/attachment_source.h"
#include "journal/pasted_image.h"

namespace odl::journal {
namespace {

// Inserts the row of `attachment`, whose file is in place; when that fails
// the file goes too.
Result<Attachment> insert_row(db::OpenVault& vault, Attachment attachment) {
  // The result is reduced to a bool, so whatever the database failure was, the caller gets the one
  // storage text.
  const bool inserted = db::run(vault.connection, kStorageText,
                                "INSERT INTO attachments(id,name,mime,size) VALUES(?,?,?,?)", attachment.id,
                                attachment.name, attachment.mime, attachment.size)
                            .ok();
  if (!inserted) {
    remove_attachment_file(vault.vault_dir, attachment.id);
    return storage_error();
  }
  return attachment;
}

}  // namespace

Result<Attachment> load_attachment_row(db::OpenVault& vault, std::string_view id) {
  // A malformed id is refused before the database is asked, with a text of its own.
  ODL_TRY(files::validate_id(id));
  ODL_ASSIGN_OR_RETURN(db::Statement row, db::bound(vault.connection, kStorageText,
                                                    "SELECT id,name,mime,size FROM attachments WHERE id=?", id));
  std::string stored_id;
  std::string name;
  std::string mime;
  std::int64_t size = 0;
  ODL_ASSIGN_OR_RETURN(std::tie(stored_id, name, mime, size),
                       (db::single_row<std::string, std::string, std::string, std::int64_t>(row, kStorageText)));
  // The column is signed. Without this check a stored -1 would become 18,446,744,073,709,551,615
  // in the cast below.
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
  // The row's size is the expected plaintext length, so a file of another length is refused.
  return read_attachment_file(vault.vault_dir, vault.master_key, row.id, row.size);
}

Status save_attachment_copy(db::OpenVault& vault, std::string_view id,
                            const std::filesystem::path& destination) {
  ODL_ASSIGN_OR_RETURN(const Attachment row, load_attachment_row(vault, id));
  return copy_attachment_file(vault.vault_dir, vault.master_key, row.id, row.size, destination);
}

}  // namespace odl::journal
