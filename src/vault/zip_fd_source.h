// A file that the caller keeps open, as a libzip source: positioned reads
// and, when asked for, writes on the descriptor. libzip never closes it, so
// the caller decides what happens to the file on every path.
#pragma once

#include <zip.h>

namespace odl::vault {

class FdSource {
 public:
  // `fd` must stay open while the source is in use; `writable` needs it
  // open for reading and writing.
  FdSource(int fd, bool writable);
  ~FdSource();
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  // A new libzip source over this file (null on failure); the source refers
  // to this object, which must outlive it.
  zip_source_t* make_source();

 private:
  static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t command);
  zip_int64_t failed(int code);

  int fd_;
  bool writable_;
  zip_uint64_t read_at_ = 0;
  zip_uint64_t write_at_ = 0;
  zip_uint64_t length_ = 0;  // of what has been written since writing began
  zip_error_t error_;
};

}  // namespace odl::vault
