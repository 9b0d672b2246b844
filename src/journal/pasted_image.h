// Images pasted into the editor: the page sends PNG bytes as Base64 text; they
// are checked as a whole PNG and stored unchanged as a new attachment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>

#include "core/result.h"
#include "core/secret.h"
#include "journal/attachment.h"

namespace odl::journal {

inline constexpr std::size_t kMaxPastedTextBytes = 36'700'160;
inline constexpr std::uint64_t kMaxPastedPixels = 16'000'000;
inline constexpr std::size_t kMaxDecodedImageBytes = 67'108'864;

// The bytes of the Base64 text `base64`: the standard alphabet with "=" padding
// completing the last group, no white space, no stray bits. The text is wiped
// when this returns. Texts: "Максимальный размер изображения — 25 МБ" for a
// text over 36,700,160 bytes, "Некорректное изображение" for anything but
// canonical Base64.
Result<SecretBytes> decode_pasted_image(SecretString base64);

// Whether `bytes` are a PNG image that may be stored. Texts, in order:
// "Максимальный размер изображения — 25 МБ" (empty, or over 26,214,400
// bytes); "Некорректное PNG-изображение" (no PNG signature or header);
// "Изображение слишком большое: максимум 16 миллионов пикселей" (over
// 16,000,000 pixels, or over 67,108,864 bytes decoded at its own colour type
// and bit depth); "Изображение повреждено" (the image does not decode in full).
// The decoded pixels are wiped.
Status check_pasted_png(std::span<const std::uint8_t> bytes);

// "Вставленное изображение " + the local time as "%Y-%m-%d %H-%M-%S" + ".png".
std::string pasted_image_name(const std::tm& local_time);

// Checks `bytes` with check_pasted_png and stores them unchanged as a new
// attachment "image/png" named after the current local time; answers its
// record (the database row is the caller's). Texts: those of
// check_pasted_png and store_attachment_bytes.
Result<Attachment> store_pasted_image(const std::filesystem::path& vault,
                                      const SecretBytes& master_key,
                                      std::span<const std::uint8_t> bytes);

}  // namespace odl::journal
