/*
 * Unpacks a backup in two passes: the first collects and checks the names, the second creates,
 * fills and syncs one file per entry. Both passes use the same entry index, so a name and its data
 * stay paired. One budget runs through the second pass, and the first failure ends the work.
 */
#include "backup/archive_unpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "files/id.h"
#include "files/layout.h"
#include "files/temp.h"
#include "vault/backup_archive.h"

namespace odl::backup {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kFilesPrefix = "files/";

// A file created for one archive entry; closed when dropped.
class EntryFile {
 public:
  // Creates `path`, which must not exist in any form: a name that is already
  // taken, a symbolic link included, is never opened.
  static RawResult<EntryFile> create(const fs::path& path) {
    // O_EXCL makes creation fail on a taken name, so existing data is never truncated. Mode 0600
    // keeps the file to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::error_code(errno, std::system_category());
    return EntryFile(fd);
  }
  // The source is left with -1, so only one of the two objects closes the descriptor.
  EntryFile(EntryFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  EntryFile& operator=(EntryFile&&) = delete;
  ~EntryFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  // Forces the data to the disk and closes the file.
  Status finish() {
    const bool synced = ::fsync(fd_) == 0;
    // The descriptor is closed even after a failed sync, and fd_ becomes -1 first so that the
    // destructor doesn't close it again. EINTR counts as closed because Linux has already released
    // the descriptor by then.
    const bool closed = ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR;
    if (!synced || !closed) return io_error();
    return ok_status();
  }

 private:
  explicit EntryFile(int fd) : fd_(fd) {}
  int fd_;
};

// The names of every entry, checked before any file is created: each of
// the accepted forms, none twice, none a symbolic link.
Result<std::vector<std::string>> checked_entry_names(const vault::ZipInput& archive) {
  std::vector<std::string> names;
  std::set<std::string, std::less<>> seen;
  for (std::uint64_t i = 0; i < archive.entry_count(); ++i) {
    const std::optional<std::string_view> name = archive.name(i);
    const std::optional<bool> link = archive.is_symbolic_link(i);
    if (!name || !link) return fail(kDamagedArchiveText);
    // The insertion comes last and reports a repeated name by returning false in `second`.
    if (!is_archive_entry_name(*name) || *link || !seen.emplace(*name).second) return fail(kForbiddenEntryText);
    names.emplace_back(*name);
  }
  return names;
}

}  // namespace

Status unpack_archive(const fs::path& archive_path, const fs::path& staging) {
  std::variant<vault::ZipInput, vault::ZipInput::OpenFailure> opened = vault::ZipInput::open(archive_path);
  if (const auto* failure = std::get_if<vault::ZipInput::OpenFailure>(&opened)) {
    return *failure == vault::ZipInput::OpenFailure::file ? io_error() : fail(kNotABackupText);
  }
  vault::ZipInput& archive = std::get<vault::ZipInput>(opened);
  // Checked before the names are gathered, which bounds the memory they take.
  if (archive.entry_count() > vault::kMaxArchiveEntries) return fail(vault::kArchiveTooLargeText);
  ODL_ASSIGN_OR_RETURN(const std::vector<std::string> names, checked_entry_names(archive));

  // Declared outside the loop so that its state carries over from entry to entry.
  vault::ArchiveBudget budget;
  for (std::uint64_t i = 0; i < names.size(); ++i) {
    std::optional<vault::ZipEntryReader> reader = archive.open_entry(i);
    const std::optional<std::uint64_t> declared = archive.declared_size(i);
    if (!reader || !declared) return fail(kDamagedArchiveText);
    // open() creates no folders, so "files" must already exist in staging.
    ODL_ASSIGN_OR_RETURN(EntryFile file, map_io_value_error(EntryFile::create(staging / names[i])));
    ODL_TRY(extract_archive_entry(budget, names[i], *declared, *reader, file.fd()));
    ODL_TRY(file.finish());
  }
  return ok_status();
}

bool is_archive_file_id(std::optional<std::string_view> rest) {
  return rest.has_value() && files::validate_id(*rest).ok();
}

bool is_archive_entry_name(std::string_view name) {
  if (name == files::kVaultFileName || name == files::kDatabaseFileName) return true;
  std::optional<std::string_view> rest;
  // A name without the prefix leaves `rest` empty and is refused: "other/x" gives nullopt, while
  // "files/x" passes "x" on to the identifier check.
  if (name.starts_with(kFilesPrefix)) rest = name.substr(kFilesPrefix.size());
  return is_archive_file_id(rest);
}

Status extract_archive_entry(vault::ArchiveBudget& budget, std::string_view name, std::uint64_t declared_size,
                             vault::ZipEntryReader& reader, int fd) {
  ODL_TRY(vault::check_archive_budget(budget, name, declared_size));
  std::array<char, vault::kCopyBufferBytes> buffer;
  std::uint64_t copied = 0;
  // The extra byte reveals data longer than declared. For 10,000 declared bytes the cap is 10,001:
  // after full reads of 8,192 and 1,808 bytes, one more byte is requested. Getting 0 ends the loop
  // with a match; getting 1 makes the count differ.
  const std::uint64_t cap = declared_size + 1;
  while (copied < cap) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), cap - copied));
    RawResult<std::size_t> count = reader.read(buffer.data(), wanted);
    if (!count.ok()) return reader.failed_on_length() ? fail(vault::kSizeChangedText) : io_error();
    if (count.value() == 0) break;
    ODL_TRY(map_io_unit_error(files::write_all_to(fd, buffer.data(), count.value())));
    copied += count.value();
  }
  // Catches both directions: an early end leaves `copied` below the declared size, an overlong
  // entry leaves it one above.
  if (copied != declared_size) return fail(vault::kSizeChangedText);
  return ok_status();
}

}  // namespace odl::backup
