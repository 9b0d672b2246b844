// odl-headless: the back end over standard input and output, for tests.
//
// ODL_HEADLESS_KILL_AFTER_MOVE=N ends the process with SIGKILL right after
// its Nth file move (any rename or exchange of files/rename.h), as a crash
// at that moment would; tests use it to interrupt a restore at each step.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "files/rename.h"
#include "headless/host.h"

namespace {

std::atomic<long> moves_left{0};

void count_move() {
  if (moves_left.fetch_sub(1) == 1) ::raise(SIGKILL);
}

}  // namespace

int main() {
  if (const char* after = std::getenv("ODL_HEADLESS_KILL_AFTER_MOVE"); after != nullptr && std::atol(after) > 0) {
    moves_left = std::atol(after);
    odl::files::set_move_observer(count_move);
  }
  return odl::headless::run_host(STDIN_FILENO, stdout);
}
