// The attachment-file reader. Random bytes almost never authenticate, so
// the input mostly describes a file written by the writer and then damaged:
//
//   byte 0        bit 0 set: the rest is the file itself, read as it is;
//                 otherwise bits 1-7 are the number of edits that follow
//   edits         3 bytes each: a 16-bit offset into the file (little
//                 endian) and a byte XORed in there
//   the rest      the plaintext that the writer encrypts
//
// Every file must read back to its plaintext untouched, or be refused;
// a damaged one must never yield plaintext that differs.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/secret.h"
#include "crypto/start.h"
#include "files/temp.h"
#include "journal/attachment_stream.h"
#include "journal/input_file.h"

namespace {

namespace fs = std::filesystem;
using odl::journal::InputFile;

// A scratch folder for the whole run, removed at exit.
const fs::path& scratch() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "odl-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return fs::path(pattern);
  }();
  return folder;
}

const odl::SecretBytes& key() {
  static const odl::SecretBytes master = [] {
    if (!odl::crypto::start_crypto().ok()) std::abort();
    odl::SecretBytes bytes(32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
  }();
  return master;
}

class Bytes final : public odl::journal::ChunkSource {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  odl::Result<std::size_t> next(std::span<std::uint8_t> buffer) override {
    const std::size_t count = std::min(buffer.size(), size_);
    if (count > 0) std::memcpy(buffer.data(), data_, count);
    data_ += count;
    size_ -= count;
    return count;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
}

// Reads `path` with the key; the plaintext, or nothing when refused.
std::optional<std::vector<std::uint8_t>> read_back(const fs::path& path) {
  odl::RawResult<InputFile> file = InputFile::open(path);
  if (!file.ok()) std::abort();
  std::vector<std::uint8_t> plaintext;
  odl::Result<std::uint64_t> total = odl::journal::read_attachment_stream(
      file.value(), key(), [&](std::span<const std::uint8_t> chunk) {
        plaintext.insert(plaintext.end(), chunk.begin(), chunk.end());
        return odl::ok_status();
      });
  if (!total.ok()) return std::nullopt;
  if (*total != plaintext.size()) std::abort();
  return plaintext;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const fs::path file = scratch() / "attachment";
  if (data[0] & 1) {
    write_bytes(file, data + 1, size - 1);
    (void)read_back(file);
    return 0;
  }
  const std::size_t edits = data[0] >> 1;
  if (size < 1 + edits * 3) return 0;
  const std::uint8_t* plaintext = data + 1 + edits * 3;
  const std::size_t plaintext_size = size - 1 - edits * 3;

  {
    odl::RawResult<odl::files::TempFile> out = odl::files::TempFile::create_in(scratch());
    if (!out.ok()) std::abort();
    Bytes source(plaintext, plaintext_size);
    if (!odl::journal::write_attachment_stream(key(), source, out.value()).ok()) return 0;
    if (!out.value().persist(file).ok()) std::abort();
  }
  std::vector<std::uint8_t> bytes = read_bytes(file);
  bool changed = false;
  for (std::size_t i = 0; i < edits; ++i) {
    const std::uint8_t* edit = data + 1 + i * 3;
    const std::size_t at = static_cast<std::size_t>(edit[0] | (edit[1] << 8));
    if (at < bytes.size() && edit[2] != 0) {
      bytes[at] ^= edit[2];
      changed = true;
    }
  }
  write_bytes(file, bytes.data(), bytes.size());
  const std::optional<std::vector<std::uint8_t>> read = read_back(file);
  if (!changed && !read) std::abort();  // its own file refused
  if (read && !std::equal(read->begin(), read->end(), plaintext, plaintext + plaintext_size)) std::abort();
  if (read && read->size() != plaintext_size) std::abort();
  return 0;
}
