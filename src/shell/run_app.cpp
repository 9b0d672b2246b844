#include "shell/run_app.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "shell/config.h"

namespace odl::shell {
namespace {

constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Nothing is saved or cleaned up at exit: the vault was dropped before the
  // window went, and the threads still running own nothing to keep.
  _exit(status);
}

Result<AppContext> build_context_on_big_stack() {
  std::optional<Result<AppContext>> built;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigStackBytes);
  pthread_t thread;
  int error = pthread_create(
      &thread, &attributes,
      [](void* out) -> void* {
        static_cast<std::optional<Result<AppContext>>*>(out)->emplace(build_context());
        return nullptr;
      },
      &built);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    end_process(1);
  }
  pthread_join(thread, nullptr);
  return std::move(*built);
}

}  // namespace

void run_app(ShellOptions options) {
  Result<AppContext> context = build_context_on_big_stack();
  if (!context.ok()) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    end_process(1);
  }
  // The shell stays alive until the process ends: threads of the back end
  // may still reach it as Desktop.
  auto* shell = new Shell(std::move(context).value(), options);
  end_process(shell->run());
}

}  // namespace odl::shell
