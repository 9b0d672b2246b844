// Buffers for passwords, credentials and key material.
//
// Every byte they ever held is overwritten with zeros when they are released
// or grow, on every path. Nothing here copies a secret into a std::string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace odl {

// Overwrites `size` bytes at `data` with zeros in a way the compiler keeps.
void wipe(void* data, std::size_t size);

// Wipes the whole capacity of a string, then empties it.
void wipe(std::string& text);

// Wipes the stack just below the caller (128 KiB of it): what the functions
// it has called left there in their locals (short strings, parser state,
// pieces of a request line). Called once a request is done with.
void wipe_stack();

// A byte buffer whose whole capacity is wiped on release.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::size_t size);  // `size` zero bytes
  SecretBytes(const void* data, std::size_t size);
  ~SecretBytes();

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void append(const void* bytes, std::size_t count);
  void resize(std::size_t size);  // new bytes are zero
  void clear();                   // wipes and frees

 private:
  void reserve(std::size_t capacity);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A UTF-8 text held in a SecretBytes: passwords, credentials, recovery keys.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string_view text) : bytes_(text.data(), text.size()) {}
  // Takes the text over and wipes the source string's whole capacity.
  static SecretString take(std::string& text);

  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  void clear() { bytes_.clear(); }

 private:
  SecretBytes bytes_;
};

}  // namespace odl
