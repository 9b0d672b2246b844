#include "core/secret.h"

#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace odl {

void wipe(void* data, std::size_t size) {
  if (data != nullptr && size > 0) sodium_memzero(data, size);
}

void wipe(std::string& text) {
  // The bytes past size() up to capacity() may hold an earlier, longer text.
  text.resize(text.capacity());
  wipe(text.data(), text.size());
  text.clear();
}

namespace {

// The string functions of the C library copy and search through the vector
// registers; the last 16 to 64 bytes they handled stay there (and in a core
// dump's register notes) until something else is loaded. They are caller
// saved, so zeroing them here disturbs no caller.
void wipe_vector_registers() {
#if defined(__x86_64__)
#define ODL_VECTOR_CLOBBERS "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
  if (__builtin_cpu_supports("avx512f")) {
    asm volatile(
        "vzeroall\n\t"
        "vpxord %%zmm16, %%zmm16, %%zmm16\n\t vpxord %%zmm17, %%zmm17, %%zmm17\n\t"
        "vpxord %%zmm18, %%zmm18, %%zmm18\n\t vpxord %%zmm19, %%zmm19, %%zmm19\n\t"
        "vpxord %%zmm20, %%zmm20, %%zmm20\n\t vpxord %%zmm21, %%zmm21, %%zmm21\n\t"
        "vpxord %%zmm22, %%zmm22, %%zmm22\n\t vpxord %%zmm23, %%zmm23, %%zmm23\n\t"
        "vpxord %%zmm24, %%zmm24, %%zmm24\n\t vpxord %%zmm25, %%zmm25, %%zmm25\n\t"
        "vpxord %%zmm26, %%zmm26, %%zmm26\n\t vpxord %%zmm27, %%zmm27, %%zmm27\n\t"
        "vpxord %%zmm28, %%zmm28, %%zmm28\n\t vpxord %%zmm29, %%zmm29, %%zmm29\n\t"
        "vpxord %%zmm30, %%zmm30, %%zmm30\n\t vpxord %%zmm31, %%zmm31, %%zmm31\n\t"
        "vzeroupper" ::: ODL_VECTOR_CLOBBERS);
  } else if (__builtin_cpu_supports("avx")) {
    asm volatile("vzeroall" ::: ODL_VECTOR_CLOBBERS);
  } else {
    asm volatile(
        "pxor %%xmm0, %%xmm0\n\t pxor %%xmm1, %%xmm1\n\t pxor %%xmm2, %%xmm2\n\t pxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\t pxor %%xmm5, %%xmm5\n\t pxor %%xmm6, %%xmm6\n\t pxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\t pxor %%xmm9, %%xmm9\n\t pxor %%xmm10, %%xmm10\n\t pxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\t pxor %%xmm13, %%xmm13\n\t pxor %%xmm14, %%xmm14\n\t pxor %%xmm15, %%xmm15"
        ::: ODL_VECTOR_CLOBBERS);
  }
#undef ODL_VECTOR_CLOBBERS
#endif
}

}  // namespace

[[gnu::noinline]] void wipe_stack() {
  // Not inlined, so this frame lies below the caller's, over the frames of
  // the calls it has made; far smaller than any thread's stack.
  unsigned char area[128 * 1024];
  sodium_memzero(area, sizeof area);
  // Keeps the compiler from dropping the frame as unused.
  asm volatile("" : : "r"(area) : "memory");
  wipe_vector_registers();
}

SecretBytes::SecretBytes(std::size_t size) { resize(size); }

SecretBytes::SecretBytes(const void* data, std::size_t size) { append(data, size); }

SecretBytes::~SecretBytes() { clear(); }

SecretBytes::SecretBytes(SecretBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void SecretBytes::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  std::size_t grown = capacity_ * 2 > capacity ? capacity_ * 2 : capacity;
  auto* fresh = static_cast<std::uint8_t*>(std::malloc(grown));
  if (fresh == nullptr) throw std::bad_alloc();
  std::memset(fresh, 0, grown);
  if (size_ > 0) std::memcpy(fresh, data_, size_);
  wipe(data_, capacity_);
  std::free(data_);
  data_ = fresh;
  capacity_ = grown;
}

void SecretBytes::append(const void* bytes, std::size_t count) {
  if (count == 0) return;
  reserve(size_ + count);
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

void SecretBytes::resize(std::size_t size) {
  if (size > size_) {
    reserve(size);
    std::memset(data_ + size_, 0, size - size_);
  } else {
    wipe(data_ + size, size_ - size);
  }
  size_ = size;
}

void SecretBytes::clear() {
  wipe(data_, capacity_);
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

SecretString SecretString::take(std::string& text) {
  SecretString secret(text);
  wipe(text);
  return secret;
}

}  // namespace odl
