// Attaching a file the user picked: its name, its media type and the
// encrypted copy in the vault.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "journal/attachment.h"

namespace odl::journal {

// The media type told by the first bytes of a file (up to 12): "image/png",
// "image/jpeg", "image/gif", "image/webp" (exactly 12 bytes, "RIFF" ...
// "WEBP") or "application/octet-stream". Names and extensions play no part.
std::string_view mime_from_content(std::span<const std::uint8_t> first_bytes);

// Stores an encrypted copy of the file at `source` as a new attachment of
// `vault` and answers its record (the database row is the caller's).
// Texts, in the order of the steps: the input/output text when its metadata
// cannot be read; "Максимальный размер вложения — 25 МБ" for a file over
// 26,214,400 bytes; "Неверное имя файла" for a path without a last component
// that is UTF-8; the input/output text when it cannot be opened or its first
// bytes read; then those of store_attachment_file, with "Ошибка чтения
// вложения" for a failed read and "Вложение превышает 25 МБ" for a file that
// grew beyond the limit meanwhile.
Result<Attachment> store_attachment_from_path(const std::filesystem::path& vault,
                                              const SecretBytes& master_key,
                                              const std::filesystem::path& source);

}  // namespace odl::journal
