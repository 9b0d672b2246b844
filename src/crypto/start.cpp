#include "crypto/start.h"

#include <sodium.h>
#include <sys/resource.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace odl::crypto {
namespace {

// How much memory the process asks to be allowed to lock: 512 MiB, or as much
// as the hard limit permits.
constexpr rlim_t kLockedMemoryWanted = 536870912;

void raise_locked_memory_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) != 0) return;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kLockedMemoryWanted) return;
  const rlim_t target = limit.rlim_max == RLIM_INFINITY
                            ? kLockedMemoryWanted
                            : std::min(kLockedMemoryWanted, limit.rlim_max);
  if (target <= limit.rlim_cur) return;
  limit.rlim_cur = target;
  (void)setrlimit(RLIMIT_MEMLOCK, &limit);
}

}  // namespace

Status start_crypto() {
  static std::once_flag raised;
  std::call_once(raised, raise_locked_memory_limit);
  if (sodium_init() < 0) return fail(kCryptoStartText);
  return ok_status();
}

}  // namespace odl::crypto
