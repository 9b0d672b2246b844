// Replacing a file so that a reader sees either the old content or the whole new one.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace odl::files {

inline constexpr std::string_view kFinishWriteText = "Не удалось завершить запись файла";

// Writes `bytes` to a new ".tmp" file in the folder of `path`, forces it to the
// disk and renames it over `path` (one attempt), then syncs the folder.
// Texts: "Неверный путь" for a path without a folder; the input/output text
// when the temporary file cannot be created, written or synced; "Не удалось
// завершить запись файла" when it cannot be moved over `path`. On every
// failure the temporary file is removed and `path` is untouched.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace odl::files
