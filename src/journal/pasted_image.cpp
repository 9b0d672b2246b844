#include "journal/pasted_image.h"

#include <sodium.h>
#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "core/errors.h"
#include "journal/attachment_file.h"
#include "journal/attachment_stream.h"

namespace odl::journal {
namespace {

constexpr std::string_view kTooLargeText = "Максимальный размер изображения — 25 МБ";
constexpr std::string_view kNotBase64Text = "Некорректное изображение";
constexpr std::string_view kNotPngText = "Некорректное PNG-изображение";
constexpr std::string_view kTooManyPixelsText =
    "Изображение слишком большое: максимум 16 миллионов пикселей";
constexpr std::string_view kDamagedText = "Изображение повреждено";

// The decoder's own memory (rows, the inflate window) holds pixels too: every
// block it frees is wiped first. Each block starts with a header holding its
// size.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                         ? alignof(std::max_align_t)
                                         : sizeof(std::size_t);

void* wiping_malloc(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - kBlockHeader) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(kBlockHeader + size));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  return block + kBlockHeader;
}

std::size_t block_size(void* ptr) {
  std::size_t size = 0;
  std::memcpy(&size, static_cast<unsigned char*>(ptr) - kBlockHeader, sizeof size);
  return size;
}

void wiping_free(void* ptr) {
  if (ptr == nullptr) return;
  wipe(ptr, block_size(ptr));
  std::free(static_cast<unsigned char*>(ptr) - kBlockHeader);
}

void* wiping_calloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  void* ptr = wiping_malloc(count * size);
  if (ptr != nullptr) std::memset(ptr, 0, count * size);
  return ptr;
}

void* wiping_realloc(void* ptr, std::size_t size) {
  if (ptr == nullptr) return wiping_malloc(size);
  void* fresh = wiping_malloc(size);
  if (fresh == nullptr) return nullptr;  // the old block stays valid
  std::memcpy(fresh, ptr, std::min(size, block_size(ptr)));
  wiping_free(ptr);
  return fresh;
}

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

}  // namespace

Result<SecretBytes> decode_pasted_image(SecretString base64) {
  if (base64.size() > kMaxPastedTextBytes) return fail(kTooLargeText);
  const std::string_view text = base64.view();
  // Canonical Base64 comes in whole groups of four; anything shorter than
  // one group would leave the output buffer empty, and libsodium takes no
  // null buffer.
  if (text.size() % 4 != 0) return fail(kNotBase64Text);
  if (text.empty()) return SecretBytes();
  SecretBytes bytes(text.size() / 4 * 3);
  std::size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail(kNotBase64Text);
  }
  bytes.resize(size);
  return bytes;
}

Status check_pasted_png(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kMaxAttachmentBytes) return fail(kTooLargeText);

  spng_alloc alloc{wiping_malloc, wiping_realloc, wiping_calloc, wiping_free};
  Context ctx(spng_ctx_new2(&alloc, 0));
  if (!ctx) throw std::bad_alloc();
  // The limits that count are ours, below. The decoder's own are opened up to
  // the largest the format allows, and its memory for chunks kept aside to the
  // limit of the decoded image (its count of such chunks stays at its own
  // maximum).
  if (spng_set_image_limits(ctx.get(), 0x7FFFFFFF, 0x7FFFFFFF) != 0 ||
      spng_set_chunk_limits(ctx.get(), kMaxDecodedImageBytes, kMaxDecodedImageBytes) != 0 ||
      spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) {
    return fail(kNotPngText);
  }

  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return fail(kNotPngText);
  const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  std::size_t decoded_size = 0;
  if (pixels < 1 || pixels > kMaxPastedPixels ||
      spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &decoded_size) != 0 ||
      decoded_size > kMaxDecodedImageBytes) {
    return fail(kTooManyPixelsText);
  }

  SecretBytes pixels_out(decoded_size);
  if (spng_decode_image(ctx.get(), pixels_out.data(), pixels_out.size(), SPNG_FMT_PNG, 0) != 0) {
    return fail(kDamagedText);
  }
  return ok_status();
}

std::string pasted_image_name(const std::tm& local_time) {
  char stamp[64];
  const std::size_t size = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &local_time);
  return "Вставленное изображение " + std::string(stamp, size) + ".png";
}

Result<Attachment> store_pasted_image(const std::filesystem::path& vault,
                                      const SecretBytes& master_key,
                                      std::span<const std::uint8_t> bytes) {
  ODL_TRY(check_pasted_png(bytes));
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  std::string name = pasted_image_name(local);
  ODL_ASSIGN_OR_RETURN(std::string id, store_attachment_bytes(vault, master_key, bytes));
  return Attachment{std::move(id), std::move(name), "image/png", bytes.size()};
}

}  // namespace odl::journal
