// The body of the process entry.
#pragma once

#include "shell/shell.h"

namespace odl::shell {

// Builds the packaged configuration on a thread with an 8 MiB stack, then
// runs the desktop application until its window is destroyed, and ends the
// process with its exit status. Reads no command line and no environment
// variable of its own.
[[noreturn]] void run_app(ShellOptions options);

}  // namespace odl::shell
