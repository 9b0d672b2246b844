/*
 * Reads a regular file through a POSIX descriptor that the object owns. open checks the descriptor
 * and hands the object out by value, and read_full gathers bytes by looping over read_some. A
 * closed or moved-from object holds -1, which read_some answers with bad_file_descriptor.
 */
#include "journal/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace odl::journal {
namespace {

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

}  // namespace

RawResult<InputFile> InputFile::open(const std::filesystem::path& path) {
  // Opened without blocking, so a FIFO or a device that the path may name
  // (the user picks it) cannot hold the caller; only regular files are read.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  // Owns the descriptor from here on, so the early returns below close it; last_error() has copied
  // errno before that close can change it.
  InputFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return last_error();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return last_error();
  return file;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

RawResult<std::size_t> InputFile::read_some(void* data, std::size_t size) {
  if (fd_ < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  for (;;) {
    const ssize_t n = ::read(fd_, data, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_error();
  }
}

RawResult<std::size_t> InputFile::read_full(void* data, std::size_t size) {
  auto* next = static_cast<unsigned char*>(data);
  std::size_t total = 0;
  while (total < size) {
    RawResult<std::size_t> n = read_some(next + total, size - total);
    if (!n.ok()) return n.error();
    // End of file: the total stays below `size`, so callers must compare the two.
    if (n.value() == 0) break;
    total += n.value();
  }
  return total;
}

void InputFile::close() {
  // The field is -1 before ::close runs, so a second call or the destructor does nothing.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace odl::journal
