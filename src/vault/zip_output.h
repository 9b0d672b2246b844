// Writing a backup archive with libzip into a file that the caller opened.
//
// Every entry is stored (method 0), dated 1980-01-01 00:00:00 (DOS date
// 0x0021, time 0x0000), without padding and without folder entries; libzip
// adds ZIP64 records only where counts or offsets need them. Entry data is
// pulled from each entry's EntryContent while finish() writes the archive,
// so nothing but the entry list is held in memory.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace odl::vault {

inline constexpr std::string_view kArchiveErrorText = "Ошибка архива";
inline constexpr std::uint16_t kEntryDosDate = 0x0021;
inline constexpr std::uint16_t kEntryDosTime = 0x0000;

// The data of one entry, read once, in order, while the archive is written.
class EntryContent {
 public:
  virtual ~EntryContent() = default;
  // The number of bytes the entry is declared to hold.
  virtual std::uint64_t size() const = 0;
  virtual Status open() = 0;
  // Up to `capacity` bytes into `data`; 0 at the end. A failure carries the
  // text the whole archive fails with.
  virtual Result<std::size_t> read(void* data, std::size_t capacity) = 0;
  virtual void close() = 0;
};

class ZipOutput {
 public:
  // Starts an empty archive on `fd`, open for reading and writing; the
  // descriptor stays the caller's. Failure: "Ошибка архива".
  static Result<ZipOutput> start(int fd);

  ZipOutput(ZipOutput&& other) noexcept;
  ZipOutput& operator=(ZipOutput&&) = delete;
  ZipOutput(const ZipOutput&) = delete;
  ZipOutput& operator=(const ZipOutput&) = delete;
  // An archive that was not finished is discarded; what was written to the
  // file so far is the caller's to remove.
  ~ZipOutput();

  // The archive comment, written without a terminator. Failure: "Ошибка архива".
  Status set_comment(std::string_view comment);
  // Appends the entry `name`. Failure: "Ошибка архива".
  Status add(std::string_view name, std::unique_ptr<EntryContent> content);
  // Writes every entry, the central directory and the end records. Failure:
  // the text of the first entry content that failed, otherwise "Ошибка архива".
  Status finish();

 private:
  struct State;
  explicit ZipOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace odl::vault
