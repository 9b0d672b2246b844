/*
 * Runs attachment storage from end to end against a test vault: bytes go in from a path or as a
 * pasted image, become one encrypted file plus one database row, and come back by reading or by
 * saving a copy. The tests check both sides, the attachments folder and the table, because a file
 * without its row or a row without its file would be a half-finished add. Failures are compared as
 * exact message text. Some tests change the table or the stored file directly to set up damaged
 * states.
 */
#include "journal/attachment_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "db/open_vault.h"
#include "db/test_util.h"
#include "files/id.h"
#include "files/layout.h"
#include "journal/test_support.h"

namespace odl::journal {
namespace {
namespace fs = std::filesystem;

using namespace testing;
using db::testing::query_int;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::write_text;

constexpr const char* kIo = "Не удалось прочитать или записать файл. Проверьте свободное место и доступ.";
constexpr const char* kStorage = "Не удалось выполнить операцию с хранилищем";
constexpr const char* kWrongKey = "Неверный пароль или ключ. Возможно, хранилище повреждено.";

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string as_text(const SecretBytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class AttachmentStore : public ::testing::Test {
 protected:
  fs::path files_dir() { return files::attachments_dir(vault_->vault_dir); }
  std::int64_t rows() { return query_int(vault_->connection, "SELECT count(*) FROM attachments"); }
  // Returns void because ASSERT_TRUE needs that; a failed statement ends this helper, not the
  // calling test.
  void run(const std::string& sql) { ASSERT_TRUE(vault_->connection.exec(sql).ok()) << sql; }

  // A file with `content` in the scratch folder.
  fs::path source(const std::string& name, const std::string& content) {
    const fs::path path = vault_.folder() / name;
    write_text(path, content);
    return path;
  }
  // EXPECT records a failure without stopping, so a failed add hands back an empty Attachment and
  // the test goes on to its own checks.
  Attachment added(const fs::path& path) {
    Result<Attachment> attachment = add_attachment_from_path(*vault_, path);
    EXPECT_TRUE(attachment.ok()) << text_of(attachment);
    return attachment.ok() ? *attachment : Attachment{};
  }

  TestVault vault_;
};

TEST_F(AttachmentStore, AddedFileHasItsRowAndReadsBack) {
  const std::string png = as_text(small_png());
  // The name says JPEG while the bytes are PNG; the expected image/png shows that the type comes
  // from the content, not the extension.
  const Attachment photo = added(source("фото.jpg", png));
  EXPECT_EQ(photo.name, "фото.jpg");
  EXPECT_EQ(photo.mime, "image/png");
  EXPECT_EQ(photo.size, png.size());
  // The version 4 UUID form in lower case: a 4 opens the third group and 8, 9, a or b the fourth.
  // The same id names the stored file, as the next check shows.
  EXPECT_TRUE(std::regex_match(photo.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(names_in(files_dir()), std::vector<std::string>{photo.id});

  Result<Attachment> row = load_attachment_row(*vault_, photo.id);
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(*row, photo);
  Result<SecretBytes> plain = read_attachment(*vault_, photo.id);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(as_text(*plain), png);

  const Attachment empty = added(source("пусто", ""));
  EXPECT_EQ(empty.mime, "application/octet-stream");
  EXPECT_EQ(empty.size, 0u);
  // An empty attachment still has a full stream: 24 header bytes, 4 length bytes and the 17-byte
  // FINAL record make 45.
  EXPECT_EQ(fs::file_size(files::attachment_file(vault_->vault_dir, empty.id)), 45u);
  EXPECT_EQ(read_attachment(*vault_, empty.id)->size(), 0u);
  EXPECT_EQ(rows(), 2);
}

TEST_F(AttachmentStore, OnlyRegularFilesAreAttachedAndNothingWaits) {
  const fs::path fifo = vault_.folder() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(vault_.folder() / "folder");
  // A plain open of a FIFO for reading blocks until a writer appears, so the time limit below
  // catches an add that waits on the pipe.
  for (const fs::path& path : {fifo, vault_.folder() / "folder", fs::path("/dev/null"), vault_.folder() / "missing"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(text_of(add_attachment_from_path(*vault_, path)), kIo) << path;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << path;
  }
  // The root path has no file name part, so it fails on the name and not with the I/O text.
  EXPECT_EQ(text_of(add_attachment_from_path(*vault_, "/")), "Неверное имя файла");
  EXPECT_TRUE(names_in(files_dir()).empty());
  EXPECT_EQ(rows(), 0);
}

TEST_F(AttachmentStore, AFailedRowTakesItsFileAlong) {
  // RAISE(ABORT) makes inserts into the table fail, for files and pasted images alike; the empty
  // folder afterwards shows that no encrypted file stays behind without a row.
  run("CREATE TEMP TRIGGER refuse BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_EQ(text_of(add_attachment_from_path(*vault_, source("a.txt", "ab"))), kStorage);
  EXPECT_EQ(text_of(add_pasted_image(*vault_, small_png())), kStorage);
  EXPECT_TRUE(names_in(files_dir()).empty());
  // With the trigger gone the same add succeeds, so the refusals above came from the insert and
  // not from the input.
  run("DROP TRIGGER refuse");
  EXPECT_EQ(added(source("a.txt", "ab")).mime, "application/octet-stream");
}

TEST_F(AttachmentStore, PastedImagesAreStoredUnchanged) {
  const std::vector<std::uint8_t> png = small_png();
  Result<Attachment> pasted = add_pasted_image(*vault_, png);
  ASSERT_TRUE(pasted.ok());
  EXPECT_EQ(pasted->mime, "image/png");
  EXPECT_EQ(pasted->size, png.size());
  // The clock reading varies, so just the shape of the generated name is pinned; the time has
  // hyphens where colons would be usual.
  EXPECT_TRUE(std::regex_match(pasted->name, std::regex("Вставленное изображение \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.png")));
  EXPECT_EQ(as_text(*read_attachment(*vault_, pasted->id)), as_text(png));
  EXPECT_EQ(*load_attachment_row(*vault_, pasted->id), *pasted);

  // These four bytes open a JPEG file. The refusal must leave the earlier paste as the sole row
  // and the sole file.
  EXPECT_EQ(text_of(add_pasted_image(*vault_, std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0})),
            "Некорректное PNG-изображение");
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(names_in(files_dir()).size(), 1u);
}

TEST_F(AttachmentStore, RowsThatCannotBeRead) {
  const std::string id = files::new_uuid();
  EXPECT_EQ(text_of(load_attachment_row(*vault_, "a.png")), "Неверный идентификатор");
  EXPECT_EQ(text_of(load_attachment_row(*vault_, id)), kStorage);
  // The row is inserted by hand, without a file. A negative, a text and a fractional size each
  // have to fail while the row is loaded; with size 3 the missing file becomes the error instead.
  run("INSERT INTO attachments(id,name,mime,size) VALUES('" + id + "','a','image/png',-1)");
  EXPECT_EQ(text_of(load_attachment_row(*vault_, id)), kStorage);
  run("UPDATE attachments SET size='many'");
  EXPECT_EQ(text_of(load_attachment_row(*vault_, id)), kStorage);
  run("UPDATE attachments SET size=1.5");
  EXPECT_EQ(text_of(load_attachment_row(*vault_, id)), kStorage);
  run("UPDATE attachments SET size=3");
  EXPECT_EQ(text_of(read_attachment(*vault_, id)), kIo);  // the row without its file
}

TEST_F(AttachmentStore, DamagedAndShortFilesAreRefused) {
  const Attachment a = added(source("a.bin", std::string(1000, 'x')));
  const fs::path file = files::attachment_file(vault_->vault_dir, a.id);
  const std::string good = read_text(file);

  std::string flipped = good;
  // Byte 100 lies inside the first encrypted chunk, which starts at offset 28 after the 24-byte
  // header and the 4-byte length, so one changed bit breaks its authentication.
  flipped[100] ^= 1;
  write_text(file, flipped);
  EXPECT_EQ(text_of(read_attachment(*vault_, a.id)), kWrongKey);
  write_text(file, good + "x");
  EXPECT_EQ(text_of(read_attachment(*vault_, a.id)), kWrongKey);
  // 21 bytes are the 4-byte length and the 17-byte body of that record. The records that remain
  // are intact, so the missing end is the sole sign of the cut.
  write_text(file, good.substr(0, good.size() - 21));  // cut before the FINAL record
  EXPECT_EQ(text_of(read_attachment(*vault_, a.id)), kWrongKey);
  EXPECT_EQ(text_of(save_attachment_copy(*vault_, a.id, vault_.folder() / "copy")), kWrongKey);
  EXPECT_FALSE(fs::exists(vault_.folder() / "copy"));

  write_text(file, good);
  // The restored file decrypts to 1,000 bytes while the row now claims 1,001. The stream itself is
  // intact, so this gets its own message instead of the wrong-key one.
  run("UPDATE attachments SET size=1001");
  const std::string incomplete =
      "Вложение сохранено не полностью. Добавьте исходный файл заново (ошибка старой версии).";
  EXPECT_EQ(text_of(read_attachment(*vault_, a.id)), incomplete);
  EXPECT_EQ(text_of(save_attachment_copy(*vault_, a.id, vault_.folder() / "copy")), incomplete);
  EXPECT_FALSE(fs::exists(vault_.folder() / "copy"));
}

TEST_F(AttachmentStore, CopiesReplaceTheDestinationAndLeaveNothingOnFailure) {
  // More than the 65,536 bytes of one chunk, so the content needs at least two data records
  // (65,536 + 4,464 when the first is full).
  const std::string content(70'000, 'q');
  const Attachment a = added(source("big.bin", content));
  const fs::path destination = vault_.folder() / "out" / "копия.bin";
  fs::create_directory(destination.parent_path());
  write_text(destination, "old");
  ASSERT_TRUE(save_attachment_copy(*vault_, a.id, destination).ok());
  EXPECT_EQ(read_text(destination), content);
  // The folder holds just the finished copy: no temporary file remains beside it.
  EXPECT_EQ(names_in(destination.parent_path()), std::vector<std::string>{"копия.bin"});

  // A missing parent folder is an error; it is not created on the way.
  EXPECT_EQ(text_of(save_attachment_copy(*vault_, a.id, vault_.folder() / "nowhere" / "x")), kIo);
  EXPECT_FALSE(fs::exists(vault_.folder() / "nowhere"));
  EXPECT_EQ(text_of(save_attachment_copy(*vault_, a.id, "/")), "Неверный путь");
  EXPECT_EQ(text_of(save_attachment_copy(*vault_, files::new_uuid(), destination)), kStorage);
  EXPECT_EQ(read_text(destination), content);
}

}  // namespace
}  // namespace odl::journal
