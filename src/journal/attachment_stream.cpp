/*
 * Encrypts a sequence of chunks into a self-delimiting file and decrypts it again, holding one
 * chunk in memory at a time. Both directions derive the file key, set up the libsodium state with
 * the header and then loop over length-prefixed records. The state advances with each record, so
 * records must be processed in file order. The writer marks the end with an empty FINAL record,
 * and the reader succeeds only after FINAL is followed by the end of the file.
 */
#include "journal/attachment_stream.h"

#include <sodium.h>

#include <cassert>
#include <string>
#include <vector>

#include "core/errors.h"
#include "crypto/keys.h"

namespace odl::journal {
namespace {

// The format's own constants repeat libsodium's sizes; a mismatch stops the build here instead of
// producing files of another layout.
static_assert(crypto_secretstream_xchacha20poly1305_HEADERBYTES == kStreamHeaderBytes);
static_assert(crypto_secretstream_xchacha20poly1305_ABYTES == kChunkOverheadBytes);
static_assert(crypto_secretstream_xchacha20poly1305_KEYBYTES == crypto::kKeySize);

constexpr std::string_view kEncryptionText = "Ошибка шифрования";
constexpr std::string_view kWriteText = "Ошибка записи вложения";

// The stream state holds key material: wiped when dropped.
struct StreamState {
  crypto_secretstream_xchacha20poly1305_state state;
  StreamState() = default;
  StreamState(const StreamState&) = delete;
  StreamState& operator=(const StreamState&) = delete;
  ~StreamState() { wipe(&state, sizeof state); }
};

Failure wrong_key() { return fail(wrong_key_text()); }

// Least significant byte first on any host: 65,553 (0x10011) becomes 11 00 01 00.
void store_le32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t load_le32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

Result<std::uint64_t> write_attachment_stream(const SecretBytes& master_key, ChunkSource& source,
                                              files::TempFile& out) {
  StreamState stream;
  std::uint8_t header[kStreamHeaderBytes];
  {
    // The block ends the life of the derived key as soon as the state is set up; the loop below
    // needs just the state.
    const SecretBytes key = crypto::derive_file_key(master_key);
    if (crypto_secretstream_xchacha20poly1305_init_push(&stream.state, header, key.data()) != 0) {
      return fail(kEncryptionText);
    }
  }
  if (!out.write_all(header, sizeof header).ok()) return fail(kWriteText);

  SecretBytes chunk(kAttachmentChunkBytes);
  std::vector<std::uint8_t> record(kRecordLengthBytes + kMaxRecordBytes);
  std::uint64_t total = 0;
  for (;;) {
    ODL_ASSIGN_OR_RETURN(const std::size_t size, source.next({chunk.data(), chunk.size()}));
    assert(size <= chunk.size());
    total += size;
    // Checked before encrypting: 400 full chunks are exactly the limit, and one byte more fails.
    // Earlier records are already in `out` by then, so a caller must not keep the file after a
    // failure.
    if (total > kMaxAttachmentBytes) return fail(kAttachmentTooLargeText);
    const unsigned char tag = size == 0 ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                        : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
    unsigned long long length = 0;
    if (crypto_secretstream_xchacha20poly1305_push(&stream.state,
                                                   record.data() + kRecordLengthBytes, &length,
                                                   chunk.data(), size, nullptr, 0, tag) != 0) {
      return fail(kEncryptionText);
    }
    store_le32(record.data(), static_cast<std::uint32_t>(length));
    if (!out.write_all(record.data(), kRecordLengthBytes + length).ok()) {
      return fail(kWriteText);
    }
    wipe(chunk.data(), size);
    // Tested after the write, so the empty FINAL record reaches the file before the function
    // returns.
    if (size == 0) return total;
  }
}

Result<std::uint64_t> read_attachment_stream(InputFile& file, const SecretBytes& master_key,
                                             const PlaintextSink& sink) {
  StreamState stream;
  {
    std::uint8_t header[kStreamHeaderBytes];
    RawResult<std::size_t> got = file.read_full(header, sizeof header);
    if (!got.ok() || got.value() != sizeof header) return wrong_key();
    const SecretBytes key = crypto::derive_file_key(master_key);
    if (crypto_secretstream_xchacha20poly1305_init_pull(&stream.state, header, key.data()) != 0) {
      return wrong_key();
    }
  }

  std::vector<std::uint8_t> record(kMaxRecordBytes);
  SecretBytes chunk(kAttachmentChunkBytes);
  std::uint64_t total = 0;
  for (;;) {
    std::uint8_t length_bytes[kRecordLengthBytes];
    RawResult<std::size_t> got = file.read_full(length_bytes, sizeof length_bytes);
    // End of file here means the stream stopped before its FINAL record; this catches a cut that
    // falls exactly between two records.
    if (!got.ok() || got.value() != sizeof length_bytes) return wrong_key();
    const std::uint32_t length = load_le32(length_bytes);
    // The length is not authenticated at this point. The bounds keep the read inside `record` and
    // the plaintext, length - 17, within the 65,536 bytes of `chunk`.
    if (length < kMinRecordBytes || length > kMaxRecordBytes) return wrong_key();
    got = file.read_full(record.data(), length);
    if (!got.ok() || got.value() != length) return wrong_key();

    unsigned long long size = 0;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&stream.state, chunk.data(), &size, &tag,
                                                   record.data(), length, nullptr, 0) != 0) {
      return wrong_key();
    }
    total += size;
    if (total > kMaxAttachmentBytes) return fail(kAttachmentTooLargeText);
    // This chunk is authenticated, but the end of the stream has not been seen yet. What the sink
    // does with it stays provisional until this function returns success.
    ODL_TRY(sink({chunk.data(), static_cast<std::size_t>(size)}));
    wipe(chunk.data(), static_cast<std::size_t>(size));

    if (tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL) {
      std::uint8_t extra = 0;
      // Asking for one byte past FINAL is enough to detect appended data; success needs a read of
      // zero bytes.
      RawResult<std::size_t> more = file.read_some(&extra, 1);
      if (!more.ok() || more.value() != 0) return wrong_key();
      return total;
    }
  }
}

}  // namespace odl::journal
