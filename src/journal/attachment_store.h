// The attachments of the open vault: the rows of "attachments" beside their
// encrypted files in "files". A new attachment's row is inserted only once
// its file has been written, verified and moved into place, and the file is
// removed again when the row cannot be written, so every row has its file
// and "files" keeps nothing that a failed request wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "journal/attachment.h"

namespace odl::db {
struct OpenVault;
}

namespace odl::journal {

// The row of attachment `id`. Texts: "Неверный идентификатор"; the storage
// text for a missing row, a size that is not a non-negative integer, or any
// database failure.
Result<Attachment> load_attachment_row(db::OpenVault& vault, std::string_view id);

// A new attachment holding the file at `path` (a regular file; anything else
// gives the input/output text at once). Texts: those of
// store_attachment_from_path, then the storage text when the row cannot be
// written.
Result<Attachment> add_attachment_from_path(db::OpenVault& vault, const std::filesystem::path& path);

// A new attachment "image/png" holding the pasted PNG `bytes` unchanged.
// Texts: those of store_pasted_image, then the storage text.
Result<Attachment> add_pasted_image(db::OpenVault& vault, std::span<const std::uint8_t> bytes);

// The whole plaintext of attachment `id`. Texts: those of
// load_attachment_row and read_attachment_file.
Result<SecretBytes> read_attachment(db::OpenVault& vault, std::string_view id);

// Writes the decrypted attachment `id` to `destination`, replacing a file
// there. Texts: those of load_attachment_row and copy_attachment_file.
Status save_attachment_copy(db::OpenVault& vault, std::string_view id,
                            const std::filesystem::path& destination);

}  // namespace odl::journal
