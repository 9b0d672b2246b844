/*
 * Answers libzip's source commands on a descriptor with `pread` and `pwrite`, at positions kept in
 * the object, so the descriptor's own offset is neither used nor moved. One callback serves both
 * directions: the first switch handles reading and the shared commands, and the second is reached
 * only by a writable source. Errors collect in `error_`, which libzip fetches with
 * ZIP_SOURCE_ERROR after a -1.
 */
#include "vault/zip_fd_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace odl::vault {

FdSource::FdSource(int fd, bool writable) : fd_(fd), writable_(writable) { zip_error_init(&error_); }

FdSource::~FdSource() { zip_error_fini(&error_); }

zip_source_t* FdSource::make_source() { return zip_source_function_create(callback, this, &error_); }

// Reads `errno`, so it must be called right after the system call that failed.
zip_int64_t FdSource::failed(int code) {
  zip_error_set(&error_, code, errno);
  return -1;
}

zip_int64_t FdSource::callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t command) {
  auto* self = static_cast<FdSource*>(state);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return self->writable_ ? ZIP_SOURCE_SUPPORTS_WRITABLE : ZIP_SOURCE_SUPPORTS_SEEKABLE;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error_);
      if (st == nullptr) return -1;
      struct stat info {};
      if (::fstat(self->fd_, &info) != 0) return self->failed(ZIP_ER_READ);
      zip_stat_init(st);
      st->size = static_cast<zip_uint64_t>(info.st_size);
      st->valid = ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN:
      self->read_at_ = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      ssize_t count;
      do {
        count = ::pread(self->fd_, data, len, static_cast<off_t>(self->read_at_));
      } while (count < 0 && errno == EINTR);
      if (count < 0) return self->failed(ZIP_ER_READ);
      self->read_at_ += static_cast<zip_uint64_t>(count);
      return count;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
    // Nothing to commit: the writes went straight into the file. Close and free do nothing because
    // the descriptor and this object belong to the caller.
    case ZIP_SOURCE_COMMIT_WRITE:
      return 0;
    case ZIP_SOURCE_SEEK: {
      struct stat info {};
      if (::fstat(self->fd_, &info) != 0) return self->failed(ZIP_ER_SEEK);
      // The helper refuses a target outside 0 to the file size; in a 100-byte file, -22 from the
      // end gives 78.
      const zip_int64_t at = zip_source_seek_compute_offset(
          self->read_at_, static_cast<zip_uint64_t>(info.st_size), data, len, &self->error_);
      if (at < 0) return -1;
      self->read_at_ = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(self->read_at_);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&self->error_, data, len);
    default:
      break;
  }
  if (!self->writable_) {
    zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
    return -1;
  }
  switch (command) {
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
      // Rolling back or removing empties the file but leaves it in place, since only the
      // descriptor is known here.
      if (::ftruncate(self->fd_, 0) != 0) return self->failed(ZIP_ER_WRITE);
      self->write_at_ = 0;
      self->length_ = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const char* next = static_cast<const char*>(data);
      zip_uint64_t left = len;
      // `pwrite` may take fewer bytes than asked, so the loop goes on from where it stopped until
      // `len` is used up.
      while (left > 0) {
        const ssize_t count = ::pwrite(self->fd_, next, left, static_cast<off_t>(self->write_at_));
        if (count < 0) {
          if (errno == EINTR) continue;
          return self->failed(ZIP_ER_WRITE);
        }
        next += count;
        left -= static_cast<zip_uint64_t>(count);
        self->write_at_ += static_cast<zip_uint64_t>(count);
      }
      // Keeps the furthest end reached: after 100 bytes, going back to 20 and writing 10 leaves
      // the position at 30 and the length at 100.
      if (self->write_at_ > self->length_) self->length_ = self->write_at_;
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      const zip_int64_t at =
          zip_source_seek_compute_offset(self->write_at_, self->length_, data, len, &self->error_);
      if (at < 0) return -1;
      self->write_at_ = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(self->write_at_);
    default:
      zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace odl::vault
