#include "files/save_target.h"

#include <sys/stat.h>

#include <system_error>

#include "core/errors.h"

namespace odl::files {
namespace fs = std::filesystem;

namespace {

// Whether `inner` is `outer` or lies below it; both are canonical paths.
bool is_within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

Status check_save_target(const fs::path& vault_dir, const fs::path& target) {
  if (target.empty() || !target.has_filename()) return io_error();
  std::error_code error;
  const fs::path folder = fs::canonical(fs::absolute(target, error).parent_path(), error);
  if (error) return io_error();

  // A vault folder that does not exist yet holds nothing to protect.
  const fs::path vault = fs::weakly_canonical(vault_dir, error);
  if (error) return io_error();
  if (is_within(folder, vault)) return io_error();

  struct stat link_info {};
  if (::lstat(target.c_str(), &link_info) != 0) {
    return errno == ENOENT ? ok_status() : Status(io_error());
  }
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return io_error();
  if (!S_ISREG(info.st_mode)) return io_error();
  // A link to a file inside the vault would be written through by a copy
  // that opens the target; the rename replaces only the link, but refuse it
  // all the same rather than reason about every writer.
  if (S_ISLNK(link_info.st_mode)) {
    const fs::path pointed = fs::canonical(target, error);
    if (error || is_within(pointed, vault)) return io_error();
  }
  return ok_status();
}

}  // namespace odl::files
