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

// One exchange of two existing names, atomically: each takes the other's
// place, so neither name is ever missing.
RawResult<void> rename_exchange(const std::filesystem::path& first, const std::filesystem::path& second);

// For the test-only host: `observer` is called after every rename of this
// module succeeds (exchanges included), so a test can end the process at a
// chosen one. None is set by default; set it before any other thread runs.
void set_move_observer(void (*observer)());

// Renames the file or folder `from` to `to`, replacing an existing file at `to`.
Status replace_file_with_retry(const std::filesystem::path& from, const std::filesystem::path& to);
Status replace_file_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                               const MoveHooks& hooks);

// Exchanges the existing names `first` and `second` (rename_exchange),
// retried as above. On failure both stay as they were.
Status exchange_with_retry(const std::filesystem::path& first, const std::filesystem::path& second);

// As replace_file_with_retry, but an existing `to` is never replaced: the
// move fails instead. For staged folders moved to a name that must be new.
Status move_no_replace_with_retry(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

}  // namespace odl::files
