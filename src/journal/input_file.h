// A file open for reading, closed when dropped.
//
// These answer lower-level results; callers fold them into their own texts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <utility>

#include "core/errors.h"

namespace odl::journal {

class InputFile {
 public:
  // Opens a regular file; anything else (a folder, a FIFO, a device) is a
  // failure, and opening never waits.
  static RawResult<InputFile> open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  // One read of at most `size` bytes (0 at the end of the file), repeated
  // only when a signal interrupts it.
  RawResult<std::size_t> read_some(void* data, std::size_t size);
  // Reads until `size` bytes are in or the file ends; answers the count.
  RawResult<std::size_t> read_full(void* data, std::size_t size);
  void close();

 private:
  explicit InputFile(int fd) : fd_(fd) {}

  int fd_ = -1;
};

}  // namespace odl::journal
