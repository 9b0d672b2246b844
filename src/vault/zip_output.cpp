/*
 * Builds an archive in two phases. `start()`, `set_comment()` and `add()` only register things
 * with libzip; `finish()` then closes the archive, which pulls each entry through `entry_source`
 * and writes it through a writable FdSource. State lives on the heap because libzip and the
 * entries keep pointers into it that must survive a move of ZipOutput.
 */
#include "vault/zip_output.h"

#include <string>
#include <utility>

#include "vault/zip_fd_source.h"

namespace odl::vault {
namespace {

Failure archive_error() { return fail(kArchiveErrorText); }

// One entry's content as libzip's read source. The first failure of any
// entry is kept for finish(), which reports its text.
struct EntrySource {
  std::unique_ptr<EntryContent> content;
  std::optional<Failure>* first_failure;
  zip_error_t error;

  // libzip gets just a read error code; the Failure with its text travels beside it through
  // `first_failure`, where later ones do not replace it.
  zip_int64_t failed(const Failure& failure) {
    if (!first_failure->has_value()) *first_failure = failure;
    zip_error_set(&error, ZIP_ER_READ, 0);
    return -1;
  }
};

zip_int64_t entry_source(void* state, void* data, zip_uint64_t len, zip_source_cmd_t command) {
  auto* source = static_cast<EntrySource*>(state);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // Seeking is not offered, so content can be a plain forward stream. The -1 ends the argument
      // list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &source->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      // A known size keeps libzip from writing ZIP64 fields "just in case".
      st->size = source->content->size();
      st->valid = ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_OPEN: {
      const Status opened = source->content->open();
      return opened.ok() ? 0 : source->failed(opened.failure());
    }
    case ZIP_SOURCE_READ: {
      Result<std::size_t> count = source->content->read(data, static_cast<std::size_t>(len));
      return count.ok() ? static_cast<zip_int64_t>(*count) : source->failed(count.failure());
    }
    case ZIP_SOURCE_CLOSE:
      source->content->close();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, len);
    case ZIP_SOURCE_FREE:
      // Freeing may follow a close or come without any open, as when an archive is discarded, so
      // `EntryContent::close()` must tolerate both.
      source->content->close();
      zip_error_fini(&source->error);
      delete source;
      return 0;
    default:
      zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

struct ZipOutput::State {
  explicit State(int fd) : target(fd, true) {}
  ~State() {
    // Runs before the members are destroyed, so the target and `first_failure` still exist while
    // libzip releases its sources.
    if (archive != nullptr) zip_discard(archive);
  }

  FdSource target;
  zip_t* archive = nullptr;
  std::optional<Failure> first_failure;
};

ZipOutput::ZipOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipOutput::ZipOutput(ZipOutput&& other) noexcept = default;
ZipOutput::~ZipOutput() = default;

Result<ZipOutput> ZipOutput::start(int fd) {
  auto state = std::make_unique<State>(fd);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = state->target.make_source();
  if (source != nullptr) {
    // Truncating makes libzip ignore whatever the file holds and start with no entries.
    state->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (state->archive == nullptr) zip_source_free(source);
  }
  zip_error_fini(&error);
  if (state->archive == nullptr) return archive_error();
  return ZipOutput(std::move(state));
}

Status ZipOutput::set_comment(std::string_view comment) {
  // The format's length field has 16 bits. The check comes before the cast, which would turn 65536
  // into 0.
  if (comment.size() > 0xFFFF ||
      zip_set_archive_comment(state_->archive, comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0) {
    return archive_error();
  }
  return ok_status();
}

Status ZipOutput::add(std::string_view name, std::unique_ptr<EntryContent> content) {
  auto* entry = new EntrySource{std::move(content), &state_->first_failure, {}};
  zip_error_init(&entry->error);
  zip_source_t* source = zip_source_function(state_->archive, entry_source, entry);
  if (source == nullptr) {
    // No source was created, so ZIP_SOURCE_FREE will not come and the entry is released by hand.
    zip_error_fini(&entry->error);
    delete entry;
    return archive_error();
  }
  // A view need not end in NUL, which libzip's name argument requires.
  const std::string entry_name(name);
  // Without the overwrite flag, a name already in the archive makes this fail.
  const zip_int64_t index = zip_file_add(state_->archive, entry_name.c_str(), source, 0);
  if (index < 0) {
    zip_source_free(source);  // frees the entry through ZIP_SOURCE_FREE
    return archive_error();
  }
  const auto at = static_cast<zip_uint64_t>(index);
  // The archive owns the source from here on, so a failure must not free it.
  if (zip_set_file_compression(state_->archive, at, ZIP_CM_STORE, 0) != 0 ||
      zip_file_set_dostime(state_->archive, at, kEntryDosTime, kEntryDosDate, 0) != 0) {
    return archive_error();
  }
  return ok_status();
}

Status ZipOutput::finish() {
  if (zip_close(state_->archive) == 0) {
    // A successful close has freed the archive; null keeps the destructor from discarding it
    // again.
    state_->archive = nullptr;
    return ok_status();
  }
  // A failed close leaves the archive open; the destructor discards it.
  if (state_->first_failure) return *state_->first_failure;
  return archive_error();
}

}  // namespace odl::vault
