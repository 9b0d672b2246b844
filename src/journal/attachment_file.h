// The attachment files of a vault, "files/<id>" in the vault folder: writing
// a new one safely, verifying one, and reading one back.
//
// A new file is written to a ".tmp" file in "files", forced to the disk, read
// back and verified in full, and only then moved to its name, so "files"
// never holds a partial attachment. The database row is the caller's, once
// the file is in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/secret.h"
#include "journal/attachment_stream.h"
#include "journal/input_file.h"

namespace odl::journal {

// Encrypts the plaintext of `source` into a new attachment file under a fresh
// id and answers the id. `declared_size` is the plaintext length the caller
// expects; a file that turns out otherwise gives "Файл изменился во время
// добавления. Повторите операцию.". Other texts: the input/output text (the
// temporary file cannot be created, synced or read back), those of
// write_attachment_stream and measure_encrypted_file, and "Не удалось
// сохранить вложение" when the verified file cannot be moved into place.
// On every failure nothing is left in "files".
Result<std::string> store_attachment_file(const std::filesystem::path& vault,
                                          const SecretBytes& master_key, ChunkSource& source,
                                          std::uint64_t declared_size);

// The same for bytes in memory (cut into chunks of 65,536 bytes).
Result<std::string> store_attachment_bytes(const std::filesystem::path& vault,
                                           const SecretBytes& master_key,
                                           std::span<const std::uint8_t> bytes);

// Reads and authenticates the whole attachment file `file` (closing it on
// every path) and answers its plaintext length. Texts: the wrong-key text for
// a damaged, truncated, extended or foreign file; "Вложение превышает 25 МБ".
Result<std::uint64_t> measure_encrypted_file(InputFile file, const SecretBytes& master_key);

// The whole plaintext of attachment `id`, whose row says `size` bytes.
// Texts: "Неверный идентификатор"; "Вложение превышает 25 МБ" for a size
// over the limit; the input/output text when the file cannot be opened;
// those of measure_encrypted_file; "Вложение сохранено не полностью.
// Добавьте исходный файл заново (ошибка старой версии)." when the plaintext
// is not `size` bytes long.
Result<SecretBytes> read_attachment_file(const std::filesystem::path& vault,
                                         const SecretBytes& master_key, std::string_view id,
                                         std::uint64_t size);

// Writes the decrypted attachment `id` (of `size` bytes) to `destination`,
// replacing a file there, through a temporary file beside it. Texts:
// "Неверный путь" for a destination without a folder; the input/output text,
// also for a destination inside the vault folder or one that exists and is
// not a regular file (files::check_save_target);
// those of read_attachment_file; "Ошибка записи файла"; "Не удалось
// сохранить файл" when the copy cannot be moved into place. On failure the
// destination is untouched and no temporary file is left.
Status copy_attachment_file(const std::filesystem::path& vault, const SecretBytes& master_key,
                            std::string_view id, std::uint64_t size,
                            const std::filesystem::path& destination);

// Removes the attachment file `id` (a valid id), ignoring any failure: for a
// file whose row could not be written.
void remove_attachment_file(const std::filesystem::path& vault, std::string_view id);

}  // namespace odl::journal
