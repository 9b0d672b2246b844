/*
 * Moves files and folders by a single system rename, repeated while the failure is a passing one.
 * The public retry functions hand move_with_retry either the caller's hooks or a primitive paired
 * with the real sleep in system_hooks, and it syncs the parent folders after a success. Each
 * primitive ends in moved, so the observer runs after the rename but before any folder sync.
 */
#include "files/rename.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <thread>

#include "files/layout.h"
#include "files/temp.h"

namespace odl::files {
namespace fs = std::filesystem;
namespace {

// Call it right after the failing call, since a later library call may overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::system_category()); }

void (*move_observer)() = nullptr;

// A rename has happened: tell the observer, if any.
RawResult<void> moved() {
  if (move_observer != nullptr) move_observer();
  return {};
}

void sleep_for(std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }

// Forces the new names to the disk. The move has happened already, so a
// folder that cannot be synced is not reported.
void sync_parents(const fs::path& from, const fs::path& to) {
  Result<fs::path> to_folder = parent_folder(to);
  if (to_folder.ok()) (void)sync_folder(*to_folder);
  Result<fs::path> from_folder = parent_folder(from);
  // One sync covers both names when they share a folder; if the target's folder could not be
  // worked out, the source's is synced anyway.
  if (from_folder.ok() && (!to_folder.ok() || *from_folder != *to_folder)) {
    (void)sync_folder(*from_folder);
  }
}

Status move_with_retry(const fs::path& from, const fs::path& to, const MoveHooks& hooks) {
  for (int attempt = 1;; ++attempt) {
    const std::error_code error = hooks.rename(from, to);
    if (!error) {
      sync_parents(from, to);
      return ok_status();
    }
    // The attempt count is checked before the sleep, so 20 failed attempts make 19 pauses and the
    // caller gets the error without a final wait.
    if (!is_transient_move_error(error) || attempt == kMoveAttempts) return io_error();
    hooks.sleep(kMoveRetryDelay);
  }
}

MoveHooks system_hooks(RawResult<void> (*rename)(const fs::path&, const fs::path&)) {
  return MoveHooks{[rename](const fs::path& from, const fs::path& to) { return rename(from, to).error(); },
                   sleep_for};
}

}  // namespace

bool is_transient_move_error(std::error_code error) {
  return error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy;
}

RawResult<void> rename_replacing(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
  return moved();
}

RawResult<void> rename_no_replace(const fs::path& from, const fs::path& to) {
  // An existing target gives EEXIST, which is not a transient error, so the retry loop stops at
  // that attempt.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return last_error();
  }
  return moved();
}

RawResult<void> rename_exchange(const fs::path& first, const fs::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0) {
    return last_error();
  }
  return moved();
}

void set_move_observer(void (*observer)()) { move_observer = observer; }

Status replace_file_with_retry(const fs::path& from, const fs::path& to) {
  return move_with_retry(from, to, system_hooks(rename_replacing));
}

Status replace_file_with_retry(const fs::path& from, const fs::path& to, const MoveHooks& hooks) {
  return move_with_retry(from, to, hooks);
}

Status exchange_with_retry(const fs::path& first, const fs::path& second) {
  return move_with_retry(first, second, system_hooks(rename_exchange));
}

Status move_no_replace_with_retry(const fs::path& from, const fs::path& to) {
  return move_with_retry(from, to, system_hooks(rename_no_replace));
}

}  // namespace odl::files
