/*
 * Turns a `Manifest` into the JSON text of the vault file and back, and moves that text to and
 * from disk. Reading is bounded: the file is fetched up to just past the size limit, refused if
 * longer, and only then parsed. Failures to open or read give the input/output text, while content
 * that does not fit gives the wrong-key text. Writing encodes first and hands the whole text to
 * the atomic writer.
 */
#include "crypto/manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include "core/errors.h"
#include "files/layout.h"
#include "files/write.h"
#include "json/json.h"
#include "json/value.h"

namespace odl::crypto {
namespace {

// Reads at most `limit` bytes of the file; more than that shows as limit + 1.
Result<std::string> read_prefix(const std::filesystem::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error();
  std::string bytes;
  std::array<char, 4096> chunk;
  // Runs on at exactly `limit` bytes, because only a further read tells a file that ends there
  // from a longer one. It overshoots by one chunk at most, so a huge file is never loaded whole.
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    // A signal interrupted the read before any data arrived; nothing is lost by trying again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return io_error();
    }
    if (got == 0) break;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  // Cuts the overshoot to limit + 1, which is enough for the caller to see that the file is too
  // long.
  if (bytes.size() > limit) bytes.resize(limit + 1);
  return bytes;
}

// Takes a string member that may appear only once.
bool take_string(const json::Value& value, std::string& out, bool& seen) {
  // `seen` rather than an empty `out` marks a repeat, since an empty string is a valid value here.
  if (seen || !value.is_string()) return false;
  out = value.as_string();
  seen = true;
  return true;
}

}  // namespace

// The order of these calls is the order of the keys on disk, so moving one changes the file
// format's bytes.
std::string encode_vault_file(const Manifest& manifest) {
  json::Object object;
  object.emplace_back("version", json::Value(manifest.version));
  object.emplace_back("salt", json::Value(manifest.salt));
  object.emplace_back("nonce", json::Value(manifest.nonce));
  object.emplace_back("wrapped", json::Value(manifest.wrapped));
  object.emplace_back("recovery_nonce", json::Value(manifest.recovery_nonce));
  object.emplace_back("recovery_wrapped", json::Value(manifest.recovery_wrapped));
  return json::write(json::Value(std::move(object)));
}

Result<Manifest> decode_vault_file(std::string_view text) {
  Result<json::Value> parsed = json::parse(text);
  if (!parsed.ok() || !parsed->is_object()) return wrong_key_result<Manifest>();

  Manifest manifest;
  bool version = false, salt = false, nonce = false, wrapped = false, recovery_nonce = false,
       recovery_wrapped = false;
  for (const auto& [key, value] : parsed->as_object()) {
    bool good = true;
    if (key == "version") {
      // The range is checked before the cast below: 4294967296 would otherwise narrow to 0.
      good = !version && value.is_unsigned() &&
             value.as_unsigned() <= std::numeric_limits<std::uint32_t>::max();
      if (good) manifest.version = static_cast<std::uint32_t>(value.as_unsigned());
      version = true;
    } else if (key == "salt") {
      good = take_string(value, manifest.salt, salt);
    } else if (key == "nonce") {
      good = take_string(value, manifest.nonce, nonce);
    } else if (key == "wrapped") {
      good = take_string(value, manifest.wrapped, wrapped);
    } else if (key == "recovery_nonce") {
      good = take_string(value, manifest.recovery_nonce, recovery_nonce);
    } else if (key == "recovery_wrapped") {
      good = take_string(value, manifest.recovery_wrapped, recovery_wrapped);
    }
    // An unknown key leaves `good` true and is skipped, even when repeated.
    if (!good) return wrong_key_result<Manifest>();
  }
  // Repeats were refused in the loop, so six set flags mean each key came exactly once.
  if (!(version && salt && nonce && wrapped && recovery_nonce && recovery_wrapped)) {
    return wrong_key_result<Manifest>();
  }
  return manifest;
}

Result<Manifest> read_vault_file(const std::filesystem::path& vault_dir) {
  ODL_ASSIGN_OR_RETURN(std::string text, read_prefix(files::vault_file(vault_dir), kMaxVaultFileSize));
  if (text.size() > kMaxVaultFileSize) return wrong_key_result<Manifest>();
  return decode_vault_file(text);
}

Status write_vault_file(const std::filesystem::path& vault_dir, const Manifest& manifest) {
  return files::write_file_atomically(files::vault_file(vault_dir), encode_vault_file(manifest));
}

}  // namespace odl::crypto
