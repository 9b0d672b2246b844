/*
 * Turns a file path into an encrypted attachment and the record describing it. The size and the
 * name are judged first, so a file refused for either is not opened. The file is then opened
 * twice: once to tell the media type from its first bytes, and once to stream it from the start
 * into the store. The size taken at the beginning is passed along as the declared one, which ties
 * the record to the bytes actually stored.
 */
#include "journal/attachment_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/errors.h"
#include "journal/attachment_file.h"
#include "journal/input_file.h"
#include "core/text.h"

namespace odl::journal {
namespace fs = std::filesystem;
namespace {

// Enough for the longest signature checked: "RIFF", four length bytes, "WEBP".
constexpr std::size_t kSniffBytes = 12;

// Each chunk is what one read of the file returns.
class FileChunks final : public ChunkSource {
 public:
  explicit FileChunks(InputFile file) : file_(std::move(file)) {}

  // A short read gives a short chunk, and a read of 0 bytes marks the end.
  Result<std::size_t> next(std::span<std::uint8_t> buffer) override {
    RawResult<std::size_t> got = file_.read_some(buffer.data(), buffer.size());
    if (!got.ok()) return fail("Ошибка чтения вложения");
    return got.value();
  }
  void close() override { file_.close(); }

 private:
  InputFile file_;
};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

RawResult<std::uint64_t> size_on_disk(const fs::path& path) {
  struct stat st {};
  // stat follows symbolic links, so the size is that of the target.
  if (::stat(path.c_str(), &st) != 0) return std::error_code(errno, std::system_category());
  return static_cast<std::uint64_t>(st.st_size);
}

// The last component of `path` as UTF-8 text; none for "", "." and "..".
Result<std::string> name_of(const fs::path& path) {
  std::string name = path.filename().string();
  const bool valid = text::is_valid_utf8(name);
  if (name.empty() || name == "." || name == ".." || !valid) return fail("Неверное имя файла");
  return name;
}

}  // namespace

std::string_view mime_from_content(std::span<const std::uint8_t> first_bytes) {
  if (starts_with(first_bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with(first_bytes, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with(first_bytes, "GIF87a") || starts_with(first_bytes, "GIF89a")) return "image/gif";
  // Bytes 4 to 7 hold a length and are skipped. The size test also keeps the comparison at offset
  // 8 in bounds.
  if (first_bytes.size() == 12 && starts_with(first_bytes, "RIFF") &&
      std::memcmp(first_bytes.data() + 8, "WEBP", 4) == 0) {
    return "image/webp";
  }
  return "application/octet-stream";
}

Result<Attachment> store_attachment_from_path(const fs::path& vault, const SecretBytes& master_key,
                                              const fs::path& source) {
  ODL_ASSIGN_OR_RETURN(const std::uint64_t size, map_metadata_error(size_on_disk(source)));
  if (size > kMaxAttachmentBytes) return fail("Максимальный размер вложения — 25 МБ");
  ODL_ASSIGN_OR_RETURN(std::string name, name_of(source));

  std::string mime;
  {
    // This handle has moved past the sniffed bytes, so it is not reused: streaming from it would
    // lose the start of the file.
    ODL_ASSIGN_OR_RETURN(InputFile file, map_io_value_error(InputFile::open(source)));
    SecretBytes first(kSniffBytes);  // the file's own bytes: wiped like every chunk
    ODL_ASSIGN_OR_RETURN(const std::size_t got,
                         map_io_value_error(file.read_some(first.data(), first.size())));
    mime = mime_from_content({first.data(), got});
  }

  ODL_ASSIGN_OR_RETURN(InputFile file, map_io_value_error(InputFile::open(source)));
  FileChunks chunks(std::move(file));
  ODL_ASSIGN_OR_RETURN(std::string id, store_attachment_file(vault, master_key, chunks, size));
  // `size` is also the stored plaintext length, since a source of another length is refused above.
  return Attachment{std::move(id), std::move(name), std::move(mime), size};
}

}  // namespace odl::journal
