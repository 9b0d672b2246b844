/*
 * Writes a vault into one ZIP archive: the manifest from memory, then a snapshot of the database,
 * then the attachments. Each entry must pass the shared budget before the archive receives it as a
 * content object with open, read and close. The archive grows in a temporary file beside the
 * target and is moved there only after it is finished and synced. A daily backup carries a tag in
 * the archive comment, by which it is recognised later.
 */
#include "vault/backup_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "core/errors.h"
#include "crypto/manifest.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/temp.h"
#include "vault/database_snapshot.h"
#include "vault/zip_input.h"

namespace odl::vault {
namespace fs = std::filesystem;
namespace {

// Returns a descriptor the caller must close, or -1. O_NOFOLLOW refuses a symbolic link as the
// last part of the path, and O_NONBLOCK keeps the open from waiting on a FIFO. The type is checked
// on the open descriptor, so it describes the very file that will be read.
int open_regular_file(const fs::path& path, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// An entry's data held in memory (the vault file).
class BytesContent final : public EntryContent {
 public:
  explicit BytesContent(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Status open() override {
    // Starts again from the first byte, so the content can be read more than once.
    at_ = 0;
    return ok_status();
  }
  Result<std::size_t> read(void* data, std::size_t capacity) override {
    // At the end this is 0, which tells the reader there is no more.
    const std::size_t count = std::min(capacity, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, count, static_cast<char*>(data));
    at_ += count;
    return count;
  }
  void close() override {}

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

// A file's data, read while the archive is written, capped at its
// inspected size + 1 bytes.
class FileContent final : public EntryContent {
 public:
  explicit FileContent(ArchiveSourceFile file) : file_(std::move(file)) {}
  ~FileContent() override { close(); }

  std::uint64_t size() const override { return file_.size; }

  Status open() override {
    // Opening again must not leak the earlier descriptor or keep its byte count.
    close();
    copied_ = 0;
    struct stat info {};
    fd_ = open_regular_file(file_.path, info);
    if (fd_ < 0) return io_error();
    // The path may name another file by now; device and inode must match those recorded at
    // inspection, when the budget was charged.
    if (info.st_dev != file_.device || info.st_ino != file_.inode) {
      close();
      return io_error();
    }
    return ok_status();
  }

  Result<std::size_t> read(void* data, std::size_t capacity) override {
    // The extra byte reveals growth. With an inspected size of 10 and 10 bytes copied, one more is
    // requested: getting 0 is a proper end, getting 1 means the file grew. An end after only 7
    // bytes is a change too. Either way the read fails, as the budget was charged for 10.
    const std::uint64_t allowed = file_.size + 1 - copied_;
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>({capacity, kCopyBufferBytes, allowed}));
    ssize_t count;
    do {
      count = ::read(fd_, data, wanted);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return io_error();
    copied_ += static_cast<std::uint64_t>(count);
    const bool changed = count == 0 ? copied_ != file_.size : copied_ > file_.size;
    if (changed) return fail(kSizeChangedText);
    return static_cast<std::size_t>(count);
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second close harmless; open() and the destructor both call this without checking.
    fd_ = -1;
  }

 private:
  ArchiveSourceFile file_;
  int fd_ = -1;
  std::uint64_t copied_ = 0;
};

Status add_manifest(ArchiveBudget& budget, const crypto::Manifest& manifest, ZipOutput& archive) {
  std::string bytes = crypto::encode_vault_file(manifest);
  ODL_TRY(check_archive_budget(budget, files::kVaultFileName, bytes.size()));
  return archive.add(files::kVaultFileName, std::make_unique<BytesContent>(std::move(bytes)));
}

// Every file in "files" named by an identifier, in listing order; other
// names are passed over without a word.
Status add_attachments(ArchiveBudget& budget, const fs::path& vault_dir, ZipOutput& archive) {
  std::error_code error;
  fs::directory_iterator listing(files::attachments_dir(vault_dir), error);
  // A failed open or increment ends the loop just as the last file does, so `error` is looked at
  // again afterwards to tell a partial listing from a complete one.
  for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
    const std::string name = listing->path().filename().string();
    if (!files::validate_id(name).ok()) continue;
    // A name that is a valid identifier but not a readable regular file fails the whole backup; it
    // is not skipped.
    ODL_ASSIGN_OR_RETURN(ArchiveSourceFile file, inspect_archive_source(listing->path()));
    ODL_TRY(copy_file_into_archive(budget, name, std::move(file), archive,
                                   std::string(files::kAttachmentsFolderName) + "/" + name));
  }
  if (error) return io_error();
  return ok_status();
}

}  // namespace

// Keeps no descriptor open, only the size and identity; FileContent opens the path again and
// compares them.
Result<ArchiveSourceFile> inspect_archive_source(const fs::path& path) {
  struct stat info {};
  const int fd = open_regular_file(path, info);
  if (fd < 0) return io_error();
  ::close(fd);
  return ArchiveSourceFile{path, static_cast<std::uint64_t>(info.st_size), info.st_dev, info.st_ino};
}

Status copy_file_into_archive(ArchiveBudget& budget, std::string_view budget_name, ArchiveSourceFile file,
                              ZipOutput& archive, std::string_view entry_name) {
  // The budget name picks the size limit and may differ from the entry name: attachments pass the
  // bare identifier here but are stored under a folder prefix.
  ODL_TRY(check_archive_budget(budget, budget_name, file.size));
  return archive.add(entry_name, std::make_unique<FileContent>(std::move(file)));
}

Status set_daily_tag(ZipOutput& archive) { return archive.set_comment(kDailyTag); }

bool is_daily_backup(const fs::path& path) {
  // A file that does not open as an archive is simply not a daily backup; no error is reported.
  const std::variant<ZipInput, ZipInput::OpenFailure> archive = ZipInput::open(path);
  const auto* opened = std::get_if<ZipInput>(&archive);
  return opened != nullptr && opened->comment() == kDailyTag;
}

Status write_backup_archive(db::OpenVault& vault, const fs::path& target, bool daily) {
  ODL_ASSIGN_OR_RETURN(const fs::path app_data, files::parent_folder(vault.vault_dir));
  // Removed with the snapshot in it on every path.
  ODL_ASSIGN_OR_RETURN(const files::TempDir staging, map_temp_dir_error(files::TempDir::create_in(app_data)));
  const fs::path snapshot = files::database_file(staging.path());
  ODL_TRY(write_database_snapshot(vault, snapshot));

  // Created in the target's own folder, so the final move does not cross folders.
  ODL_ASSIGN_OR_RETURN(const fs::path folder, files::parent_folder(target));
  // Removed on every path unless it was moved to the target; its name says
  // what it is to a user who finds one left in a folder of their own.
  ODL_ASSIGN_OR_RETURN(files::TempFile temp,
                       map_temp_file_error(files::TempFile::create_in(folder, files::kPartialBackupPrefix)));
  {
    // The block ends the archive's life before the sync and the move, as it writes through temp's
    // descriptor. `staging` lives outside it, so the snapshot stays readable for as long as the
    // archive exists.
    ODL_ASSIGN_OR_RETURN(ZipOutput archive, ZipOutput::start(temp.fd()));
    if (daily) ODL_TRY(set_daily_tag(archive));
    ArchiveBudget budget;
    ODL_TRY(add_manifest(budget, vault.manifest, archive));
    ODL_ASSIGN_OR_RETURN(ArchiveSourceFile database, inspect_archive_source(snapshot));
    ODL_TRY(copy_file_into_archive(budget, files::kDatabaseFileName, std::move(database), archive,
                                   files::kDatabaseFileName));
    ODL_TRY(add_attachments(budget, vault.vault_dir, archive));
    ODL_TRY(archive.finish());
  }
  // Synced before the move, so the target name does not appear before its data has been flushed.
  ODL_TRY(map_io_unit_error(temp.sync()));
  const RawResult<void> moved = daily ? temp.persist_new(target) : temp.persist(target);
  if (!moved.ok()) return fail(kFinishBackupText);
  return ok_status();
}

}  // namespace odl::vault
