// Where a file that the user picked in a save dialog may be written.
//
// Attachment copies, exports and backups end with a rename onto the chosen
// path, which on Linux silently replaces whatever stands there. Two kinds of
// target must never be replaced that way: anything inside the vault folder
// (vault.json, journal.db, files/<id>: the vault would no longer open) and an
// existing entry that is not a regular file (a FIFO, a device node, a socket).
#pragma once

#include <filesystem>

#include "core/result.h"

namespace odl::files {

// Refuses `target` with the input/output text when the folder it would be
// written in, with every symbolic link resolved, is `vault_dir` or lies inside
// it (`vault_dir` is resolved too), or when `target` exists and is not a
// regular file (a symbolic link is judged by what it points to; a dangling
// one is refused). A target whose folder does not exist is refused as well:
// nothing could be written there.
Status check_save_target(const std::filesystem::path& vault_dir,
                         const std::filesystem::path& target);

}  // namespace odl::files
