// Staging files and folders: created with a random name beginning ".tmp" in a
// given folder, and removed when dropped unless they were moved into place.
//
// These answer lower-level results; callers fold them into their own texts
// (map_temp_file_error, map_io_unit_error, ...).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>

#include "core/errors.h"

namespace odl::files {

// A new file, mode 0600, open for writing.
class TempFile {
 public:
  // `prefix` begins the name in place of ".tmp" (six random letters or
  // digits follow it).
  static RawResult<TempFile> create_in(const std::filesystem::path& folder);
  static RawResult<TempFile> create_in(const std::filesystem::path& folder, std::string_view prefix);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  // Closes the file and removes it unless it was persisted.
  ~TempFile();

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

  // Writes every byte, going on after short writes and interruptions.
  RawResult<void> write_all(const void* data, std::size_t size);
  RawResult<void> write_all(std::string_view bytes) { return write_all(bytes.data(), bytes.size()); }
  // Forces the file's data to the disk.
  RawResult<void> sync();
  // Closes the descriptor; the file stays until persisted or dropped.
  RawResult<void> close();
  // One rename over `target`, replacing an existing file. On success the file
  // is `target` from then on (closed, no longer removed) and the target's
  // folder is synced as far as the system allows; on failure it stays here.
  RawResult<void> persist(const std::filesystem::path& target);
  // The same, but an existing `target` of any kind is never replaced: the
  // rename fails instead, atomically.
  RawResult<void> persist_new(const std::filesystem::path& target);

 private:
  TempFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  void discard();
  RawResult<void> persist_with(RawResult<void> (*rename)(const std::filesystem::path&, const std::filesystem::path&),
                               const std::filesystem::path& target);

  std::filesystem::path path_;
  int fd_ = -1;
};

// A new folder, mode 0700.
class TempDir {
 public:
  static RawResult<TempDir> create_in(const std::filesystem::path& folder);

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Removes the folder with everything in it unless it was released.
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  // Call once the folder has been moved into place: it is no longer removed.
  void release() { path_.clear(); }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  void discard();

  std::filesystem::path path_;
};

// Writes every byte to the descriptor `fd`, going on after short writes and
// interruptions.
RawResult<void> write_all_to(int fd, const void* data, std::size_t size);

// Whether `name` is one that TempFile and TempDir make: ".tmp" (or
// `prefix`) followed by the six letters or digits that mkostemp and mkdtemp
// fill in.
bool is_temp_name(std::string_view name);
bool is_temp_name(std::string_view name, std::string_view prefix);

// Removes the staging files that a run ended by force (kill -9, a power cut)
// left in `folder`: regular files with a temporary name, nothing else (no
// folder, no link, no other name). Failures are passed over.
void remove_leftover_temp_files(const std::filesystem::path& folder);

// Forces a folder's entries (names created, renamed or removed in it) to the disk.
RawResult<void> sync_folder(const std::filesystem::path& folder);

}  // namespace odl::files
