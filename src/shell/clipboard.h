// The files that the user copied (a file list on the clipboard).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace odl::shell {

using ClipboardFiles = Result<std::optional<std::vector<std::filesystem::path>>>;

// Turns the URI list on the clipboard into local paths, in its order; an
// entry that is not a local file makes the list unreadable. The request that
// asked (clipboardImageFiles) checks the count and the paths itself.
ClipboardFiles paths_from_uris(const std::vector<std::string>& uris);

// Asks the clipboard for its file list and returns at once; `done` runs on
// the UI thread with the paths, or nullopt when the clipboard holds no file
// list. UI thread only.
void read_clipboard_files(std::function<void(ClipboardFiles)> done);

}  // namespace odl::shell
