/*
 * Exercises the attachment files end to end on a real folder: storing, measuring, reading back,
 * copying out, removing, detecting a media type and attaching a file by path. The fixture supplies
 * a temporary vault and a random key. The tests reach the stored bytes in three ways: through the
 * writer, by damaging a good file, or by building a stream with libsodium directly. Failures are
 * compared by their full text, and folder listings taken afterwards show that a failed step left
 * no file behind. Sizes are checked against the record layout, a 24-byte header followed by
 * length-prefixed records.
 */
#include "journal/attachment_file.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "crypto/keys.h"
#include "files/id.h"
#include "files/layout.h"
#include "files/test_folder.h"
#include "journal/attachment_source.h"

namespace odl::journal {
namespace {
namespace fs = std::filesystem;
using files::testing::names_in;
using files::testing::read_text;
using files::testing::TestFolder;
using files::testing::write_text;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// Compared as a whole text, so rewording the message means changing it here too. Damage and a
// foreign key give this same text, and the tests rely on that.
constexpr const char* kWrongKey = "Неверный пароль или ключ. Возможно, хранилище повреждено.";
constexpr const char* kIncomplete =
    "Вложение сохранено не полностью. Добавьте исходный файл заново (ошибка старой версии).";

// Deterministic content that does not simply repeat every 256 bytes, thanks to the i / 251 term:
// byte 0 is 0, byte 256 is 1 (1792 + 1, modulo 256) and byte 65,536 is 5. Chunks swapped or
// written twice would therefore show in a comparison.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Bytes read_bytes(const fs::path& path) {
  const std::string text = read_text(path);
  return Bytes(text.begin(), text.end());
}

void write_bytes(const fs::path& path, const Bytes& bytes) { write_text(path, as_text(bytes)); }

// The L of every record of an attachment file.
std::vector<std::uint32_t> record_lengths(const Bytes& file) {
  // Walks from record to record without decrypting: skip the header, read 4 length bytes, jump
  // over 4 + L. A 45-byte file gives one step, from offset 24 to 45 with L = 17. A file with no
  // room for a length after the header gives an empty list.
  std::vector<std::uint32_t> lengths;
  for (std::size_t at = kStreamHeaderBytes; at + 4 <= file.size();) {
    // The length is little-endian. The top byte is widened to unsigned before the shift, because a
    // promoted int shifted by 24 could reach the sign bit.
    const std::uint32_t length = file[at] | file[at + 1] << 8 | file[at + 2] << 16 |
                                 static_cast<std::uint32_t>(file[at + 3]) << 24;
    lengths.push_back(length);
    at += 4 + length;
  }
  return lengths;
}

// A source that hands out `chunks` in turn, then fails or ends.
class ScriptedSource final : public ChunkSource {
 public:
  explicit ScriptedSource(std::vector<Bytes> chunks, bool fail_at_end = false)
      : chunks_(std::move(chunks)), fail_at_end_(fail_at_end) {}

  // Answers 0 once the script has run out, which is how a source signals its end. A scripted chunk
  // must fit into `buffer`, as it is copied whole, and an empty one would look like the end.
  Result<std::size_t> next(std::span<std::uint8_t> buffer) override {
    if (next_ == chunks_.size()) {
      if (fail_at_end_) return fail("Ошибка чтения вложения");
      return std::size_t{0};
    }
    const Bytes& chunk = chunks_[next_++];
    std::copy(chunk.begin(), chunk.end(), buffer.begin());
    return chunk.size();
  }

 private:
  std::vector<Bytes> chunks_;
  bool fail_at_end_;
  std::size_t next_ = 0;
};

// Gives each test its own folder and key, so no test sees the files of another. The helpers turn
// results into plain strings and lists, which lets one EXPECT_EQ cover both the success and the
// refusal.
class AttachmentFileTest : public ::testing::Test {
 protected:
  // sodium_init answers 1 when the library is already initialised, which is the case from the
  // second test of a process on, so any non-negative value is accepted. The "files" folder has to
  // be made here because storing does not create it.
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    fs::create_directories(files::attachments_dir(vault()));
  }

  // The vault is a subfolder, which leaves room beside it for sources, crafted streams and copies:
  // a copy to a destination inside the vault would be refused.
  fs::path vault() const { return folder_.path() / "vault"; }
  fs::path file_of(const std::string& id) const { return files::attachment_file(vault(), id); }
  Names stored() const { return names_in(files::attachments_dir(vault())); }

  // Uses EXPECT because ASSERT needs a function returning void. After a failure the test goes on
  // with an empty id.
  std::string store(const Bytes& bytes) {
    Result<std::string> id = store_attachment_bytes(vault(), key_, bytes);
    EXPECT_TRUE(id.ok()) << (id.ok() ? "" : id.error());
    return id.ok() ? *id : "";
  }

  // The outcome of measuring `file`: its size as text, or the refusal.
  std::string measured(const fs::path& file) {
    // The file must exist, as the opened value is taken unchecked. Sizes and refusals share one
    // string, so "0" means a valid empty attachment and not a failure.
    Result<std::uint64_t> size = measure_encrypted_file(InputFile::open(file).value(), key_);
    return size.ok() ? std::to_string(*size) : size.error();
  }

  // A stream of the given chunks and tags, as a writer of its own would make it.
  Bytes craft(const std::vector<std::pair<std::size_t, unsigned char>>& chunks) {
    // Uses the key derived from the vault key, as the reader expects, but calls libsodium itself.
    // That allows tag orders and sizes the store functions do not produce, such as a final record
    // with data or a stream with no final tag.
    const SecretBytes file_key = crypto::derive_file_key(key_);
    crypto_secretstream_xchacha20poly1305_state state;
    // init_push fills these first bytes with the stream header, so the records can simply be
    // appended after it.
    Bytes out(kStreamHeaderBytes);
    crypto_secretstream_xchacha20poly1305_init_push(&state, out.data(), file_key.data());
    for (const auto& [size, tag] : chunks) {
      const Bytes plain = pattern(size);
      Bytes cipher(size + kChunkOverheadBytes);
      unsigned long long length = 0;
      crypto_secretstream_xchacha20poly1305_push(&state, cipher.data(), &length, plain.data(), size,
                                                 nullptr, 0, tag);
      // Writes the ciphertext length, not the plaintext length, in little-endian order: a chunk of
      // 5 bytes is announced as 22, which is 5 plus the 17 bytes of overhead.
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
      out.insert(out.end(), cipher.begin(), cipher.end());
    }
    return out;
  }

  TestFolder folder_;
  // Not const: a test swaps in another key halfway to play the part of a different vault.
  SecretBytes key_ = crypto::random_secret(crypto::kKeySize);
};

constexpr unsigned char kMessage = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr unsigned char kFinal = crypto_secretstream_xchacha20poly1305_TAG_FINAL;

TEST_F(AttachmentFileTest, AnEmptyAttachmentIsAHeaderAndOneFinalRecord) {
  const std::string id = store({});
  EXPECT_TRUE(files::validate_id(id).ok());
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(stored(), Names{id});
  const Bytes file = read_bytes(file_of(id));
  // 24 header bytes, 4 length bytes and a 17-byte record that is pure overhead around an empty
  // plaintext.
  EXPECT_EQ(file.size(), 45u);
  EXPECT_EQ(record_lengths(file), std::vector<std::uint32_t>{17});
  EXPECT_EQ(measured(file_of(id)), "0");
  Result<SecretBytes> back = read_attachment_file(vault(), key_, id, 0);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->size(), 0u);
}

TEST_F(AttachmentFileTest, ChunksOfMemoryAreFullUpToTheLast) {
  // A last chunk that is exactly full is still written as a data record, and a separate empty
  // record ends the stream. So 65,536 bytes give L = 65,536 + 17 = 65,553 and then 17.
  const std::string exact = store(pattern(65'536));
  EXPECT_EQ(record_lengths(read_bytes(file_of(exact))), (std::vector<std::uint32_t>{65'553, 17}));
  EXPECT_EQ(fs::file_size(file_of(exact)), 24u + 4 + 65'553 + 4 + 17);

  // One byte more opens a second data record with L = 1 + 17 = 18, still followed by the empty
  // final one.
  const std::string one_more = store(pattern(65'537));
  EXPECT_EQ(record_lengths(read_bytes(file_of(one_more))),
            (std::vector<std::uint32_t>{65'553, 18, 17}));
  EXPECT_EQ(fs::file_size(file_of(one_more)), 24u + 4 + 65'553 + 4 + 18 + 4 + 17);
  EXPECT_EQ(measured(file_of(one_more)), "65537");
}

TEST_F(AttachmentFileTest, ReadsBackWhatWasStored) {
  // Four full chunks (262,144 bytes) and a partial one of 37,857, so the comparison covers the
  // joins between chunks as well as an uneven end.
  const Bytes content = pattern(300'001);
  const std::string id = store(content);
  Result<SecretBytes> back = read_attachment_file(vault(), key_, id, content.size());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(Bytes(back->data(), back->data() + back->size()), content);

  const fs::path copy = folder_.path() / "copy.bin";
  ASSERT_TRUE(copy_attachment_file(vault(), key_, id, content.size(), copy).ok());
  EXPECT_EQ(read_bytes(copy), content);
  // The listing also proves that the temporary file written beside the destination is gone.
  EXPECT_EQ(names_in(folder_.path()), (Names{"copy.bin", "vault"}));
}

TEST_F(AttachmentFileTest, EveryDamageIsRefusedWithTheWrongKeyText) {
  const std::string id = store(pattern(70'000));
  const Bytes good = read_bytes(file_of(id));
  // Offset of the last record's length field: that record takes 4 + 17 = 21 bytes. For 70,000
  // bytes the file is 24 + (4 + 65,553) + (4 + 4,481) + 21 = 70,087 bytes long, and the offset is
  // 70,066.
  const std::size_t final_record = good.size() - 4 - 17;
  // Takes the file by value, so the caller's good bytes stay as they are for the next case.
  auto set_length = [](Bytes file, std::size_t at, std::uint32_t length) {
    for (std::size_t i = 0; i < 4; ++i)
      file.at(at + i) = static_cast<std::uint8_t>(length >> (8 * i));
    return file;
  };
  struct Damage {
    const char* what;
    std::function<Bytes(Bytes)> apply;
  };
  // The patched lengths sit just outside what is allowed: 16 is one below the overhead of an empty
  // chunk, 65,554 is one above a full record, and 18 asks for one byte more than the file has
  // left.
  std::vector<Damage> damages = {
      {"one byte appended",
       [](Bytes f) {
         f.push_back(0);
         return f;
       }},
      {"last byte removed",
       [](Bytes f) {
         f.pop_back();
         return f;
       }},
      {"cut before the final record",
       [&](Bytes f) {
         // What remains is whole records that authenticate one by one. The missing final tag is
         // the sole sign that the end was cut off.
         f.resize(final_record);
         return f;
       }},
      {"empty", [](Bytes) { return Bytes{}; }},
      {"header only",
       [](Bytes f) {
         f.resize(kStreamHeaderBytes);
         return f;
       }},
      {"short header",
       [](Bytes f) {
         f.resize(kStreamHeaderBytes - 1);
         return f;
       }},
      {"record length 16", [&](Bytes f) { return set_length(f, final_record, 16); }},
      {"record length 65,554", [&](Bytes f) { return set_length(f, kStreamHeaderBytes, 65'554); }},
      {"record length too long for the file",
       [&](Bytes f) { return set_length(f, final_record, 18); }},
  };
  // The offsets hit both ends of each part: header (0, 23), first length field (24, 27), first
  // ciphertext byte (28), its middle, the last byte of the second record, and both ends of the
  // final ciphertext. Flipping byte 24 turns the length 65,553 into 65,552.
  for (std::size_t at :
       {std::size_t{0}, std::size_t{23}, std::size_t{24}, std::size_t{27}, std::size_t{28},
        std::size_t{40'000}, final_record - 1, final_record + 4, good.size() - 1}) {
    // `at` is captured by value because the function runs after this loop has ended.
    damages.push_back({"one byte flipped", [at](Bytes f) {
                         f[at] ^= 0x01;
                         return f;
                       }});
  }
  for (const Damage& damage : damages) {
    // Each case starts again from the good bytes, so damages do not add up. Measuring and reading
    // must both refuse with the same text.
    write_bytes(file_of(id), damage.apply(good));
    EXPECT_EQ(measured(file_of(id)), kWrongKey) << damage.what;
    Result<SecretBytes> back = read_attachment_file(vault(), key_, id, 70'000);
    EXPECT_EQ(back.ok() ? "read" : back.error(), kWrongKey) << damage.what;
  }

  // A file of another vault.
  write_bytes(file_of(id), good);
  // Shows that the restored file is valid, so the refusal after the key change can come from the
  // key alone.
  EXPECT_EQ(measured(file_of(id)), "70000");
  key_ = crypto::random_secret(crypto::kKeySize);
  EXPECT_EQ(measured(file_of(id)), kWrongKey);
}

TEST_F(AttachmentFileTest, OnlyTheFinalTagEndsAStream) {
  const fs::path file = folder_.path() / "crafted";
  // Empty data chunks and other tags in between are read on.
  write_bytes(file, craft({{5, kMessage},
                           {0, kMessage},
                           {7, crypto_secretstream_xchacha20poly1305_TAG_PUSH},
                           {3, crypto_secretstream_xchacha20poly1305_TAG_REKEY},
                           {0, kFinal}}));
  // 5 + 0 + 7 + 3 + 0: the empty chunk in the middle adds nothing and does not end the stream.
  EXPECT_EQ(measured(file), "15");
  // A final chunk may carry data too.
  write_bytes(file, craft({{5, kMessage}, {9, kFinal}}));
  EXPECT_EQ(measured(file), "14");
  // Without the final tag the stream is cut off, even at a clean end.
  write_bytes(file, craft({{5, kMessage}, {0, kMessage}}));
  // Both records authenticate and the file ends exactly after the second one, yet it counts as
  // truncated.
  EXPECT_EQ(measured(file), kWrongKey);
  // Nothing may follow the final record, not even another record.
  write_bytes(file, craft({{5, kFinal}, {0, kFinal}}));
  EXPECT_EQ(measured(file), kWrongKey);
}

TEST_F(AttachmentFileTest, PlaintextOverTheLimitIsRefused) {
  const fs::path file = folder_.path() / "crafted";
  // 400 chunks of 65,536 bytes are exactly the limit of 26,214,400, which is still accepted.
  std::vector<std::pair<std::size_t, unsigned char>> chunks(400, {kAttachmentChunkBytes, kMessage});
  chunks.push_back({0, kFinal});
  write_bytes(file, craft(chunks));
  EXPECT_EQ(measured(file), "26214400");

  // The final record is replaced by one more data byte and then added again, giving 26,214,401
  // bytes: the smallest plaintext that must be refused.
  chunks.back() = {1, kMessage};
  chunks.push_back({0, kFinal});
  write_bytes(file, craft(chunks));
  EXPECT_EQ(measured(file), "Вложение превышает 25 МБ");

  // The writer stops at the limit and leaves nothing behind.
  EXPECT_TRUE(store_attachment_bytes(vault(), key_, pattern(26'214'400)).ok());
  // One chunk past the limit, while the declared size is the limit itself. The text shows that the
  // limit is reported here and not the size mismatch.
  ScriptedSource too_much(std::vector<Bytes>(401, pattern(kAttachmentChunkBytes)));
  const Names before = stored();
  Result<std::string> refused = store_attachment_file(vault(), key_, too_much, 26'214'400);
  EXPECT_EQ(refused.ok() ? "stored" : refused.error(), "Вложение превышает 25 МБ");
  EXPECT_EQ(stored(), before);
}

TEST_F(AttachmentFileTest, AFailedWriteLeavesNothingBehind) {
  // The source hands out all 300 declared bytes before it fails, so the size matches and the error
  // must be the source's own text, passed on unchanged.
  ScriptedSource failing({pattern(100), pattern(200)}, /*fail_at_end=*/true);
  Result<std::string> id = store_attachment_file(vault(), key_, failing, 300);
  EXPECT_EQ(id.ok() ? "stored" : id.error(), "Ошибка чтения вложения");
  EXPECT_EQ(stored(), Names{});

  ScriptedSource shorter({pattern(100)});
  id = store_attachment_file(vault(), key_, shorter, 101);
  EXPECT_EQ(id.ok() ? "stored" : id.error(),
            "Файл изменился во время добавления. Повторите операцию.");
  EXPECT_EQ(stored(), Names{});

  // With "files" gone the temporary file cannot be created, and the folder is not made anew.
  fs::remove_all(files::attachments_dir(vault()));
  id = store_attachment_bytes(vault(), key_, pattern(10));
  EXPECT_EQ(id.ok() ? "stored" : id.error(), std::string(kIoText));
}

TEST_F(AttachmentFileTest, ReadingChecksTheRowSize) {
  const std::string id = store(pattern(1000));
  // Row sizes one below, one above and zero: a mismatch in either direction is refused, and 0 does
  // not mean "unknown".
  for (std::uint64_t size : {std::uint64_t{999}, std::uint64_t{1001}, std::uint64_t{0}}) {
    Result<SecretBytes> back = read_attachment_file(vault(), key_, id, size);
    EXPECT_EQ(back.ok() ? "read" : back.error(), kIncomplete) << size;
  }
  // One byte over the limit gives the limit text although the file holds just 1000 bytes, so the
  // row's size is judged before the lengths are compared.
  Result<SecretBytes> back = read_attachment_file(vault(), key_, id, 26'214'401);
  EXPECT_EQ(back.ok() ? "read" : back.error(), "Вложение превышает 25 МБ");
  back = read_attachment_file(vault(), key_, "not-an-id", 1000);
  EXPECT_EQ(back.ok() ? "read" : back.error(), "Неверный идентификатор");
  back = read_attachment_file(vault(), key_, files::new_uuid(), 1000);
  EXPECT_EQ(back.ok() ? "read" : back.error(), std::string(kIoText));
}

TEST_F(AttachmentFileTest, ACopyReplacesTheDestinationOrLeavesItAlone) {
  const Bytes content = pattern(5000);
  const std::string id = store(content);
  const fs::path out = folder_.path() / "out";
  fs::create_directory(out);
  const fs::path destination = out / "picture.png";
  write_text(destination, "old");

  // The file itself is intact and the wrong size makes the copy fail, so the old destination must
  // survive with no temporary file next to it.
  Status copied = copy_attachment_file(vault(), key_, id, content.size() + 1, destination);
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), kIncomplete);
  EXPECT_EQ(read_text(destination), "old");
  EXPECT_EQ(names_in(out), Names{"picture.png"});

  const Bytes good = read_bytes(file_of(id));
  Bytes damaged = good;
  // The last byte belongs to the final record, so the damage shows up after the data record has
  // already authenticated. The destination must still be untouched.
  damaged[damaged.size() - 1] ^= 1;
  write_bytes(file_of(id), damaged);
  copied = copy_attachment_file(vault(), key_, id, content.size(), destination);
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), kWrongKey);
  EXPECT_EQ(read_text(destination), "old");
  EXPECT_EQ(names_in(out), Names{"picture.png"});
  write_bytes(file_of(id), good);

  ASSERT_TRUE(copy_attachment_file(vault(), key_, id, content.size(), destination).ok());
  EXPECT_EQ(read_bytes(destination), content);
  EXPECT_EQ(names_in(out), Names{"picture.png"});

  // A folder in the way is no regular file: refused before anything is written.
  fs::create_directory(out / "folder");
  write_text(out / "folder" / "inside", "kept");
  copied = copy_attachment_file(vault(), key_, id, content.size(), out / "folder");
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), std::string(kIoText));
  EXPECT_EQ(names_in(out), (Names{"folder", "picture.png"}));
  EXPECT_EQ(read_text(out / "folder" / "inside"), "kept");
  fs::remove_all(out / "folder");

  // A missing destination folder is an error and is not created.
  copied = copy_attachment_file(vault(), key_, id, content.size(), out / "missing" / "x.png");
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), std::string(kIoText));
  EXPECT_EQ(names_in(out), Names{"picture.png"});
  copied = copy_attachment_file(vault(), key_, id, content.size(), "/");
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), "Неверный путь");
  copied = copy_attachment_file(vault(), key_, files::new_uuid(), 1, destination);
  EXPECT_EQ(copied.ok() ? "copied" : copied.error(), std::string(kIoText));
  EXPECT_EQ(names_in(out), Names{"picture.png"});
}

TEST_F(AttachmentFileTest, RemoveAttachmentFileIgnoresAMissingFile) {
  const std::string id = store(pattern(3));
  remove_attachment_file(vault(), id);
  EXPECT_EQ(stored(), Names{});
  // The second call finds no file. The function returns nothing, so the test passes if the call
  // simply comes back.
  remove_attachment_file(vault(), id);
}

TEST(MimeFromContent, Table) {
  using namespace std::literals;
  // Takes a string_view, so the rows with zero bytes inside need the sv suffix: a plain literal
  // would end at its first zero.
  auto mime = [](std::string_view bytes) {
    return std::string(
        mime_from_content({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  };
  EXPECT_EQ(mime("\x89PNG\r\n\x1a\n...."), "image/png");
  EXPECT_EQ(mime("\x89PNG\r\n\x1a\n"), "image/png");
  EXPECT_EQ(mime("\x89PNG\r\n\x1a"), "application/octet-stream");
  EXPECT_EQ(mime("\xff\xd8\xff"), "image/jpeg");
  EXPECT_EQ(mime("\xff\xd8"), "application/octet-stream");
  EXPECT_EQ(mime("GIF87a"), "image/gif");
  EXPECT_EQ(mime("GIF89a123456"), "image/gif");
  EXPECT_EQ(mime("GIF88a"), "application/octet-stream");
  // Four bytes "RIFF", four of length and four "WEBP" make the full 12. The next rows drop the
  // last byte or name another RIFF format.
  EXPECT_EQ(mime("RIFF\x10\0\0\0WEBP"sv), "image/webp");
  EXPECT_EQ(mime("RIFF\x10\0\0\0WEB"sv), "application/octet-stream");  // 11 bytes
  EXPECT_EQ(mime("RIFF\x10\0\0\0WAVE"sv), "application/octet-stream");
  EXPECT_EQ(mime("hi"), "application/octet-stream");
  EXPECT_EQ(mime(""), "application/octet-stream");
}

TEST_F(AttachmentFileTest, AFileIsStoredUnderItsOwnNameWithItsContentsType) {
  // The name says JPEG while the content starts as PNG: the name must be kept and the type must
  // follow the content.
  const fs::path source = folder_.path() / "снимок.jpg";
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const Bytes rest = pattern(65'529);  // 65,537 bytes in all: one read per full chunk
  png.insert(png.end(), rest.begin(), rest.end());
  write_bytes(source, png);

  Result<Attachment> attachment = store_attachment_from_path(vault(), key_, source);
  ASSERT_TRUE(attachment.ok()) << attachment.error();
  EXPECT_EQ(attachment->name, "снимок.jpg");
  EXPECT_EQ(attachment->mime, "image/png");
  EXPECT_EQ(attachment->size, 65'537u);
  EXPECT_EQ(stored(), Names{attachment->id});
  EXPECT_EQ(record_lengths(read_bytes(file_of(attachment->id))),
            (std::vector<std::uint32_t>{65'553, 18, 17}));
  EXPECT_EQ(serialize_attachment(*attachment), json::Value(json::Object{{"id", attachment->id},
                                                                        {"mime", "image/png"},
                                                                        {"name", "снимок.jpg"},
                                                                        {"size", 65'537}}));

  write_text(folder_.path() / "empty", "");
  attachment = store_attachment_from_path(vault(), key_, folder_.path() / "empty");
  ASSERT_TRUE(attachment.ok());
  EXPECT_EQ(attachment->mime, "application/octet-stream");
  EXPECT_EQ(attachment->size, 0u);
  EXPECT_EQ(fs::file_size(file_of(attachment->id)), 45u);
}

TEST_F(AttachmentFileTest, AFileIsJudgedByItsMetadataBeforeAnythingIsWritten) {
  const fs::path largest = folder_.path() / "largest.bin";
  write_text(largest, "");
  // Extends the empty file to the limit with zero bytes, without writing 25 MB from the test.
  fs::resize_file(largest, 26'214'400);
  Result<Attachment> attachment = store_attachment_from_path(vault(), key_, largest);
  ASSERT_TRUE(attachment.ok()) << attachment.error();
  EXPECT_EQ(attachment->size, 26'214'400u);

  const Names before = stored();
  const fs::path larger = folder_.path() / "larger.bin";
  write_text(larger, "");
  fs::resize_file(larger, 26'214'401);
  attachment = store_attachment_from_path(vault(), key_, larger);
  EXPECT_EQ(attachment.ok() ? "stored" : attachment.error(),
            "Максимальный размер вложения — 25 МБ");

  attachment = store_attachment_from_path(vault(), key_, folder_.path() / "missing");
  EXPECT_EQ(attachment.ok() ? "stored" : attachment.error(), std::string(kIoText));

  const fs::path folder = folder_.path() / "folder";
  fs::create_directory(folder);
  // The trailing slash leaves the path without a last component. The folder's metadata can be
  // read, so the refusal comes from the name check.
  attachment = store_attachment_from_path(vault(), key_, folder.string() + "/");
  EXPECT_EQ(attachment.ok() ? "stored" : attachment.error(), "Неверное имя файла");

  // The byte 0xFF cannot occur in UTF-8, though a file system may accept it in a name.
  const fs::path not_utf8 = folder_.path() / "bad\xff.txt";
  write_text(not_utf8, "x");
  attachment = store_attachment_from_path(vault(), key_, not_utf8);
  EXPECT_EQ(attachment.ok() ? "stored" : attachment.error(), "Неверное имя файла");
  EXPECT_EQ(stored(), before);
}

}  // namespace
}  // namespace odl::journal
