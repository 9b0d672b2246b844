/*
 * Opens an archive read-only and answers questions about its entries by index. `open()` checks the
 * file, wraps its descriptor in an FdSource and gives that to libzip; the other methods query the
 * resulting archive. State lives on the heap because libzip holds the address of the FdSource,
 * which must not change when a ZipInput is moved. Entry readers and returned views draw on that
 * State, so they must not be used after the ZipInput is gone.
 */
#include "vault/zip_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "vault/zip_fd_source.h"

namespace odl::vault {
namespace {

constexpr std::uint32_t kFileTypeMask = 0170000;
constexpr std::uint32_t kSymbolicLinkType = 0120000;

}  // namespace

// ------------------------------------------------------------ ZipEntryReader

ZipEntryReader::ZipEntryReader(ZipEntryReader&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}

// A moved-from reader holds null, so the handle is closed once.
ZipEntryReader::~ZipEntryReader() {
  if (file_ != nullptr) zip_fclose(file_);
}

RawResult<std::size_t> ZipEntryReader::read(void* data, std::size_t capacity) {
  const zip_int64_t count = zip_fread(file_, data, capacity);
  if (count < 0) return std::make_error_code(std::errc::io_error);
  return static_cast<std::size_t>(count);
}

// Asks the handle for its last error, so it is meaningful only after a failed `read()` and before
// another call on the reader.
bool ZipEntryReader::failed_on_length() const {
  return zip_error_code_zip(zip_file_get_error(file_)) == ZIP_ER_INCONS;
}

// ------------------------------------------------------------------ ZipInput

struct ZipInput::State {
  explicit State(int file) : fd(file), source(file, false) {}
  ~State() {
    // The archive goes first: discarding it can still call the source, which needs the descriptor
    // open and the FdSource alive.
    if (archive != nullptr) zip_discard(archive);
    ::close(fd);
  }

  int fd;
  FdSource source;
  zip_t* archive = nullptr;
};

ZipInput::ZipInput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipInput::ZipInput(ZipInput&& other) noexcept = default;
ZipInput::~ZipInput() = default;

std::variant<ZipInput, ZipInput::OpenFailure> ZipInput::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenFailure::file;
  // From here State owns the descriptor, so every early return below closes it.
  auto state = std::make_unique<State>(fd);
  struct stat info {};
  // Checks the opened descriptor, not the path, so the file examined is the file read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return OpenFailure::file;
  // libzip takes an empty file for an empty archive; it has no end of
  // central directory, so it is none.
  if (info.st_size == 0) return OpenFailure::archive;
  zip_source_t* source = state->source.make_source();
  if (source == nullptr) return OpenFailure::archive;
  zip_error_t error;
  zip_error_init(&error);
  state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (state->archive == nullptr) {
    // libzip takes over the source only when opening succeeds; after a failure it must be freed
    // here.
    zip_source_free(source);
    return OpenFailure::archive;
  }
  return ZipInput(std::move(state));
}

std::uint64_t ZipInput::entry_count() const {
  const zip_int64_t count = zip_get_num_entries(state_->archive, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::string_view ZipInput::comment() const {
  int length = 0;
  // Raw means no character conversion. The length is passed on, so NUL bytes inside the comment
  // survive.
  const char* text = zip_get_archive_comment(state_->archive, &length, ZIP_FL_ENC_RAW);
  if (text == nullptr || length <= 0) return {};
  return std::string_view(text, static_cast<std::size_t>(length));
}

std::optional<std::string_view> ZipInput::name(std::uint64_t index) const {
  // Up to the first NUL byte, if the stored name holds one: never more than
  // the name that is checked and used.
  const char* text = zip_get_name(state_->archive, index, ZIP_FL_ENC_RAW);
  if (text == nullptr) return std::nullopt;
  return std::string_view(text);
}

std::optional<std::uint64_t> ZipInput::declared_size(std::uint64_t index) const {
  zip_stat_t st;
  zip_stat_init(&st);
  // The flag tells a declared size of 0 from a size that is not known.
  if (zip_stat_index(state_->archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
  return st.size;
}

std::optional<bool> ZipInput::is_symbolic_link(std::uint64_t index) const {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(state_->archive, index, 0, &system, &attributes) != 0) return std::nullopt;
  if (system != ZIP_OPSYS_UNIX) return false;
  // The type is a multi-bit field, so it is masked and compared whole: mode 0120777 gives 0120000,
  // a link, while 0100644 gives 0100000, a regular file.
  return ((attributes >> 16) & kFileTypeMask) == kSymbolicLinkType;
}

std::optional<ZipEntryReader> ZipInput::open_entry(std::uint64_t index) {
  zip_file_t* file = zip_fopen_index(state_->archive, index, 0);
  if (file == nullptr) return std::nullopt;
  return ZipEntryReader(file);
}

}  // namespace odl::vault
