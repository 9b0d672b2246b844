/*
 * Creates staging files and folders under random names, writes and syncs them, and removes them
 * again unless they end up in place. An object owns its entry as long as its path is not empty:
 * moving from it, persisting it or releasing it clears the path, and a later discard then removes
 * nothing. The usual order is create_in, write_all, sync, persist; persist syncs the target's
 * folder but not the file's data, so sync has to come first where the content must survive a power
 * cut.
 */
#include "files/temp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include "files/layout.h"
#include "files/rename.h"

namespace odl::files {
namespace fs = std::filesystem;
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// "<folder>/.tmpXXXXXX", the pattern that mkostemp and mkdtemp fill in.
std::string temp_pattern(const fs::path& folder, std::string_view prefix = kTempPrefix) {
  return (folder / (std::string(prefix) + "XXXXXX")).string();
}

}  // namespace

RawResult<TempFile> TempFile::create_in(const fs::path& folder) { return create_in(folder, kTempPrefix); }

RawResult<TempFile> TempFile::create_in(const fs::path& folder, std::string_view prefix) {
  std::string name = temp_pattern(folder, prefix);
  // mkostemp overwrites the six X characters in name itself, so the string holds the real path
  // afterwards; O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return last_error();
  return TempFile(fs::path(name), fd);
}

TempFile::TempFile(TempFile&& other) noexcept
    : path_(std::exchange(other.path_, fs::path())), fd_(std::exchange(other.fd_, -1)) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  // Without this test, assigning an object to itself would delete its own file.
  if (this != &other) {
    discard();
    path_ = std::exchange(other.path_, fs::path());
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

void TempFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

RawResult<void> TempFile::write_all(const void* data, std::size_t size) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  return write_all_to(fd_, data, size);
}

RawResult<void> write_all_to(int fd, const void* data, std::size_t size) {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0) {
      // Interrupted before any byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      return last_error();
    }
    // A short write moves on by what was taken: of 10 bytes, a return of 4 leaves next 4 further
    // on and 6 to write.
    next += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

RawResult<void> TempFile::sync() {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (::fsync(fd_) != 0) return last_error();
  return {};
}

RawResult<void> TempFile::close() {
  if (fd_ < 0) return {};
  const int fd = std::exchange(fd_, -1);
  // The descriptor is released even when close reports an error; never retry it.
  if (::close(fd) != 0 && errno != EINTR) return last_error();
  return {};
}

RawResult<void> TempFile::persist(const fs::path& target) { return persist_with(rename_replacing, target); }

RawResult<void> TempFile::persist_new(const fs::path& target) { return persist_with(rename_no_replace, target); }

RawResult<void> TempFile::persist_with(RawResult<void> (*rename)(const fs::path&, const fs::path&),
                                       const fs::path& target) {
  if (path_.empty()) return std::make_error_code(std::errc::bad_file_descriptor);
  // On failure path_ and fd_ are untouched, so the caller can try another target or let the
  // destructor remove the file.
  if (RawResult<void> moved = rename(path_, target); !moved.ok()) return moved;
  path_.clear();
  (void)close();
  // The new content is in place; a folder that cannot be synced does not
  // undo that, so its outcome is not reported.
  if (Result<fs::path> folder = parent_folder(target); folder.ok()) (void)sync_folder(*folder);
  return {};
}

RawResult<TempDir> TempDir::create_in(const fs::path& folder) {
  std::string name = temp_pattern(folder);
  if (::mkdtemp(name.data()) == nullptr) return last_error();
  return TempDir(fs::path(name));
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, fs::path())) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::exchange(other.path_, fs::path());
  }
  return *this;
}

TempDir::~TempDir() { discard(); }

void TempDir::discard() {
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  path_.clear();
}

bool is_temp_name(std::string_view name) { return is_temp_name(name, kTempPrefix); }

bool is_temp_name(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kFilled = 6;  // the "XXXXXX" of the pattern
  // Lengths are in bytes: with .tmp, 4 + 6 = 10, so .tmpkeep with 8 is turned away here.
  if (name.size() != prefix.size() + kFilled || !name.starts_with(prefix)) return false;
  for (const char c : name.substr(prefix.size())) {
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

void remove_leftover_temp_files(const fs::path& folder) {
  std::error_code error;
  // A folder that cannot be opened sets error, so the loop body does not run; an error while
  // stepping ends the loop with the rest left in place.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    // symlink_status: a link with such a name is not ours, whatever it points to.
    if (is_temp_name(it->path().filename().string()) && it->symlink_status(ignored).type() == fs::file_type::regular) {
      fs::remove(it->path(), ignored);
    }
  }
}

RawResult<void> sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  const bool synced = ::fsync(fd) == 0;
  // The error is taken before close, which could overwrite errno. A clear code makes the returned
  // result a success.
  const std::error_code error = synced ? std::error_code() : last_error();
  ::close(fd);
  return error;
}

}  // namespace odl::files
