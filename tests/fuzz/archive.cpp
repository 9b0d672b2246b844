// A restore's reading of a backup archive on any bytes: the central
// directory, the entry names, the budget and every entry's data, written to
// a staging folder as the restore writes them. An archive it accepts must
// have left only the names a backup holds, within the budget.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "backup/archive_unpack.h"
#include "files/layout.h"

namespace {

namespace fs = std::filesystem;

// One staging folder for the whole run, emptied before each input; in
// memory where the system has such a folder, as the files are forced to disk.
const fs::path& staging_root() {
  static const fs::path root = [] {
    std::error_code ignored;
    const fs::path base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "odl-fuzz-archive-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored_too;
      fs::remove_all(staging_root(), ignored_too);
    });
    return fs::path(pattern);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t written = 0; written < size;) {
    const ssize_t count = ::write(fd, data + written, size - written);
    if (count <= 0) std::abort();
    written += static_cast<std::size_t>(count);
  }
  const fs::path staging = staging_root() / "staging";
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  fs::create_directories(odl::files::attachments_dir(staging));

  const fs::path archive = "/proc/self/fd/" + std::to_string(fd);
  const odl::Status unpacked = odl::backup::unpack_archive(archive, staging);
  ::close(fd);
  if (!unpacked.ok()) return 0;
  std::uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(staging)) {
    const std::string name = entry.path().lexically_relative(staging).generic_string();
    if (entry.is_directory() && name == odl::files::kAttachmentsFolderName) continue;
    if (!entry.is_regular_file() || !odl::backup::is_archive_entry_name(name)) std::abort();
    total += entry.file_size();
  }
  if (total > odl::vault::kMaxArchiveBytes) std::abort();
  return 0;
}
