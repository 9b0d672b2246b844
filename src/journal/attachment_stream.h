// The encrypted form of one attachment: a libsodium secret stream
// (XChaCha20-Poly1305) under the attachment-file subkey of the master key,
// without associated data.
//
//   24 bytes      the stream header
//   4 + L bytes   one record per chunk: L (unsigned 32-bit, little-endian),
//                 then the L bytes of the encrypted chunk (its plaintext
//                 length + 17), with 17 <= L <= 65,553
//
// Chunks that carry data are tagged MESSAGE; the stream ends with one empty
// chunk tagged FINAL (a record of L = 17), and nothing follows it. The
// plaintext of a stream is at most 26,214,400 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/result.h"
#include "core/secret.h"
#include "files/temp.h"
#include "journal/input_file.h"

namespace odl::journal {

inline constexpr std::uint64_t kMaxAttachmentBytes = 26'214'400;
inline constexpr std::size_t kAttachmentChunkBytes = 65'536;
inline constexpr std::size_t kStreamHeaderBytes = 24;
inline constexpr std::size_t kRecordLengthBytes = 4;
inline constexpr std::size_t kChunkOverheadBytes = 17;
inline constexpr std::size_t kMinRecordBytes = kChunkOverheadBytes;
inline constexpr std::size_t kMaxRecordBytes = kAttachmentChunkBytes + kChunkOverheadBytes;

inline constexpr std::string_view kAttachmentTooLargeText = "Вложение превышает 25 МБ";

// Where the plaintext of a stream being written comes from.
class ChunkSource {
 public:
  virtual ~ChunkSource() = default;
  // Puts the next chunk at the front of `buffer` (65,536 bytes) and answers
  // its length; 0 means the data has ended. Failure: the text to answer.
  virtual Result<std::size_t> next(std::span<std::uint8_t> buffer) = 0;
  // Called once every chunk has been taken.
  virtual void close() {}
};

// Writes the whole stream of `source` to `out`: the header, one MESSAGE
// record per chunk and the FINAL record. Answers the plaintext length.
// Texts: "Ошибка шифрования", "Ошибка записи вложения", "Вложение превышает
// 25 МБ", or the source's own. The derived key and every plaintext chunk are
// wiped, on every path.
Result<std::uint64_t> write_attachment_stream(const SecretBytes& master_key, ChunkSource& source,
                                              files::TempFile& out);

// Receives each decrypted chunk in order; the chunk is wiped afterwards.
using PlaintextSink = std::function<Status(std::span<const std::uint8_t> chunk)>;

// Reads and authenticates the whole stream in `file`, handing every chunk to
// `sink`, and answers the plaintext length. A damaged, truncated, extended or
// foreign stream gives the wrong-key text; a plaintext over 26,214,400 bytes
// "Вложение превышает 25 МБ"; a failing sink its own text.
Result<std::uint64_t> read_attachment_stream(InputFile& file, const SecretBytes& master_key,
                                             const PlaintextSink& sink);

}  // namespace odl::journal
