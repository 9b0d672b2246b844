// Reading a backup archive with libzip: the central directory, each entry's
// name, declared size and kind, and each entry's data (expanded when the
// entry is compressed, its CRC-32 checked at its end).
//
// These answer lower-level results; callers choose their own texts.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

#include "core/errors.h"

namespace odl::vault {

// One entry's data, open for reading.
class ZipEntryReader {
 public:
  ZipEntryReader(ZipEntryReader&& other) noexcept;
  ZipEntryReader& operator=(ZipEntryReader&&) = delete;
  ZipEntryReader(const ZipEntryReader&) = delete;
  ZipEntryReader& operator=(const ZipEntryReader&) = delete;
  ~ZipEntryReader();

  // Up to `capacity` bytes; 0 at the end. A failure (a CRC mismatch among
  // them) is final.
  RawResult<std::size_t> read(void* data, std::size_t capacity);
  // Whether the failed read found the data shorter or longer than the
  // central directory declares.
  bool failed_on_length() const;

 private:
  friend class ZipInput;
  explicit ZipEntryReader(zip_file_t* file) : file_(file) {}
  zip_file_t* file_;
};

class ZipInput {
 public:
  enum class OpenFailure {
    file,     // the file cannot be opened, or is no regular file
    archive,  // its end record or central directory cannot be read
  };

  // Opens the file at `path` for reading (opening never waits, so a FIFO
  // cannot hold the caller) and reads the archive's end record and central
  // directory. The file stays open until the ZipInput is dropped.
  static std::variant<ZipInput, OpenFailure> open(const std::filesystem::path& path);

  ZipInput(ZipInput&& other) noexcept;
  ZipInput& operator=(ZipInput&&) = delete;
  ZipInput(const ZipInput&) = delete;
  ZipInput& operator=(const ZipInput&) = delete;
  ~ZipInput();

  std::uint64_t entry_count() const;
  // The archive comment's bytes as stored.
  std::string_view comment() const;
  // The entry's name as stored (no conversion), its uncompressed size as the
  // central directory declares it, and whether it is marked as a symbolic
  // link (a Unix mode of type 0o120000 in the upper half of the external
  // attributes of an entry made on Unix). nullopt when the central directory
  // cannot tell.
  std::optional<std::string_view> name(std::uint64_t index) const;
  std::optional<std::uint64_t> declared_size(std::uint64_t index) const;
  std::optional<bool> is_symbolic_link(std::uint64_t index) const;
  // Opens the entry's data through its local header; nullopt when that fails.
  std::optional<ZipEntryReader> open_entry(std::uint64_t index);

 private:
  struct State;
  explicit ZipInput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace odl::vault
