#include "desktop/clipboard.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core/secret.h"
#include "core/text.h"

namespace odl::desktop {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads at most `limit` bytes of the regular file at `path`. The file is
// opened without blocking and anything but a regular file (a FIFO, a device,
// a folder) is refused before a byte is read.
Result<SecretBytes> read_copied_file(const std::filesystem::path& path, std::size_t limit) {
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return fail(kCopiedFileOpenText);
  }
  // One byte more than the file's size, so that the end is seen without growing.
  const auto expected = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
  SecretBytes bytes(std::min(limit, std::max<std::size_t>(expected, 4096)));
  std::size_t size = 0;
  while (size < limit) {
    if (size == bytes.size()) bytes.resize(std::min(limit, size * 2));
    const ssize_t count = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return fail(kImageReadText);
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
  }
  bytes.resize(size);
  return bytes;
}

std::string to_base64(const SecretBytes& bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL; the capacity stays and is wiped later
  return text;
}

// Wipes the strings of a value being built unless released.
class WipeUnlessReleased {
 public:
  explicit WipeUnlessReleased(json::Value& value) : value_(&value) {}
  ~WipeUnlessReleased() {
    if (value_ != nullptr) json::wipe_strings(*value_);
  }
  WipeUnlessReleased(const WipeUnlessReleased&) = delete;
  WipeUnlessReleased& operator=(const WipeUnlessReleased&) = delete;
  void release() { value_ = nullptr; }

 private:
  json::Value* value_;
};

bool starts_with(const std::uint8_t* data, std::size_t size, std::size_t at,
                 std::string_view text) {
  return size >= at + text.size() && std::memcmp(data + at, text.data(), text.size()) == 0;
}

}  // namespace

std::optional<std::string_view> sniff_image_type(const std::uint8_t* data, std::size_t size) {
  using namespace std::string_view_literals;
  if (starts_with(data, size, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with(data, size, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with(data, size, 0, "GIF87a"sv) || starts_with(data, size, 0, "GIF89a"sv)) {
    return "image/gif";
  }
  if (size >= 12 && starts_with(data, size, 0, "RIFF"sv) && starts_with(data, size, 8, "WEBP"sv)) {
    return "image/webp";
  }
  return std::nullopt;
}

// {"data", "mime"} of one picture's bytes, or the text that refuses them.
Result<json::Value> encoded_image(const SecretBytes& bytes) {
  const auto mime = sniff_image_type(bytes.data(), bytes.size());
  if (!mime) return fail(kNotAnImageText);
  // Built with its keys in ascending order.
  json::Value image;
  image.add("data", json::Value(to_base64(bytes)));
  image.add("mime", json::Value(*mime));
  return image;
}

// The clipboard's image data as the answer's one entry, or no entry.
Result<json::Value> pasted_image_data(Desktop& desktop) {
  ODL_ASSIGN_OR_RETURN(const std::optional<SecretBytes> bytes, desktop.clipboard_image());
  json::Value answer = json::Array{};
  if (!bytes) return answer;
  if (bytes->size() > kMaxPasteBytes) return fail(kPasteTooLargeText);
  ODL_ASSIGN_OR_RETURN(json::Value image, encoded_image(*bytes));
  answer.as_array().push_back(std::move(image));
  return answer;
}

Result<json::Value> clipboard_image_files(Desktop& desktop) {
  ODL_ASSIGN_OR_RETURN(const auto files, desktop.clipboard_files());
  if (!files) return pasted_image_data(desktop);
  json::Value answer = json::Array{};
  if (files->size() > kMaxPastedFiles) return fail(kTooManyImagesText);
  for (const auto& path : *files) {
    if (text::utf16_length(path.native()) > kMaxImagePathUnits) {
      return fail(kImagePathTooLongText);
    }
  }

  WipeUnlessReleased wipe_on_failure(answer);
  // Reserved up front: a growing array would leave copies of short texts behind.
  answer.as_array().reserve(files->size());
  std::size_t total = 0;
  for (const auto& path : *files) {
    ODL_ASSIGN_OR_RETURN(const SecretBytes bytes, read_copied_file(path, kMaxPasteBytes + 1));
    total += bytes.size();
    if (total > kMaxPasteBytes) return fail(kPasteTooLargeText);
    ODL_ASSIGN_OR_RETURN(json::Value image, encoded_image(bytes));
    answer.as_array().push_back(std::move(image));
  }
  wipe_on_failure.release();
  return answer;
}

}  // namespace odl::desktop
