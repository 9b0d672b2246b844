// Moving finished staging files and folders into place.
//
// A move is retried while the system reports the target or the source as
// busy for the moment (EBUSY, ETXTBSY): up to 20 attempts, 100 ms apart, so
// the calling thread, and any lock it holds, may wait about 1.9 s. Any other
// failure ends at once. Every failure gives the input/output text and leaves
// `from` where it was.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>

#include "core/errors.h"

namespace odl::files {

inline constexpr int kMoveAttempts = 20;
inline constexpr std::chrono::milliseconds kMoveRetryDelay{100};

// The platform's primitives, replaceable so the retry rule can be tested.
struct MoveHooks {
  // One attempt; a clear code on success.
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The failures worth another attempt.
bool is_transient_move_error(std::error_code error);

// One rename of a file or folder, replacing an existing file (or empty folder) at `to`.
RawResult<void> rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);
// One rename that refuses an existing `to` of any kind, atomically.
RawResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames the file or folder `from` to `to`, replacing an existing file at `to`.
Status replace_file_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);
Status replace_file_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                               const MoveHooks& hooks);

// As replace_file_with_retry, but an existing `to` is never replaced: the
// move fails instead. For staged folders moved to a name that must be new.
Status move_no_replace_with_retry(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace odl::files
