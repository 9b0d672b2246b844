// Whether a vault exists.
#pragma once

#include <filesystem>

namespace odl::files {

// True when the file-system metadata of `vault_dir` can be read (a file of
// that name counts too); false on any error.
bool vault_status(const std::filesystem::path& vault_dir);

}  // namespace odl::files
