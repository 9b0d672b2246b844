#include "db/wiping_memory.h"

#include <sqlcipher/sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/secret.h"

namespace odl::db {
namespace {

// Each block carries its size in a header in front of it; the header is as
// wide as the strictest alignment, so the block keeps malloc's alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t block_size(void* block) {
  std::size_t size;
  std::memcpy(&size, static_cast<unsigned char*>(block) - kHeader, sizeof size);
  return size;
}

void* wiping_malloc(int size) {
  if (size <= 0) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(kHeader + static_cast<std::size_t>(size)));
  if (base == nullptr) return nullptr;
  const std::size_t stored = static_cast<std::size_t>(size);
  std::memcpy(base, &stored, sizeof stored);
  return base + kHeader;
}

void wiping_free(void* block) {
  if (block == nullptr) return;
  unsigned char* base = static_cast<unsigned char*>(block) - kHeader;
  wipe(base, kHeader + block_size(block));
  std::free(base);
}

// Always moves the block, so the old one is wiped before it goes back to
// the system allocator (realloc could leave a copy behind).
void* wiping_realloc(void* block, int size) {
  if (block == nullptr) return wiping_malloc(size);
  if (size <= 0) {
    wiping_free(block);
    return nullptr;
  }
  void* moved = wiping_malloc(size);
  if (moved == nullptr) return nullptr;
  const std::size_t old_size = block_size(block);
  std::memcpy(moved, block, old_size < static_cast<std::size_t>(size) ? old_size : static_cast<std::size_t>(size));
  wiping_free(block);
  return moved;
}

int wiping_size(void* block) { return block == nullptr ? 0 : static_cast<int>(block_size(block)); }

int wiping_roundup(int size) { return (size + 7) & ~7; }

int wiping_init(void*) { return SQLITE_OK; }

void wiping_shutdown(void*) {}

const sqlite3_mem_methods kWipingMethods = {
    wiping_malloc, wiping_free,     wiping_realloc, wiping_size, wiping_roundup,
    wiping_init,   wiping_shutdown, nullptr,
};

}  // namespace

bool install_wiping_memory() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    // Refused (SQLITE_MISUSE) once the library has started.
    installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &kWipingMethods) == SQLITE_OK;
  });
  return installed;
}

}  // namespace odl::db
