/*
 * Keeps attachments as encrypted files and gives them back as bytes in memory or as a plain copy.
 * Storing pulls chunks from a source, encrypts them into a staged file, reads that file back to
 * check it, and then moves it to its final name. Reading passes decrypted chunks to a callback and
 * compares their total with the size the caller expects. A failure returns early as a Result or
 * Status, which drops the staged file.
 */
#include "journal/attachment_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/save_target.h"
#include "files/temp.h"

namespace odl::journal {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kChangedText = "Файл изменился во время добавления. Повторите операцию.";
constexpr std::string_view kIncompleteText =
    "Вложение сохранено не полностью. Добавьте исходный файл заново (ошибка старой версии).";
constexpr std::string_view kCopyWriteText = "Ошибка записи файла";
constexpr std::string_view kCopySaveText = "Не удалось сохранить файл";

// The chunks of bytes in memory.
class MemoryChunks final : public ChunkSource {
 public:
  explicit MemoryChunks(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

  // With 10 bytes left and a buffer of 4 it gives 4, 4, 2 and then 0. The size test keeps memcpy
  // from being called with the null pointer that an empty span may hold.
  Result<std::size_t> next(std::span<std::uint8_t> buffer) override {
    const std::size_t size = std::min(buffer.size(), rest_.size());
    if (size > 0) std::memcpy(buffer.data(), rest_.data(), size);
    rest_ = rest_.subspan(size);
    return size;
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Opens attachment `id` of `vault` for reading.
Result<InputFile> open_attachment(const fs::path& vault, std::string_view id) {
  // The id becomes a file name, so it is checked before the path is built.
  ODL_TRY(files::validate_id(id));
  return map_io_value_error(InputFile::open(files::attachment_file(vault, id)));
}

}  // namespace

Result<std::string> store_attachment_file(const fs::path& vault, const SecretBytes& master_key,
                                          ChunkSource& source, std::uint64_t declared_size) {
  std::string id = files::new_uuid();
  const fs::path target = files::attachment_file(vault, id);
  // Staged in the folder of its target, so the final move stays within one directory.
  ODL_ASSIGN_OR_RETURN(
      files::TempFile staged,
      map_temp_file_error(files::TempFile::create_in(files::attachments_dir(vault))));
  ODL_TRY(write_attachment_stream(master_key, source, staged));
  source.close();
  // Flushed before it gets its final name, so a crash should not leave that name on unwritten
  // content.
  ODL_TRY(map_io_unit_error(staged.sync()));

  ODL_ASSIGN_OR_RETURN(InputFile written, map_io_value_error(InputFile::open(staged.path())));
  ODL_ASSIGN_OR_RETURN(const std::uint64_t stored,
                       measure_encrypted_file(std::move(written), master_key));
  // The count comes from decrypting the staged file. A source declared as 100 bytes that yielded
  // 120 fails here, before the final name exists.
  if (stored != declared_size) return fail(kChangedText);

  // One attempt; on failure the staged file is removed when dropped.
  if (!staged.persist(target).ok()) return fail(kAttachmentSaveText);
  return id;
}

Result<std::string> store_attachment_bytes(const fs::path& vault, const SecretBytes& master_key,
                                           std::span<const std::uint8_t> bytes) {
  MemoryChunks source(bytes);
  return store_attachment_file(vault, master_key, source, bytes.size());
}

Result<std::uint64_t> measure_encrypted_file(InputFile file, const SecretBytes& master_key) {
  return read_attachment_stream(file, master_key,
                                [](std::span<const std::uint8_t>) { return ok_status(); });
}

Result<SecretBytes> read_attachment_file(const fs::path& vault, const SecretBytes& master_key,
                                         std::string_view id, std::uint64_t size) {
  ODL_TRY(files::validate_id(id));
  // Checked before the buffer is allocated, so an oversized value cannot claim that much memory.
  if (size > kMaxAttachmentBytes) return fail(kAttachmentTooLargeText);
  SecretBytes plaintext(static_cast<std::size_t>(size));
  ODL_ASSIGN_OR_RETURN(InputFile file, open_attachment(vault, id));
  // Chunks beyond the expected size are still read and authenticated, so a
  // damaged file is told apart from a short row; they are not kept.
  std::uint64_t offset = 0;
  ODL_ASSIGN_OR_RETURN(
      const std::uint64_t total,
      read_attachment_stream(file, master_key, [&](std::span<const std::uint8_t> chunk) {
        // With a size of 10 and chunks of 6 and 6, the first is copied; the second would end at
        // 12, so it is skipped and the total of 12 fails below.
        if (offset + chunk.size() <= size && !chunk.empty()) {
          std::memcpy(plaintext.data() + offset, chunk.data(), chunk.size());
        }
        offset += chunk.size();
        return ok_status();
      }));
  if (total != size) {
    return fail(kIncompleteText);  // `plaintext` is wiped on the way out
  }
  return plaintext;
}

Status copy_attachment_file(const fs::path& vault, const SecretBytes& master_key,
                            std::string_view id, std::uint64_t size, const fs::path& destination) {
  ODL_TRY(files::validate_id(id));
  ODL_ASSIGN_OR_RETURN(const fs::path folder, files::parent_folder(destination));
  // Nothing inside the vault folder and no FIFO or device node is replaced.
  ODL_TRY(files::check_save_target(vault, destination));
  ODL_ASSIGN_OR_RETURN(files::TempFile staged,
                       map_temp_file_error(files::TempFile::create_in(folder)));
  ODL_ASSIGN_OR_RETURN(InputFile file, open_attachment(vault, id));
  ODL_ASSIGN_OR_RETURN(
      const std::uint64_t total,
      read_attachment_stream(file, master_key, [&](std::span<const std::uint8_t> chunk) -> Status {
        if (!staged.write_all(chunk.data(), chunk.size()).ok()) {
          return fail(kCopyWriteText);
        }
        return ok_status();
      }));
  file.close();
  // The destination is untouched until persist, so a wrong total leaves an older file there as it
  // was.
  if (total != size) return fail(kIncompleteText);
  ODL_TRY(map_io_unit_error(staged.sync()));
  if (!staged.persist(destination).ok()) return fail(kCopySaveText);
  return ok_status();
}

// Best effort: a missing file or a failed removal is not reported. The id must already be valid.
void remove_attachment_file(const fs::path& vault, std::string_view id) {
  std::error_code ignored;
  fs::remove(files::attachment_file(vault, id), ignored);
}

}  // namespace odl::journal
