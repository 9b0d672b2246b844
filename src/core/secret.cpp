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
