// What an unlock puts right in the vault folder after a run that ended by
// force (kill -9, a power cut) in the middle of a write.
#pragma once

#include <filesystem>

#include "db/connection.h"

namespace odl::vault {

// Removes the staging files the application left in the vault folder (a
// vault file under a password that never took effect) and in "files" (a
// half-written attachment), and every attachment file that no row of
// `connection` names and that was last written before `opened_at` (stored
// while its row was never committed). Takes group and other access away from
// both folders. Names the application does not make are left alone;
// failures are passed over.
void tidy_vault_folder(const std::filesystem::path& vault_dir, db::Connection& connection,
                       std::filesystem::file_time_type opened_at);

}  // namespace odl::vault
