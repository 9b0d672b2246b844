// The native file dialogs (open a file, save a file, choose a folder).
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/desktop.h"
#include "core/result.h"

namespace odl::shell {

using DialogResult = Result<std::optional<std::filesystem::path>>;

// A glob that matches `extension` in any case ("odlbackup" ->
// "*.[oO][dD][lL][bB][aA][cC][kK][uU][pP]").
std::string extension_glob(std::string_view extension);

// Shows the dialog without an owner window and returns at once; `done` runs
// on the UI thread with the chosen path, nullopt when the user cancelled, or
// the failure for a choice that is not a local path. UI thread only.
void show_file_dialog(const app::DialogRequest& request, std::function<void(DialogResult)> done);

}  // namespace odl::shell
